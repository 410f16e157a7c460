/*
 * Sets up the calendar screen's tests. Each test's SetUp pins the program clock to one fixed
 * instant, points the OMBRX alias at a new data folder and posts two contacts; tests then post
 * event rows with add() and read a contact's rows back with rowsOf(). Both helpers open their own
 * cursor through the session on each call, so rows a test posts before calling open() are in the
 * tables the window reads. TearDown clears the pinned clock, and the static helpers drive the
 * window's calendar, its slot edits, its lists and its kind check boxes.
 */
#pragma once
// The calendar screen's tests: a pinned clock, two contacts of the tests' own
// and events added row by row to a fresh data folder.
#include "schedule/Calscr.h"

#include "DataFolder.h"
#include "TestEnv.h"
#include "core/Common.h"
#include "core/Utility.h"
#include "platform/dbe/Dbe.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace calendartest {

// Monday 3 March 2025, 10:20 (the delivered events end in 2024).
inline const QDateTime kNow(QDate(2025, 3, 3), QTime(10, 20));
// Taken from kNow, so any test that compares with today follows a change to the pinned clock.
inline const QDate kToday = kNow.date();
// The Recno values of the two contacts SetUp posts; no helper here posts a contact with kGone, so
// it names no CONTACT row unless a test adds one.
constexpr const char* kAnn = "CALTESTANNLEE00000001";
constexpr const char* kBob = "CALTESTBOBRAY00000002";
constexpr const char* kGone = "CALTESTGONE000000003";

// Exact RGB values, so tests can compare colours with QColor equality.
inline const QColor kBlue(0, 0, 0xFF), kGreen(0, 0x80, 0), kRed(0xFF, 0, 0), kWhite(0xFF, 0xFF, 0xFF),
    kSilver(0xC0, 0xC0, 0xC0), kLime(0, 0xFF, 0);

// One event for add(): with the defaults a test gives only date, time and type and gets a
// 15-minute event of kAnn, not completed, with no place and no alarm lead.
struct Ev {
  QDate date;
  QTime time;
  const char* type;
  int duration = 15;
  const char* recno = kAnn;
  // An empty optional makes add() leave Completed null instead of writing false.
  std::optional<bool> completed = false;
  const char* where = "";
  int alarmLead = 0;
};

// A stored event row.
struct Row {
  QDate date;
  QTime time, alarm;
  QString type, recno, summary, where, status;
  // rowsOf() writes -1 for any null number field, so a null Duration or AlarmLead reads -1 rather
  // than these defaults.
  int duration = 0, alarmLead = 0, elapsed = -1;
  bool alarmOn = false;
};

// Posts one CONTACT row; the address and phone fields are the same for every contact, so only
// name, company and DB tell contacts apart.
inline void addContact(const char* recno, const char* first, const char* last, const char* company, const char* db) {
  auto c = dbe::Session::instance().database("OMBRX").table("CONTACT.DB");
  c->open();
  c->append();
  c->fieldByName("Recno").setAsString(recno);
  c->fieldByName("FirstName").setAsString(first);
  c->fieldByName("LastName").setAsString(last);
  c->fieldByName("Company").setAsString(company);
  c->fieldByName("DB").setAsString(db);
  c->fieldByName("Addr1").setAsString("1 Main St");
  c->fieldByName("City").setAsString("Springfield");
  c->fieldByName("State").setAsString("OH");
  c->fieldByName("Zip").setAsString("43004");
  c->fieldByName("Phone1").setAsString("555-0101");
  c->fieldByName("PhExt1").setAsString("12");
  c->post();
}

// The date goes in as the engine's day number and the time as milliseconds since midnight.
inline void add(const Ev& e) {
  auto t = dbe::Session::instance().database("OMBRX").table("EVENT.DB");
  t->open();
  t->append();
  t->fieldByName("EventDate").setAsDate(dbe::Date{utility::dayOfDate(e.date)});
  t->fieldByName("EventTime").setAsTime(dbe::Time{e.time.msecsSinceStartOfDay()});
  t->fieldByName("Recno").setAsString(e.recno);
  t->fieldByName("Type").setAsString(e.type);
  t->fieldByName("Duration").setAsInteger(e.duration);
  t->fieldByName("Where").setAsString(e.where);
  t->fieldByName("AlarmLead").setAsInteger(e.alarmLead);
  // The counter is static, so it keeps counting across tests: the first row gets one second, the
  // second two seconds, and so on.
  static int added = 0;   // each row its own TimeAdded, as rows added by the program have
  t->fieldByName("TimeAdded").setAsTime(dbe::Time{++added * 1000});
  if (e.completed) t->fieldByName("Completed").setAsBoolean(*e.completed);
  t->post();
}

// The rows of a contact, in key order.
inline QList<Row> rowsOf(const char* recno) {
  // Scans every row from first to eof and keeps those whose Recno matches, in the cursor's order.
  auto t = dbe::Session::instance().database("OMBRX").table("EVENT.DB");
  t->open();
  QList<Row> out;
  auto str = [&t](const char* f) { return QString::fromStdString(t->fieldByName(f).asString()); };
  auto time = [&t](const char* f) {
    const dbe::Field& x = t->fieldByName(f);
    // A null time comes back as an invalid QTime.
    return x.isNull() ? QTime() : QTime::fromMSecsSinceStartOfDay(x.asTime().ms);
  };
  auto num = [&t](const char* f) { return t->fieldByName(f).isNull() ? -1 : int(t->fieldByName(f).asInteger()); };
  for (t->first(); !t->eof(); t->next()) {
    if (str("Recno") != QLatin1String(recno)) continue;
    Row r;
    r.date = utility::dateOfDay(t->fieldByName("EventDate").asDate().day);
    r.time = time("EventTime");
    r.alarm = time("AlarmTime");
    r.type = str("Type");
    r.recno = str("Recno");
    r.summary = str("Summary");
    r.where = str("Where");
    r.status = str("Status");
    r.duration = num("Duration");
    r.alarmLead = num("AlarmLead");
    r.elapsed = num("ElapsedTime");
    // A null Alarm counts as off.
    r.alarmOn = !t->fieldByName("Alarm").isNull() && t->fieldByName("Alarm").asBoolean();
    out.append(r);
  }
  return out;
}

struct CalendarTest : ::testing::Test {
  void SetUp() override {
    // Every read of the program clock returns kNow until TearDown clears it.
    common::SetClock([] { return kNow; });
    // The run's formats under en_US, as start-up normalises them.
    utility::SetShortDateFormat(QStringLiteral("M/d/yyyy"));
    utility::SetLongTimeFormat(QStringLiteral("h:mm AP"));
    // The alias is registered before addContact runs, because addContact reaches the tables
    // through it; a new folder per test keeps one test's rows out of the next.
    dbe::AliasRegistry::add("OMBRX", "PARADOX", testenv::makeDataFolder().toStdString());
    addContact(kAnn, "Ann", "Lee", "Acme", "MAIN");
    addContact(kBob, "Bob", "Ray", "", "LEADS");
  }
  void TearDown() override { common::SetClock(nullptr); }

  // The window shown, on the day page of today.
  static std::unique_ptr<TfrmShowCals> open() {
    auto w = std::make_unique<TfrmShowCals>();
    w->show();
    // Lets the events queued by show() run before the test acts on the window.
    QCoreApplication::processEvents();
    return w;
  }
  static void showDay(TfrmShowCals& w, const QDate& day) {
    w.KingCalendar1->setDate(day);
    // The click handler is called directly after setDate, so the window acts on the new date
    // without a mouse event.
    w.KingCalendar1Click();
  }
  static void clickSlot(TfrmShowCals& w, int slot) { QTest::mouseClick(w.Edit[slot], Qt::LeftButton); }
  static QStringList items(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }
  // The texts of the call, meeting, letter and to-do check boxes, in that order, joined by commas.
  static QString captions(const TfrmShowCals& w) {
    return QStringList{w.cbCall->text(), w.cbMeeting->text(), w.cbLetter->text(), w.cbTodo->text()}.join(',');
  }
};

}  // namespace calendartest

using namespace calendartest;
