#include "platform/ui/Help.h"

#include "platform/sys/Paths.h"
#include "platform/ui/HelpWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace ui {

namespace {

struct Hook {
  bool installed = false;
  bool enabled = true;
  QList<int> requests;
};

Hook& hook() {
  static Hook h;
  return h;
}

const char* const kProperty = "helpFile";
const char* const kContextProperty = "helpContext";
const char* const kTitle = "Ombrex Help";
const char* const kMissing =
    "<h2>No help yet</h2><p>There is no help topic for this window yet (help context %1).</p>"
    "<p>See the <a href=\"1000.html\">contents</a> or <a href=\"8200.html\">technical support</a>.</p>";

// F1 anywhere: the focused control's help. Key events reach the control that
// has the focus first, so the first widget that sees the key decides.
class HelpKeyFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
    if (HelpService::helpFile().isEmpty()) return false;
    const int context = HelpService::contextOf(static_cast<QWidget*>(watched));
    if (context <= 0) return false;
    HelpService::showContext(context);
    return true;
  }
};

}  // namespace

QString HelpService::helpFile() { return qApp ? qApp->property(kProperty).toString() : QString(); }

void HelpService::setHelpFile(const QString& path) {
  if (qApp) qApp->setProperty(kProperty, path);
}

QString HelpService::topicsFolder(const QString& helpFile) {
  const QString beside = QDir(QFileInfo(helpFile).absolutePath()).filePath(QStringLiteral("help"));
  if (QFileInfo(beside).isDir()) return beside;
  // An installed program keeps its topics with the other delivered files.
  const QString delivered = sys::deliveredDir();
  const QString installed = delivered.isEmpty() ? QString() : QDir(delivered).filePath(QStringLiteral("help"));
  return !installed.isEmpty() && QFileInfo(installed).isDir() ? installed : beside;
}

QString HelpService::topicPath(const QString& helpFile, int context) {
  return QDir(topicsFolder(helpFile)).filePath(QString::number(context) + QStringLiteral(".html"));
}

void HelpService::showContext(int context) {
  const QString file = helpFile();
  if (file.isEmpty()) return;
  Hook& h = hook();
  if (h.installed && h.enabled) {
    h.requests.append(context);
    return;
  }
  HelpWindow* window = HelpWindow::instance();
  // A window opened while a modal dialog runs is blocked unless it belongs to
  // that dialog; help belongs to whatever window asked for it.
  QWidget* owner = QApplication::activeModalWidget();
  if (owner == window) owner = window->parentWidget();
  if (window->parentWidget() != owner) window->setParent(owner, Qt::Window);
  window->showTopic(topicsFolder(file), context);
  window->show();
  window->raise();
  window->activateWindow();
}

int HelpService::contextOf(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
    const int context = w->property(kContextProperty).toInt();
    if (context > 0) return context;
  }
  return 0;
}

void HelpService::installHelpKey() {
  static QPointer<HelpKeyFilter> filter;
  if (filter || !qApp) return;
  filter = new HelpKeyFilter(qApp);
  qApp->installEventFilter(filter);
}

// ---- the help window -------------------------------------------------------------

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QString::fromUtf8(kTitle));
  setAttribute(Qt::WA_QuitOnClose, false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  browser = new QTextBrowser(this);
  browser->setOpenExternalLinks(true);
  layout->addWidget(browser);
  resize(560, 480);
}

HelpWindow* HelpWindow::instance() {
  static QPointer<HelpWindow> window;
  if (!window) window = new HelpWindow;
  return window;
}

void HelpWindow::showTopic(const QString& folder, int context) {
  context_ = context;
  const QString path = QDir(folder).filePath(QString::number(context) + QStringLiteral(".html"));
  browser->setSearchPaths({folder});
  found_ = QFile::exists(path);
  if (found_) {
    browser->setSource(QUrl::fromLocalFile(path));
  } else {
    browser->clearHistory();
    browser->setHtml(missingHelpTopicText(context));
  }
}

QString missingHelpTopicText(int context) { return QString::fromUtf8(kMissing).arg(context); }

namespace testing {

void installHelpHook() { hook().installed = true; }

bool setHelpHookEnabled(bool enabled) {
  const bool was = hook().enabled;
  hook().enabled = enabled;
  return was;
}

const QList<int>& helpRequests() { return hook().requests; }
void clearHelpRequests() { hook().requests.clear(); }

}  // namespace testing
}  // namespace ui
