/*
 * Tests the prompt shown on exit asking whether to back up first, and the dialog that asks.
 * shouldAskBackupOnExit decides from an ExitOptions value, the last backup date and today; the
 * overload without options reads the options from the settings file and today from the program's
 * clock. TfrmGoodbye reads the same options when shown, shows the backup age, and writes the
 * options to the [Exit] section only when left through an exit button. The settings file at
 * utility::SettingsFilePath is shared by every test here, so each test writes the options it needs
 * before building the dialog. startBackupProgram is checked against a companion folder set through
 * sys::testing and reset afterwards.
 */
#include "contacts/goodbye.h"

#include "TestEnv.h"
#include "core/Common.h"
#include "core/Utility.h"
#include "platform/sys/Launch.h"
#include "platform/sys/Paths.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/MessageBox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A fixed day, so ages do not depend on the run date. It is passed in directly or through
// dlg.today.
const QDate kToday(2024, 3, 15);

QString settingsText() {
  QFile f(utility::SettingsFilePath());
  // Gives the empty string when the file cannot be opened, so "no file" before and after compares
  // equal.
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void writeOptions(bool always, bool never, bool sometimes, int ndays) {
  // The arguments go in the order Always, Never, Sometimes, Ndays.
  ExitOptions{always, never, sometimes, ndays}.write(utility::SettingsFilePath());
}

}  // namespace

TEST(ExitDecision, AsksAsTheOptionsAndTheBackupAgeSay) {
  struct Row {
    const char* what;
    ExitOptions options;
    int daysAgo;  // 9999: blank last backup
    bool ask;
  };
  // A default-built ExitOptions asks even with a 100-day-old backup.
  const ExitOptions defaults;
  // The rows show these rules: Never beats Always, and Sometimes asks once the age reaches Ndays
  // (age 7 with 7 days asks, age 6 does not). An Ndays above 30 acts as 30, a backup dated after
  // today always asks, a blank date counts as a backup made today, and no flag set acts as
  // Sometimes.
  const Row rows[] = {
      {"defaults ask", defaults, 100, true},
      {"never wins over always", {true, true, false, 0}, 100, false},
      {"sometimes, 0 days, backed up today", {false, false, true, 0}, 0, true},
      {"sometimes, 7 days, 7 days old", {false, false, true, 7}, 7, true},
      {"sometimes, 7 days, 6 days old", {false, false, true, 7}, 6, false},
      {"45 days acts as 30: 30 old", {false, false, true, 45}, 30, true},
      {"45 days acts as 30: 29 old", {false, false, true, 45}, 29, false},
      {"backup after today", {false, false, true, 30}, -1, true},
      {"blank backup counts as now", {false, false, true, 5}, 9999, false},
      {"blank backup, 0 days", {false, false, true, 0}, 9999, true},
      {"neither always nor never acts as sometimes", {false, false, false, 3}, 3, true},
      {"neither always nor never, younger", {false, false, false, 3}, 2, false},
  };
  for (const Row& row : rows) {
    // The 9999 marker becomes an invalid QDate. Any other value becomes a date that many days
    // before kToday.
    const QDate last = row.daysAgo == 9999 ? QDate() : kToday.addDays(-row.daysAgo);
    EXPECT_EQ(shouldAskBackupOnExit(row.options, last, kToday), row.ask) << row.what;
  }
}

TEST(ExitDecision, ReadsTheSettingsFile) {
  // Without a settings file every exit asks.
  EXPECT_TRUE(shouldAskBackupOnExit(QDate::currentDate()));
  // With only Never set, no exit asks.
  writeOptions(false, true, false, 0);
  EXPECT_FALSE(shouldAskBackupOnExit(QDate::currentDate()));
  writeOptions(false, false, true, 10);
  // With 10 days, a backup 9 days old does not ask and one 10 days old does.
  EXPECT_FALSE(shouldAskBackupOnExit(QDate::currentDate().addDays(-9)));
  EXPECT_TRUE(shouldAskBackupOnExit(QDate::currentDate().addDays(-10)));

  // The age counts from the program's clock, not the system date.
  common::SetClock([] { return QDateTime(kToday, QTime(9, 0)); });
  EXPECT_FALSE(shouldAskBackupOnExit(kToday.addDays(-9)));
  EXPECT_TRUE(shouldAskBackupOnExit(kToday.addDays(-10)));
  // The clock is put back to the system date for the tests that follow.
  common::SetClock(nullptr);
}

TEST(ExitDialog, ShowsTheBackupAgeAndTheStoredOptions) {
  struct Row {
    QDate lastBackup;
    const char* shown;
  };
  const Row rows[] = {
      {kToday.addDays(-12), "12 days ago"},
      {kToday, "0 days ago"},
      {QDate(), "NEVER"},   // no backup was ever made
      {kToday.addDays(1), "NEVER"},
  };
  // The dialog reads today and lastBackup on show, so they are set before show().
  for (const Row& row : rows) {
    TfrmGoodbye dlg;
    dlg.today = kToday;
    dlg.lastBackup = row.lastBackup;
    dlg.show();
    // The label shows "N days ago". It shows "NEVER" for a blank date and also for a date after
    // today.
    EXPECT_EQ(dlg.lblDays->text(), QString::fromLatin1(row.shown)) << row.lastBackup.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Really exit?"));
  }

  // A later true option wins; a day count above 30 shows as 30.
  writeOptions(true, false, true, 45);
  TfrmGoodbye dlg;
  dlg.show();
  EXPECT_TRUE(dlg.rbNdays->isChecked());
  EXPECT_EQ(dlg.num1->value(), 30);
}

TEST(ExitDialog, OptionsButtonShowsAndHidesThePanel) {
  TfrmGoodbye dlg;
  dlg.show();
  // The short wait lets the show and resize events settle before the height is measured.
  QTest::qWait(1);
  const int closedHeight = dlg.height();
  EXPECT_FALSE(dlg.optionsShown());
  EXPECT_FALSE(dlg.rbAlways->isVisible());

  QTest::mouseClick(dlg.btOptions, Qt::LeftButton);
  QTest::qWait(1);
  EXPECT_TRUE(dlg.rbAlways->isVisible());
  EXPECT_GT(dlg.height(), closedHeight);

  QTest::mouseClick(dlg.btOptions, Qt::LeftButton);
  QTest::qWait(1);
  EXPECT_FALSE(dlg.rbAlways->isVisible());
  // Closing the panel puts back exactly the height the dialog first had.
  EXPECT_EQ(dlg.height(), closedHeight);
}

TEST(ExitDialog, LeavingWithoutAnExitButtonStaysAndWritesNothing) {
  // The file content is kept so that each way out can be checked to leave it byte for byte
  // unchanged.
  writeOptions(true, false, false, 4);
  const QString before = settingsText();
  enum How { CancelButton, Escape, CloseRequest };
  for (How how : {CancelButton, Escape, CloseRequest}) {
    TfrmGoodbye dlg;
    dlg.show();
    // A choice is changed before leaving, so a write would show up as a changed file.
    dlg.rbNever->setChecked(true);
    if (how == CancelButton) QTest::mouseClick(dlg.btCancel, Qt::LeftButton);
    if (how == Escape) QTest::keyClick(&dlg, Qt::Key_Escape);
    if (how == CloseRequest) dlg.close();
    EXPECT_FALSE(dlg.isVisible()) << how;
    EXPECT_FALSE(dlg.mayExit) << how;
    EXPECT_FALSE(dlg.withBackup) << how;
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(settingsText(), before) << how;
  }
}

TEST(ExitDialog, ExitButtonsSaveTheOptions) {
  struct Row {
    bool backup;
    // A pointer to the member that selects which radio button the row checks.
    QRadioButton* TfrmGoodbye::*choice;
    int days;
    const char* written;  // Always, Never, Sometimes, Ndays
  };
  const Row rows[] = {
      {true, &TfrmGoodbye::rbNever, 0, "0 1 0 0"},
      {false, &TfrmGoodbye::rbNdays, 12, "0 0 1 12"},
      {true, &TfrmGoodbye::rbAlways, 3, "1 0 0 3"},
  };
  for (const Row& row : rows) {
    TfrmGoodbye dlg;
    int result = -1;
    // exec() runs a modal loop. The zero-delay timer runs inside it, opens the options, sets them
    // and presses an exit button.
    QTimer::singleShot(0, &dlg, [&] {
      QTest::mouseClick(dlg.btOptions, Qt::LeftButton);
      (dlg.*row.choice)->setChecked(true);
      dlg.num1->setValue(row.days);
      QTest::mouseClick(row.backup ? dlg.btBackup : dlg.btNoBackup, Qt::LeftButton);
    });
    result = dlg.exec();
    EXPECT_TRUE(dlg.mayExit);
    EXPECT_EQ(dlg.withBackup, row.backup);
    // No backup ends as Rejected yet still sets mayExit, so only mayExit tells whether the program
    // may exit.
    EXPECT_EQ(result, row.backup ? QDialog::Accepted : QDialog::Rejected);

    const sys::WinIniFile ini(utility::SettingsFilePath());
    const QString written = QStringList{ini.readString(QStringLiteral("Exit"), QStringLiteral("Always")),
                                        ini.readString(QStringLiteral("Exit"), QStringLiteral("Never")),
                                        ini.readString(QStringLiteral("Exit"), QStringLiteral("Sometimes")),
                                        ini.readString(QStringLiteral("Exit"), QStringLiteral("Ndays"))}
                                .join(QLatin1Char(' '));
    // The checked option is written as 1 and the others as 0. Ndays is written as set whatever the
    // choice, as in "1 0 0 3".
    EXPECT_EQ(written, QString::fromLatin1(row.written));
  }
  // Three saves in a row still leave a single [Exit] section.
  EXPECT_EQ(settingsText().count(QStringLiteral("[Exit]")), 1);

  // The menu's reset puts the defaults back and says so.
  ui::testing::setNextAnswer(ui::IdOk);
  resetExitOptions();
  EXPECT_EQ(ui::testing::shownBoxes().last().text, QStringLiteral("Backup parameters reset to default"));
  const ExitOptions reset = ExitOptions::read(utility::SettingsFilePath());
  // The defaults are Always on, Never and Sometimes off, and 0 days.
  EXPECT_TRUE(reset.Always && !reset.Never && !reset.Sometimes && reset.Ndays == 0);
  EXPECT_TRUE(settingsText().contains(QStringLiteral("Always=1")));
}

TEST(ExitDialog, DefaultOptionsCreateNoSettingsFile) {
  // The file is removed first, so the dialog starts from the defaults.
  QFile::remove(utility::SettingsFilePath());
  TfrmGoodbye dlg;
  QTimer::singleShot(0, &dlg, [&] { QTest::mouseClick(dlg.btNoBackup, Qt::LeftButton); });
  dlg.exec();
  EXPECT_TRUE(dlg.mayExit);
  // Leaving with the defaults unchanged does not create the settings file.
  EXPECT_FALSE(QFile::exists(utility::SettingsFilePath()));
}

TEST(BackupProgram, MissingProgramIsNamedWithItsPath) {
  // The scratch folder holds no obbackup, so the program cannot be found there.
  sys::testing::setCompanionDirForTesting(testenv::scratchDir());
  const QString path = testenv::scratchDir() + QStringLiteral("/obbackup");
  ui::testing::setNextAnswer(ui::IdOk);
  EXPECT_FALSE(startBackupProgram());
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  // The one error box names the full path that was looked up.
  EXPECT_EQ(ui::testing::shownBoxes().first().text,
            QStringLiteral("The Ombrex backup program %1 cannot be located.").arg(path));
  EXPECT_EQ(ui::testing::shownBoxes().first().icon, ui::Icon::Error);
  // The default companion folder is restored for the later tests.
  sys::testing::setCompanionDirForTesting({});
}

TEST(BackupProgram, StartsTheProgramBesideTheExecutable) {
  const QString marker = testenv::scratchDir() + QStringLiteral("/started");
  const QString companions = testenv::scratchDir() + QStringLiteral("/bin");
  QDir().mkpath(companions);
  sys::testing::setCompanionDirForTesting(companions);
  // One in the program folder is not the one started.
  QFile decoy(sys::programDir() + QStringLiteral("/obbackup"));
  ASSERT_TRUE(decoy.open(QIODevice::WriteOnly));
  decoy.close();
  QFile script(companions + QStringLiteral("/obbackup"));
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
  script.close();
  // The owner may run the script, so the shell can start it.
  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  EXPECT_TRUE(startBackupProgram());
  // Polls for up to 5 seconds for the marker the script touches.
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 5000));
  sys::testing::setCompanionDirForTesting({});
}
