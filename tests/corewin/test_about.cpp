#include "core/windows/About.h"
#include "core/windows/Sysinfo.h"

#include "SmallDisk.h"
#include "TestEnv.h"
#include "core/Utility.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Session.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

QStringList listed(const QListWidget* list) {
  QStringList titles;
  for (int i = 0; i < list->count(); ++i) titles << list->item(i)->text();
  return titles;
}

void writeFile(const QString& path, qint64 size) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  ASSERT_TRUE(f.resize(size));
}

}  // namespace

// ---- about window --------------------------------------------------------------

TEST(About, ShowsNameVersionAndProgramFileStamp) {
  TfrmAbout about;
  EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
  EXPECT_EQ(about.lblProgram->text(), QStringLiteral("Ombrex\u00AE Solo"));
  EXPECT_EQ(about.lblVersion->text(), QStringLiteral("2.7b"));
  // Formats pinned by the fixture: M/d/yyyy and h:mm:ss AP.
  const QDateTime stamp = QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
  EXPECT_EQ(about.lblDateTime->text(), stamp.toString(QStringLiteral("M/d/yyyy h:mm:ss AP")));
  EXPECT_TRUE(about.btOK->isDefault());
}

TEST(About, StampTextsFallBackWhenTheStampOrFormatFails) {
  struct Row {
    const char* what;
    QDateTime stamp;
    QString dateFormat, timeFormat;
    const char* date;
    const char* time;
  };
  const QString d = QStringLiteral("M/d/yyyy"), t = QStringLiteral("h:mm:ss AP");
  const Row rows[] = {
      {"valid stamp", QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58)), d, t, "12/31/1999", "11:59:58 PM"},
      {"no stamp", QDateTime(), d, t, "1/1/1980", "12:00:00 PM"},
      {"no formats", QDateTime(), QString(), QString(), "01/01/1980", "12:00:00"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    utility::SetShortDateFormat(row.dateFormat);
    utility::SetLongTimeFormat(row.timeFormat);
    EXPECT_EQ(DOSTimeToDatestr(row.stamp), QString::fromLatin1(row.date));
    EXPECT_EQ(DOSTimeToTimestr(row.stamp), QString::fromLatin1(row.time));
  }
  utility::SetShortDateFormat(d);
  utility::SetLongTimeFormat(t);
}

// ---- system information ----------------------------------------------------------

TEST(SysInfo, ReportsFileSizesVolumeScreenAndFolders) {
  // The data folder sits on a disk of the test's own where it may mount one,
  // so no other program takes or frees room there while the window reads it.
  const testenv::SmallDisk disk(4 * 1024 * 1024);
  const QString data = (disk.ok() ? disk.path() : testenv::scratchDir()) + QStringLiteral("/data");
  ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/contact.old")));  // a folder: not counted
  writeFile(data + QStringLiteral("/CONTACT.DB"), 1234567);           // names match in any case
  writeFile(data + QStringLiteral("/contact.px"), 10);
  writeFile(data + QStringLiteral("/contacts.db"), 5);  // another name
  writeFile(data + QStringLiteral("/EVENTS.DB"), 7);    // no event.* file at all
  dbe::AliasRegistry::add("OMBRX", "PARADOX", data.toStdString());
  dbe::Session::instance().databaseAt(data.toStdString());  // the first data folder holds the lock file

  TfrmSysInfo info;
  EXPECT_EQ(info.windowTitle(), QStringLiteral("System Information"));
  EXPECT_EQ(info.lblContSize->text(), QStringLiteral("Size of contact files : 1,234,577 bytes"));
  EXPECT_EQ(info.lblEventSize->text(), QStringLiteral("Size of event files : 0 bytes"));

  const QStorageInfo volume(data);
  const QRegularExpression mb(QStringLiteral("^(Available|Total) space on (.+): (\\d+) Mb$"));
  const auto avail = mb.match(info.lblDiskAvail->text());
  const auto total = mb.match(info.lblDiskSize->text());
  ASSERT_TRUE(avail.hasMatch()) << info.lblDiskAvail->text().toStdString();
  ASSERT_TRUE(total.hasMatch()) << info.lblDiskSize->text().toStdString();
  EXPECT_EQ(avail.captured(1), QStringLiteral("Available"));
  EXPECT_EQ(total.captured(1), QStringLiteral("Total"));
  EXPECT_EQ(avail.captured(2), volume.rootPath());
  EXPECT_EQ(total.captured(2), volume.rootPath());
  EXPECT_EQ(total.captured(3).toLongLong(), volume.bytesTotal() / 1048576);
  const qint64 shownMb = avail.captured(3).toLongLong();
  if (disk.ok()) {
    EXPECT_EQ(shownMb, volume.bytesAvailable() / 1048576);
  } else {
    // A volume others write to: only the bounds hold whatever they do.
    EXPECT_LE(shownMb, total.captured(3).toLongLong());
    EXPECT_GE(shownMb, 0);
  }

  EXPECT_EQ(info.lblResolution->text(), QStringLiteral("Monitor Resolution: 1024x768"));
  EXPECT_EQ(info.lblEXE->text(), QStringLiteral("Program path: ") + testenv::programDir());
  EXPECT_EQ(info.lblData->text(), QStringLiteral("Data path: ") + data);
  EXPECT_EQ(info.lblNetDir->text(), QStringLiteral("Netdir : ") + QFileInfo(data).canonicalFilePath());
  // The engine's private folder is the user's own runtime folder.
  EXPECT_EQ(info.lblPrivDir->text(), QStringLiteral("Private dir : ") + testenv::runtimeDir() + QStringLiteral("/ombrex"));
}

TEST(SysInfo, WithoutDataFolderReportsNothingFoundAndTheRootVolume) {
  // Files in the current folder must not be taken for the data folder's.
  QDir::setCurrent(testenv::scratchDir());
  writeFile(testenv::scratchDir() + QStringLiteral("/contact.db"), 100);

  TfrmSysInfo info;
  EXPECT_EQ(info.lblContSize->text(), QStringLiteral("Size of contact files : 0 bytes"));
  EXPECT_EQ(info.lblData->text(), QStringLiteral("Data path: "));
  EXPECT_TRUE(info.lblDiskSize->text().startsWith(QStringLiteral("Total space on /: ")))
      << info.lblDiskSize->text().toStdString();
}

TEST(SysInfo, ListsTheProgramsVisibleUnownedTitledWindows) {
  QWidget main;
  main.setWindowTitle(QStringLiteral("Ombrex Solo"));
  main.show();
  QWidget untitled;
  untitled.show();
  QWidget hidden;
  hidden.setWindowTitle(QStringLiteral("Hidden"));
  hidden.show();
  hidden.hide();
  QDialog owned(&main);
  owned.setWindowTitle(QStringLiteral("Owned"));
  owned.show();
  QWidget calendar;
  const QString longTitle = QStringLiteral("Calendar ") + QString(200, QLatin1Char('x'));
  calendar.setWindowTitle(longTitle);
  calendar.show();
  QApplication::processEvents();
  main.activateWindow();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::activeWindow(), &main);

  // Opened as the user does: Help > About, then System Info.
  TfrmAbout about(&main);
  QStringList titles;
  QString active;
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* info = about.findChild<TfrmSysInfo*>();
    if (!info) return;
    seen = info->isVisible() && info->isModal();
    titles = listed(info->ListBox1);
    active = info->lblActive->text();
    info->BitBtn1->click();
  });
  about.btSysInfo->click();
  ASSERT_TRUE(seen);
  EXPECT_EQ(active, QStringLiteral("Currently active applications (2):"));
  // The active window first, then the others from the newest down; titles cut at 128 characters.
  EXPECT_EQ(titles, QStringList({QStringLiteral("Ombrex Solo"), longTitle.left(128)}));
  EXPECT_EQ(about.findChild<TfrmSysInfo*>(), nullptr);  // freed when closed
}
