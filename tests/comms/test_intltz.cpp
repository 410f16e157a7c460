// The time-zones window: where it opens, the times and daylight-saving marks
// it shows, the letter jumps, setting the local area, and what it keeps in
// the settings file.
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

#include <gtest/gtest.h>

namespace {

// The PC's clock of these tests: Monday 15 July 2024, 10:00.
QDateTime pinnedClock() { return QDateTime(QDate(2024, 7, 15), QTime(10, 0)); }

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

  // The rows on screen: Sheffield in British summer time is marked; the
  // United States' Arizona row (no daylight saving) is not.
  EXPECT_EQ(cell(w, 1935, 0), QStringLiteral("United Kingdom"));
  EXPECT_EQ(cell(w, 1935, 1), QStringLiteral("Sheffield"));
  EXPECT_EQ(cell(w, 1935, 2), QStringLiteral("Mon 10:00 AM**"));
  EXPECT_EQ(cell(w, 1935, 3), QStringLiteral("44"));
  EXPECT_EQ(cell(w, 1935, 4), QStringLiteral("1944"));
  EXPECT_EQ(cell(w, 1937, 2), QStringLiteral("Mon 5:00 AM**"));   // Washington, 5 hours behind
  EXPECT_EQ(cell(w, 1941, 2), QStringLiteral("Mon 2:00 AM"));     // Arizona, 8 hours behind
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
  // Every time now counts from Sydney; the status line keeps the PC's clock.
  EXPECT_EQ(cell(w, 91, 2), QStringLiteral("Mon 10:00 AM"));
  EXPECT_EQ(w.bar->currentMessage(), QStringLiteral("Local time : Australia Sydney Time: Mon 10:00 AM"));
  w.setTopAndSelected(1935);
  EXPECT_EQ(cell(w, 1935, 2), QStringLiteral("Mon 1:00 AM**"));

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
