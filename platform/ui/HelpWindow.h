#pragma once
// The help window: one topic at a time in a text browser, read through the
// help folder opened once (HelpService::openTopics); links between topics
// stay in the window, any other link goes to the desktop only as
// sys::openDesktopUrl allows. A context without a topic says so, and so does
// a help folder others may change.
#include <QWidget>

#include <memory>

class QTextBrowser;
class QUrl;

namespace ui {

class HelpWindow : public QWidget {
  Q_OBJECT
 public:
  explicit HelpWindow(QWidget* parent = nullptr);
  ~HelpWindow() override;

  // The one help window of the program, made on first use.
  static HelpWindow* instance();

  // Shows the topic of `context` from the delivered help folder, the
  // missing-topic text, or why that folder is not used.
  void showTopic(int context);
  int context() const { return context_; }
  bool topicFound() const { return found_; }

  QTextBrowser* browser;

  // The help folder the window reads (its browser reads through it too).
  struct Topics;

 private:
  // A click on a link: a topic of the folder is shown here, an address goes
  // to the desktop when it may, anything else is refused with a message.
  void followLink(const QUrl& url);

  std::shared_ptr<Topics> topics_;
  int context_ = 0;
  bool found_ = false;
};

// The text shown for a context that has no topic.
QString missingHelpTopicText(int context);

}  // namespace ui
