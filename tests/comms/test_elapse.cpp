// The call timer beside a running main window, on a pinned clock: the CALL
// row it records, the contact's dates, pause, midnight, the answer-call
// action, Cancel, the Contact button and a contact another program holds.
#include "comms/Dial.h"
#include "comms/Elapse.h"
#include "comms/Phone.h"
#include "../contacts/MainFixture.h"

#include "Tables.h"
#include "core/Common.h"
#include "core/Globals.h"
#include "core/Utility.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Session.h"
#include "platform/ui/MessageBox.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

namespace {

// The pinned clock's day; it has no events, and the delivered calls lie years earlier, so any CALL
// row dated from it on was written by the test.
const QDate kDay(2031, 5, 6);

// The main table password is registered before the data folder is opened by path, so these reads
// see the same files the main window writes.
dbe::Database& database() {
  dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
  return dbe::Session::instance().databaseAt((testenv::programDir() + QStringLiteral("/data")).toStdString());
}

// One CALL event row as read back; callRows returns only rows whose Completed flag is set.
struct CallRow {
  QString summary, where, status, memo;
  qint64 elapsed = 0;
  QDate date;
  QTime time;
  bool completed = false;
};

// The completed CALL rows of a contact from the test's day on (the delivered
// calls lie years before it), in key order.
std::vector<CallRow> callRows(const QString& recno) {
  // Rows come out in the table's key order, so rows[0] is the earlier of two calls logged on one
  // day.
  std::vector<CallRow> out;
  auto c = database().table("EVENT.DB");
  c->open();
  // The isEmpty check ends the loop at once on a table with no rows.
  for (c->first(); !c->isEmpty() && !c->eof(); c->next()) {
    if (text(*c, "Recno") != recno || text(*c, "Type") != QLatin1String("CALL")) continue;
    if (!c->fieldByName("Completed").asBoolean()) continue;
    CallRow r;
    r.summary = text(*c, "Summary");
    r.where = text(*c, "Where");
    r.status = text(*c, "Status");
    r.memo = text(*c, "Memo");
    r.elapsed = c->fieldByName("ElapsedTime").asInteger();
    // The date is stored as a day number and the time as milliseconds since midnight, each
    // converted back to Qt types for comparison.
    r.date = utility::dateOfDay(c->fieldByName("EventDate").asDate().day);
    r.time = QTime::fromMSecsSinceStartOfDay(c->fieldByName("EventTime").asTime().ms);
    r.completed = true;
    // Rows before kDay are dropped only after being read, so delivered calls of the same contact
    // never count.
    if (r.date >= kDay) out.push_back(r);
  }
  return out;
}

// Gives an invalid QDate when the contact is not found or the field is null, so a comparison with
// kDay is then false.
QDate contactDate(const QString& recno, const char* field) {
  auto c = database().table("CONTACT.DB");
  c->open();
  if (!c->locate("Recno", {recno.toStdString()})) return {};
  const dbe::Field& f = c->fieldByName(field);
  return f.isNull() ? QDate() : utility::dateOfDay(f.asDate().day);
}

class CallTimer : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // A day without events, so no alarm comes up.
    now = QDateTime(kDay, QTime(10, 0, 7));
    // The clock returns the member now, so pass() moves time just by changing it.
    common::SetClock([this] { return now; });
    w = start();
    w->alarmsDisabled = true;
    // The timer is built apart from the main window and given its hand-overs in beginCall.
    timer = std::make_unique<TfrmElapse>();
    recno = text(*w->tblContact, "Recno");
    ASSERT_FALSE(recno.isEmpty());
  }
  void TearDown() override {
    // The timer goes first, while the main window its hand-overs were made for still exists; the
    // clock is unpinned last.
    timer.reset();
    quit(w);
    common::SetClock(nullptr);
  }

  // The dialer's hand-over of a connected call of the current contact.
  void beginCall(const char* code) {
    // These globals are what the dialer leaves behind: the code picks the summary word (S gives
    // SUCCESS, V gives VOICE MAIL) and the number and description make the Where text "555-0123
    // Home".
    dial::CallResultCode = QLatin1String(code);
    dial::DialedNumber = QStringLiteral("555-0123");
    dial::DialedPhoneDesc = QStringLiteral("Home");
    // Each call sets everything afresh, so one timer can run several calls in turn, as the loops
    // below do.
    timer->handovers = ElapseHandoversFor(*w);
    timer->startTheClockNow();
    timer->initializeElapsedTimer();
    timer->show();
  }
  void pass(int seconds) {
    // Elapsed time comes from the difference of clock readings, and the tick is fired by hand, so
    // no real waiting happens.
    now = now.addSecs(seconds);
    timer->tiClockTimer();
  }

  QDateTime now;
  std::unique_ptr<TfrmMain> w;
  std::unique_ptr<TfrmElapse> timer;
  QString recno;
};

TEST_F(CallTimer, ClockTextKeepsCountingHoursPastADay) {
  // 3725 s is 1 h 2 min 5 s, giving 01:02:05; 360000 s is 100 hours, and the hours do not wrap at
  // 24.
  const std::pair<int, const char*> cases[] = {
      {0, "00:00:00"}, {59, "00:00:59"}, {3725, "01:02:05"}, {312, "00:05:12"}, {360000, "100:00:00"}};
  for (const auto& [seconds, shown] : cases) EXPECT_EQ(utility::SecondsToClockText(seconds), QLatin1String(shown));
}

TEST_F(CallTimer, FinishRecordsTheCallAndDatesTheCallersContactInItsOwnDatabase) {
  const QString callDB = globals::CurrentDB;
  beginCall("S");
  pass(312);
  EXPECT_EQ(timer->pnlClock->text(), QStringLiteral("00:05:12"));
  // The user has moved to another database before finishing; the row and dates must still go to
  // the caller's contact.
  w->enterOtherDatabase(QStringLiteral("LEADS"));
  ASSERT_NE(globals::CurrentDB, callDB);
  const QString other = text(*w->tblContact, "Recno");

  timer->btFinish->click();

  const auto rows = callRows(recno);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].summary, QStringLiteral("SUCCESS 00:05:12"));
  EXPECT_EQ(rows[0].where, QStringLiteral("555-0123 Home"));
  EXPECT_EQ(rows[0].status, QStringLiteral("S"));
  EXPECT_EQ(rows[0].elapsed, 312);
  EXPECT_TRUE(rows[0].memo.isEmpty());
  EXPECT_EQ(rows[0].date, kDay);
  EXPECT_EQ(rows[0].time, QTime(10, 0, 7));
  EXPECT_EQ(contactDate(recno, "DateAttempt"), now.date());
  EXPECT_EQ(contactDate(recno, "DateCall"), now.date());
  // The contact now on screen in LEADS must not get today's call date.
  EXPECT_FALSE(contactDate(other, "DateCall").isValid() && contactDate(other, "DateCall") == now.date());
  EXPECT_FALSE(timer->isVisible());
}

TEST_F(CallTimer, OnlyASuccessfulCallDatesTheLastCallAndAnIncomingOneDatesNothing) {
  ASSERT_NE(contactDate(recno, "DateCall"), kDay);
  ASSERT_NE(contactDate(recno, "DateAttempt"), kDay);
  const struct {
    const char* code;
    bool attempt, call;   // DateAttempt and DateCall are today afterwards
  } cases[] = {{"I", false, false}, {"L", true, false}, {"V", true, false}, {"S", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    beginCall(c.code);
    pass(30);
    timer->btFinish->click();
    EXPECT_EQ(contactDate(recno, "DateAttempt") == kDay, c.attempt);
    EXPECT_EQ(contactDate(recno, "DateCall") == kDay, c.call);
  }
  // Every case, the incoming one included, logs one completed CALL row.
  EXPECT_EQ(callRows(recno).size(), 4u);
}

TEST_F(CallTimer, TheNoteGivesSummaryAndMemoAndPausedMinutesAreNotCounted) {
  beginCall("L");
  pass(60);
  timer->btPause->click();
  // The 600 paused seconds are skipped: 60 before the pause plus 30 after gives 90.
  pass(600);
  timer->btStart->click();   // "&Resume"
  pass(30);
  EXPECT_EQ(timer->ElapsedTotal, 90);
  timer->memElapse->setPlainText(QStringLiteral("Asked about the renewal\nCall back Friday"));
  timer->btFinish->click();
  const auto rows = callRows(recno);
  ASSERT_EQ(rows.size(), 1u);
  // Without a handed-over summary, the note's first line becomes the summary, and the whole note,
  // with CRLF line breaks, the memo.
  EXPECT_EQ(rows[0].summary, QStringLiteral("Asked about the renewal"));
  EXPECT_EQ(rows[0].memo, QStringLiteral("Asked about the renewal\r\nCall back Friday"));
  EXPECT_EQ(rows[0].elapsed, 90);
  EXPECT_EQ(rows[0].status, QStringLiteral("L"));
  EXPECT_EQ(contactDate(recno, "DateAttempt"), now.date());
}

TEST_F(CallTimer, AHandedOverSummaryWinsOverTheNoteAndIsUsedOnce) {
  beginCall("S");
  timer->callSummary = QStringLiteral("Invoice 1042");
  timer->memElapse->setPlainText(QStringLiteral("Paid by Friday"));
  pass(3);
  timer->btFinish->click();
  ASSERT_EQ(callRows(recno).size(), 1u);
  EXPECT_EQ(callRows(recno)[0].summary, QStringLiteral("Invoice 1042"));
  EXPECT_EQ(callRows(recno)[0].memo, QStringLiteral("Paid by Friday"));
  // The handed-over summary is cleared after use, so the next call does not reuse it.
  EXPECT_TRUE(timer->callSummary.isEmpty());
}

TEST_F(CallTimer, ACallOverMidnightCountsItsRealTime) {
  now = QDateTime(kDay, QTime(23, 58, 0));
  beginCall("V");
  // Started at 23:58:00, 90 + 210 s brings the clock to 00:03:00 the next day; the elapsed time is
  // 300 s, shown as 00:05:00, and the row keeps the starting date.
  pass(90);    // 23:59:30
  pass(210);   // 00:03:00
  EXPECT_EQ(timer->ElapsedTotal, 300);
  timer->btFinish->click();
  const auto rows = callRows(recno);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].elapsed, 300);
  EXPECT_EQ(rows[0].date, kDay);
  EXPECT_EQ(rows[0].summary, QStringLiteral("VOICE MAIL 00:05:00"));
}

TEST_F(CallTimer, TwoCallsStartedInOneSecondAreLoggedASecondApart) {
  const QDateTime start = now;
  for (int i = 0; i < 2; ++i) {
    now = start;
    beginCall("S");
    pass(5 + i);
    timer->btFinish->click();
  }
  const auto rows = callRows(recno);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].time, QTime(10, 0, 7));
  EXPECT_EQ(rows[1].time, QTime(10, 0, 8));
}

TEST_F(CallTimer, AnsweredCallIsIncomingAndASecondCallIsRefused) {
  const QDate attemptBefore = contactDate(recno, "DateAttempt");
  ReceiveCallAction(*w);
  ASSERT_TRUE(timer->isVisible());
  // The answer-call action marks the call incoming by setting the result code to I.
  EXPECT_EQ(dial::CallResultCode, QStringLiteral("I"));

  // Answering again while the timer shows: one message, nothing else.
  dial::CallResultCode = QStringLiteral("S");
  ui::testing::setNextAnswer(ui::IdOk);
  w->speedButton(15)->click();
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes()[0].text, QStringLiteral("Phone call already in progress."));
  // The refused second answer leaves the result code as it was set, and no row is written.
  EXPECT_EQ(dial::CallResultCode, QStringLiteral("S"));
  EXPECT_TRUE(callRows(recno).empty());

  dial::CallResultCode = QStringLiteral("I");
  pass(42);
  timer->btFinish->click();
  const auto rows = callRows(recno);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].where, QStringLiteral("Incoming call"));
  EXPECT_TRUE(rows[0].summary.isEmpty());
  EXPECT_EQ(rows[0].status, QStringLiteral("I"));
  EXPECT_EQ(contactDate(recno, "DateAttempt"), attemptBefore);
}

TEST_F(CallTimer, CancelAsksFirst) {
  beginCall("S");
  ui::testing::setNextAnswer(ui::IdNo);
  timer->btCancel->click();
  EXPECT_EQ(ui::testing::shownBoxes().back().text, QStringLiteral("Are you sure you want to cancel the call?"));
  EXPECT_TRUE(timer->isVisible());
  // Declining the question leaves the call running; the next 20 s still count.
  pass(20);
  EXPECT_EQ(timer->ElapsedTotal, 20);

  timer->callSummary = QStringLiteral("Invoice 1042");
  ui::testing::setNextAnswer(ui::IdYes);
  timer->btCancel->click();
  EXPECT_FALSE(timer->isVisible());
  // Confirming ends the call with no row written and clears the handed-over summary.
  EXPECT_TRUE(callRows(recno).empty());
  EXPECT_TRUE(timer->callSummary.isEmpty());
}

TEST_F(CallTimer, ContactBringsTheCallersContactBackUnlessTheScreenIsBeingEdited) {
  const QString callDB = globals::CurrentDB;
  const QString name = text(*w->tblContact, "FirstName") + QLatin1Char(' ') + text(*w->tblContact, "LastName");
  beginCall("S");
  w->enterOtherDatabase(QStringLiteral("LEADS"));
  ASSERT_NE(text(*w->tblContact, "Recno"), recno);

  w->tblContact->edit();
  ASSERT_TRUE(w->btSave->isEnabled());
  ui::testing::setNextAnswer(ui::IdOk);
  timer->btContact->click();
  // The refusal names the caller's contact by first and last name, and the database stays LEADS.
  EXPECT_EQ(ui::testing::shownBoxes().back().text,
            QStringLiteral("Cannot go to original contact \"%1\" while editing current contact on screen.").arg(name));
  EXPECT_EQ(globals::CurrentDB, QStringLiteral("LEADS"));
  w->tblContact->cancel();

  // With the edit cancelled, the button returns to the call's database and contact.
  timer->btContact->click();
  EXPECT_EQ(globals::CurrentDB, callDB);
  EXPECT_EQ(text(*w->tblContact, "Recno"), recno);
}

TEST_F(CallTimer, AContactHeldByAnotherProgramStillEndsTheCallOnce) {
  const std::string folder = (testenv::programDir() + QStringLiteral("/data")).toStdString();
  const std::string key = recno.toStdString();
  // The caller's contact row is held by another process for the whole call.
  testenv::RowHolder holder(folder, "CONTACT.DB", "Recno", key);
  ASSERT_TRUE(holder.ready());

  beginCall("S");
  pass(10);
  ui::testing::setNextAnswer(ui::IdOk);
  timer->btFinish->click();
  // The failing contact update shows one box, yet the call row is still written once and the timer
  // closes.
  EXPECT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(callRows(recno).size(), 1u);
  EXPECT_FALSE(timer->isVisible());
  holder.stop();
}

}  // namespace
