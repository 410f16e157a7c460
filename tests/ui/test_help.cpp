// Help: contexts of controls, the help file switch, F1, the help window and
// its topics.
#include "platform/ui/Help.h"
#include "platform/ui/HelpWindow.h"

#include "TestEnv.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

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

  window->showTopic(ui::HelpService::topicsFolder(sourceHelpFile()), 4242);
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
// build tree's program folder.
TEST(HelpTopics, EveryNamedContextHasATopic) {
  const int contexts[] = {1000, 8200, 2100, 2270, 2300, 2310, 2355, 2600, 2800,
                          4100, 4300, 4330, 5115, 5130, 5155, 5166, 5195};
  const QString built = QDir(testenv::buildDir()).filePath(QStringLiteral("obwin97.hlp"));
  for (int context : contexts) {
    EXPECT_TRUE(QFileInfo::exists(ui::HelpService::topicPath(sourceHelpFile(), context))) << context;
    EXPECT_TRUE(QFileInfo::exists(ui::HelpService::topicPath(built, context))) << context;
  }
}

// A program folder without topics (an installed program's) reads those of the
// delivered files (OMBREX_SHARE: the source tree's data folder in tests).
TEST(HelpTopics, WithoutTopicsBesideTheHelpFileTheDeliveredOnesServe) {
  const QString programHelp = QDir(testenv::programDir()).filePath(QStringLiteral("obwin97.hlp"));
  EXPECT_EQ(QFileInfo(ui::HelpService::topicsFolder(programHelp)).canonicalFilePath(),
            QFileInfo(QDir(testenv::sourceDir()).filePath(QStringLiteral("data/help"))).canonicalFilePath());
  QDir(testenv::programDir()).mkdir(QStringLiteral("help"));
  EXPECT_EQ(ui::HelpService::topicsFolder(programHelp), QDir(testenv::programDir()).filePath(QStringLiteral("help")));
}
