// The charts' counting rules: the 18 periods and their steps, which events
// and contacts each page counts, the call results with their talk times,
// the category scale and the captions.
#include "charts/Cntgraph.h"
#include "charts/Evgraph.h"
#include "charts/Periods.h"
#include "charts/catgraph.h"

#include "DataFolder.h"
#include "TestEnv.h"
#include "core/Common.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/LongLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Converts a date to the day number that DateToBar takes, so the tests hand it dates in the same
// form the charts read from the tables.
int day(const QDate& d) { return utility::dayOfDate(d); }

// MakeBars lays out 18 bars whose last one holds the anchor. start(k) is the first day of bar k+1,
// and start(18) is the day after bar 18. For the Wednesday 6 March 2024, bar 18 runs from Sunday 3
// March to 10 March, and bar 1 begins 17 weeks earlier, on 5 November 2023.
TEST(ChartPeriods, BarsEndWithTheAnchorsPeriod) {
  using periods::Kind;
  // bar18, end and bar1 are start(17), start(18) and start(0). lower18 and lower17 are the lower
  // captions of the last two bars, or null where captions go unchecked.
  struct Case {
    const char* what;
    Kind kind;
    QDate anchor, bar18, end, bar1;
    const char* lower18;
    const char* lower17;
  };
  // Each period snaps to its own start: the quarter of 20 May begins 1 April, and 17 quarters back
  // is 1 January 2020. In the month case, lower17 reads 2023 because bar 17 is December 2023.
  const Case cases[] = {
      {"week of a Wednesday", periods::Week, QDate(2024, 3, 6), QDate(2024, 3, 3), QDate(2024, 3, 10),
       QDate(2023, 11, 5), "2024", "2024"},
      {"a Sunday starts its own week", periods::Week, QDate(2024, 3, 3), QDate(2024, 3, 3), QDate(2024, 3, 10),
       QDate(2023, 11, 5), "2024", "2024"},
      {"quarter", periods::Quarter, QDate(2024, 5, 20), QDate(2024, 4, 1), QDate(2024, 7, 1), QDate(2020, 1, 1),
       "2024", "2024"},
      {"month over a year end", periods::Month, QDate(2024, 1, 31), QDate(2024, 1, 1), QDate(2024, 2, 1),
       QDate(2022, 8, 1), "2024", "2023"},
      {"year from 29 February", periods::Year, QDate(2024, 2, 29), QDate(2024, 1, 1), QDate(2025, 1, 1),
       QDate(2007, 1, 1), "2024", "2023"},
      {"day", periods::Day, QDate(2024, 3, 1), QDate(2024, 3, 1), QDate(2024, 3, 2), QDate(2024, 2, 13), nullptr,
       nullptr},
      {"decade of 1998", periods::Decade, QDate(1998, 6, 1), QDate(2000, 1, 1), QDate(2010, 1, 1),
       QDate(1830, 1, 1), "2000", "1990"},
      {"decade of 2000", periods::Decade, QDate(2000, 1, 1), QDate(2000, 1, 1), QDate(2010, 1, 1),
       QDate(1830, 1, 1), "2000", "1990"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const periods::Bars b = periods::MakeBars(c.kind, c.anchor);
    EXPECT_EQ(b.start(17), c.bar18);
    EXPECT_EQ(b.start(18), c.end);
    EXPECT_EQ(b.start(0), c.bar1);
    // Each neighbouring pair of the kBars+1 starts must rise, so no bar is empty or reversed.
    for (int k = 1; k <= periods::kBars; ++k) EXPECT_LT(b.starts[size_t(k - 1)], b.starts[size_t(k)]);
    // The day case has null captions, so only its dates are checked.
    if (c.lower18) {
      EXPECT_EQ(b.lower[17], QLatin1String(c.lower18));
      EXPECT_EQ(b.lower[16], QLatin1String(c.lower17));
    }
  }
  // The quarter captions wrap back over the year end, Q2 then Q1 then Q4.
  const periods::Bars q = periods::MakeBars(periods::Quarter, QDate(2024, 5, 20));
  EXPECT_EQ(q.upper[17], QStringLiteral("Q2"));
  EXPECT_EQ(q.upper[16], QStringLiteral("Q1"));
  EXPECT_EQ(q.upper[15], QStringLiteral("Q4"));
}

TEST(ChartPeriods, DatesOutsideTheBarsCountAsPastOrFuture) {
  const periods::Bars b = periods::MakeBars(periods::Week, QDate(2024, 3, 6));
  // DateToBar adds to past and future by reference on each miss, so they start at zero and total
  // over the calls.
  int past = 0, future = 0;
  // The result is the 1-based bar number, or 0 outside the bars. Here 4 November is one day before
  // bar 1, and 10 March is start(18), so each adds one to past or future.
  EXPECT_EQ(periods::DateToBar(b, day(QDate(2023, 11, 4)), past, future), 0);   // the day before bar 1
  EXPECT_EQ(periods::DateToBar(b, day(QDate(2023, 11, 5)), past, future), 1);
  EXPECT_EQ(periods::DateToBar(b, day(QDate(2024, 3, 2)), past, future), 17);
  EXPECT_EQ(periods::DateToBar(b, day(QDate(2024, 3, 9)), past, future), 18);
  EXPECT_EQ(periods::DateToBar(b, day(QDate(2024, 3, 10)), past, future), 0);   // the end of bar 18
  EXPECT_EQ(past, 1);
  EXPECT_EQ(future, 1);
}

// StepAnchor moves the anchor one period, or eight when eight is set. Quarters, months and weeks
// land on the start of their period: 20 May back one quarter gives 1 February, and 6 March back
// one week gives Sunday 25 February. Years and decades keep the day, and 29 February lands on 28
// February in every case, 2032 included.
TEST(ChartPeriods, NavigationSteps) {
  struct Case {
    periods::Kind kind;
    QDate from;
    bool forward, eight;
    QDate to;
  };
  const Case cases[] = {
      {periods::Year, QDate(2024, 2, 29), true, false, QDate(2025, 2, 28)},
      {periods::Year, QDate(2024, 2, 29), false, false, QDate(2023, 2, 28)},
      {periods::Year, QDate(2024, 2, 29), true, true, QDate(2032, 2, 28)},
      {periods::Decade, QDate(2024, 2, 29), true, false, QDate(2034, 2, 28)},
      {periods::Quarter, QDate(2024, 5, 20), false, false, QDate(2024, 2, 1)},
      {periods::Quarter, QDate(2024, 5, 20), true, true, QDate(2026, 5, 1)},
      {periods::Month, QDate(2024, 1, 31), false, false, QDate(2023, 12, 1)},
      {periods::Month, QDate(2024, 1, 31), true, true, QDate(2024, 9, 1)},
      {periods::Week, QDate(2024, 3, 6), false, false, QDate(2024, 2, 25)},
      {periods::Week, QDate(2024, 3, 6), true, true, QDate(2024, 4, 28)},
      {periods::Day, QDate(2024, 3, 1), false, false, QDate(2024, 2, 29)},
      {periods::Day, QDate(2024, 3, 1), true, true, QDate(2024, 3, 9)},
  };
  for (const Case& c : cases) {
    // The kind goes into the trace as its number.
    SCOPED_TRACE(c.from.toString().toStdString() + " kind " + std::to_string(c.kind));
    EXPECT_EQ(periods::StepAnchor(c.kind, c.from, c.forward, c.eight), c.to);
  }
}

// ScaleBars sets each count against the largest, as a percent of it. 5000 gives 100 and 2500 gives
// 50. A count of 1 would be 0.02, but it shows as 2 so that it stays visible.
TEST(ChartPeriods, MetersScaleToTheLargestWithAStubForAnySmallCount) {
  std::vector<int> counts(18, 0);
  counts[3] = 5000;
  counts[4] = 2500;
  counts[7] = 1;   // one among thousands
  const std::vector<double> v = periods::ScaleBars(counts, 7501);
  EXPECT_EQ(v[3], 100);
  EXPECT_EQ(v[4], 50);
  EXPECT_EQ(v[7], 2);
  EXPECT_EQ(v[0], 0);
  // Each count stands against the largest as it is, not cut to the whole
  // percents of its share of the total first.
  EXPECT_EQ(periods::ScaleBars({5, 10, 20, 100}, 135), (std::vector<double>{5, 10, 20, 100}));
  // With the third argument false, 1 against a largest of 3 comes out as the exact 100/3.
  EXPECT_DOUBLE_EQ(periods::ScaleBars({1, 3}, 4, false)[0], 100.0 / 3);
  // Nothing counted: empty meters.
  EXPECT_EQ(periods::ScaleBars(std::vector<int>(7, 0), 0), std::vector<double>(7, 0));
}

// countCategory marks each code character at most once per call. Letters take indexes 1 to 26, and
// digits follow from 27 for '0'. So "A5a" counts A at 1 and '5' at 32 and skips the 'a', and "AA"
// counts A only once, which leaves A at 3 and B at 1.
TEST(CategoryChart, CodesScaleAndMeters) {
  catgraph::Counts c;
  catgraph::countCategory(c, QStringLiteral("AB"));
  catgraph::countCategory(c, QStringLiteral("A5a"));   // a lower-case letter is no code
  catgraph::countCategory(c, QStringLiteral("AA"));    // named twice, counted once
  EXPECT_EQ(c.count[1], 3);
  EXPECT_EQ(c.count[2], 1);
  EXPECT_EQ(c.count[32], 1);
  int others = 0;
  // Indexes 3 to 31 stay zero, so nothing else was counted.
  for (int n = 3; n <= 31; ++n) others += c.count[size_t(n)];
  EXPECT_EQ(others, 0);
  EXPECT_EQ(catgraph::IndexToCat(27), QChar(u'0'));
  EXPECT_EQ(catgraph::CatToIndex(QChar(u'Z')), 26);

  struct Case {
    int maximum;
    const char* quarter;
    const char* half;
    const char* threeQuarters;
  };
  // ScaleTexts gives the labels at a quarter, a half and three quarters of the scale, then its
  // top. With a maximum of 8 they read 2, 4 and 6. With 5 only the half and three-quarter marks
  // are labelled, as 2 and 3. With 3 only three quarters, as 2, and with 1 none.
  const Case scales[] = {{3, "", "", "2"}, {8, "2", "4", "6"}, {1, "", "", ""}, {5, "", "2", "3"}};
  for (const Case& s : scales) {
    SCOPED_TRACE(s.maximum);
    const auto t = catgraph::ScaleTexts(s.maximum);
    EXPECT_EQ(t[0], QLatin1String(s.quarter));
    EXPECT_EQ(t[1], QLatin1String(s.half));
    EXPECT_EQ(t[2], QLatin1String(s.threeQuarters));
    EXPECT_EQ(t[3], QString::number(s.maximum));
  }
  // A maximum of 0 leaves even the top label blank.
  EXPECT_TRUE(catgraph::ScaleTexts(0)[3].isEmpty());
  // PlotValue gives the same minimum stub of 2 as ScaleBars for one in a thousand. It keeps 0 at 0
  // and gives 100 at the maximum.
  EXPECT_EQ(catgraph::PlotValue(1, 1000), 2);
  EXPECT_EQ(catgraph::PlotValue(0, 1000), 0);
  EXPECT_EQ(catgraph::PlotValue(3, 3), 100);
}

// ---- on tables ---------------------------------------------------------------------------------

const char* const kMegan = "ALBRIGHT2206205032060";   // FITNESS
// Recno keys of contacts in the copied data folder, with their database named beside each. The
// tests build their events on these keys.
const char* const kCarlos = "DELGADO2302173480440";   // FITNESS
const char* const kLinda = "HARBMORA2306085820139";   // LEADS
// Serves both as today for the selections and as the bars' anchor, so weekly bar 18 runs 3 to 9
// March.
const QDate kAnchor(2024, 3, 6);                      // a Wednesday

// Each test gets a fresh copy of the data folder with an empty event table, so the counts come
// only from rows added through add.
class ChartTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = testenv::makeDataFolder();
    // The alias has to be registered before the session opens a database by that name.
    dbe::AliasRegistry::add("OMBRX", "PARADOX", folder.toStdString());
    db = &dbe::Session::instance().database("OMBRX");
    db->emptyTable(tables::kEvent);
    events = db->table(tables::kEvent);
    events->open();
  }

  // EventTime is stored in milliseconds: 0 hours and 30 minutes gives (0*60+30)*60000 = 1,800,000.
  // By default an event is completed, with an empty status and no elapsed time.
  void add(const QDate& date, int hour, const char* recno, const char* type, bool done = true,
           const char* status = "", int elapsed = 0, int minute = 0) {
    events->append();
    events->fieldByName("EventDate").setAsDate(dbe::Date{day(date)});
    events->fieldByName("EventTime").setAsTime(dbe::Time{(hour * 60 + minute) * 60000});
    events->fieldByName("Recno").setAsString(recno);
    events->fieldByName("Type").setAsString(type);
    events->fieldByName("Completed").setAsBoolean(done);
    events->fieldByName("Status").setAsString(status);
    events->fieldByName("ElapsedTime").setAsInteger(elapsed);
    events->post();
  }

  // Other Selection fields keep their defaults. The "everything" case below relies on those
  // defaults counting every kind of event.
  evgraph::Selection all() {
    evgraph::Selection s;
    s.scope = evgraph::scAll;
    s.today = kAnchor;
    return s;
  }

  QString folder;
  dbe::Database* db = nullptr;
  std::unique_ptr<dbe::Cursor> events;
};

// The six events cover each bucket. Bar 18 (3 to 9 March) holds the Sunday call and the Wednesday
// meeting. Bar 17 holds the 26 February attempt. 4 November is past and 10 March is future. The
// note is never counted.
TEST_F(ChartTablesTest, PeriodDayAndHourPagesCountByKindStatusAndBoxes) {
  add(QDate(2024, 3, 3), 9, kMegan, "CALL");                  // Sunday, bar 18
  add(QDate(2024, 3, 6), 14, kMegan, "MEETING", false);       // Wednesday, bar 18
  add(QDate(2024, 3, 5), 14, kCarlos, "NOTE");                // never counted
  add(QDate(2024, 2, 26), 0, kLinda, "ATTEMPT", true, "", 0, 30);   // no box: always counted
  add(QDate(2023, 11, 4), 10, kLinda, "LETTER");              // before bar 1
  add(QDate(2024, 3, 10), 10, kLinda, "TO-DO", false);        // from the end of bar 18 on
  const periods::Bars week = periods::MakeBars(periods::Week, kAnchor);

  // weekdays lists seven counts; midnight, nine and two are the hour counts at 0, 9 and 14.
  struct Case {
    const char* what;
    std::function<void(evgraph::Selection&)> choose;
    int bar18, bar17, past, future;
    std::vector<int> weekdays;   // Sunday first
    int midnight, nine, two;
  };
  // In "everything", Sunday holds 2 (3 and 10 March), Monday the attempt, Wednesday the meeting
  // and Saturday the 4 November letter. "Today" keeps only the meeting. "Past" drops it along with
  // the future to-do.
  const Case cases[] = {
      {"everything", [](evgraph::Selection&) {}, 2, 1, 1, 1, {2, 1, 0, 1, 0, 0, 1}, 1, 1, 1},
      {"no boxes ticked",
       [](evgraph::Selection& s) { s.calls = s.meetings = s.letters = s.todos = false; },
       0, 1, 0, 0, {0, 1, 0, 0, 0, 0, 0}, 1, 0, 0},
      {"completed only", [](evgraph::Selection& s) { s.status = evgraph::stCompleted; }, 1, 1, 1, 0,
       {1, 1, 0, 0, 0, 0, 1}, 1, 1, 0},
      {"not completed only", [](evgraph::Selection& s) { s.status = evgraph::stNotCompleted; }, 1, 0, 0, 1,
       {1, 0, 0, 1, 0, 0, 0}, 0, 0, 1},
      {"today", [](evgraph::Selection& s) { s.date = evgraph::dcToday; }, 1, 0, 0, 0, {0, 0, 0, 1, 0, 0, 0}, 0, 0,
       1},
      {"past", [](evgraph::Selection& s) { s.date = evgraph::dcPast; }, 1, 1, 1, 0, {1, 1, 0, 0, 0, 0, 1}, 1, 1, 0},
      {"range", [](evgraph::Selection& s) {
         s.date = evgraph::dcRange;
         s.dateFrom = QDate(2024, 3, 1);
         s.dateTo = QDate(2024, 3, 31);
       },
       2, 0, 0, 1, {2, 0, 0, 1, 0, 0, 0}, 0, 1, 1},
      {"one contact", [](evgraph::Selection& s) {
         s.scope = evgraph::scContact;
         s.recno = QString::fromLatin1(kLinda);
       },
       0, 1, 1, 1, {1, 1, 0, 0, 0, 0, 1}, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    evgraph::Selection s = all();
    c.choose(s);
    const evgraph::Counts p = evgraph::CountPeriods(*db, s, week, nullptr);
    EXPECT_EQ(p.counts[17], c.bar18);
    EXPECT_EQ(p.counts[16], c.bar17);
    EXPECT_EQ(p.past, c.past);
    EXPECT_EQ(p.future, c.future);
    // The total holds the bars only, so past and future events stay out of it.
    EXPECT_EQ(p.total, c.bar18 + c.bar17);
    EXPECT_EQ(evgraph::CountWeekdays(*db, s, nullptr).counts, c.weekdays);
    const evgraph::Counts h = evgraph::CountHours(*db, s, nullptr);
    EXPECT_EQ(h.counts[0], c.midnight);
    EXPECT_EQ(h.counts[9], c.nine);
    EXPECT_EQ(h.counts[14], c.two);
  }
}

// ContactKeys gathers the Recno keys of one database's contacts, keeping only those a filter
// passes when one is given.
TEST_F(ChartTablesTest, ScopesCountTheChosenContactsEventsAndAWalkStops) {
  add(QDate(2024, 3, 4), 9, kMegan, "CALL");
  add(QDate(2024, 3, 4), 10, kCarlos, "CALL");
  add(QDate(2024, 3, 4), 11, kLinda, "CALL");
  // The bars are days anchored on 6 March, so counts[15] is 4 March, the day all three calls
  // share.
  const periods::Bars days = periods::MakeBars(periods::Day, kAnchor);
  const charts::RecnoSet fitness = charts::ContactKeys(*db, QStringLiteral("FITNESS"), nullptr);
  EXPECT_TRUE(fitness.count(kMegan));
  EXPECT_FALSE(fitness.count(kLinda));
  // The current database with a filter that passes Carlos only.
  const charts::RecnoSet filtered = charts::ContactKeys(*db, QStringLiteral("FITNESS"), [](const dbe::RowView& r) {
    return r.fieldByName("Recno").asString() == kCarlos;
  });
  EXPECT_EQ(filtered.size(), 1u);
  struct Case {
    int scope;
    const charts::RecnoSet* keys;
    int counted;
  };
  // All scopes count the 3 calls. The filtered set passes 1, and the FITNESS keys pass 2.
  const Case cases[] = {{evgraph::scAll, nullptr, 3}, {evgraph::scFiltered, &filtered, 1},
                        {evgraph::scFirstNamed, &fitness, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scope);
    evgraph::Selection s = all();
    s.scope = c.scope;
    s.contacts = c.keys;
    EXPECT_EQ(evgraph::CountPeriods(*db, s, days, nullptr).counts[15], c.counted);
    EXPECT_EQ(evgraph::CountCalls(*db, s, nullptr).total, 0);   // none completed with a result
  }
  // A step that says stop ends the walk with what was counted so far.
  const evgraph::Counts stopped =
      evgraph::CountPeriods(*db, all(), days, [](int64_t rows) { return rows < 3; });
  // The step is called with the rows read so far. It says stop at 3, so the third row goes
  // uncounted: the total is 2 and aborted is set.
  EXPECT_TRUE(stopped.aborted);
  EXPECT_EQ(stopped.total, 2);
}

// Only completed CALL events whose status is one of six results count. The H status, the scheduled
// call and the ATTEMPT are left out. The two S calls add their talk times, 100 + 50 = 150.
TEST_F(ChartTablesTest, CallsPageCountsCompletedCallsByResultWithTalkTimes) {
  add(QDate(2024, 3, 1), 9, kMegan, "CALL", true, "S", 100);
  add(QDate(2024, 3, 1), 10, kMegan, "CALL", true, "S", 50);
  add(QDate(2024, 3, 1), 11, kMegan, "CALL", true, "V", 30);
  add(QDate(2024, 3, 1), 12, kMegan, "CALL", true, "L", 3661);
  add(QDate(2024, 3, 1), 13, kMegan, "CALL", true, "I", 7);
  // The B result is counted but adds none of its 500 seconds to talk time. The N call has none to
  // add either.
  add(QDate(2024, 3, 1), 14, kMegan, "CALL", true, "B", 500);   // no talk time
  add(QDate(2024, 3, 1), 15, kMegan, "CALL", true, "N");
  add(QDate(2024, 3, 1), 16, kMegan, "CALL", true, "H", 40);    // not a result
  add(QDate(2024, 3, 1), 17, kMegan, "CALL", false, "S", 40);   // scheduled
  add(QDate(2024, 3, 1), 18, kMegan, "ATTEMPT", true, "S", 40);
  evgraph::Selection s = all();
  s.calls = false;                       // the boxes and the status do not apply here
  s.status = evgraph::stNotCompleted;
  const evgraph::CallCounts c = evgraph::CountCalls(*db, s, nullptr);
  EXPECT_EQ(c.count, (std::array<int, 6>{2, 1, 1, 1, 1, 1}));
  EXPECT_EQ(c.total, 7);
  EXPECT_EQ(c.seconds, (std::array<int64_t, 6>{150, 30, 3661, 7, 0, 0}));
  // Success holds the largest share: its gauge is full, the others by their share.
  EXPECT_EQ(evgraph::CallGauges(c), (std::array<double, 6>{100, 50, 50, 50, 50, 50}));
  EXPECT_EQ(evgraph::CallGauges(evgraph::CallCounts{}), (std::array<double, 6>{}));
}

// A null DateCall counts as blank, and every other contact as charted.
TEST_F(ChartTablesTest, DateChartCountsChartedAndBlankContacts) {
  // The FITNESS contacts: DateCall blank for some.
  auto contacts = charts::OpenContacts(*db, QStringLiteral("FITNESS"), nullptr);
  int withCall = 0, blank = 0, total = 0;
  for (contacts->first(); !contacts->eof(); contacts->next()) {
    ++total;
    contacts->fieldByName("DateCall").isNull() ? ++blank : ++withCall;
  }
  ASSERT_GT(blank, 0);
  // Date choice 14 is the DateCall field.
  const int lastCall = 14;
  ASSERT_STREQ(cntgraph::DateFieldName(lastCall), "DateCall");
  // Decade bars anchored on 2030 run from 1860 to the end of 2039.
  const periods::Bars decades = periods::MakeBars(periods::Decade, QDate(2030, 1, 1));
  const cntgraph::Counts c = cntgraph::CountPeriods(*contacts, lastCall, decades, nullptr);
  EXPECT_EQ(c.blank, blank);
  EXPECT_EQ(c.charted, withCall);
  const cntgraph::Counts w = cntgraph::CountWeekdays(*contacts, lastCall, nullptr);
  EXPECT_EQ(w.charted, withCall);
  // Only the added and changed dates have times.
  EXPECT_EQ(cntgraph::CountHours(*contacts, 0, nullptr).charted + cntgraph::CountHours(*contacts, 0, nullptr).blank,
            total);
  // DateCall has no time field, so choice 14 has no hour chart.
  EXPECT_EQ(cntgraph::TimeFieldName(lastCall), nullptr);
  // The wording changes with blanks: a sentence when some are blank, the plain count when none
  // are.
  EXPECT_EQ(cntgraph::OutOfFigures(12, 3), QStringLiteral("Out of 12 contacts, 3 contacts are blank."));
  EXPECT_EQ(cntgraph::OutOfFigures(12, 0), QStringLiteral("12 contacts"));
  // Every contact of the table in scope 0.
  auto everyone = charts::OpenContacts(*db, QString(), nullptr);
  // An empty database name opens every contact. None is blank on choice 0, so the weekday chart
  // counts all of them.
  EXPECT_EQ(cntgraph::CountWeekdays(*everyone, 0, nullptr).charted, int(everyone->recordCount()));
}

// Captions drop the '&' from the page name, so "D&ecade" reads Decade. A date range is written in
// the short date format.
TEST(ChartCaptions, NameThePageTheScopeAndTheDates) {
  evgraph::Selection s;
  s.date = evgraph::dcPast;
  EXPECT_EQ(evgraph::Caption(QStringLiteral("&Quarter"), evgraph::scAll, {}, {}, {}, {}, s),
            QStringLiteral("Quarter event chart for ALL contacts in ALL databases in the past"));
  s.date = evgraph::dcRange;
  s.dateFrom = QDate(2024, 3, 1);
  s.dateTo = QDate(2024, 3, 31);
  // Scope 3 with a database name reads as all contacts of that one database.
  EXPECT_EQ(evgraph::Caption(QStringLiteral("&Calls"), 3, {}, {}, {}, QStringLiteral("LEADS"), s),
            QStringLiteral("Calls event chart for ALL contacts in the LEADS database from %1 thru %2")
                .arg(s.dateFrom.toString(utility::ShortDateFormat()), s.dateTo.toString(utility::ShortDateFormat())));
  s.date = evgraph::dcAll;
  EXPECT_EQ(evgraph::Caption(QStringLiteral("Day"), evgraph::scFiltered, {}, QStringLiteral("FITNESS"),
                             QStringLiteral("No filter selected"), {}, s),
            QStringLiteral("Day event chart for database FITNESS (No filter selected)"));
  EXPECT_EQ(cntgraph::Caption(QStringLiteral("D&ecade"), QStringLiteral("Last call"), cntgraph::scFiltered,
                              QStringLiteral("LEADS"), {}),
            QStringLiteral("Decade chart based on \"Last call\" for database (LEADS)"));
  // With true, a user name joins its date as "Date1 (Birthday)", and a date with no name stays
  // plain. With false, the names are ignored. Entry 2 is Date1.
  const QStringList named = cntgraph::DateChoiceTexts(true, {QStringLiteral("Birthday")});
  EXPECT_EQ(named[2], QStringLiteral("Date1 (Birthday)"));
  EXPECT_EQ(named[3], QStringLiteral("Date2"));
  EXPECT_EQ(cntgraph::DateChoiceTexts(false, {QStringLiteral("Birthday")})[2], QStringLiteral("Date1"));
  EXPECT_EQ(named.size(), cntgraph::kDateChoices);
}

}  // namespace

// A contact walk shows its count and lets messages run on the tenth row,
// then on a tenth row only, and not twice within 10 ms; it stops once an
// abort is asked for.
TEST(ChartSteps, PacedStepShowsEveryTenthRowAtMostEvery10Ms) {
  std::vector<int64_t> shown;
  // PacedStep wraps the show callback. The step it returns says whether the walk may go on.
  const charts::Step step = charts::PacedStep([&](int64_t rows) { shown.push_back(rows); });
  // Rows 1 to 20 come at once: row 10 is shown, and row 20 falls within 10 ms of it.
  for (int64_t row = 1; row <= 20; ++row) EXPECT_TRUE(step(row));
  EXPECT_EQ(shown, (std::vector<int64_t>{10}));   // row 20 came within 10 ms of row 10
  // After a 12 ms sleep, row 25 is not a tenth row and stays hidden, while row 30 is shown.
  std::this_thread::sleep_for(std::chrono::milliseconds(12));
  EXPECT_TRUE(step(25));
  EXPECT_TRUE(step(30));
  EXPECT_EQ(shown, (std::vector<int64_t>{10, 30}));
  // Once an abort is asked for, the step returns false. The abort flag outlives this test, so it
  // is cleared afterwards.
  ui::setAbortRequested(true);
  EXPECT_FALSE(step(31));
  ui::resetAbort();
}
