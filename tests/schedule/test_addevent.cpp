// Adding an event: the rows posted for each kind, scheduled and completed,
// free times within one second, the kind window, the whole road from the
// kind window through the editor, and the log of a sent letter.
#include "schedule/Addevent.h"

#include "DataFolder.h"
#include "PickerTestSupport.h"
#include "core/Common.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "platform/dbe/Dbe.h"
#include "platform/ui/LookupDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DbControls.h"
#include "schedule/Remind.h"

#include <QDateTime>
#include <QPushButton>
#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

namespace {

// SetUp asserts that the contact cursor can find this Recno, and row() searches events under it.
constexpr const char* kMeg = "ALBRIGHT2206205032060";   // Megan Albright, FITNESS; Phone1 (614) 555-0100

struct AddEventTest : ::testing::Test {
  void SetUp() override {
    // The milliseconds matter: the first event posted at this instant is keyed at 11:00:00.250.
    setClock(QTime(11, 0, 0, 250));
    dbe::AliasRegistry::add("OMBRX", "PARADOX", testenv::makeDataFolder().toStdString());
    // The table password is added to the session before any table is opened.
    dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
    dbe::Database& db = dbe::Session::instance().database("OMBRX");
    // The fixture owns these cursors; h gets only raw pointers to them, so they must stay open
    // while h is in use.
    events = db.table(tables::kEvent);
    events->open();
    contact = db.table(tables::kContact);
    contact->open();
    // Leaves the contact cursor on this contact's row.
    ASSERT_TRUE(contact->findKey({std::string(kMeg)}));
    settings = db.table(tables::kSettings);
    settings->open();
    h.tblEvent = events.get();
    h.tblContact = contact.get();
    h.tblSettings = settings.get();
  }
  void TearDown() override { common::SetClock(nullptr); }

  static void setClock(const QTime& t) {
    // The date stays 6 March 2024, the day row() searches; only the time changes.
    common::SetClock([t] { return QDateTime(QDate(2024, 3, 6), t); });
  }

  // The fields of the row of that kind at that time, as one line.
  std::string row(const char* kind, const QTime& t,
                  std::initializer_list<const char*> fields = {"Summary", "Where", "Status", "Duration", "AlarmLead",
                                                               "AlarmTime", "Alarm", "Completed"}) {
    // A cursor of its own, so the lookup leaves the fixture's events cursor where it is.
    auto c = dbe::Session::instance().database("OMBRX").table(tables::kEvent);
    c->open();
    // Looks up by the whole key of date, time, contact and kind, and gives "(none)" when no row
    // has it.
    if (!c->findKey({dbe::Date{utility::dayOfDate(QDate(2024, 3, 6))}, dbe::Time{t.msecsSinceStartOfDay()},
                     std::string(kMeg), std::string(kind)}))
      return "(none)";
    std::string out;
    // A bar follows each field, so a null or empty field shows as nothing between two bars, as in
    // a LETTER row's Duration.
    for (const char* f : fields) out += c->fieldByName(f).asString() + "|";
    return out;
  }

  std::unique_ptr<dbe::Cursor> events, contact, settings;
  AddEventHandovers h;
};

}  // namespace

TEST_F(AddEventTest, NewRowsByKindScheduledAndCompleted) {
  struct Case {
    const char* kind;
    bool completed;
    QTime now;
    std::string want;   // Summary|Where|Status|Duration|AlarmLead|AlarmTime|Alarm|Completed|
  };
  const Case cases[] = {
      {"CALL", false, QTime(11, 0), "Scheduled call|(614) 555-0100 |H|15|5|10:55:00 AM|True|False|"},
      {"CALL", true, QTime(11, 0), "Completed call|(614) 555-0100 |S|15|5|10:55:00 AM|True|True|"},
      {"LETTER", false, QTime(11, 0), "|Letter scheduled|T||||False|False|"},
      {"LETTER", true, QTime(11, 0), "|Letter completed|T||||False|True|"},
      {"MEETING", false, QTime(11, 0), "Meeting scheduled|||60|15|10:45:00 AM|True|False|"},
      {"MEETING", true, QTime(11, 0), "Meeting held|||60|15|10:45:00 AM|True|True|"},
      {"TO-DO", false, QTime(11, 0), "To-do scheduled|||30|10|10:50:00 AM|True|False|"},
      {"TO-DO", true, QTime(11, 0), "To-do completed|||30|10|10:50:00 AM|True|True|"},
      // An alarm that would fall before midnight sounds at the event's time.
      {"CALL", false, QTime(0, 3), "Scheduled call|(614) 555-0100 |H|15|5|12:03:00 AM|True|False|"},
      {"TO-DO", false, QTime(0, 9, 30), "To-do scheduled|||30|10|12:09:30 AM|True|False|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + (c.completed ? " completed " : " scheduled ") +
                 c.now.toString().toStdString());
    setClock(c.now);
    QTime at;
    // at receives the time the row was keyed under.
    ASSERT_TRUE(PostNewEvent(h, kMeg, c.kind, c.completed, &at));
    // With no row already at this key, the event keeps the clock's time.
    EXPECT_EQ(at, c.now);
    EXPECT_EQ(row(c.kind, at), c.want);
    // Leave the key to the next case of the same kind.
    events->deleteRecord();
  }
}

// The second CALL in the same second moves to the next whole second with its milliseconds dropped;
// the MEETING keeps the clock's time because the kind is part of the key.
TEST_F(AddEventTest, TwoEventsInOneSecondGetTimesOneSecondApart) {
  setClock(QTime(9, 30, 0, 400));
  QTime first, second, other;
  ASSERT_TRUE(PostNewEvent(h, kMeg, "CALL", false, &first));
  ASSERT_TRUE(PostNewEvent(h, kMeg, "CALL", false, &second));
  ASSERT_TRUE(PostNewEvent(h, kMeg, "MEETING", false, &other));   // another kind: its own key
  EXPECT_EQ(first, QTime(9, 30, 0, 400));
  EXPECT_EQ(second, QTime(9, 30, 1));
  EXPECT_EQ(other, QTime(9, 30, 0, 400));
}

TEST_F(AddEventTest, KindWindowNamesTheContactAndReturnsTheKind) {
  struct Case {
    bool completed;
    // A pointer to member picks the button to press in the window whenWhenModal finds open.
    QPushButton* TfrmAddEvent::*press;
    const char* caption;
    const char* button;
    const char* kind;   // "" for Cancel
  };
  const Case cases[] = {
      {false, &TfrmAddEvent::btMeeting, "Schedule Event", "Schedule a &Meeting", "MEETING"},
      {true, &TfrmAddEvent::btCall, "Add a completed history event to a contact", "Add completed &Meeting", "CALL"},
      {false, &TfrmAddEvent::btCancel, "Schedule Event", "Schedule a &Meeting", ""},
  };
  for (const Case& c : cases) {
    TfrmAddEvent w;
    w.contactRecno = kMeg;
    w.completedMode = c.completed;
    // Queued before exec() starts its loop, so the action runs on the window once it is shown.
    whenModal<TfrmAddEvent>([&c](TfrmAddEvent* f) {
      EXPECT_EQ(f->windowTitle(), c.caption);
      EXPECT_EQ(f->btMeeting->text(), c.button);
      EXPECT_EQ(f->Panel1->text(), "Megan Albright in FITNESS");
      EXPECT_EQ(f->btFind->isVisible(), !c.completed);
      (f->*c.press)->click();
    });
    const int result = w.exec();
    // The window is accepted exactly when a kind was chosen; Cancel leaves eventType empty.
    EXPECT_EQ(result == QDialog::Accepted, *c.kind != 0);
    EXPECT_EQ(w.eventType, c.kind);
    // Choosing a kind leaves the contact unchanged.
    EXPECT_EQ(w.contactRecno, kMeg);
  }
}

TEST_F(AddEventTest, AddEventForContactPostsTheRowThenTheEditorEditsIt) {
  const QTime now(11, 0, 0, 250);
  struct Case {
    const char* name;
    bool completed;
    QPushButton* TfrmAddEvent::*press;
    const char* kind;   // "": cancelled
    QWidget* TfrmRemind::*panel;
    const char* newSubject;   // typed and saved in the editor; nullptr: closed unchanged
    std::string want;         // Summary|Where|Status|Duration|AlarmLead|AlarmTime|Alarm|Completed|
  };
  const Case cases[] = {
      {"scheduled call, subject saved", false, &TfrmAddEvent::btCall, "CALL", &TfrmRemind::pnlCall,
       "Ask about renewal", "Ask about renewal|(614) 555-0100 |H|15|5|10:55:00 AM|True|False|"},
      {"completed letter", true, &TfrmAddEvent::btLetter, "LETTER", &TfrmRemind::pnlLetter, nullptr,
       "|Letter completed|T||||False|True|"},
      {"completed meeting", true, &TfrmAddEvent::btMeeting, "MEETING", &TfrmRemind::pnlMeeting, nullptr,
       "Meeting held|||60|15|10:45:00 AM|True|True|"},
      {"scheduled to-do", false, &TfrmAddEvent::btTodo, "TO-DO", &TfrmRemind::pnlTodo, nullptr,
       "To-do scheduled|||30|10|10:50:00 AM|True|False|"},
      {"cancelled", false, &TfrmAddEvent::btCancel, "", nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Count the calls to the two hooks, which must run once per posted event and not at all when
    // the user cancels.
    int prepared = 0, totals = 0;
    h.prepareEditor = [&prepared](TfrmRemind&) { ++prepared; };
    h.summaryTotals = [&totals] { ++totals; };
    const int before = events->recordCount();
    QString editedKey;
    whenModal<TfrmAddEvent>([&](TfrmAddEvent* ask) {
      EXPECT_EQ(ask->completedMode, c.completed);
      if (*c.kind) {
        // Queued from inside the kind window's action, so it fires in the editor's modal loop once
        // the button press below opens the editor.
        whenModal<TfrmRemind>([&](TfrmRemind* editor) {
          // The editor opens on the row just posted.
          editedKey = editor->eventDate.toString(Qt::ISODate) + " " + editor->eventTime.toString("HH:mm:ss.zzz") +
                      " " + editor->eventRecno + " " + editor->eventType;
          EXPECT_TRUE((editor->*c.panel)->isVisible());
          if (c.newSubject) {
            QLineEdit* subject = editor->edSubjectCall;
            subject->selectAll();
            QTest::keyClicks(subject, c.newSubject);
            editor->btSave->click();
          }
          editor->btClose->click();
        });
      }
      (ask->*c.press)->click();
    });
    // Returns true only when a kind was chosen.
    EXPECT_EQ(AddEventForContact(nullptr, h, c.completed), *c.kind != 0);
    if (!*c.kind) {
      // Cancelling posts no row and calls neither hook.
      EXPECT_EQ(events->recordCount(), before);
      EXPECT_EQ(prepared + totals, 0);
      continue;
    }
    // The editor's key keeps the clock's milliseconds, the same time the row was posted under.
    EXPECT_EQ(editedKey, "2024-03-06 11:00:00.250 " + QString(kMeg) + " " + c.kind);
    EXPECT_EQ(events->recordCount(), before + 1);
    EXPECT_EQ(row(c.kind, now), c.want);
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(totals, 1);
  }
}

TEST_F(AddEventTest, LogCompletedLetterLogsTheLetterAndStampsTheContact) {
  const auto dateLetter = [this] {
    // Refreshes before reading, so the value written by LogCompletedLetter is seen.
    contact->refresh();
    return contact->fieldByName("DateLetter").asDate().day;
  };
  const auto clearDateLetter = [this] {
    contact->edit();
    contact->fieldByName("DateLetter").clear();
    contact->post();
  };
  const int today = utility::dayOfDate(QDate(2024, 3, 6));
  int refreshed = 0;
  h.refreshEventGrid = [&refreshed] { ++refreshed; };
  // Cleared first, so a stamped date proves that the call wrote it.
  clearDateLetter();

  // Two letters in one second: the second is logged one second later.
  LogCompletedLetter(h, "OFFER.RTF", "PRICES");
  LogCompletedLetter(h, "OFFER2.RTF", "PRICES");
  const std::initializer_list<const char*> fields = {"Summary", "Where", "TemplateName", "Status", "Completed",
                                                     "Alarm", "Duration"};
  // A logged letter is completed and has neither alarm nor duration.
  EXPECT_EQ(row("LETTER", QTime(11, 0, 0, 250), fields), "OFFER.RTF|PRICES|PRICES|T|True|||");
  EXPECT_EQ(row("LETTER", QTime(11, 0, 1), fields), "OFFER2.RTF|PRICES|PRICES|T|True|||");
  EXPECT_EQ(dateLetter(), today);
  // The refresh hook runs once per logged letter.
  EXPECT_EQ(refreshed, 2);

  // With the event cursor closed only the contact is stamped.
  clearDateLetter();
  events->close();
  // With the event cursor closed no row is posted, but the contact is still stamped and the hook
  // still runs.
  LogCompletedLetter(h, "OFFER3.RTF", "PRICES");
  EXPECT_EQ(row("LETTER", QTime(11, 0, 2), fields), "(none)");
  EXPECT_EQ(dateLetter(), today);
  EXPECT_EQ(refreshed, 3);
}

namespace {

TEST_F(AddEventTest, BrowseChoosesAContactOfAnyDatabaseOrKeepsTheFirst) {
  for (const bool accept : {true, false}) {
    SCOPED_TRACE(accept);
    TfrmAddEvent w;
    w.contactRecno = kMeg;
    QString caption, other;
    // Stands in for the lookup dialog: it walks the cursor to the first LEADS contact and answers
    // as accept says.
    ui::testing::setLookupHook([&](ui::LookupDialog& d) {
      caption = d.windowTitle();
      // A contact of the other logical database.
      for (d.cursor().first(); !d.cursor().eof(); d.cursor().next())
        if (d.cursor().fieldByName("DB").asString() == "LEADS") break;
      other = QString::fromStdString(d.cursor().fieldByName("Recno").asString());
      return int(accept ? QDialog::Accepted : QDialog::Rejected);
    });
    whenModal<TfrmAddEvent>([](TfrmAddEvent* f) {
      EXPECT_TRUE(f->btFind->isEnabled());
      f->btFind->click();
      f->btCall->click();
    });
    w.exec();
    ui::testing::setLookupHook(nullptr);
    EXPECT_EQ(caption, "Browse in ALL databases");
    // An accepted lookup switches the contact; a rejected one keeps the first.
    EXPECT_EQ(w.contactRecno, accept ? other : QString(kMeg));
    // After a switch the panel no longer names the first contact's database.
    EXPECT_NE(w.Panel1->text().endsWith(QStringLiteral(" in FITNESS")), accept);
  }
}

}  // namespace
