#include "platform/ui/Help.h"

#include "platform/sys/Launch.h"
#include "platform/sys/Paths.h"
#include "platform/sys/PrivateFolder.h"
#include "platform/ui/HelpWindow.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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
const char* const kFolderRefused =
    "<h2>Help is not shown</h2><p>%1</p><p>Help pages are read only from the help folder delivered with the "
    "program, and only while nobody but you and the system administrator can change it.</p>";
const char* const kNotOpened = "The help folder %1 cannot be opened: %2.";
const char* const kLinkRefused =
    "The link %1 is not opened: only topics of this help, web pages (http, https), e-mail addresses (mailto) and "
    "telephone numbers (tel) are.";
const char* const kNotOpenedByDesktop = "The desktop could not open %1.";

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

sys::OpenFolder HelpService::openTopics(QString* error) {
  if (error) error->clear();
  const QString delivered = sys::deliveredDir();
  if (delivered.isEmpty()) return {};
  const QString path = QDir::cleanPath(sys::joinPath(delivered, QStringLiteral("help")));
  sys::OpenFolder folder = sys::OpenFolder::openFollowing(QFile::encodeName(path).toStdString());
  if (!folder.ok()) {
    // No help folder was delivered: every topic is missing.
    if (errno != ENOENT && error)
      *error = QString::fromUtf8(kNotOpened).arg(path, QString::fromLocal8Bit(sys::OpenFolder::whyNotOpened(errno)));
    return {};
  }
  if (const std::string problem = sys::othersMayChange(folder); !problem.empty()) {
    if (error) *error = QString::fromLocal8Bit(problem);
    return {};
  }
  return folder;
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
  window->showTopic(context);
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

// The help folder the window reads, opened once for each topic shown.
struct HelpWindow::Topics {
  sys::OpenFolder folder;
  QString path;   // the folder's path as opened: the topics' addresses start with it

  // The name of the topic file `url` (resolved against the folder) names, when
  // it is a file directly in the folder; else empty.
  QString fileOf(const QUrl& url) const {
    const QUrl resolved = QUrl::fromLocalFile(path + QLatin1Char('/')).resolved(url);
    if (!resolved.isLocalFile()) return {};
    const QFileInfo info(resolved.toLocalFile());
    const std::string name = QFile::encodeName(info.fileName()).toStdString();
    return QDir::cleanPath(info.path()) == path && sys::plainName(name) ? info.fileName() : QString();
  }

  // The bytes of the file `name` in the folder, never through a link; null
  // when there is no such regular file.
  QByteArray read(const QString& name) const {
    if (!folder.ok() || name.isEmpty()) return {};
    const int fd = folder.openRegular(QFile::encodeName(name).toStdString(), O_RDONLY);
    if (fd < 0) return {};
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
      ::close(fd);
      return {};
    }
    constexpr qint64 kMaxTopicSize = 4 << 20;
    QByteArray bytes = file.read(kMaxTopicSize);
    return bytes.isNull() ? QByteArray("") : bytes;
  }
};

namespace {

// A text browser whose pages and pictures come through the help folder held
// open, never by a path looked up again.
class HelpBrowser : public QTextBrowser {
 public:
  HelpBrowser(std::shared_ptr<const HelpWindow::Topics> topics, QWidget* parent)
      : QTextBrowser(parent), topics_(std::move(topics)) {}
  QVariant loadResource(int type, const QUrl& name) override {
    Q_UNUSED(type);
    const QByteArray bytes = topics_->read(topics_->fileOf(name));
    return bytes.isNull() ? QVariant() : QVariant(bytes);
  }

 private:
  std::shared_ptr<const HelpWindow::Topics> topics_;
};

}  // namespace

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window), topics_(std::make_shared<Topics>()) {
  setWindowTitle(QString::fromUtf8(kTitle));
  setAttribute(Qt::WA_QuitOnClose, false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  browser = new HelpBrowser(topics_, this);
  // Every link comes to followLink: none is opened by the browser itself.
  browser->setOpenLinks(false);
  browser->setOpenExternalLinks(false);
  connect(browser, &QTextBrowser::anchorClicked, this, &HelpWindow::followLink);
  layout->addWidget(browser);
  resize(560, 480);
}

HelpWindow::~HelpWindow() = default;

HelpWindow* HelpWindow::instance() {
  static QPointer<HelpWindow> window;
  if (!window) window = new HelpWindow;
  return window;
}

void HelpWindow::showTopic(int context) {
  context_ = context;
  QString refused;
  topics_->folder = HelpService::openTopics(&refused);
  topics_->path = QString::fromLocal8Bit(topics_->folder.path());
  const QString name = QString::number(context) + QStringLiteral(".html");
  found_ = !topics_->read(name).isNull();
  if (found_) {
    const QUrl url = QUrl::fromLocalFile(topics_->path + QLatin1Char('/') + name);
    // The same address again is read again (the folder was opened anew).
    if (browser->source() == url) browser->reload();
    else browser->setSource(url);
    return;
  }
  browser->clearHistory();
  browser->setHtml(refused.isEmpty() ? missingHelpTopicText(context)
                                     : QString::fromUtf8(kFolderRefused).arg(refused.toHtmlEscaped()));
}

void HelpWindow::followLink(const QUrl& url) {
  if (url.path().isEmpty() && url.scheme().isEmpty() && url.hasFragment()) {
    browser->scrollToAnchor(url.fragment());
    return;
  }
  if (url.isRelative() || url.isLocalFile()) {
    const QString name = topics_->fileOf(url);
    if (!name.isEmpty() && !topics_->read(name).isNull()) {
      QUrl topic = QUrl::fromLocalFile(topics_->path + QLatin1Char('/') + name);
      topic.setFragment(url.fragment());
      browser->setSource(topic);
      return;
    }
    // A topic of the help that is not there says so, as F1 does.
    bool numbered = false;
    const int context = name.endsWith(QLatin1String(".html")) ? name.chopped(5).toInt(&numbered) : 0;
    if (numbered) {
      browser->setHtml(missingHelpTopicText(context));
      return;
    }
  } else if (sys::isSafeDesktopUrl(url)) {
    QString why;
    if (!sys::openDesktopUrl(url, &why))
      messageBox(withReason(QString::fromUtf8(kNotOpenedByDesktop).arg(url.toDisplayString()), why), QString(),
                 Icon::Error, Buttons::Ok, Sound::Exclamation, this);
    return;
  }
  messageBox(QString::fromUtf8(kLinkRefused).arg(url.toDisplayString()), QString(), Icon::Error, Buttons::Ok,
             Sound::Exclamation, this);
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
