// The event filter of the reports: which events pass, how it is described,
// and the "Filter events" dialog.
#include "LettersFixture.h"
#include "Modal.h"
#include "core/Utility.h"
#include "letters/Fltevent.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "schedule/Datrange.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace fltevent;

namespace {

struct Row {
  const char* type;
  int day;   // from the pinned today, 6 March 2024
  const char* summary = "";
  QString memo = QString();
  bool completed = true;
  const char* status = "";
};

struct FilterTest : letterstest::LettersTest {
  void SetUp() override {
    LettersTest::SetUp();
    // ResetEventFilter runs before and after each test because the cases read and change the
    // shared eventFilter; a choice left over from one test would otherwise change another test's
    // result.
    ResetEventFilter(QString());
  }
  void TearDown() override {
    ResetEventFilter(QString());
    LettersTest::TearDown();
  }
  // Whether a row of these values passes (tested in the insert buffer, never posted).
  bool passes(const Row& r) {
    // The row is built in the insert buffer and dropped by cancel afterwards, so the events table
    // stays as it was however many cases run.
    events->insert();
    events->fieldByName("Type").setAsString(r.type);
    // The offset counts from the pinned day: -1 gives 5 March 2024, and 3 gives 9 March. The date
    // is converted to the day number that the date field takes.
    events->fieldByName("EventDate").setAsDate({utility::dayOfDate(QDate(2024, 3, 6).addDays(r.day))});
    events->fieldByName("Summary").setAsString(r.summary);
    events->fieldByName("Memo").setAsString(r.memo.toStdString());
    events->fieldByName("Completed").setAsBoolean(r.completed);
    events->fieldByName("Status").setAsString(r.status);
    // The result is read before cancel because EventPassesFilter looks at the current record,
    // which cancel discards.
    const bool result = EventPassesFilter(*events);
    events->cancel();
    return result;
  }
};

// An active filter of a kind, all dates, no texts, every choice made.
void activate(const char* kind) {
  // The reset comes first and active is set last. The "off: anything" case shows that a filter
  // reset without this step lets every row pass.
  ResetEventFilter(QString::fromLatin1(kind));
  SetDateChoice(eventFilter, dcAll, QDateTime(QDate(2024, 3, 6), QTime(23, 59)));
  eventFilter.active = true;
}

}  // namespace

TEST_F(FilterTest, WhichEventsPass) {
  // These are two "now" times on the pinned day. The cases show that a Today choice made at 23:59
  // still takes in a row dated that day.
  const QDateTime lateToday(QDate(2024, 3, 6), QTime(23, 59)), earlyToday(QDate(2024, 3, 6), QTime(0, 1));
  // The memo is built as 60 x's, then the note text in upper case, then 100 y's. The search text
  // therefore starts at character 60 and differs in case, yet the case expects it to be found.
  QString memo(60, QLatin1Char('x'));
  const QString seventy = QStringLiteral("the client asked for the quarterly figures before the board meets ok");
  memo += seventy.toUpper() + QString(100, QLatin1Char('y'));
  struct Case {
    const char* what;
    std::function<void()> setup;
    Row row;
    bool expected;
  };
  // Every setup begins with a reset or with activate, so the cases can run in any order. Each
  // setup then changes only the fields that case is about.
  const Case cases[] = {
      {"off: anything", [] { ResetEventFilter("CALL"); }, {"MEETING", -400, "", {}, false}, true},
      {"EVENT: a call", [] { activate("EVENT"); }, {"CALL", 3, "", {}, false, "B"}, true},
      {"EVENT: a note", [] { activate("EVENT"); }, {"NOTE", -30}, true},
      {"EVENT done: not done fails", [] { activate("EVENT"); eventFilter.all = false; eventFilter.done = true; },
       {"MEETING", 0, "", {}, false}, false},
      {"EVENT not done: done fails", [] { activate("EVENT"); eventFilter.all = false; eventFilter.notDone = true; },
       {"MEETING", 0}, false},
      {"kind differs", [] { activate("CALL"); }, {"MEETING", 0}, false},
      {"NOTE ignores completion", [] { activate("NOTE"); eventFilter.all = false; eventFilter.done = true; },
       {"NOTE", 0, "", {}, false}, true},
      {"CALL H, few outcomes", [] { activate("CALL"); eventFilter.success = eventFilter.busy = false; },
       {"CALL", 0, "", {}, false, "H"}, true},
      {"CALL H, no outcomes",
       [] {
         // With all six call outcomes cleared, the status is not checked at all. Both an "H"
         // status and an empty status pass below, while an empty status fails once any outcome is
         // chosen.
         activate("CALL");
         eventFilter.success = eventFilter.leftMessage = eventFilter.incoming = false;
         eventFilter.voiceMail = eventFilter.busy = eventFilter.noAnswer = false;
       },
       {"CALL", 0, "", {}, true, "H"}, true},
      {"CALL empty status, outcomes chosen", [] { activate("CALL"); }, {"CALL", 0}, false},
      {"CALL empty status, none chosen",
       [] {
         activate("CALL");
         eventFilter.success = eventFilter.leftMessage = eventFilter.incoming = false;
         eventFilter.voiceMail = eventFilter.busy = eventFilter.noAnswer = false;
       },
       {"CALL", 0}, true},
      {"CALL busy without Busy", [] { activate("CALL"); eventFilter.busy = false; }, {"CALL", 0, "", {}, true, "B"},
       false},
      {"CALL success with Success", [] { activate("CALL"); eventFilter.busy = false; }, {"CALL", 0, "", {}, true, "S"},
       true},
      {"LETTER sent without Sent", [] { activate("LETTER"); eventFilter.sent = false; },
       {"LETTER", 0, "", {}, true, "T"}, false},
      {"LETTER received", [] { activate("LETTER"); eventFilter.sent = false; }, {"LETTER", 0, "", {}, true, "R"},
       true},
      {"Past: yesterday", [&] { activate("EVENT"); SetDateChoice(eventFilter, dcPast, earlyToday); }, {"CALL", -1},
       true},
      {"Past: not today", [&] { activate("EVENT"); SetDateChoice(eventFilter, dcPast, earlyToday); }, {"CALL", 0},
       false},
      {"Today at midnight's end", [&] { activate("EVENT"); SetDateChoice(eventFilter, dcToday, lateToday); },
       {"CALL", 0}, true},
      {"Today: not tomorrow", [&] { activate("EVENT"); SetDateChoice(eventFilter, dcToday, earlyToday); },
       {"CALL", 1}, false},
      {"Future: tomorrow", [&] { activate("EVENT"); SetDateChoice(eventFilter, dcFuture, lateToday); }, {"CALL", 1},
       true},
      {"Future: not today", [&] { activate("EVENT"); SetDateChoice(eventFilter, dcFuture, lateToday); }, {"CALL", 0},
       false},
      {"subject, any case", [] { activate("EVENT"); eventFilter.subjectText = "RENEWAL"; },
       {"CALL", 0, "Membership renewal"}, true},
      {"subject missing", [] { activate("EVENT"); eventFilter.subjectText = "refund"; },
       {"CALL", 0, "Membership renewal"}, false},
      {"blank subject: no test", [] { activate("EVENT"); eventFilter.subjectText = " \r\n"; },
       {"CALL", 0, "Membership renewal"}, true},
      {"70-character note at 60", [&] { activate("EVENT"); eventFilter.noteText = seventy; }, {"CALL", 0, "", memo},
       true},
      {"note missing", [] { activate("EVENT"); eventFilter.noteText = "zzz"; }, {"CALL", 0, "", QStringLiteral("abc")},
       false},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE labels any failed expectation with the case's name.
    SCOPED_TRACE(c.what);
    // The setup must run before passes(), because the row is judged against whatever eventFilter
    // holds at that moment.
    c.setup();
    EXPECT_EQ(passes(c.row), c.expected);
  }
}

TEST_F(FilterTest, Description) {
  QStringList lines;
  DescribeEventFilter(lines);
  // A filter that is off adds no lines.
  EXPECT_TRUE(lines.isEmpty());   // off

  // The expected lines come in this order: date, summary, memo, completion, then call outcomes.
  // Busy is cleared, so it is left out of the outcome list, and every outcome name there is
  // followed by a space.
  activate("CALL");
  SetDateChoice(eventFilter, dcToday, QDateTime(QDate(2024, 3, 6), QTime(9, 0)));
  eventFilter.subjectText = QStringLiteral("renewal");
  eventFilter.noteText = QStringLiteral("gym");
  eventFilter.busy = false;
  // Clearing all and setting notDone gives "Not done events only".
  eventFilter.all = false;
  eventFilter.notDone = true;
  DescribeEventFilter(lines);
  EXPECT_EQ(lines, (QStringList{"Today - 3/6/2024", "Summary contains \"renewal\"", "Memo contains \"gym\"",
                                "Not done events only", "Calls : Successful LeftMsg Incoming VoiceMail NoAnswer "}));

  struct Letters {
    bool sent, received;
    QStringList expected;
  };
  // All four combinations of letter directions are tried. With neither direction chosen, only the
  // date line remains.
  for (const Letters& l : {Letters{true, true, {"All dates", "Both sent/received letters"}},
                           Letters{true, false, {"All dates", "Sent letters"}},
                           Letters{false, true, {"All dates", "Received letters"}}, Letters{false, false, {"All dates"}}}) {
    activate("LETTER");
    eventFilter.sent = l.sent;
    eventFilter.received = l.received;
    // The list is cleared so that each comparison sees only this call's output.
    lines.clear();
    DescribeEventFilter(lines);
    EXPECT_EQ(lines, l.expected);
  }
}

TEST_F(FilterTest, DialogEditsTheFilter) {
  // The kind is given in lower case; the check after show() expects it upper-cased, which makes
  // the dialog show the call outcomes.
  ResetEventFilter(QStringLiteral("call"));
  // The subject "old" is not shown in the dialog, and it is empty after OK below.
  eventFilter.subjectText = QStringLiteral("old");
  eventFilter.busy = false;
  TfrmFilterEvent dlg;
  dlg.show();
  // The kind upper-cased shows the call outcomes; the texts start empty, the
  // outcomes as they were, the dates at "All".
  EXPECT_EQ(eventFilter.kind, QStringLiteral("CALL"));
  EXPECT_FALSE(dlg.pnlCall->isHidden());
  EXPECT_TRUE(dlg.pnlLetter->isHidden());
  EXPECT_FALSE(dlg.pnlDone->isHidden());
  EXPECT_TRUE(dlg.edSummary->text().isEmpty());
  EXPECT_FALSE(dlg.cbBusy->isChecked());
  EXPECT_EQ(dlg.lblDate->text(), QStringLiteral("All dates"));
  EXPECT_FALSE(eventFilter.from.isValid() || eventFilter.to.isValid());

  // The focused box takes the window colour, the others the button face.
  dlg.activateWindow();
  dlg.edSummary->setFocus();
  QCoreApplication::processEvents();
  const QPalette app = QApplication::palette(dlg.edSummary);
  EXPECT_EQ(dlg.edSummary->palette().color(QPalette::Base), app.color(QPalette::Base));
  for (QWidget* other : std::initializer_list<QWidget*>{dlg.edMemo, dlg.cbDate})
    EXPECT_EQ(other->palette().color(QPalette::Base), app.color(QPalette::Button));

  // "Date range" chosen with the keys and its dialog cancelled (Escape, or
  // Cancel clicked): the filter stays as it was, its choice shown, its bounds
  // and its words.
  const auto cancelRange = [&dlg](bool escape) {
    // The modal handler must be registered before the key press that opens the date-range dialog,
    // since the dialog runs modally inside that press.
    testenv::whenModal<TfrmDateRange>([escape](TfrmDateRange& d) {
      // Escape goes to the focused widget if there is one, otherwise to the dialog itself.
      if (escape) QTest::keyClick(d.focusWidget() ? d.focusWidget() : &d, Qt::Key_Escape);
      else QTest::mouseClick(d.btCancel, Qt::LeftButton);
    });
    QTest::keyClick(dlg.cbDate, Qt::Key_End);   // the last item, "Date range"
  };
  cancelRange(true);
  // The combo goes back to the previous choice, All, rather than staying on Date range.
  EXPECT_EQ(dlg.cbDate->currentIndex(), dcAll);
  EXPECT_EQ(dlg.lblDate->text(), QStringLiteral("All dates"));
  EXPECT_EQ(eventFilter.dateDescription, QStringLiteral("All dates"));
  EXPECT_FALSE(eventFilter.from.isValid() || eventFilter.to.isValid());
  // Today is chosen and applied explicitly, and its bounds are recorded so the next cancellation
  // can be shown to leave them unchanged. For Today, from equals to.
  dlg.cbDate->setCurrentIndex(dcToday);
  dlg.cbDateClick();
  const QDateTime today = eventFilter.from;
  cancelRange(false);
  EXPECT_EQ(dlg.cbDate->currentIndex(), dcToday);
  EXPECT_EQ(eventFilter.from, today);
  EXPECT_EQ(eventFilter.to, today);
  EXPECT_EQ(dlg.lblDate->text(), QStringLiteral("Today - 3/6/2024"));
  EXPECT_EQ(eventFilter.dateDescription, QStringLiteral("Today - 3/6/2024"));
  // ... and confirmed takes the range's days.
  testenv::whenModal<TfrmDateRange>([](TfrmDateRange& d) {
    d.dateFrom = QDate(2024, 2, 1);
    d.dateTo = QDate(2024, 2, 29);
    d.accept();
  });
  dlg.cbDate->setCurrentIndex(dcRange);
  dlg.cbDateClick();
  EXPECT_EQ(eventFilter.from.date(), QDate(2024, 2, 1));
  EXPECT_EQ(eventFilter.to.date(), QDate(2024, 2, 29));
  EXPECT_EQ(eventFilter.dateDescription, QStringLiteral("2/1/2024 thru 2/29/2024"));

  // After OK, the dialog's state goes into the filter. The filter becomes active, the emptied
  // subject replaces "old", the Done radio leaves only done set, and the unchecked Success clears
  // success.
  dlg.edMemo->setText(QStringLiteral("gym"));
  dlg.rbDone->setChecked(true);
  dlg.cbSuccess->setChecked(false);
  dlg.btOK->click();
  EXPECT_TRUE(eventFilter.active);
  EXPECT_EQ(eventFilter.noteText, QStringLiteral("gym"));
  EXPECT_TRUE(eventFilter.subjectText.isEmpty());
  EXPECT_TRUE(eventFilter.done && !eventFilter.all && !eventFilter.notDone);
  EXPECT_FALSE(eventFilter.success);

  // Cancel switches the whole filter off.
  TfrmFilterEvent again;
  again.show();
  again.btCancel->click();
  EXPECT_FALSE(eventFilter.active);

  // A NOTE filter shows no completion, a LETTER filter the directions.
  for (const char* kind : {"NOTE", "LETTER"}) {
    ResetEventFilter(QString::fromLatin1(kind));
    TfrmFilterEvent d;
    d.show();
    EXPECT_EQ(d.pnlDone->isHidden(), QLatin1String(kind) == QLatin1String("NOTE"));
    EXPECT_EQ(d.pnlLetter->isHidden(), QLatin1String(kind) != QLatin1String("LETTER"));
    EXPECT_TRUE(d.pnlCall->isHidden());
    // reject closes the dialog before the next kind is tried.
    d.reject();
  }
}
