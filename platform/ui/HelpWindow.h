#pragma once
// The help window: one topic at a time in a text browser; links between
// topics stay in the window. A context without a topic says so.
#include <QWidget>

class QTextBrowser;

namespace ui {

class HelpWindow : public QWidget {
  Q_OBJECT
 public:
  explicit HelpWindow(QWidget* parent = nullptr);

  // The one help window of the program, made on first use.
  static HelpWindow* instance();

  // Shows the topic of `context` from `folder`, or the missing-topic text.
  void showTopic(const QString& folder, int context);
  int context() const { return context_; }
  bool topicFound() const { return found_; }

  QTextBrowser* browser;

 private:
  int context_ = 0;
  bool found_ = false;
};

// The text shown for a context that has no topic.
QString missingHelpTopicText(int context);

}  // namespace ui
