// The time-zones window: where it opens, the times and daylight-saving marks
// it shows, the letter jumps, setting the local area, and what it keeps in
// the settings file.
#include "FullFolder.h"
#include "comms/Timezn2.h"
#include "comms/intltz.h"
#include "core/Utility.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/MessageBox.h"

#include <QCoreApplication>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTimeZone>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

// The PC's clock of these tests: Monday 15 July 2024, 10:00 UTC.
QDateTime pinnedClock() { return QDateTime(QDate(2024, 7, 15), QTime(10, 0), Qt::UTC); }

// A clock a test sets.
QDateTime g_at;
QDateTime setClock() { return g_at; }

// The day's short name and the time in the run's time format.
QString dayAndTime(const QDateTime& t) {
  return QLocale().toString(t.date(), QStringLiteral("ddd")) + QLatin1Char(' ') +
         t.time().toString(utility::LongTimeFormat());
}

void writeSetting(const char* key, int value) {
  sys::WinIniFile ini(utility::SettingsFilePath());
  ini.writeInteger(QStringLiteral("timezone"), QString::fromLatin1(key), value);
}

int readSetting(const char* key) {
  const sys::WinIniFile ini(utility::SettingsFilePath());
  return ini.readInteger(QStringLiteral("timezone"), QString::fromLatin1(key), -99);
}

QString cell(const TfrmTimeZones& w, int index, int column) {
  const QTableWidgetItem* item = w.grid->item(index - 1, column);
  return item ? item->text() : QString();
}

struct Window {
  TfrmTimeZones w;
  Window() {
    // The run's time format under en_US, as start-up normalises it.
    utility::SetLongTimeFormat(QStringLiteral("h:mm AP"));
    w.clock = &pinnedClock;
    w.show();
    QCoreApplication::processEvents();
    w.RedrawTheGrid();
  }
};


}  // namespace

TEST(TimeZonesWindow, FirstUseOpensOnSheffieldWithThePcClock) {
  Window s;
  TfrmTimeZones& w = s.w;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("International Timezones and Dialing codes"));
  EXPECT_EQ(w.grid->rowCount(), timezn::kZoneCount);
  EXPECT_EQ(w.LocalIndex, 1935);
  EXPECT_EQ(w.topIndex(), 1935);
  EXPECT_EQ(w.selectedIndex(), 1935);
  EXPECT_EQ(w.bar->currentMessage(), QStringLiteral("Local time : United Kingdom Sheffield Time: Mon 10:00 AM"));
  EXPECT_EQ(w.grid->horizontalHeaderItem(3)->text(), QStringLiteral("Ctry code"));

  // The rows on screen, each the place's own time at the PC's instant (10:00
  // UTC): Sheffield in British summer time is marked; the United States'
  // Arizona row (no daylight saving) is not.
  EXPECT_EQ(cell(w, 1935, 0), QStringLiteral("United Kingdom"));
  EXPECT_EQ(cell(w, 1935, 1), QStringLiteral("Sheffield"));
  EXPECT_EQ(cell(w, 1935, 2), QStringLiteral("Mon 11:00 AM**"));
  EXPECT_EQ(cell(w, 1935, 3), QStringLiteral("44"));
  EXPECT_EQ(cell(w, 1935, 4), QStringLiteral("1944"));
  EXPECT_EQ(cell(w, 1937, 2), QStringLiteral("Mon 6:00 AM**"));   // Washington, 4 hours behind UTC
  EXPECT_EQ(cell(w, 1941, 2), QStringLiteral("Mon 3:00 AM"));     // Arizona, 7 hours behind UTC
  EXPECT_EQ(cell(w, 1941, 3), QStringLiteral("1"));
  // Rows far off screen are not computed.
  EXPECT_EQ(cell(w, 1000, 2), QString());
}

TEST(TimeZonesWindow, LetterKeysJumpThroughTheCountries) {
  Window s;
  TfrmTimeZones& w = s.w;
  const int first = timezn::nextCountryWithLetter(1935, QLatin1Char('U'));
  const int second = timezn::nextCountryWithLetter(first, QLatin1Char('U'));
  QTest::keyClick(w.grid, Qt::Key_U);
  EXPECT_EQ(w.selectedIndex(), first);
  EXPECT_EQ(w.topIndex(), first);
  EXPECT_EQ(cell(w, first, 0), timezn::zoneCountry(first));   // the rows shown are filled
  QTest::keyClick(w.grid, Qt::Key_U);
  EXPECT_EQ(w.selectedIndex(), second);
  EXPECT_TRUE(w.Timer1->isActive());

  // A letter no country starts with changes nothing.
  QTest::keyClick(w.grid, Qt::Key_X);
  EXPECT_EQ(w.selectedIndex(), second);

  // The last entry can be reached and selected.
  QTest::keyClick(w.grid, Qt::Key_Z);
  w.grid->setCurrentCell(timezn::kZoneCount - 1, 0);
  w.grid->scrollToBottom();
  w.RedrawTheGrid();
  EXPECT_EQ(w.selectedIndex(), 2009);
  EXPECT_EQ(cell(w, 2009, 1), QStringLiteral("Mutare"));
}

TEST(TimeZonesWindow, SetLocalAreaAsksAndKeepsTheChoice) {
  Window s;
  TfrmTimeZones& w = s.w;
  // On the local area's own row nothing is asked.
  w.sbSetClick();
  EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());

  w.setTopAndSelected(91);
  ui::testing::setNextAnswer(ui::IdNo);
  w.sbSetClick();
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes()[0].text, QStringLiteral("Really change your area to \"Australia Sydney\"?"));
  EXPECT_EQ(w.LocalIndex, 1935);
  EXPECT_EQ(readSetting("Local"), -99);

  ui::testing::setNextAnswer(ui::IdYes);
  w.sbSetClick();
  EXPECT_EQ(w.LocalIndex, 91);
  EXPECT_EQ(readSetting("Local"), 91);
  // The status line names Sydney with the PC's clock; every place keeps its
  // own time.
  EXPECT_EQ(cell(w, 91, 2), QStringLiteral("Mon 8:00 PM"));
  EXPECT_EQ(w.bar->currentMessage(), QStringLiteral("Local time : Australia Sydney Time: Mon 10:00 AM"));
  w.setTopAndSelected(1935);
  EXPECT_EQ(cell(w, 1935, 2), QStringLiteral("Mon 11:00 AM**"));

  w.close();
  EXPECT_EQ(readSetting("LastIndex"), 1935);
}

TEST(TimeZonesWindow, StoredSettingsOutsideTheTableMeanSheffield) {
  writeSetting("Local", 5000);
  writeSetting("LastIndex", 0);
  Window s;
  EXPECT_EQ(s.w.LocalIndex, 1935);
  EXPECT_EQ(s.w.topIndex(), 1935);
  EXPECT_TRUE(s.w.bar->currentMessage().startsWith(QStringLiteral("Local time : United Kingdom Sheffield Time: ")));
}

TEST(TimeZonesWindow, ReopensWhereItWasClosed) {
  writeSetting("Local", 91);
  writeSetting("LastIndex", 253);
  {
    Window s;
    EXPECT_EQ(s.w.LocalIndex, 91);
    EXPECT_EQ(s.w.topIndex(), 253);
    EXPECT_EQ(s.w.selectedIndex(), 253);
    EXPECT_EQ(cell(s.w, 253, 1), QStringLiteral("Newfoundland"));
    s.w.setTopAndSelected(1504);
    s.w.close();
  }
  EXPECT_EQ(readSetting("LastIndex"), 1504);
  EXPECT_EQ(readSetting("Local"), 91);
}

// The top row cannot be kept as the window closes (a full disk): the
// standard error box says so, and the window closes all the same.
TEST(TimeZonesWindow, ATopRowItCannotKeepIsSaid) {
  testenv::FullFolder full;
  SKIP_WITHOUT_FULL_FOLDER(full);
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  {
    Window s;
    s.w.setTopAndSelected(1504);
    testenv::ProgramFolderAt there(full.path());
    s.w.close();
    EXPECT_FALSE(s.w.isVisible());
  }
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes()[0].text.toStdString(),
            "Unable to write to " + full.file(QStringLiteral("obwin97.ini")).toStdString() +
                ": No space left on device. The file was left unchanged.");
}

TEST(TimeZonesWindow, EveryRowIsThePlacesOwnTimeWhileTheLocalAreaSpringsForward) {
  // The PC's clock (UTC) inside the skipped hour of the local area: the UK,
  // the United States' east, Sydney.
  const struct {
    int local;
    QDateTime at;
    const char* status;
  } cases[] = {
      {1935, QDateTime(QDate(2026, 3, 29), QTime(1, 30), Qt::UTC), "United Kingdom Sheffield Time: Sun 1:30 AM"},
      {1937, QDateTime(QDate(2026, 3, 8), QTime(2, 30), Qt::UTC), "United States* Washington EASTERN Time: Sun 2:30 AM"},
      {91, QDateTime(QDate(2026, 10, 4), QTime(2, 30), Qt::UTC), "Australia Sydney Time: Sun 2:30 AM"},
  };
  // The run's time format under en_US, as start-up normalises it.
  utility::SetLongTimeFormat(QStringLiteral("h:mm AP"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.local);
    writeSetting("Local", c.local);
    g_at = c.at;
    TfrmTimeZones w;
    w.clock = &setClock;
    w.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.bar->currentMessage(), QStringLiteral("Local time : ") + QLatin1String(c.status));
    // Every row, page by page.
    for (int top = 1; top <= timezn::kZoneCount; top += 5) w.setTopAndSelected(top);
    int wrong = 0;
    for (int i = 1; i <= timezn::kZoneCount; ++i) {
      const QTimeZone zone(QByteArray(timezn::ZoneTable[i - 1].ZoneName));
      const QDateTime there = c.at.toTimeZone(zone);
      const QString expected = dayAndTime(QDateTime(there.date(), there.time())) +
                               (zone.isDaylightTime(c.at) ? QStringLiteral("**") : QString());
      if (cell(w, i, 2) != expected && ++wrong <= 3)
        ADD_FAILURE() << i << ": " << cell(w, i, 2).toStdString() << " instead of " << expected.toStdString();
    }
    EXPECT_EQ(wrong, 0);
    w.close();
  }
}
