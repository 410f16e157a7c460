// Completing an action: the follow-up dialog in call and letter mode, and
// "Mark as done" by kind with its follow-ups.
#include "schedule/Complete.h"

#include "DataFolder.h"
#include "PickerTestSupport.h"
#include "core/Common.h"
#include "core/Copycont.h"
#include "core/Utility.h"
#include "platform/dbe/Dbe.h"
#include "platform/ui/MessageBox.h"

#include <QDateTime>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// The pinned clock for every CompleteTest, set in SetUp through common::SetClock.
// FollowUpsOfCallsAndLetters adds its events on this same day.
const QDateTime kNow(QDate(2024, 3, 6), QTime(11, 0));
constexpr const char* kMeg = "ALBRIGHT2206205032060";      // Megan Albright, FITNESS
// This contact's database is LEADS, while the handovers report FITNESS as current. Following up
// with this contact is therefore expected to begin with "switch LEADS".
constexpr const char* kFenwick = "KEYSFENW2402067327083";  // Michael Fenwick of Keystone Print & Copy, LEADS

// Each test pins the clock and points the alias OMBRX at the folder testenv::makeDataFolder
// returns. TearDown undoes the clock and calls PutKeptMemoInMemo with nullptr.
struct CompleteTest : ::testing::Test {
  void SetUp() override {
    common::SetClock([] { return kNow; });
    dbe::AliasRegistry::add("OMBRX", "PARADOX", testenv::makeDataFolder().toStdString());
  }
  void TearDown() override {
    common::SetClock(nullptr);
    copycont::PutKeptMemoInMemo(nullptr);
  }

  // Looks up the database through the OMBRX alias, so it is usable only after SetUp has registered
  // it.
  static dbe::Database& db() { return dbe::Session::instance().database("OMBRX"); }

  // Builds the four parts of the EVENT.DB key in the order date, time, recno, type. The time is
  // milliseconds since midnight, so 10:15 gives 10*3600000 + 15*60000 = 36900000.
  static std::vector<dbe::Value> key(const QDate& d, const QTime& t, const char* recno, const char* type) {
    return {dbe::Date{utility::dayOfDate(d)}, dbe::Time{t.msecsSinceStartOfDay()}, std::string(recno),
            std::string(type)};
  }

  // An open event cursor standing on that key.
  static std::unique_ptr<dbe::Cursor> eventAt(const std::vector<dbe::Value>& k) {
    auto t = db().table("EVENT.DB");
    t->open();
    // EXPECT rather than ASSERT, so a missing row fails the test but the cursor is still returned.
    EXPECT_TRUE(t->findKey(k));
    return t;
  }

  static std::unique_ptr<dbe::Cursor> contact(const char* recno) {
    auto c = db().table("CONTACT.DB");
    c->open();
    EXPECT_TRUE(c->findKey({std::string(recno)}));
    return c;
  }

  // Snapshots every field as text, so comparing two snapshots shows whether any field of the
  // contact changed.
  static std::vector<std::string> contactRow(const char* recno) {
    auto c = contact(recno);
    std::vector<std::string> out;
    for (int i = 0; i < c->fieldCount(); ++i) out.push_back(c->field(i).asString());
    return out;
  }

  static void addOpenEvent(const std::vector<dbe::Value>& k, const char* summary, const char* memo) {
    auto t = db().table("EVENT.DB");
    t->open();
    t->append();
    const char* names[] = {"EventDate", "EventTime", "Recno", "Type"};
    // The names follow the order of key(), so k must hold at least these four parts.
    for (int i = 0; i < 4; ++i) t->fieldByName(names[i]).setValue(k[i]);
    t->fieldByName("Summary").setAsString(summary);
    t->fieldByName("Memo").setAsString(memo);
    // The event starts not completed, so MarkEventDone has something to mark.
    t->fieldByName("Completed").setAsBoolean(false);
    t->post();
  }
};

// What the main window was asked to do.
struct MainWindowLog {
  // One entry per handover call, in call order, compared whole against each case's expected list.
  QStringList calls;
  // Every hook appends to calls. gotoRecno records showError as 1 or 0, and it, quickLetter and
  // sendEmail report success. The lambdas capture this, so the log must outlive the returned
  // handovers.
  MarkDoneHandovers handovers(const QString& current) {
    MarkDoneHandovers h;
    h.currentDB = [current] { return current; };
    h.switchDatabase = [this](const QString& db) { calls << "switch " + db; };
    h.gotoRecno = [this](const QString& recno, bool showError) {
      calls << QStringLiteral("goto %1 %2").arg(recno, showError ? "1" : "0");
      return true;
    };
    h.setCallSummary = [this](const QString& s) { calls << "summary " + s; };
    h.placeCall = [this] { calls << "placeCall"; };
    h.quickLetter = [this] { calls << "quickLetter"; return true; };
    h.sendEmail = [this] { calls << "sendEmail"; return true; };
    return h;
  }
};

}  // namespace

TEST(CompleteAction, CallAndLetterModes) {
  struct Case {
    bool letterMode;
    QString caption, noText;
    // In both modes a Return press ends the dialog with FollowUp, the same as the mode's main
    // button.
    QPushButton* TfrmCompleteAction::*press;   // nullptr: Enter
    int want;
  };
  const Case cases[] = {
      {false, "Place a call to Ann Lee", "Don't dial now", nullptr, TfrmCompleteAction::FollowUp},
      {true, "Write a letter/e-mail to Ann Lee", "Don't write/e-mail now", nullptr, TfrmCompleteAction::FollowUp},
      {true, "Write a letter/e-mail to Ann Lee", "Don't write/e-mail now", &TfrmCompleteAction::btEmail,
       TfrmCompleteAction::SendEmail},
      {false, "Place a call to Ann Lee", "Don't dial now", &TfrmCompleteAction::btCancel,
       TfrmCompleteAction::NoAction},
  };
  for (const Case& c : cases) {
    TfrmCompleteAction dialog;
    dialog.letterMode = c.letterMode;
    dialog.contactName = "Ann Lee";
    // Registered before exec so that the checks and the answer run on the dialog exec shows.
    whenModal<TfrmCompleteAction>([&c](TfrmCompleteAction* f) {
      EXPECT_EQ(f->windowTitle(), c.caption);
      EXPECT_EQ(f->btCancel->text(), c.noText);
      EXPECT_EQ(f->btDial->isVisible(), !c.letterMode);
      EXPECT_EQ(f->btWrite->isVisible(), c.letterMode);
      EXPECT_EQ(f->btEmail->isVisible(), c.letterMode);
      QPushButton* lowest = c.letterMode ? f->btEmail : f->btDial;
      // geometry().bottom() is the last pixel row, so +1 is the row just below the lowest button,
      // and +10 is the margin. For example, a bottom of 189 expects a height of 200.
      EXPECT_EQ(f->height(), lowest->geometry().bottom() + 1 + 10);
      if (c.press) {
        (f->*c.press)->click();
      } else {
        QTest::keyClick(f, Qt::Key_Return);
      }
    });
    EXPECT_EQ(dialog.exec(), c.want) << c.caption.toStdString();
  }
  // A fresh dialog with default mode answers Escape with NoAction, the same as Cancel.
  TfrmCompleteAction escaped;
  whenModal<TfrmCompleteAction>([](TfrmCompleteAction* f) { QTest::keyClick(f, Qt::Key_Escape); });
  EXPECT_EQ(escaped.exec(), TfrmCompleteAction::NoAction);
}

// Marking a MEETING done stamps its contact through the handed-over contact cursor. Marking a
// TO-DO leaves its contact row as it was and calls no handover.
TEST_F(CompleteTest, MeetingStampsTheContactTodoTouchesNone) {
  const auto meeting = key(QDate(2024, 3, 4), QTime(10, 15), kMeg, "MEETING");
  const auto todo = key(QDate(2024, 3, 4), QTime(14, 0), "LAKEBROO2401224714583", "TO-DO");
  // Passed as tblContact, and the DateMeet check reads this cursor, so the stamp is expected to go
  // through it.
  auto mainContact = contact(kMeg);   // the main window's contact cursor
  const auto brooksBefore = contactRow("LAKEBROO2401224714583");
  MainWindowLog log;
  MarkDoneHandovers h = log.handovers("FITNESS");
  h.tblContact = mainContact.get();

  // No leaves the row open.
  auto ev = eventAt(meeting);
  // The queued IdNo answers the confirmation box. The result is marked false and the stored row
  // stays open.
  ui::testing::setNextAnswer(ui::IdNo);
  EXPECT_FALSE(MarkEventDone(nullptr, *ev, h).marked);
  EXPECT_EQ(ui::testing::shownBoxes().last().text, "Mark this MEETING as done?");
  // Reopened through eventAt so the check reads the stored row, not ev's buffer.
  EXPECT_FALSE(eventAt(meeting)->fieldByName("Completed").asBoolean());

  ui::testing::setNextAnswer(ui::IdYes);
  EXPECT_TRUE(MarkEventDone(nullptr, *ev, h).marked);
  EXPECT_TRUE(eventAt(meeting)->fieldByName("Completed").asBoolean());
  // The last meeting is the meeting's own day, not the day it was marked done.
  EXPECT_EQ(mainContact->fieldByName("DateMeet").asDate().day, utility::dayOfDate(QDate(2024, 3, 4)));

  auto ev2 = eventAt(todo);
  ui::testing::setNextAnswer(ui::IdYes);
  const MarkDoneResult r = MarkEventDone(nullptr, *ev2, h);
  EXPECT_TRUE(r.marked);
  EXPECT_FALSE(r.dialNow || r.writeLetterNow || r.sendEmailNow);
  EXPECT_TRUE(eventAt(todo)->fieldByName("Completed").asBoolean());
  // The whole row is compared, so any field the TO-DO touched would show.
  EXPECT_EQ(contactRow("LAKEBROO2401224714583"), brooksBefore);
  EXPECT_TRUE(log.calls.isEmpty());
}

// Each case adds an open event at 15:00, confirms with Yes, and clicks one dialog button. It then
// checks the result flags, the handover calls, and how the follow-up found the row.
TEST_F(CompleteTest, FollowUpsOfCallsAndLetters) {
  const QDate day(2024, 3, 6);
  struct Case {
    const char* name;
    const char* recno;
    const char* type;
    QPushButton* TfrmCompleteAction::*press;
    QStringList wantCalls;
    const char* wantTypeAfter;   // the row's kind when the action starts
    bool dial, write, email;
  };
  // In the dial case the summary "Quarterly review" reaches setCallSummary, and the row is
  // expected as ATTEMPT. The letter cases stay in FITNESS, so they expect no switch.
  const Case cases[] = {
      {"dial a contact of another database", kFenwick, "CALL", &TfrmCompleteAction::btDial,
       {"switch LEADS", "goto " + QString(kFenwick) + " 1", "summary Quarterly review", "placeCall"}, "ATTEMPT",
       true, false, false},
      {"write a letter", kMeg, "LETTER", &TfrmCompleteAction::btWrite,
       {"goto " + QString(kMeg) + " 1", "quickLetter"}, "LETTER", false, true, false},
      {"send an e-mail", kMeg, "LETTER", &TfrmCompleteAction::btEmail,
       {"goto " + QString(kMeg) + " 1", "sendEmail"}, "LETTER", false, false, true},
      {"no follow-up", kFenwick, "CALL", &TfrmCompleteAction::btCancel, {}, "CALL", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto k = key(day, QTime(15, 0), c.recno, c.type);
    addOpenEvent(k, "Quarterly review", "Bring the price list");
    MainWindowLog log;
    MarkDoneHandovers h = log.handovers("FITNESS");
    // The row as the follow-up finds it when it starts: its kind and whether
    // it is completed, or nothing when it is gone.
    std::optional<std::pair<std::string, bool>> seen;
    QString notes;   // the notes waiting for the follow-up's log
    // Runs inside a follow-up hook. It captures the kept memo into a local editor, then searches
    // the key under the case's type and then ATTEMPT, recording the first found type and its
    // Completed flag.
    const auto look = [&] {
      QPlainTextEdit kept;
      copycont::PutKeptMemoInMemo(&kept);
      notes = kept.toPlainText();
      auto t = db().table("EVENT.DB");
      t->open();
      // For a dialled CALL, the CALL key no longer exists by then, so the ATTEMPT lookup finds the
      // row.
      for (const char* type : {c.type, "ATTEMPT"}) {
        auto at = k;
        at[3] = std::string(type);
        if (t->findKey(at)) {
          seen = {type, t->fieldByName("Completed").asBoolean()};
          return;
        }
      }
    };
    // These replace the log's hooks but still append the same names, so the calls comparison
    // holds.
    h.placeCall = [&] { log.calls << "placeCall"; look(); };
    h.quickLetter = [&] { log.calls << "quickLetter"; look(); return true; };
    h.sendEmail = [&] { log.calls << "sendEmail"; look(); return true; };

    auto ev = eventAt(k);
    ui::testing::setNextAnswer(ui::IdYes);
    whenModal<TfrmCompleteAction>([&c](TfrmCompleteAction* f) { (f->*c.press)->click(); });
    const MarkDoneResult r = MarkEventDone(nullptr, *ev, h);
    EXPECT_TRUE(r.marked);
    EXPECT_EQ(r.dialNow, c.dial);
    EXPECT_EQ(r.writeLetterNow, c.write);
    EXPECT_EQ(r.sendEmailNow, c.email);
    EXPECT_EQ(log.calls, c.wantCalls);
    if (!c.wantCalls.isEmpty()) {
      // The follow-up ran on the completed row, with the notes waiting for
      // its log.
      if (c.wantTypeAfter) {
        ASSERT_TRUE(seen.has_value());
        EXPECT_EQ(seen->first, c.wantTypeAfter);
        EXPECT_TRUE(seen->second);
      } else {
        EXPECT_FALSE(seen.has_value());
      }
      EXPECT_EQ(notes, "Bring the price list");
    } else {
      // No follow-up ran, so the row is reopened under its original key and must still be
      // completed.
      auto after = eventAt(k);
      EXPECT_TRUE(after->fieldByName("Completed").asBoolean());
    }
  }
}

// The recno matches no contact, so the dialog title ends with an empty name.
TEST_F(CompleteTest, AFollowUpForAMissingContactStopsAfterCompleting) {
  const auto k = key(QDate(2024, 3, 6), QTime(15, 0), "GONE2401010000000", "CALL");
  addOpenEvent(k, "Call back", "");
  MainWindowLog log;
  auto ev = eventAt(k);
  // The answers are used in queue order: Yes for the confirmation, then OK for the "Could not
  // locate contact!" box.
  ui::testing::setNextAnswer(ui::IdYes);
  ui::testing::setNextAnswer(ui::IdOk);
  whenModal<TfrmCompleteAction>([](TfrmCompleteAction* f) {
    EXPECT_EQ(f->windowTitle(), "Place a call to ");
    f->btDial->click();
  });
  const MarkDoneResult r = MarkEventDone(nullptr, *ev, log.handovers("FITNESS"));
  EXPECT_TRUE(r.marked);
  EXPECT_EQ(ui::testing::shownBoxes().last().text, "Could not locate contact!");
  EXPECT_TRUE(log.calls.isEmpty());
  auto after = eventAt(k);
  // The type stays CALL, unlike the dialled case where placeCall found the row as ATTEMPT.
  EXPECT_EQ(after->fieldByName("Type").asString(), "CALL");
  EXPECT_TRUE(after->fieldByName("Completed").asBoolean());
}
