// The event history: date-range presets, what each page shows for each
// choice, counting, marking, deleting (with letter files kept to their own
// database's folder) and the printout.
#include "core/windows/Animate.h"
#include "schedule/History.h"
#include "core/windows/Xfercont.h"

#include "Child.h"
#include "DataFolder.h"
#include "Modal.h"
#include "Tables.h"
#include "PdfText.h"
#include "TestEnv.h"
#include "core/Common.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "core/windows/Qmarkall.h"
#include "contacts/Resume.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/LockManager.h"
#include "platform/dbe/Session.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DbGrid.h"
#include "platform/sys/TestPoint.h"
#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrintJob.h"
#include "schedule/Datrange.h"
#include "schedule/Delevent.h"
#include "schedule/Histpr.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include "platform/ui/DateEntry.h"

#include <QDateEdit>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>
#include <iostream>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

const QDate kToday(2024, 3, 4);   // a Monday
const char* const kMegan = "ALBRIGHT2206205032060";   // FITNESS, marked
const char* const kCarlos = "DELGADO2302173480440";   // FITNESS
const char* const kLinda = "HARBMORA2306085820139";   // LEADS, marked
const char* const kJames = "CEDAWHIT2307283556481";   // LEADS

TEST(DateRange, PresetsFromAPinnedToday) {
  struct Case {
    int item;
    QDate today, from, to;
  };
  const Case cases[] = {
      {4, QDate(2024, 3, 3), QDate(2024, 3, 3), QDate(2024, 3, 9)},      // This week on a Sunday
      {4, QDate(2024, 3, 9), QDate(2024, 3, 3), QDate(2024, 3, 9)},      // on a Saturday
      {5, QDate(2024, 3, 4), QDate(2024, 3, 10), QDate(2024, 3, 16)},    // Next week
      {6, QDate(2024, 3, 4), QDate(2024, 2, 25), QDate(2024, 3, 2)},     // Last week
      {3, QDate(2024, 1, 15), QDate(2023, 12, 1), QDate(2023, 12, 31)},  // Last month in January
      {2, QDate(2024, 12, 15), QDate(2025, 1, 1), QDate(2025, 1, 31)},   // Next month in December
      {1, QDate(2000, 2, 10), QDate(2000, 2, 1), QDate(2000, 2, 29)},    // This month, February 2000
      {9, QDate(2024, 3, 4), QDate(2023, 1, 1), QDate(2023, 12, 31)},    // Last year
      {11, QDate(2024, 8, 4), QDate(2024, 4, 1), QDate(2024, 6, 30)},    // 2nd quarter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(datrange::PresetText(c.item) + std::string(" ") + c.today.toString().toStdString());
    QDate from, to;
    ASSERT_TRUE(datrange::PresetDates(c.item, c.today, from, to));
    EXPECT_EQ(from, c.from);
    EXPECT_EQ(to, c.to);
  }
  QDate from(2024, 1, 1), to = from;
  EXPECT_FALSE(datrange::PresetDates(0, kToday, from, to));
  EXPECT_EQ(datrange::DayCountText(QDate(2000, 2, 1), QDate(2000, 2, 29)), QStringLiteral("29 days"));
}

TEST(DateRange, DialogKeepsOrderAndCancelKeepsTheCallersDates) {
  common::SetClock([] { return QDateTime(QDate(2000, 2, 10), QTime(9, 0)); });
  {
    TfrmDateRange dlg;
    dlg.dateFrom = QDate(2024, 5, 9);
    dlg.dateTo = QDate(2024, 5, 1);   // before the first date
    dlg.show();
    EXPECT_EQ(dlg.dtEnd->date(), QDate(2024, 5, 9));
    EXPECT_EQ(dlg.Label1->text(), QStringLiteral("1 days"));
    dlg.dtEnd->setDate(QDate(2024, 5, 2));   // the end before the start moves the start
    EXPECT_EQ(dlg.dtStart->date(), QDate(2024, 5, 2));
    dlg.cbDates->setCurrentIndex(1);
    EXPECT_EQ(dlg.Label1->text(), QStringLiteral("29 days"));
    dlg.btCancel->click();
    EXPECT_EQ(dlg.dateFrom, QDate(2024, 5, 9));
    EXPECT_EQ(dlg.dateTo, QDate(2024, 5, 1));
  }
  TfrmDateRange dlg;
  dlg.dateFrom = dlg.dateTo = QDate(2024, 5, 9);
  dlg.show();
  dlg.cbDates->setCurrentIndex(1);
  dlg.btOK->click();
  EXPECT_EQ(dlg.dateFrom, QDate(2000, 2, 1));
  EXPECT_EQ(dlg.dateTo, QDate(2000, 2, 29));
  common::SetClock(nullptr);
}

class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = testenv::makeDataFolder();
    dbe::AliasRegistry::add("OMBRX", "PARADOX", folder.toStdString());
    db = &dbe::Session::instance().database("OMBRX");
    db->emptyTable(tables::kEvent);
    events = db->table(tables::kEvent);
    events->open();
    common::SetClock([] { return QDateTime(kToday, QTime(12, 0)); });
    history::LastChoices() = history::Choices{};
    history::LastChoices().dateFrom = history::LastChoices().dateTo = kToday;
  }
  void TearDown() override {
    common::SetClock(nullptr);
    ui::testing::clearAnswers();
  }

  void add(const QDate& date, int hour, const char* recno, const char* type, bool done = true,
           const char* summary = "", int elapsed = 0, const char* memo = "", const char* status = "",
           const char* where = "", int minute = 0) {
    events->append();
    events->fieldByName("EventDate").setAsDate(dbe::Date{utility::dayOfDate(date)});
    events->fieldByName("EventTime").setAsTime(dbe::Time{(hour * 60 + minute) * 60000});
    events->fieldByName("Recno").setAsString(recno);
    events->fieldByName("Type").setAsString(type);
    events->fieldByName("Completed").setAsBoolean(done);
    events->fieldByName("Summary").setAsString(summary);
    events->fieldByName("ElapsedTime").setAsInteger(elapsed);
    events->fieldByName("Memo").setAsString(memo);
    events->fieldByName("Status").setAsString(status);
    events->fieldByName("Where").setAsString(where);
    events->post();
  }

  // The page's rows as "TYPE Recno".
  std::vector<std::string> shown(dbe::Cursor& t) {
    std::vector<std::string> out;
    for (t.first(); !t.isEmpty() && !t.eof(); t.next())
      out.push_back(t.fieldByName("Type").asString() + " " + t.fieldByName("Recno").asString().substr(0, 4));
    return out;
  }

  std::unique_ptr<dbe::Cursor> page(int p, history::Choices c, const QString& recno = QString(),
                                    std::function<bool(const QString&)> inScope = {}) {
    auto t = db->table(tables::kEvent);
    history::AddHistoryFields(*t, p);
    history::PageQuery q;
    q.page = p;
    q.choices = c;
    q.contactRecno = recno;
    q.today = kToday;
    q.inScope = std::move(inScope);
    // The window sets a page's choices before opening it, and again on the
    // open page when they change.
    if (queryBeforeOpen) history::ApplyPageQuery(*t, q);
    t->open();
    if (!queryBeforeOpen) history::ApplyPageQuery(*t, q);
    return t;
  }

  HistoryHandovers handovers() {
    HistoryHandovers h;
    h.currentDB = QStringLiteral("FITNESS");
    h.contactRecno = kMegan;
    h.contactWho = QStringLiteral("Megan Albright of database FITNESS");
    h.filterText = [] { return QStringLiteral("No filter selected"); };
    return h;
  }

  QString letterFolder(const char* db) {
    const QString path = QDir(folder).filePath(QStringLiteral("letters_%1").arg(QLatin1String(db)));
    QDir().mkpath(path);
    return path;
  }
  // Makes `path` the letter folder of the database `name`.
  void setLetterPath(const char* name, const QString& path) {
    auto databases = db->table(tables::kDatabase);
    databases->open();
    ASSERT_TRUE(databases->findKey({dbe::Value(name)}));
    databases->edit();
    databases->fieldByName("LetterPath").setAsString(path.toStdString());
    databases->post();
  }
  static void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }

  QString folder;
  dbe::Database* db = nullptr;
  std::unique_ptr<dbe::Cursor> events;
  bool queryBeforeOpen = false;
};

TEST_F(HistoryTest, PagesShowTheirChoices) {
  add(kToday, 9, kMegan, "CALL");
  add(kToday.addDays(-2), 9, kMegan, "CALL");
  add(kToday, 10, kMegan, "NOTE");
  add(kToday.addDays(-1), 11, kMegan, "ATTEMPT");
  add(kToday.addDays(3), 9, kMegan, "MEETING", false);
  add(kToday, 14, kCarlos, "LETTER");
  add(kToday, 15, kLinda, "TO-DO", false);

  for (bool before : {false, true}) {
    SCOPED_TRACE(before ? "choices set before opening" : "choices set on the open page");
    queryBeforeOpen = before;
    history::Choices c;
    c.who = history::whoContact;
    c.date = history::dtPast;
    // One contact, "Past": today's call stays off the Calls page, not off All.
    EXPECT_EQ(shown(*page(history::pgCalls, c, kMegan)), std::vector<std::string>{"CALL ALBR"});
    EXPECT_EQ(shown(*page(history::pgAll, c, kMegan)),
              (std::vector<std::string>{"CALL ALBR", "ATTEMPT ALBR", "CALL ALBR"}));
    // All contacts: never a note; "Not done".
    c.who = history::whoAll;
    c.date = history::dtAll;
    EXPECT_EQ(shown(*page(history::pgAll, c)).size(), 6u);
    c.status = history::stNotDone;
    EXPECT_EQ(shown(*page(history::pgAll, c)), (std::vector<std::string>{"TO-DO HARB", "MEETING ALBR"}));
    // One database: the scope test decides.
    c.status = history::stAll;
    c.who = history::whoDatabase;
    c.date = history::dtToday;
    auto fitness = [](const QString& recno) {
      return recno == QLatin1String(kMegan) || recno == QLatin1String(kCarlos);
    };
    EXPECT_EQ(shown(*page(history::pgAll, c, {}, fitness)),
              (std::vector<std::string>{"CALL ALBR", "LETTER DELG"}));
    c.date = history::dtRange;
    c.dateFrom = kToday.addDays(1);
    c.dateTo = kToday.addDays(5);
    EXPECT_EQ(shown(*page(history::pgMeetings, c, {}, fitness)), std::vector<std::string>{"MEETING ALBR"});
  }
}

// Pages open with the choices already set: the window opened on one
// contact shows its rows on the page it opens with and on each page opened
// later; a page opened before the choices change follows them when shown.
TEST_F(HistoryTest, EveryPageOpensOnTheWindowsChoices) {
  add(kToday, 9, kMegan, "CALL");
  add(kToday, 10, kCarlos, "CALL");
  add(kToday, 11, kMegan, "MEETING", false);
  history::LastChoices().who = history::whoContact;
  TfrmHistory w(handovers());
  w.show();
  EXPECT_EQ(shown(*w.tables[history::pgAll]), (std::vector<std::string>{"CALL ALBR", "MEETING ALBR"}));
  w.notebook->setCurrentIndex(history::pgCalls);
  EXPECT_EQ(shown(*w.tables[history::pgCalls]), std::vector<std::string>{"CALL ALBR"});
  w.cbWho->setCurrentIndex(history::whoAll);
  w.cbWhoClick();
  EXPECT_EQ(shown(*w.tables[history::pgCalls]), (std::vector<std::string>{"CALL ALBR", "CALL DELG"}));
  w.notebook->setCurrentIndex(history::pgAll);
  EXPECT_EQ(shown(*w.tables[history::pgAll]).size(), 3u);
  w.notebook->setCurrentIndex(history::pgMeetings);
  EXPECT_EQ(shown(*w.tables[history::pgMeetings]), std::vector<std::string>{"MEETING ALBR"});
  w.reject();
}

// What the history window shows of its date choice: the choice, its dates,
// the All page's rows and the caption.
struct ShownDates {
  int date;
  QDate from, to;
  std::vector<std::string> rows;
  QString title;
  bool operator==(const ShownDates&) const = default;
};
void PrintTo(const ShownDates& s, std::ostream* os) {
  *os << "choice " << s.date << ", " << s.from.toString(Qt::ISODate).toStdString() << " to "
      << s.to.toString(Qt::ISODate).toStdString() << ", " << testing::PrintToString(s.rows) << ", \""
      << s.title.toStdString() << "\"";
}

// "Date range" chosen with the keys and Range of Dates cancelled (Escape, or
// Cancel clicked) leaves the window as it was: the choice shown, its dates,
// the rows and the caption. Confirmed, the range's days are listed; chosen
// again and cancelled, they stay.
TEST_F(HistoryTest, CancelledDateRangeLeavesTheDateChoiceAsItWas) {
  add(kToday, 9, kMegan, "CALL");
  add(kToday.addDays(-3), 9, kCarlos, "CALL");
  add(kToday.addDays(-10), 9, kLinda, "MEETING");
  TfrmHistory w(handovers());
  w.show();
  const auto answerRange = [](bool escape) {
    testenv::whenModal<TfrmDateRange>([escape](TfrmDateRange& d) {
      if (escape) QTest::keyClick(d.focusWidget() ? d.focusWidget() : &d, Qt::Key_Escape);
      else QTest::mouseClick(d.btCancel, Qt::LeftButton);
    });
  };
  const auto state = [&] {
    return ShownDates{w.cbDate->currentIndex(), w.dateFrom, w.dateTo, shown(*w.tables[history::pgAll]),
                      w.windowTitle()};
  };
  const ShownDates all = state();
  EXPECT_EQ(all.rows.size(), 3u);
  answerRange(true);
  QTest::keyClick(w.cbDate, Qt::Key_End);   // the last item, "Date range"
  EXPECT_EQ(state(), all);

  QTest::keyClick(w.cbDate, Qt::Key_Down);   // "Past"
  const ShownDates past = state();
  EXPECT_EQ(past.date, history::dtPast);
  EXPECT_NE(past.title, all.title);
  answerRange(false);
  QTest::keyClick(w.cbDate, Qt::Key_End);
  EXPECT_EQ(state(), past);

  testenv::whenModal<TfrmDateRange>([](TfrmDateRange& d) {
    d.dtStart->setDate(kToday.addDays(-4));
    d.dtEnd->setDate(kToday.addDays(-1));
    QTest::mouseClick(d.btOK, Qt::LeftButton);
  });
  QTest::keyClick(w.cbDate, Qt::Key_End);
  const ShownDates range = state();
  EXPECT_EQ(range.date, history::dtRange);
  EXPECT_EQ(range.from, kToday.addDays(-4));
  EXPECT_EQ(range.to, kToday.addDays(-1));
  EXPECT_EQ(range.rows, std::vector<std::string>{"CALL DELG"});
  for (bool escape : {true, false}) {
    answerRange(escape);
    w.cbDateClick();   // "Date range" chosen again
    EXPECT_EQ(state(), range);
  }
  w.reject();
}

TEST_F(HistoryTest, WindowOpensOnTheRunsChoicesCountsAndKeepsLayouts) {
  auto settings = db->table(tables::kSettings);
  settings->open();
  {
    HistoryHandovers h = handovers();
    h.tblSettings = settings.get();
    TfrmHistory w(h);
    w.show();
    EXPECT_EQ(w.cbWho->currentText(), QStringLiteral("All contacts in all databases"));
    EXPECT_EQ(w.cbDate->currentText(), QStringLiteral("All"));
    EXPECT_EQ(w.cbStatus->currentText(), QStringLiteral("All"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("All events for all contacts in all databases"));
    w.notebook->setCurrentIndex(history::pgCalls);
    w.btCountClick();
    EXPECT_EQ(w.statPanel0->text(), QStringLiteral("Count : 0"));
    EXPECT_EQ(w.statPanel1->text(), QStringLiteral("Elapsed total: 00:00:00"));
    // Scope 2 without a filter names the database and the panel's text.
    w.cbWho->setCurrentIndex(history::whoDatabase);
    w.cbWhoClick();
    EXPECT_EQ(w.windowTitle(),
              QStringLiteral("All calls for database FITNESS (with No filter selected)"));
    for (int p = history::pgLetters; p < history::kPageCount; ++p) w.notebook->setCurrentIndex(p);
    w.cbStatus->setCurrentIndex(history::stDone);
    w.cbStatusClick();
    w.reject();
  }
  EXPECT_EQ(history::LastChoices().who, history::whoDatabase);
  EXPECT_EQ(history::LastChoices().status, history::stDone);
  settings->refresh();
  for (const char* f : {"GridHistoryAll", "GridHistoryCall", "GridHistoryLetter", "GridHistoryMeeting",
                        "GridHistoryTodo"})
    EXPECT_TRUE(QString::fromStdString(settings->fieldByName(f).asString()).startsWith(QStringLiteral("EventDate ")))
        << f;
}

// Under a run whose short date names the month (C.UTF-8's "d MMM yyyy"),
// the Date and Time columns of every page are wide enough for the widest
// date and time the run shows: nothing is cut ("28 Sep 20..."), and a stored
// layout narrower than that is widened too.
TEST_F(HistoryTest, DateAndTimeColumnsHoldTheRunsWidestDateAndTime) {
  add(kToday, 21, kMegan, "CALL");
  auto settings = db->table(tables::kSettings);
  settings->open();
  settings->edit();
  settings->fieldByName("GridHistoryCall").setAsString("EventDate 0 4 EventTime 1 4 ");
  settings->post();
  const QString dateBefore = utility::ShortDateFormat(), timeBefore = utility::LongTimeFormat();
  for (const auto& [date, time] : {std::pair{"d MMM yyyy", "HH:mm"}, {"M/d/yyyy", "h:mm AP"}}) {
    SCOPED_TRACE(date);
    utility::SetShortDateFormat(QLatin1String(date));
    utility::SetLongTimeFormat(QLatin1String(time));
    HistoryHandovers h = handovers();
    h.tblSettings = settings.get();
    TfrmHistory w(h);
    w.show();
    for (int page = 0; page < history::kPageCount; ++page) {
      SCOPED_TRACE(page);
      w.notebook->setCurrentIndex(page);
      QCoreApplication::processEvents();
      ui::data::DbGrid& grid = *w.grids[page];
      const QFontMetrics font = grid.fontMetrics();
      // The text's margins inside a cell, as the style draws an item.
      const int margins = 2 * (grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1);
      int widestDate = 0, widestTime = 0;
      for (int m = 1; m <= 12; ++m)
        widestDate = qMax(widestDate, font.horizontalAdvance(QDate(2026, m, 28).toString(QLatin1String(date))));
      for (int hour = 0; hour < 24; ++hour)
        widestTime = qMax(widestTime, font.horizontalAdvance(QTime(hour, 58).toString(QLatin1String(time))));
      const int dateColumn = grid.columnPosition(QStringLiteral("EventDate"));
      const int timeColumn = grid.columnPosition(QStringLiteral("EventTime"));
      ASSERT_GE(dateColumn, 0);
      ASSERT_GE(timeColumn, 0);
      EXPECT_GE(grid.horizontalHeader()->sectionSize(dateColumn), widestDate + margins);
      EXPECT_GE(grid.horizontalHeader()->sectionSize(timeColumn), widestTime + margins);
    }
    w.reject();
  }
  utility::SetShortDateFormat(dateBefore);
  utility::SetLongTimeFormat(timeBefore);
}

TEST_F(HistoryTest, CountEventsShowsTheRowsThePageDisplays) {
  add(kToday, 9, kMegan, "CALL", true, "", 90);
  add(kToday.addDays(-2), 9, kMegan, "CALL", true, "", 30);
  add(kToday, 10, kMegan, "NOTE");
  add(kToday, 14, kCarlos, "LETTER");
  add(kToday.addDays(3), 9, kMegan, "MEETING", false);
  HistoryHandovers h = handovers();
  TfrmHistory w(h);
  w.show();
  EXPECT_EQ(w.statPanel0->text(), QStringLiteral("Count:"));
  const struct {
    int page;
    const char* count;
    const char* total;
  } cases[] = {{history::pgAll, "Count : 4", ""},
               {history::pgCalls, "Count : 2", "Elapsed total: 00:02:00"},
               {history::pgLetters, "Count : 1", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    w.notebook->setCurrentIndex(c.page);
    w.btCountClick();
    EXPECT_EQ(w.statPanel0->text(), QLatin1String(c.count));
    if (*c.total) {
      EXPECT_EQ(w.statPanel1->text(), QLatin1String(c.total));
    }
  }
  w.reject();
}

TEST_F(HistoryTest, CountsAndMarks) {
  add(kToday, 9, kMegan, "CALL", true, "", 3725);
  add(kToday, 10, kLinda, "CALL", true, "", 10);
  add(kToday, 11, kMegan, "MEETING");
  auto calls = page(history::pgCalls, {});
  const history::CountResult r = history::CountEvents(*calls, true, {});
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(utility::SecondsToClockText(r.seconds), QStringLiteral("01:02:15"));

  // Both contacts are marked already; marks kept: nothing new.
  auto contacts = db->table(tables::kContact);
  contacts->open();
  history::MarkResult m = history::MarkContacts(*calls, *contacts, false, {}, {});
  EXPECT_EQ(history::MarkedText(m), QStringLiteral("There were 0 different contacts marked in 0 database(s)."));
  // Marks cleared first: both marked again, in two databases.
  m = history::MarkContacts(*calls, *contacts, true, {}, {});
  EXPECT_EQ(m.marked, 2);
  EXPECT_EQ(m.databases, 2);
  contacts->setFilter("Marked");
  contacts->setFiltered(true);
  int marked = 0;
  for (contacts->first(); !contacts->eof() && !contacts->isEmpty(); contacts->next()) ++marked;
  EXPECT_EQ(marked, 2);

  // The window asks first and reports in a plain box.
  add(kToday, 12, kCarlos, "CALL");
  TfrmHistory w(handovers());
  w.show();
  testenv::whenModal<TfrmQMarkAll>([](TfrmQMarkAll& q) { q.OKBtn->click(); });
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  w.btMarkAllClick();
  ASSERT_FALSE(ui::testing::shownBoxes().isEmpty());
  EXPECT_EQ(ui::testing::shownBoxes().last().text,
            QStringLiteral("There were 1 different contacts marked in 1 database(s)."));
}

TEST_F(HistoryTest, DeleteDialogOffersLetterFilesOnlyWhereLettersAre) {
  struct Case {
    int page;
    const char* label1;
    bool all;
    bool offered;
    const char* caption;
  };
  const Case cases[] = {
      {history::pgCalls, "CALL (done) 3/4/2024 at 9:00", false, false, nullptr},
      {history::pgCalls, "CALL (done) 3/4/2024 at 9:00", true, false, nullptr},
      {history::pgMeetings, "MEETING (done) 3/4/2024 at 9:00", true, false, nullptr},
      {history::pgTodos, "TO-DO (done) 3/4/2024 at 9:00", true, false, nullptr},
      {history::pgAll, "CALL (done) 3/4/2024 at 9:00", false, false, nullptr},
      {history::pgAll, "LETTER (done) 3/4/2024 at 9:00", false, true, "Also delete the actual letter &files?"},
      {history::pgAll, "CALL (done) 3/4/2024 at 9:00", true, true,
       "For letter events, delete all actual letter &files?"},
      {history::pgLetters, "LETTER (done) 3/4/2024 at 9:00", true, true, "Also delete the actual letter &files?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + " " + c.label1 + (c.all ? " all" : " one"));
    TfrmDeleteEvent dlg;
    dlg.fromPage = c.page;
    dlg.Label1->setText(QLatin1String(c.label1));
    dlg.show();
    (c.all ? dlg.rbDeleteAll : dlg.rbDeleteOne)->setChecked(true);
    EXPECT_EQ(dlg.cbLetters->isVisible(), c.offered);
    if (c.caption) {
      EXPECT_EQ(dlg.cbLetters->text(), QLatin1String(c.caption));
    }
  }
  // Each kind page shows its own animation on the one spot (playing when
  // animations are on); the All page shows none.
  const std::pair<int, const char*> animations[] = {{history::pgAll, nullptr},
                                                    {history::pgCalls, "anPhone"},
                                                    {history::pgLetters, "anLetter"},
                                                    {history::pgMeetings, "anHands"},
                                                    {history::pgTodos, "anCheck"}};
  for (const auto& [page, name] : animations) {
    for (const bool on : {false, true}) {
      TfrmDeleteEvent d;
      d.fromPage = page;
      d.animations = on;
      d.show();
      for (TAnimated* a : {d.anPhone, d.anLetter, d.anHands, d.anCheck}) {
        const bool mine = name && a->objectName() == QLatin1String(name);
        EXPECT_EQ(a->isVisible(), mine) << page << " " << qPrintable(a->objectName());
        EXPECT_EQ(a->Play(), mine && on) << page << " " << qPrintable(a->objectName());
      }
    }
  }
  TfrmDeleteEvent dlg;
  dlg.fromPage = history::pgCalls;
  dlg.Label3->setText(QStringLiteral("All calls for all contacts in all databases"));
  dlg.show();
  EXPECT_EQ(dlg.rbDeleteAll->text(), QStringLiteral("Delete &all displayed calls"));
  dlg.rbDeleteAll->setChecked(true);
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdNo);
  dlg.btOK->click();
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_EQ(ui::testing::shownBoxes().last().text,
            QStringLiteral("Really delete All calls for all contacts in all databases?"));
}

TEST_F(HistoryTest, DeleteAllCountsRealDeletionsAndSkipsHeldRows) {
  const QString fitness = letterFolder("FITNESS");
  const auto folderOf = [&](const QString& dbName) {
    return dbName == QLatin1String("FITNESS") ? fitness : letterFolder("LEADS");
  };
  touch(QDir(fitness).filePath(QStringLiteral("held.001")));
  touch(QDir(fitness).filePath(QStringLiteral("gone.001")));
  touch(QDir(fitness).filePath(QStringLiteral("call.txt")));
  add(kToday, 9, kMegan, "LETTER", true, "held.001");
  add(kToday, 10, kMegan, "LETTER", true, "gone.001");
  add(kToday, 11, kMegan, "CALL", true, "call.txt");
  add(kToday, 12, kMegan, "NOTE");
  // Another program holds the first letter's row.
  auto other = db->table(tables::kEvent);
  other->open();
  other->first();
  other->edit();
  auto all = page(history::pgAll, {});
  const history::DeleteResult r = history::DeleteAllEvents(*all, true, folderOf, {});
  EXPECT_EQ(r.deleted, 2);
  EXPECT_EQ(r.skipped, 1);
  EXPECT_TRUE(QFile::exists(QDir(fitness).filePath(QStringLiteral("held.001"))));
  EXPECT_FALSE(QFile::exists(QDir(fitness).filePath(QStringLiteral("gone.001"))));
  EXPECT_TRUE(QFile::exists(QDir(fitness).filePath(QStringLiteral("call.txt"))));   // not a letter
  other->cancel();
  all->refresh();
  EXPECT_EQ(shown(*all), std::vector<std::string>{"LETTER ALBR"});   // the note was never shown
  EXPECT_EQ(history::CountEvents(*page(history::pgAll, {}), false, {}).count, 1);
}

TEST_F(HistoryTest, PackingAdviceFollowsOnly249Deletions) {
  for (int rows : {248, 249}) {
    SCOPED_TRACE(rows);
    db->emptyTable(tables::kEvent);
    events->refresh();
    {
      dbe::BulkScope bulk = db->bulk(tables::kEvent);
      for (int i = 0; i < rows; ++i) add(kToday, i / 60, kMegan, "CALL", true, "", 0, "", "", "", i % 60);
    }
    TfrmHistory w(handovers());
    w.show();
    w.notebook->setCurrentIndex(history::pgCalls);
    testenv::whenModal<TfrmDeleteEvent>([](TfrmDeleteEvent& d) {
      d.rbDeleteAll->setChecked(true);
      d.btOK->click();
    });
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdYes);
    if (rows == 249) ui::testing::setNextAnswer(ui::IdOk);
    w.btDeleteClick();
    EXPECT_EQ(w.statPanel0->text(), QStringLiteral("Deleted %1").arg(rows));
    EXPECT_EQ(ui::testing::shownBoxes().size(), rows == 249 ? 2 : 1);
    EXPECT_EQ(ui::testing::pendingAnswers(), 0);
    EXPECT_TRUE(w.pageToTable().isEmpty());
  }
}

TEST_F(HistoryTest, LetterFilesStayInTheirOwnDatabasesFolder) {
  const QString fitness = letterFolder("FITNESS"), leads = letterFolder("LEADS");
  touch(QDir(leads).filePath(QStringLiteral("offer.001")));
  touch(QDir(fitness).filePath(QStringLiteral("offer.001")));
  touch(QDir(folder).filePath(QStringLiteral("outside.001")));
  add(kToday, 9, kLinda, "LETTER", true, "offer.001");
  add(kToday, 10, kLinda, "LETTER", true, QDir(folder).filePath(QStringLiteral("outside.001")).toUtf8().constData());
  const auto folderOf = [&](const QString& dbName) { return dbName == QLatin1String("LEADS") ? leads : fitness; };
  auto letters = page(history::pgLetters, {});
  letters->first();
  QString path;
  bool refused = false;
  ASSERT_TRUE(history::LetterFileOfRow(*letters, folderOf, path, &refused));
  EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(leads).canonicalFilePath());
  history::DeleteOneEvent(*letters, true, folderOf);
  EXPECT_FALSE(QFile::exists(QDir(leads).filePath(QStringLiteral("offer.001"))));
  EXPECT_TRUE(QFile::exists(QDir(fitness).filePath(QStringLiteral("offer.001"))));
  letters->first();
  EXPECT_FALSE(history::LetterFileOfRow(*letters, folderOf, path, &refused));
  EXPECT_TRUE(refused);
  const history::DeleteResult r = history::DeleteOneEvent(*letters, true, folderOf);
  EXPECT_EQ(r.deleted, 1);
  EXPECT_EQ(r.refusedFiles.size(), 1);
  EXPECT_TRUE(QFile::exists(QDir(folder).filePath(QStringLiteral("outside.001"))));
}

// The window reads the letter-files box of its delete dialog after the
// dialog has closed: a ticked box deletes the letter's file.
TEST_F(HistoryTest, TheTickedLetterFilesBoxOfTheDeleteDialogDeletesTheFiles) {
  const QString fitness = letterFolder("FITNESS");
  setLetterPath("FITNESS", fitness);
  touch(QDir(fitness).filePath(QStringLiteral("one.001")));
  touch(QDir(fitness).filePath(QStringLiteral("all.001")));
  touch(QDir(fitness).filePath(QStringLiteral("kept.001")));
  add(kToday, 9, kMegan, "LETTER", true, "one.001");
  for (const bool all : {false, true}) {
    SCOPED_TRACE(all ? "delete all" : "delete one");
    if (all) {
      add(kToday, 10, kMegan, "LETTER", true, "all.001");
      add(kToday, 11, kMegan, "LETTER", true, "kept.001");
    }
    TfrmHistory w(handovers());
    w.show();
    w.notebook->setCurrentIndex(history::pgLetters);
    w.pageToTable().first();
    testenv::whenModal<TfrmDeleteEvent>([all](TfrmDeleteEvent& d) {
      (all ? d.rbDeleteAll : d.rbDeleteOne)->setChecked(true);
      EXPECT_TRUE(d.cbLetters->isVisible());
      d.cbLetters->setChecked(true);
      d.btOK->click();
    });
    if (all) ui::testing::setNextAnswer(ui::IdYes);
    w.btDeleteClick();
    EXPECT_EQ(ui::testing::pendingAnswers(), 0);
    EXPECT_TRUE(w.pageToTable().isEmpty());
  }
  EXPECT_FALSE(QFile::exists(QDir(fitness).filePath(QStringLiteral("one.001"))));
  EXPECT_FALSE(QFile::exists(QDir(fitness).filePath(QStringLiteral("all.001"))));
  EXPECT_FALSE(QFile::exists(QDir(fitness).filePath(QStringLiteral("kept.001"))));
  EXPECT_TRUE(oprecord::pending(folder).isEmpty());
}

// "Delete all" over rows another program is changing: those rows stay, and
// the window says how many beside what it deleted (never "Deleted 0 ...").
TEST_F(HistoryTest, DeleteAllSaysTheRowsAnotherProgramHeld) {
  add(kToday, 9, kMegan, "CALL", true);
  add(kToday, 10, kMegan, "CALL", true);
  // Another program edits one of the two (Megan has no other event).
  const testenv::RowHolder editor(folder.toStdString(), tables::kEvent, "Recno", kMegan);
  ASSERT_TRUE(editor.ready());
  const struct {
    int deleted;
    QString said;
  } rounds[] = {
      {1, "Deleted 1 event(s). 1 event(s) were not deleted: another program was changing them. Delete them again "
          "when it is done."},
      {0, "No event was deleted: another program was changing 1 event(s). Delete them again when it is done."},
  };
  for (const auto& round : rounds) {
    SCOPED_TRACE(round.deleted);
    TfrmHistory w(handovers());
    w.show();
    w.notebook->setCurrentIndex(history::pgCalls);
    testenv::whenModal<TfrmDeleteEvent>([](TfrmDeleteEvent& d) {
      d.rbDeleteAll->setChecked(true);
      d.btOK->click();
    });
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdYes);
    ui::testing::setNextAnswer(ui::IdOk);
    w.btDeleteClick();
    EXPECT_EQ(ui::testing::pendingAnswers(), 0);
    EXPECT_EQ(w.statPanel0->text(), QStringLiteral("Deleted %1").arg(round.deleted));
    ASSERT_FALSE(ui::testing::shownBoxes().isEmpty());
    EXPECT_EQ(ui::testing::shownBoxes().last().text, round.said);
  }
  EXPECT_EQ(history::CountEvents(*page(history::pgCalls, {}), false, {}).count, 1);
}

// Delete all while another program keeps every event row for a long
// operation (a database being deleted): the first held row waits the busy
// time, the rows after it are passed over without waiting again while that
// program keeps them, and the window names that program. Once it is done,
// every row goes.
TEST_F(HistoryTest, DeleteAllWaitsOnceForRowsHeldByADatabaseDeletionAndSaysWho) {
  constexpr int kRows = 6;
  for (int i = 0; i < kRows; ++i) add(kToday, 9, kLinda, "CALL", true, "", 0, "", "", "", i);
  const std::string data = folder.toStdString();
  const QString pidFile = QDir(folder).filePath(QStringLiteral("holder.pid"));
  const char* const purpose = "A database is being deleted";
  dbe::LockManager::knowPurpose(purpose);
  testenv::Holder deletion([data, pidFile, purpose] {
    dbe::LockManager::knowPurpose(purpose);
    auto rows = testenv::openTable(dbe::Session::instance().databaseAt(data), tables::kEvent);
    if (!rows->lockAllRows(purpose)) throw std::runtime_error("the rows could not be held");
    rows.release();   // held until the process is killed
    QFile f(pidFile);
    if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("no pid file");
    f.write(QByteArray::number(qint64(::getpid())));
  });
  ASSERT_TRUE(deletion.ready());
  QFile pid(pidFile);
  ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
  const QString holder = QStringLiteral("A database is being deleted by %1")
                             .arg(QString::fromStdString(testenv::programOfTheUser(pid.readAll().toLong())));
  const int busy = dbe::Session::instance().busyTimeout();
  dbe::Session::instance().setBusyTimeout(300);
  {
    TfrmHistory w(handovers());
    w.show();
    w.notebook->setCurrentIndex(history::pgCalls);
    testenv::whenModal<TfrmDeleteEvent>([](TfrmDeleteEvent& d) {
      d.rbDeleteAll->setChecked(true);
      d.btOK->click();
    });
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdYes);
    ui::testing::setNextAnswer(ui::IdOk);
    // Each wait for a held row announces itself once.
    const int waits = testenv::stepsReached("locks.rowwait", [&] { w.btDeleteClick(); });
    EXPECT_EQ(waits, 1);
    ASSERT_FALSE(ui::testing::shownBoxes().isEmpty());
    EXPECT_EQ(ui::testing::shownBoxes().last().text,
              QStringLiteral("No event was deleted: the rows of %1 event(s) are held. %2. Delete them again when "
                             "that is done.")
                  .arg(kRows)
                  .arg(holder));
  }
  dbe::Session::instance().setBusyTimeout(busy);
  EXPECT_EQ(history::CountEvents(*page(history::pgCalls, {}), false, {}).count, kRows);
  deletion.stop();
  const history::DeleteResult r = history::DeleteAllEvents(*page(history::pgCalls, {}), false, {}, {});
  EXPECT_EQ(r.deleted, kRows);
  EXPECT_EQ(history::CountEvents(*page(history::pgCalls, {}), false, {}).count, 0);
}

// While another program moves (or copies) Megan, holding her as a move
// does, neither Delete one nor Delete all takes her letter rows or files: the
// rows stay and the window says how many; her other rows go. Once that
// program is done, the letters go with their files.
TEST_F(HistoryTest, LetterRowsOfAContactAnotherProgramMovesStayAndAreSaid) {
  const QString fitness = letterFolder("FITNESS");
  setLetterPath("FITNESS", fitness);
  for (const char* name : {"a.001", "b.001"}) touch(QDir(fitness).filePath(QLatin1String(name)));
  add(kToday, 9, kMegan, "LETTER", true, "a.001");
  add(kToday, 10, kMegan, "LETTER", true, "b.001");
  add(kToday, 11, kMegan, "CALL", true);
  const std::string data = folder.toStdString();
  testenv::Holder mover([data] {
    dbe::Database& other = dbe::Session::instance().databaseAt(data);
    auto hold = xfercont::HoldContact(other, QString::fromLatin1(kMegan), true);
    if (!hold) throw std::runtime_error("Megan could not be held");
    hold.release();   // held until the process is killed
  });
  ASSERT_TRUE(mover.ready());
  const QString said = QStringLiteral(
      "%1 letter event(s) were not deleted: another program is moving or copying their contact to another "
      "database. Delete them again when it is done.");
  for (const bool all : {false, true}) {
    SCOPED_TRACE(all ? "delete all" : "delete one");
    TfrmHistory w(handovers());
    w.show();
    w.notebook->setCurrentIndex(history::pgAll);
    w.pageToTable().first();
    testenv::whenModal<TfrmDeleteEvent>([all](TfrmDeleteEvent& d) {
      (all ? d.rbDeleteAll : d.rbDeleteOne)->setChecked(true);
      d.cbLetters->setChecked(true);
      d.btOK->click();
    });
    ui::testing::clearShownBoxes();
    if (all) ui::testing::setNextAnswer(ui::IdYes);
    ui::testing::setNextAnswer(ui::IdOk);
    w.btDeleteClick();
    EXPECT_EQ(ui::testing::pendingAnswers(), 0);
    EXPECT_EQ(ui::testing::shownBoxes().last().text, said.arg(all ? 2 : 1));
  }
  EXPECT_EQ(history::CountEvents(*page(history::pgAll, {}), false, {}).count, 2);   // the call went
  EXPECT_TRUE(QFile::exists(QDir(fitness).filePath(QStringLiteral("a.001"))));
  EXPECT_TRUE(QFile::exists(QDir(fitness).filePath(QStringLiteral("b.001"))));
  mover.stop();
  auto all = page(history::pgAll, {});
  const history::DeleteResult r =
      history::DeleteAllEvents(*all, true, [&](const QString&) { return fitness; }, {});
  EXPECT_EQ(r.deleted, 2);
  EXPECT_EQ(r.busy, 0);
  EXPECT_TRUE(QDir(fitness).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// The next start of a deletion that was killed removes the recorded letter
// files whose events are gone, reached from the letter folder: the letter
// folder or its subfolder turned into a link to a folder outside meanwhile
// (as another member of a shared letter folder could) leads nowhere, and the
// file of that name outside stays.
TEST_F(HistoryTest, TheFinishOfAKilledDeleteWalksThroughNoLinkedLetterFolder) {
  const QString fitness = letterFolder("FITNESS");
  setLetterPath("FITNESS", fitness);
  const QString outside = QDir(folder).filePath(QStringLiteral("outside"));
  const QString moved = fitness + QStringLiteral(".moved");
  // What is swapped for a link to `outside`: nothing, the subfolder, the
  // letter folder itself by another user, the letter folder itself by the
  // user (who may keep letters elsewhere through a link of their own).
  struct Case {
    QString swapped;
    bool anotherUsers;
  };
  for (const Case& c : {Case{QString(), false}, Case{fitness + QStringLiteral("/sub"), false}, Case{fitness, true},
                        Case{fitness, false}}) {
    SCOPED_TRACE((c.swapped.isEmpty() ? "as it was" : c.swapped.toStdString()) + (c.anotherUsers ? " by another user" : ""));
    if (c.anotherUsers && ::geteuid() != 0) {
      std::cout << "[  SKIPPED ] a link of another user needs root to be made here\n";
      continue;
    }
    QFile::remove(fitness);
    QDir(fitness).removeRecursively();
    QDir(moved).removeRecursively();
    QDir(outside).removeRecursively();
    QDir().mkpath(fitness + "/sub");
    QDir().mkpath(outside + "/sub");
    touch(fitness + "/sub/x.doc");
    touch(outside + "/x.doc");
    touch(outside + "/sub/x.doc");
    if (!c.swapped.isEmpty()) {
      ASSERT_TRUE(QDir().rename(c.swapped, moved));
      ASSERT_TRUE(QFile::link(outside, c.swapped));
      if (c.anotherUsers) {
        ASSERT_EQ(::lchown(QFile::encodeName(c.swapped).constData(), 12345, 12345), 0);
      }
    }
    oprecord::Record record;
    record.kind = QString::fromLatin1(history::kDeleteRecordKind);
    record.state.insert(QStringLiteral("files"),
                        QJsonArray{common::LetterFileEntry(fitness + "/sub/x.doc", QStringLiteral("sub/x.doc"))});
    history::FinishInterruptedDelete(record, folder);
    EXPECT_TRUE(QFile::exists(outside + "/x.doc"));
    // The user's own link is their letter folder: the letter there goes.
    const bool ownLetterFolder = c.swapped == fitness && !c.anotherUsers;
    EXPECT_EQ(QFile::exists(outside + "/sub/x.doc"), !ownLetterFolder);
    // Only the real letter, in its real place, goes.
    EXPECT_EQ(QFile::exists(fitness + "/sub/x.doc"), !c.swapped.isEmpty() && !ownLetterFolder);
  }
  QFile::remove(fitness + "/sub");
  QFile::remove(fitness);
}

// A delete-all killed midway: after the next start no letter file is left
// without its event, none of a remaining event is gone, and the start said so.
// Killed right after a commit, the files of the committed rows are still
// there and only the next start can remove them.
TEST_F(HistoryTest, AKilledDeleteAllLeavesNoLetterFileWithoutItsEvent) {
  const QString fitness = letterFolder("FITNESS");
  setLetterPath("FITNESS", fitness);
  constexpr int kRows = 1300;
  {
    dbe::BulkScope bulk = db->bulk(tables::kEvent);
    for (int i = 0; i < kRows; ++i) {
      const QByteArray name = QStringLiteral("L%1.001").arg(i, 4, 10, QLatin1Char('0')).toLatin1();
      touch(QDir(fitness).filePath(QString::fromLatin1(name)));
      add(kToday.addDays(-(i / 600)), (i / 60) % 10, kMegan, "LETTER", true, name.constData(), 0, "", "", "", i % 60);
    }
  }
  struct Kill {
    const char* step;
    int nth;
    bool committed;   // a group of the walk was committed before the kill
  };
  for (const Kill& kill : {Kill{"historydelete.row", 40, false}, Kill{"historydelete.committed", 1, true},
                           Kill{"historydelete.row", 777, true}}) {
    SCOPED_TRACE(std::string(kill.step) + " " + std::to_string(kill.nth));
    const qsizetype before = QDir(fitness).entryList(QDir::Files).size();
    QProcessEnvironment env;
    env.insert(QStringLiteral("OB_DATA"), folder);
    ASSERT_TRUE(testenv::runCaseKilledAt(QStringLiteral("HistoryCrash.DISABLED_DeleteAllOfLetters"), env,
                                         kill.step, kill.nth));
    ASSERT_EQ(oprecord::pending(folder, QString::fromLatin1(history::kDeleteRecordKind)).size(), 1);

    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    startup::FinishInterruptedWork();
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    EXPECT_TRUE(ui::testing::shownBoxes()[0].text.contains(QLatin1String("interrupted")));
    EXPECT_TRUE(oprecord::pending(folder).isEmpty());

    // Every file left has its event and every letter event its file.
    QSet<QString> named;
    events->refresh();
    for (events->first(); !events->eof(); events->next())
      named.insert(QString::fromStdString(events->fieldByName("Summary").asString()));
    const QSet<QString> files = [&] {
      const QStringList l = QDir(fitness).entryList(QDir::Files);
      return QSet<QString>(l.begin(), l.end());
    }();
    EXPECT_EQ(files, named);
    // Killed after a group was committed, that group's events are gone.
    if (kill.committed) {
      EXPECT_LT(named.size(), before);
    }
    // The files that went with the deleted events are counted, whether they
    // went with their group or at this start; none gone, none are spoken of.
    const qsizetype gone = before - files.size();
    // Killed before its first commit, it says that nothing was deleted.
    const bool noneDeleted = named.size() == kRows;
    EXPECT_TRUE(ui::testing::shownBoxes()[0].text.contains(
        gone > 0      ? QStringLiteral("stay deleted, and so do their %1 letter file(s)").arg(gone)
        : noneDeleted ? QStringLiteral("interrupted before any event was deleted: nothing was deleted.")
                      : QStringLiteral("stay deleted. Delete the rest again")))
        << qPrintable(ui::testing::shownBoxes()[0].text);
    EXPECT_EQ(ui::testing::shownBoxes()[0].text.contains(QLatin1String("stay deleted")), !noneDeleted);
    EXPECT_FALSE(ui::testing::shownBoxes()[0].text.contains(QLatin1String(" 0 ")));
  }
  // A second run deletes the rest and their files.
  auto walk = page(history::pgLetters, {});
  const auto folderOf = [&](const QString&) { return fitness; };
  history::DeleteAllEvents(*walk, true, folderOf, {});
  EXPECT_TRUE(QDir(fitness).entryList(QDir::Files).isEmpty());
}

// The killed process of the test above (run only by it).
TEST(HistoryCrash, DISABLED_DeleteAllOfLetters) {
  const QString folder = qEnvironmentVariable("OB_DATA");
  ASSERT_FALSE(folder.isEmpty());
  dbe::Database& db = dbe::Session::instance().databaseAt(folder.toStdString());
  history::PageQuery q;
  q.page = history::pgLetters;
  q.today = kToday;
  auto walk = history::OpenWalkCursor(db, q, true);
  const QString letters = QDir(folder).filePath(QStringLiteral("letters_FITNESS"));
  history::DeleteAllEvents(*walk, true, [&](const QString&) { return letters; }, {});
}

// A walk over Megan's events.
std::unique_ptr<dbe::Cursor> megansEvents(dbe::Database& db) {
  auto walk = db.table(tables::kEvent);
  walk->setIndexName("iRecno");
  walk->open();
  walk->setRange({std::string(kMegan)}, {std::string(kMegan)});
  return walk;
}

// Two programs deleting one contact's history at once: each counts only the
// rows it removed, so their counts add up to the rows there were. Letters
// deleted by this one with their files kept keep them: the other, deleting
// with letter files, removes none of a row it found gone.
TEST_F(HistoryTest, TwoProgramsDeletingOneHistoryCountEachRowOnce) {
  constexpr int kRows = 40;
  const QString letters = letterFolder("FITNESS");
  for (const bool letterRows : {false, true}) {
    SCOPED_TRACE(letterRows ? "letters" : "calls");
    {
      dbe::BulkScope bulk = db->bulk(tables::kEvent);
      for (int i = 0; i < kRows; ++i) {
        const QByteArray name = QStringLiteral("M%1.001").arg(i, 2, 10, QLatin1Char('0')).toLatin1();
        if (letterRows) touch(QDir(letters).filePath(QString::fromLatin1(name)));
        add(kToday, 9, kMegan, letterRows ? "LETTER" : "CALL", true, letterRows ? name.constData() : "", 0, "", "",
            "", i);
      }
    }
    const QString result = QDir(folder).filePath(QStringLiteral("other.count"));
    QProcessEnvironment env;
    env.insert(QStringLiteral("OB_DATA"), folder);
    env.insert(QStringLiteral("OB_RESULT"), result);
    if (letterRows) env.insert(QStringLiteral("OB_LETTERS"), letters);
    // The other program stands on the first row, about to delete it, while
    // this one deletes them all.
    testenv::PausedCase other(QStringLiteral("HistoryRace.DISABLED_DeleteMegansEvents"), env,
                              "historydelete.deleting");
    ASSERT_TRUE(other.paused());
    const history::DeleteResult mine = history::DeleteAllEvents(*megansEvents(*db), false, {}, {});
    ASSERT_EQ(other.resume(), 0);
    QFile f(result);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const int theirs = f.readAll().toInt();
    // A letter row is read again under its lock: the one the other program
    // stands on (locked, about to go) is its own, and this one says it held
    // it.
    EXPECT_EQ(mine.deleted, letterRows ? kRows - 1 : kRows);
    EXPECT_EQ(mine.held, letterRows ? 1 : 0);
    EXPECT_EQ(theirs, letterRows ? 1 : 0);
    EXPECT_TRUE(megansEvents(*db)->isEmpty());
    EXPECT_EQ(QDir(letters).entryList(QDir::Files).size(), letterRows ? kRows - 1 : 0);
  }
}

// The other program of the test above (run only by it): with OB_LETTERS,
// it deletes the letter files in that folder with their rows.
TEST(HistoryRace, DISABLED_DeleteMegansEvents) {
  const QString folder = qEnvironmentVariable("OB_DATA");
  ASSERT_FALSE(folder.isEmpty());
  dbe::Database& db = dbe::Session::instance().databaseAt(folder.toStdString());
  const QString letters = qEnvironmentVariable("OB_LETTERS");
  const history::DeleteResult r = history::DeleteAllEvents(
      *megansEvents(db), !letters.isEmpty(), [&](const QString&) { return letters; }, {});
  QFile f(qEnvironmentVariable("OB_RESULT"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray::number(r.deleted));
}

// Delete all holds each contact of its letter rows (as no move of it may run
// meanwhile) and lets go of those it is done with at each commit, not at the
// end of the walk: another program can move a contact whose rows all went
// in a committed group while the walk goes on. With letter files, a contact
// with a row still to come stays held until that row and its file are gone.
// The walk commits a group once 500 rows with a letter file among them are
// gone, or, without letter files, once it holds 1024 contacts: Megan's only
// row comes first, then letter rows of 1023 more contacts (Carlos's first
// among them), calls, and Carlos's last letter. The other program stops
// after the first commit and before his last row.
TEST_F(HistoryTest, DeleteAllLetsGoOfTheContactsOfACommittedGroup) {
  constexpr int kRows = 1200, kStopAtRow = 1100, kContacts = 1024;
  const QString letters = letterFolder("FITNESS");
  for (const bool letterFiles : {true, false}) {
    SCOPED_TRACE(letterFiles ? "with letter files" : "without letter files");
    {
      dbe::BulkScope bulk = db->bulk(tables::kEvent);
      for (int i = 0; i < kRows; ++i) {
        QByteArray recno = kLinda, type = "CALL", summary;
        if (i == 0) {
          recno = kMegan;
          summary = "megan.001";
        } else if (i == 1 || i == kRows - 1) {
          recno = kCarlos;
          summary = i == 1 ? "carlos1.001" : "carlos2.001";
        } else if (i < kContacts) {
          recno = QByteArray("HELD") + QByteArray::number(i);
        }
        if (recno != kLinda) type = "LETTER";
        if (!summary.isEmpty()) touch(QDir(letters).filePath(QString::fromLatin1(summary)));
        add(kToday, i / 60, recno.constData(), type.constData(), true, summary.constData(), 0, "", "", "", i % 60);
      }
    }
    QProcessEnvironment env;
    env.insert(QStringLiteral("OB_DATA"), folder);
    if (letterFiles) env.insert(QStringLiteral("OB_LETTERS"), letters);
    testenv::PausedCase other(QStringLiteral("HistoryHolds.DISABLED_DeleteAll"), env, "historydelete.row",
                              kStopAtRow);
    ASSERT_TRUE(other.paused());
    ASSERT_TRUE(megansEvents(*db)->isEmpty()) << "the walk committed no group before row " << kStopAtRow;
    // Taken at once, as a move takes a contact; given back right away.
    const auto movable = [&](const char* key) {
      return xfercont::HoldContact(*db, QLatin1String(key), true) != nullptr;
    };
    EXPECT_TRUE(movable(kMegan)) << "Megan's rows all went with a committed group, yet Delete all still holds her";
    if (letterFiles) {
      EXPECT_FALSE(movable(kCarlos)) << "Carlos has a letter row still to come, yet Delete all let go of him";
    }
    ASSERT_EQ(other.resume(), 0);
    EXPECT_EQ(history::CountEvents(*page(history::pgAll, {}), false, {}).count, 0);
    EXPECT_TRUE(movable(kCarlos));
  }
}

// The other program of the test above (run only by it): deletes every event
// of the All page, with the letter files of the folder OB_LETTERS when set.
TEST(HistoryHolds, DISABLED_DeleteAll) {
  const QString folder = qEnvironmentVariable("OB_DATA");
  ASSERT_FALSE(folder.isEmpty());
  const QString letters = qEnvironmentVariable("OB_LETTERS");
  history::PageQuery q;
  q.page = history::pgAll;
  q.today = kToday;
  auto walk = history::OpenWalkCursor(dbe::Session::instance().databaseAt(folder.toStdString()), q,
                                      !letters.isEmpty());
  const history::DeleteResult r = history::DeleteAllEvents(
      *walk, !letters.isEmpty(), [&](const QString&) { return letters; }, {});
  EXPECT_EQ(r.skipped, 0);
}

// The printed lines of every page; printed to the PDF file `pdf` too and
// measured there when one is named.
QStringList printed(dbe::Cursor& t, const HistoryPrintOptions& o, int* pages = nullptr, const QString& pdf = {}) {
  ui::print::PageRecorder rec;
  EXPECT_TRUE(PrintHistory(rec, t, o));
  if (!pdf.isEmpty()) {
    ui::print::PrintChoice to;
    to.pdfPath = pdf;
    ui::print::PrintJob(to).print(rec);
    testenv::expectPrintedPages(pdf, testenv::jobPage());
  }
  QStringList lines;
  for (const auto& p : rec.pages()) lines << p.lines();
  if (pages) *pages = rec.pageCount();
  return lines;
}

int contactLines(const QStringList& lines) {
  int n = 0;
  for (const QString& l : lines)
    if (l.contains(QLatin1String("FITNESS")) || l.contains(QLatin1String("LEADS"))) ++n;
  return n;
}

TEST_F(HistoryTest, PrintoutGroupsByContactAndHeadsEveryPage) {
  HistoryPrintOptions o;
  o.reportTitle = QStringLiteral("All calls for all contacts in all databases");
  o.printedAt = QDateTime(kToday, QTime(12, 0));
  // Empty page.
  auto calls = page(history::pgCalls, {});
  EXPECT_TRUE(printed(*calls, o).contains(QStringLiteral("No history")));

  add(kToday, 9, kMegan, "CALL");
  add(kToday, 10, kMegan, "CALL");
  add(kToday, 11, kLinda, "CALL");
  add(kToday, 12, kMegan, "CALL");
  add(kToday, 13, kCarlos, "CALL", false, "Renewal", 0, "", "H", "555-0100");
  // Carlos takes Megan's name: still his own contact line.
  auto contacts = db->table(tables::kContact);
  contacts->open();
  ASSERT_TRUE(contacts->findKey({dbe::Value(std::string(kCarlos))}));
  contacts->edit();
  contacts->fieldByName("FirstName").setAsString("Megan");
  contacts->fieldByName("LastName").setAsString("Albright");
  contacts->post();
  o.eventKind = QStringLiteral("CALL");
  calls = page(history::pgCalls, {});
  const QStringList lines = printed(*calls, o);
  EXPECT_EQ(contactLines(lines), 4);   // A, A, B, A, A': four lines
  // The scheduled call: status and number, no elapsed time.
  bool scheduled = false;
  for (const QString& l : lines)
    if (l.contains(QLatin1String("Scheduled"))) {
      scheduled = true;
      EXPECT_TRUE(l.contains(QLatin1String("555-0100")));
      EXPECT_FALSE(l.contains(QLatin1String("00:00:00")));
    }
  EXPECT_TRUE(scheduled);

  // Many rows with long notes: the title heads every page.
  for (int i = 0; i < 40; ++i)
    add(kToday.addDays(1), i / 60, kJames, "CALL", true, "", 0,
        "A long note that goes on and on about the call and what was said in it, line after line.\n"
        "Second line.\nThird line.",
        "S", "", i % 60);
  o.printDetails = true;
  calls = page(history::pgCalls, {});
  int pages = 0;
  const QStringList many = printed(*calls, o, &pages, QDir(testenv::scratchDir()).filePath(QStringLiteral("history.pdf")));
  EXPECT_GT(pages, 2);
  EXPECT_EQ(many.count(o.reportTitle), pages);
}

TEST_F(HistoryTest, CancelledPrintoutGivesNoPreview) {
  add(kToday, 9, kMegan, "CALL");
  auto calls = page(history::pgCalls, {});
  ui::print::PageRecorder rec;
  TfrmHistoryPrint status(*calls, rec);
  // Cancelled before the report runs.
  status.btCancel->click();
  status.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(status.aborted());
  EXPECT_TRUE(status.Label1->text().endsWith(QStringLiteral("Report Canceled!")));
  EXPECT_EQ(rec.pageCount(), 0);
  // Run to its end, the line says so.
  ui::print::PageRecorder done;
  TfrmHistoryPrint full(*calls, done);
  full.show();
  full.runReport();
  EXPECT_FALSE(full.aborted());
  EXPECT_TRUE(full.Label1->text().endsWith(QStringLiteral("Report Completed!")));
  EXPECT_EQ(done.pageCount(), 1);
}

}  // namespace

// The letter files the finish of a killed delete-all removes are said to be
// removed by this start; a start killed while saying so leaves its message to
// the next start, which says an earlier start removed them.
TEST_F(HistoryTest, TheNoticeOfTheFinishSaysWhichStartRemovedTheFiles) {
  const QString fitness = letterFolder("FITNESS");
  setLetterPath("FITNESS", fitness);
  constexpr int kRows = 1300;
  {
    dbe::BulkScope bulk = db->bulk(tables::kEvent);
    for (int i = 0; i < kRows; ++i) {
      const QByteArray name = QStringLiteral("L%1.001").arg(i, 4, 10, QLatin1Char('0')).toLatin1();
      touch(QDir(fitness).filePath(QString::fromLatin1(name)));
      add(kToday.addDays(-(i / 600)), (i / 60) % 10, kMegan, "LETTER", true, name.constData(), 0, "", "", "", i % 60);
    }
  }
  const QRegularExpression removed(QStringLiteral("letter file\\(s\\) \\(\\d+ of them removed by (.*)\\)\\."));
  for (const bool killedWhileSaying : {false, true}) {
    SCOPED_TRACE(killedWhileSaying ? "said again after a killed start" : "said by the start");
    // Killed right after a commit: the files of that group are left to the next start.
    QProcessEnvironment env;
    env.insert(QStringLiteral("OB_DATA"), folder);
    ASSERT_TRUE(testenv::runCaseKilledAt(QStringLiteral("HistoryCrash.DISABLED_DeleteAllOfLetters"), env,
                                         "historydelete.committed", 1));
    if (killedWhileSaying) {
      testenv::Child start([](int noteFd) {
        ui::testing::install([](const QString&) { testpoint::reach("test.box"); });
        ui::testing::clearAnswers();
        testenv::stopChildAt(noteFd, "test.box");
        startup::FinishInterruptedWork();
        return 0;
      });
      ASSERT_TRUE(start.killAtItsStep());
    }
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    startup::FinishInterruptedWork();
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    const QString said = ui::testing::shownBoxes()[0].text;
    const QRegularExpressionMatch m = removed.match(said);
    ASSERT_TRUE(m.hasMatch()) << said.toStdString();
    EXPECT_EQ(m.captured(1), killedWhileSaying ? QStringLiteral("an earlier start") : QStringLiteral("this start"));
    EXPECT_TRUE(oprecord::pending(folder).isEmpty());
    // Said once: the next start has nothing to say.
    startup::FinishInterruptedWork();
    EXPECT_EQ(ui::testing::shownBoxes().size(), 1);
  }
}
