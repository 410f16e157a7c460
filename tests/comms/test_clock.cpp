// The analog clock: its layout, the offset arithmetic, the minute event and
// the second hand with its shadow.
#include "comms/CClock.h"
#include "core/Common.h"

#include <QDateTime>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// Pins common::Now() to a time of day for the life of the object.
struct PinnedClock {
  // The pinned moment; the lambda reads it through this on every call, so a test moves the clock
  // by assigning or calling setTime on it.
  QDateTime at;
  // The date is fixed and only the time of day varies between tests.
  explicit PinnedClock(int h, int m, int s = 0) : at(QDate(2025, 1, 15), QTime(h, m, s)) {
    common::SetClock([this] { return at; });
  }
  // Hands the clock back with SetClock(nullptr) as the object leaves scope, so a pinned time does
  // not reach later tests.
  ~PinnedClock() { common::SetClock(nullptr); }
};

// Builds the time from hour and minute only, so comparisons ignore seconds.
QString shown(const TClock::Shown& t) { return QTime(t.hour, t.minute).toString(QStringLiteral("hh:mm")); }

}  // namespace

TEST(AnalogClock, FaceLayoutFollowsTheSize) {
  TClock clock;
  EXPECT_EQ(clock.size(), QSize(66, 66));
  EXPECT_EQ(clock.markSize(), 6);
  EXPECT_EQ(clock.handRadius(), 25);
  // The centre is half of each side, rounded down: 53 / 2 = 26 and 44 / 2 = 22.
  clock.resize(53, 44);
  EXPECT_EQ(clock.centre(), QPoint(26, 22));
  EXPECT_EQ(clock.markSize(), 6);
  EXPECT_EQ(clock.handRadius(), 14);
  clock.resize(200, 200);   // 100 / 8
  EXPECT_EQ(clock.markSize(), 12);
  EXPECT_EQ(clock.handRadius(), 86);
}

TEST(AnalogClock, OffsetsAndTheTimeShown) {
  TClock clock;
  // Hour offsets are kept within a day's half: 14 reads back as 2 and -13 as -1; 75 minutes reads
  // back as 15.
  clock.setDifHour(14);
  EXPECT_EQ(clock.DifHour(), 2);
  clock.setDifHour(-13);
  EXPECT_EQ(clock.DifHour(), -1);
  clock.setDifMinute(75);
  EXPECT_EQ(clock.DifMinute(), 15);
  clock.setDifMinute(0);

  clock.setDifHour(3);
  // 22:30 plus three hours wraps past midnight to 01:30.
  EXPECT_EQ(shown(clock.GetDisplayedTime(QTime(22, 30))), QStringLiteral("01:30"));
  clock.setDifHour(-3);
  EXPECT_EQ(shown(clock.GetDisplayedTime(QTime(1, 0))), QStringLiteral("22:00"));

  {
    PinnedClock pc(1, 0);
    // From a pinned 01:00, the offset to 22:30 is stored as +21 h 30 min rather than as a negative
    // one.
    clock.SetTimeOffset(QTime(22, 30));
    EXPECT_EQ(clock.DifHour(), 21);
    EXPECT_EQ(clock.DifMinute(), 30);
    EXPECT_EQ(shown(clock.GetDisplayedNow()), QStringLiteral("22:30"));
  }
  {
    PinnedClock pc(22, 0);
    clock.SetTimeOffset(QTime(1, 0));
    EXPECT_EQ(clock.DifHour(), -21);
    EXPECT_EQ(clock.DifMinute(), 0);
    // With the -21 hour offset, 01:00 shows as 04:00: 1 - 21 = -20, which wraps to 4.
    pc.at.setTime(QTime(1, 0));
    EXPECT_EQ(shown(clock.GetDisplayedNow()), QStringLiteral("04:00"));
  }
}

TEST(AnalogClock, MinuteAndHourEventsFollowTheShownTime) {
  PinnedClock pc(9, 15, 10);
  TClock clock;
  clock.setSecArrow(false);
  int seconds = 0, minutes = 0, hours = 0;
  clock.OnSecond = [&](TClock*) { ++seconds; };
  clock.OnMinute = [&](TClock*) { ++minutes; };
  clock.OnHour = [&](TClock*) { ++hours; };
  clock.ClockTick();   // the first tick compares against midnight
  EXPECT_EQ(minutes, 1);
  EXPECT_EQ(hours, 1);
  // Twenty seconds later it is still 9:15, so no minute event.
  pc.at = pc.at.addSecs(20);
  clock.ClockTick();   // same minute
  EXPECT_EQ(minutes, 1);
  pc.at.setTime(QTime(9, 16, 0));
  clock.ClockTick();
  EXPECT_EQ(minutes, 2);
  EXPECT_EQ(hours, 1);
  // 10:00 crosses both a minute and an hour boundary.
  pc.at.setTime(QTime(10, 0, 0));
  clock.ClockTick();
  EXPECT_EQ(minutes, 3);
  EXPECT_EQ(hours, 2);
  // OnSecond fires once per tick, four ticks, even with the second hand switched off.
  EXPECT_EQ(seconds, 4);
}

// At 03:00:30 the second hand and its shadow point down, where no other hand
// or shadow goes.
TEST(AnalogClock, NoSecondHandNorItsShadowWhenSecArrowIsOff) {
  PinnedClock pc(3, 0, 30);
  // A fresh clock for each setting, so the grabbed image shows only that setting's hands; pure red
  // is the second hand's colour set here, mid-grey is counted as its shadow.
  auto count = [](bool secArrow) {
    TClock clock;
    clock.setSecArrowColor(QColor(255, 0, 0));
    clock.setSecArrow(secArrow);
    const QImage img = clock.grab().toImage();
    const QPoint c = clock.centre();
    int red = 0, grey = 0;
    // Scans a narrow strip below the centre, from 4 px beneath it to 2 px short of the hand
    // radius.
    for (int y = c.y() + 4; y < c.y() + clock.handRadius() - 2; ++y)
      for (int x = c.x() - 4; x <= c.x() + 6; ++x) {
        const QRgb px = img.pixel(x, y);
        red += px == qRgb(255, 0, 0);
        grey += px == qRgb(128, 128, 128);
      }
    return std::pair(red, grey);
  };
  const auto [redOn, greyOn] = count(true);
  // More than five pixels each, rather than exact counts.
  EXPECT_GT(redOn, 5);
  EXPECT_GT(greyOn, 5);
  const auto [redOff, greyOff] = count(false);
  EXPECT_EQ(redOff, 0);
  EXPECT_EQ(greyOff, 0);
}
