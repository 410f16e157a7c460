// Help: contexts of controls, the help file switch, F1, the help window,
// its topics and where they may come from, and its links.
#include "platform/ui/Help.h"
#include "platform/ui/HelpWindow.h"

#include "../sys/OtherUser.h"
#include "TestEnv.h"
#include "platform/sys/Launch.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace {

// The delivered topics, as the source tree holds them.
QString sourceHelpFile() { return QDir(testenv::sourceDir()).filePath(QStringLiteral("data/obwin97.hlp")); }

struct HelpFile {
  explicit HelpFile(const QString& path) { ui::HelpService::setHelpFile(path); }
  ~HelpFile() { ui::HelpService::setHelpFile(QString()); }
};

}  // namespace

TEST(Help, ShowsAContextOnlyWhileTheHelpFileIsSet) {
  ui::HelpService::showContext(2800);
  EXPECT_TRUE(ui::testing::helpRequests().isEmpty());
  HelpFile file(sourceHelpFile());
  ui::HelpService::showContext(2800);
  EXPECT_EQ(ui::testing::helpRequests(), QList<int>{2800});
}

TEST(Help, F1OpensTheFocusedControlsOrItsNearestParentsContext) {
  QDialog dialog;
  dialog.setProperty("helpContext", 5155);
  auto* layout = new QVBoxLayout(&dialog);
  auto* plain = new QLineEdit(&dialog);
  auto* own = new QLineEdit(&dialog);
  own->setProperty("helpContext", 2355);
  layout->addWidget(plain);
  layout->addWidget(own);
  dialog.show();
  QWidget bare;   // a window without any context
  auto* bareEdit = new QLineEdit(&bare);
  bare.show();

  HelpFile file(sourceHelpFile());
  struct Case {
    QWidget* focus;
    QList<int> asked;
  } cases[] = {{plain, {5155}}, {own, {2355}}, {bareEdit, {}}};
  for (const Case& c : cases) {
    ui::testing::clearHelpRequests();
    QTest::keyClick(c.focus, Qt::Key_F1);
    EXPECT_EQ(ui::testing::helpRequests(), c.asked) << c.focus->property("helpContext").toInt();
  }
  EXPECT_EQ(ui::HelpService::contextOf(bareEdit), 0);

  // Shift+F1 is not help, and with the help file empty F1 does nothing.
  ui::testing::clearHelpRequests();
  QTest::keyClick(plain, Qt::Key_F1, Qt::ShiftModifier);
  ui::HelpService::setHelpFile(QString());
  QTest::keyClick(plain, Qt::Key_F1);
  EXPECT_TRUE(ui::testing::helpRequests().isEmpty());
}

TEST(HelpWindow, ShowsTheTopicOrSaysThereIsNone) {
  HelpFile file(sourceHelpFile());
  const bool was = ui::testing::setHelpHookEnabled(false);
  ui::HelpService::showContext(1000);
  ui::testing::setHelpHookEnabled(was);
  ui::HelpWindow* window = ui::HelpWindow::instance();
  ASSERT_TRUE(window->isVisible());
  EXPECT_EQ(window->context(), 1000);
  EXPECT_TRUE(window->topicFound());
  EXPECT_TRUE(window->browser->toPlainText().contains(QStringLiteral("Ombrex Help: contents")));
  EXPECT_TRUE(window->browser->toPlainText().contains(QStringLiteral("Technical support")));

  window->showTopic(4242);
  EXPECT_FALSE(window->topicFound());
  EXPECT_TRUE(window->browser->toPlainText().contains(
      QStringLiteral("There is no help topic for this window yet (help context 4242).")));
  window->close();
}

TEST(HelpWindow, OpensOverAModalDialogWithoutBeingBlocked) {
  HelpFile file(sourceHelpFile());
  QDialog dialog;
  bool checked = false;
  QTimer::singleShot(0, &dialog, [&] {
    const bool was = ui::testing::setHelpHookEnabled(false);
    ui::HelpService::showContext(8200);
    ui::testing::setHelpHookEnabled(was);
    ui::HelpWindow* window = ui::HelpWindow::instance();
    // A window of the running dialog is not blocked by it.
    EXPECT_EQ(window->parentWidget(), &dialog);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    checked = true;
    dialog.reject();
  });
  dialog.exec();
  EXPECT_TRUE(checked);
}

// Every context the program names has its topic, in the sources and in the
// build tree's delivered files.
TEST(HelpTopics, EveryNamedContextHasATopic) {
  const int contexts[] = {1000, 8200, 2100, 2270, 2300, 2310, 2355, 2600, 2800,
                          4100, 4300, 4330, 5115, 5130, 5155, 5166, 5195};
  for (const QString& folder : {QDir(testenv::sourceDir()).filePath(QStringLiteral("data/help")),
                                QDir(testenv::buildDir()).filePath(QStringLiteral("share/ombrex/help"))}) {
    for (int context : contexts)
      EXPECT_TRUE(QFileInfo::exists(QStringLiteral("%1/%2.html").arg(folder).arg(context))) << folder.toStdString();
  }
}

namespace {

struct DeliveredAt {
  QByteArray saved = qgetenv("OMBREX_SHARE");
  explicit DeliveredAt(const QString& folder) { qputenv("OMBREX_SHARE", QFile::encodeName(folder)); }
  ~DeliveredAt() { qputenv("OMBREX_SHARE", saved); }
};

void writePage(const QString& path, const QByteArray& html) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(html);
}

// The help window once it showed `context` (the recording hook off).
ui::HelpWindow* shownHelp(int context) {
  const bool was = ui::testing::setHelpHookEnabled(false);
  ui::HelpService::showContext(context);
  ui::testing::setHelpHookEnabled(was);
  return ui::HelpWindow::instance();
}

}  // namespace

// Another member of a shared program folder can make a "help" folder in it,
// or be given the delivered one: neither is read. The topics come only from
// the delivered help folder, and only while nobody but the user or root can
// change it.
TEST(HelpTopics, OnlyTheDeliveredFolderNobodyElseCanChangeServes) {
  HelpFile file(QDir(testenv::programDir()).filePath(QStringLiteral("obwin97.hlp")));
  const QString member = QDir(testenv::programDir()).filePath(QStringLiteral("help"));
  ASSERT_TRUE(QDir().mkpath(member));
  writePage(member + QStringLiteral("/1000.html"), "<p>A member's page</p>");
  otheruser::handOver(member + QStringLiteral("/1000.html"));
  ui::HelpWindow* window = shownHelp(1000);
  EXPECT_TRUE(window->topicFound());
  EXPECT_TRUE(window->browser->toPlainText().contains(QStringLiteral("Ombrex Help: contents")));
  EXPECT_FALSE(window->browser->toPlainText().contains(QStringLiteral("member")));

  // A delivered folder that others may change.
  const QString share = testenv::scratchDir() + QStringLiteral("/share");
  const QString help = share + QStringLiteral("/help");
  ASSERT_TRUE(QDir().mkpath(help));
  writePage(help + QStringLiteral("/1000.html"), "<p>A changed page</p>");
  const DeliveredAt delivered(share);
  struct Case {
    const char* what;
    std::function<void()> make;
    QString reason;
  } cases[] = {
      {"writable by a group others are in",
       [&] {
         ::chmod(QFile::encodeName(help).constData(), 0755);
         otheruser::openToOthers(help);
       },
       QStringLiteral("Other users may write to the folder %1.").arg(help)},
      {"another user's",
       [&] {
         ::chmod(QFile::encodeName(help).constData(), 0755);
         ASSERT_EQ(::chown(QFile::encodeName(help).constData(), otheruser::kUid, otheruser::kUid), 0);
       },
       QStringLiteral("The folder %1 belongs to %2.").arg(help, otheruser::ownerName())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (QString::fromLatin1(c.what) == QLatin1String("another user's") && ::geteuid() != 0) continue;
    c.make();
    QString why;
    EXPECT_FALSE(ui::HelpService::openTopics(&why).ok());
    EXPECT_EQ(why, c.reason);
    window = shownHelp(1000);
    EXPECT_FALSE(window->topicFound());
    const QString shown = window->browser->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("Help is not shown"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(c.reason)) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("changed page")));
  }
  window->close();
}

// A help folder made under umask 002 by a user whose group has no other
// member (a user-private group) may be written by the group: that is the
// user alone, and help is shown. Once the group has another member, it is
// not. (The group is made for the test, so only as root.)
TEST(HelpTopics, AFolderWritableByTheUsersOwnGroupServes) {
  otheruser::OwnGroup group;
  if (!group.ok()) GTEST_SKIP() << "a group of the test's own is made only as root";
  HelpFile file(QDir(testenv::programDir()).filePath(QStringLiteral("obwin97.hlp")));
  const QString share = testenv::scratchDir() + QStringLiteral("/own");
  const QString help = share + QStringLiteral("/help");
  ASSERT_TRUE(QDir().mkpath(help));
  writePage(help + QStringLiteral("/1000.html"), "<p>The user's page</p>");
  for (const QString& folder : {share, help}) {
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), static_cast<uid_t>(-1), group.gid()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0775), 0);
  }
  const DeliveredAt delivered(share);
  QString why;
  EXPECT_TRUE(ui::HelpService::openTopics(&why).ok()) << why.toStdString();
  ui::HelpWindow* window = shownHelp(1000);
  EXPECT_TRUE(window->topicFound());
  EXPECT_TRUE(window->browser->toPlainText().contains(QStringLiteral("The user's page")));

  ASSERT_TRUE(group.addOther());
  EXPECT_FALSE(ui::HelpService::openTopics(&why).ok());
  EXPECT_EQ(why, QStringLiteral("Other users may write to the folder %1.").arg(help));
  window = shownHelp(1000);
  EXPECT_FALSE(window->topicFound());
  window->close();
}

namespace {

// Records the addresses the desktop is asked to open, whoever asks.
class DesktopWatch : public QObject {
  Q_OBJECT
 public:
  explicit DesktopWatch(const QString& scheme) : scheme_(scheme) { QDesktopServices::setUrlHandler(scheme, this, "open"); }
  ~DesktopWatch() override { QDesktopServices::unsetUrlHandler(scheme_); }
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened << url; }

 private:
  QString scheme_;
};

// Clicks the link to `href` in the browser, as a person does.
void clickLink(QTextBrowser* browser, const QString& href) {
  QTextDocument* doc = browser->document();
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (f.charFormat().anchorHref() != href) continue;
      QTextCursor cursor(doc);
      cursor.setPosition(f.position() + f.length() / 2);
      const QPoint at = browser->cursorRect(cursor).center();
      QTest::mouseClick(browser->viewport(), Qt::LeftButton, Qt::NoModifier, at);
      return;
    }
  }
  ADD_FAILURE() << "no link to " << href.toStdString();
}

}  // namespace

// A page's links: another topic opens in the window; a web address goes to
// the desktop as every address the program hands on does; any other scheme
// (one a member's page could carry to the desktop's handler) or a file
// outside the help folder is refused with a message and reaches nothing.
TEST(HelpWindow, LinksReachTheDesktopOnlyThroughTheProgramsCheck) {
  HelpFile file(sourceHelpFile());
  ui::HelpWindow* window = shownHelp(1000);
  ASSERT_TRUE(window->topicFound());
  QTextBrowser* browser = window->browser;
  DesktopWatch watch(QStringLiteral("x-ombrex-test"));
  DesktopWatch files(QStringLiteral("file"));
  sys::testing::recordDesktopUrls(true);
  const char* const refused =
      "The link %1 is not opened: only topics of this help, web pages (http, https), e-mail addresses (mailto) and "
      "telephone numbers (tel) are.";
  struct Case {
    const char* href;
    QString box;        // the message, empty when none
    const char* handed; // what reaches the desktop through the program's opener
  } cases[] = {
      {"x-ombrex-test:run?x=1", QString::fromUtf8(refused).arg(QStringLiteral("x-ombrex-test:run?x=1")), nullptr},
      {"file:///etc/passwd", QString::fromUtf8(refused).arg(QStringLiteral("file:///etc/passwd")), nullptr},
      {"../help/../../secret.html",   // resolved from the topic's folder
       QString::fromUtf8(refused).arg(
           QUrl::fromLocalFile(QDir(testenv::sourceDir()).filePath(QStringLiteral("secret.html"))).toDisplayString()),
       nullptr},
      {"https://example.org/a", QString(), "https://example.org/a"},
      {"4242.html", QString(), nullptr},   // a topic that is not there says so in the window
      {"8200.html", QString(), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.href);
    browser->setHtml(QStringLiteral("<p>Links: <a href=\"%1\">follow this link</a></p>").arg(QLatin1String(c.href)));
    ui::testing::clearShownBoxes();
    sys::testing::recordDesktopUrls(true);
    if (!c.box.isEmpty()) ui::testing::setNextAnswer(ui::IdOk);
    clickLink(browser, QString::fromLatin1(c.href));
    QStringList boxes;
    for (const auto& b : ui::testing::shownBoxes()) boxes << b.text;
    EXPECT_EQ(boxes, c.box.isEmpty() ? QStringList() : QStringList{c.box});
    EXPECT_EQ(sys::testing::openedDesktopUrls(),
              c.handed ? QList<QUrl>{QUrl(QString::fromLatin1(c.handed))} : QList<QUrl>());
    if (QByteArray(c.href) == "4242.html") {
      EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("(help context 4242)")));
    }
  }
  EXPECT_TRUE(watch.opened.isEmpty());
  EXPECT_TRUE(files.opened.isEmpty());
  // The topic link stayed in the window.
  EXPECT_TRUE(browser->source().toLocalFile().endsWith(QStringLiteral("/help/8200.html")));
  EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Technical support")));
  sys::testing::setDesktopHook(nullptr);
  window->close();
}

#include "test_help.moc"
