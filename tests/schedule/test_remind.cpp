// The event editor: opening on a key, saving with the key re-checked and the
// date warnings, the date and time pickers and the duration and elapsed-time
// boxes, deleting, and marking done with the follow-ups that are not
// available yet.
#include "schedule/Remind.h"

#include "comms/Dial.h"

#include "../contacts/RunFormats.h"
#include "DataFolder.h"
#include "PickerTestSupport.h"
#include "WindowChecks.h"
#include "core/Common.h"
#include "core/Copycont.h"
#include "core/Utility.h"
#include "platform/dbe/Dbe.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DbControls.h"

#include "schedule/Getmin.h"
#include "schedule/Pickdate.h"
#include "schedule/PickerControls.h"
#include "schedule/Timebar.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include "platform/ui/DateEntry.h"

#include <QTimeEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The frozen clock is Wednesday 6 March 2024 at 11:00. kToday is the day the past and future
// warnings and the relative-date labels are judged against.
const QDateTime kNow(QDate(2024, 3, 6), QTime(11, 0));
const QDate kToday = kNow.date();
// The contact key for every row here; key() always pairs it with a Key's date, time and type.
constexpr const char* kMeg = "ALBRIGHT2206205032060";   // Megan Albright, FITNESS

// The parts of an event's key that vary between rows; together with kMeg they form the four-field
// key.
struct Key {
  QDate date;
  QTime time;
  const char* type;
};

struct RemindTest : ::testing::Test {
  void SetUp() override {
    common::SetClock([] { return kNow; });
    folder = testenv::makeDataFolder();
    dbe::AliasRegistry::add("OMBRX", "PARADOX", folder.toStdString());
  }
  void TearDown() override {
    common::SetClock(nullptr);
    copycont::PutKeptMemoInMemo(nullptr);
  }

  static dbe::Database& db() { return dbe::Session::instance().database("OMBRX"); }

  // The values go in the order findKey takes them and addEvent writes them: date, time, contact,
  // type.
  static std::vector<dbe::Value> key(const Key& k) {
    return {dbe::Date{utility::dayOfDate(k.date)}, dbe::Time{k.time.msecsSinceStartOfDay()}, std::string(kMeg),
            std::string(k.type)};
  }

  // Adds a row of Megan's; TimeAdded tells the rows apart.
  static void addEvent(const Key& k, bool completed, const char* summary = "Review", const char* memo = "",
                       int addedSecond = 0) {
    // LETTER rows get Status "T", others "H". AlarmLead is 15 minutes, the lead the expected alarm
    // times below subtract from the event time.
    auto t = db().table("EVENT.DB");
    t->open();
    t->append();
    const auto kv = key(k);
    const char* names[] = {"EventDate", "EventTime", "Recno", "Type"};
    // Writing the key fields from key() keeps a planted row and its lookup from drifting apart.
    for (int i = 0; i < 4; ++i) t->fieldByName(names[i]).setValue(kv[i]);
    t->fieldByName("Summary").setAsString(summary);
    t->fieldByName("Memo").setAsString(memo);
    t->fieldByName("Completed").setAsBoolean(completed);
    t->fieldByName("Status").setAsString(std::string(k.type) == "LETTER" ? "T" : "H");
    t->fieldByName("AlarmLead").setAsInteger(15);
    t->fieldByName("DateAdded").setAsDate(dbe::Date{utility::dayOfDate(kToday)});
    t->fieldByName("TimeAdded").setAsTime(dbe::Time{QTime(8, 0, addedSecond).msecsSinceStartOfDay()});
    t->post();
  }

  // Megan's rows of that kind on that day: their times, in key order.
  static QList<QTime> timesOf(const QDate& day, const char* type) {
    // Scans the whole table and keeps this contact's rows of one type on one day, in the cursor's
    // order.
    auto t = db().table("EVENT.DB");
    t->open();
    QList<QTime> out;
    for (t->first(); !t->eof(); t->next()) {
      if (t->fieldByName("Recno").asString() == kMeg && t->fieldByName("Type").asString() == type &&
          t->fieldByName("EventDate").asDate().day == utility::dayOfDate(day))
        out << QTime::fromMSecsSinceStartOfDay(t->fieldByName("EventTime").asTime().ms);
    }
    return out;
  }

  // Returns an open cursor standing on the row, or nullptr when findKey misses; the tests read
  // nullptr as "the row is gone".
  static std::unique_ptr<dbe::Cursor> rowAt(const Key& k) {
    auto t = db().table("EVENT.DB");
    t->open();
    if (!t->findKey(key(k))) return nullptr;
    return t;
  }

  // Opens the editor on `k` and runs `act` while it is shown.
  static int runEditor(const Key& k, std::function<void(TfrmRemind*)> act, RemindHandovers h = {}) {
    // The key members are set before exec so the editor opens on that key. act runs while the
    // editor is up, since exec blocks until it closes; the dialog result is returned.
    TfrmRemind editor;
    editor.handovers = std::move(h);
    editor.eventDate = k.date;
    editor.eventTime = k.time;
    editor.eventRecno = kMeg;
    editor.eventType = k.type;
    whenModal<TfrmRemind>(std::move(act));
    return editor.exec();
  }

  // Sets a stored field of the row at `k`.
  static void store(const Key& k, const char* field, int64_t value) {
    // Writes straight to the table outside any editor, so values can be planted before the editor
    // opens.
    auto row = rowAt(k);
    ASSERT_TRUE(row);
    row->edit();
    row->fieldByName(field).setAsInteger(value);
    row->post();
  }

  // Replaces the box's text as typed by the user.
  static void type(QLineEdit* box, const QString& text) {
    // Selects all and deletes before typing, so the box starts empty and then sees each character
    // as a key press, going through its own key handling.
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
  }

  // Puts the row into edit and writes EventTime directly, bypassing the time box and its pickers.
  static void setTime(TfrmRemind* f, const QTime& t) {
    f->tblEvent().edit();
    f->tblEvent().fieldByName("EventTime").setAsTime(dbe::Time{t.msecsSinceStartOfDay()});
  }

  // The data folder of this test; the letter tests create a letters folder inside it.
  QString folder;
};

}  // namespace

TEST_F(RemindTest, SaveKeepsOrMovesTheTimeAndFailsPastMidnight) {
  const QDate day = kToday;
  // The last argument gives each row its own TimeAdded second so the rows can be told apart.
  addEvent({day, QTime(9, 0), "CALL"}, false, "Sibling", "", 1);
  addEvent({day, QTime(23, 59, 59), "CALL"}, false, "Last", "", 2);
  addEvent({day, QTime(10, 0), "CALL"}, false, "Mine", "", 3);

  // Unchanged: the row's own key is its own.
  runEditor({day, QTime(10, 0), "CALL"}, [](TfrmRemind* f) {
    // An unchanged save finds the key held by the row itself, so nothing moves and the cursor
    // returns to Browse.
    f->tblEvent().edit();
    f->btSaveClick();
    EXPECT_EQ(f->tblEvent().state(), dbe::State::Browse);
    f->btCloseClick();
  });
  EXPECT_EQ(timesOf(day, "CALL"), (QList<QTime>{QTime(9, 0), QTime(10, 0), QTime(23, 59, 59)}));

  // Onto the sibling's key: one second later.
  runEditor({day, QTime(10, 0), "CALL"}, [](TfrmRemind* f) {
    // 9:00 belongs to the sibling, so the row is saved one second later at 9:00:01 and 10:00 is
    // freed.
    setTime(f, QTime(9, 0));
    f->btSaveClick();
    f->btCloseClick();
  });
  EXPECT_EQ(timesOf(day, "CALL"), (QList<QTime>{QTime(9, 0), QTime(9, 0, 1), QTime(23, 59, 59)}));

  // Onto the last second of the day: no free second is left; the row stays
  // in edit and nothing is saved.
  runEditor({day, QTime(9, 0, 1), "CALL"}, [](TfrmRemind* f) {
    // 23:59:59 is taken and no later second exists on that day. The save fails with one box, the
    // row stays in edit, Save stays enabled and Close disabled.
    setTime(f, QTime(23, 59, 59));
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    f->btSaveClick();
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    EXPECT_EQ(f->tblEvent().state(), dbe::State::Edit);
    EXPECT_TRUE(f->btSave->isEnabled());
    EXPECT_FALSE(f->btClose->isEnabled());
    // Removes the cursor's beforeCancel hook so this cancel goes through with no answer queued.
    f->tblEvent().beforeCancel = nullptr;
    f->btCancelClick();
    f->btCloseClick();
  });
  // The times are as before the failed save: it stored nothing.
  EXPECT_EQ(timesOf(day, "CALL"), (QList<QTime>{QTime(9, 0), QTime(9, 0, 1), QTime(23, 59, 59)}));
}

TEST_F(RemindTest, SaveWarnsOfWrongDatesAndSavesAnyway) {
  struct Case {
    int dayOffset;
    bool completed;
    const char* warning;   // nullptr: none
  };
  // Only two cases warn: an open event in the past and a completed one in the future. Any event
  // today, an open future one or a completed past one passes silently.
  const Case cases[] = {
      {-1, false, "A scheduled event was scheduled in the PAST!"},
      {1, true, "A completed historical event was scheduled for the future!"},
      {0, false, nullptr},
      {0, true, nullptr},
      {1, false, nullptr},
      {-1, true, nullptr},
  };
  // n gives each case its own second, so the keys never collide across cases.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    const Key k{kToday.addDays(c.dayOffset), QTime(13, 0, n++), "TO-DO"};
    addEvent(k, c.completed);
    runEditor(k, [&c](TfrmRemind* f) {
      f->tblEvent().edit();
      f->tblEvent().fieldByName("Summary").setAsString("Changed");
      ui::testing::clearShownBoxes();
      // A warning is a modal box needing OK; the save still goes ahead after it, as the Summary
      // check below shows.
      if (c.warning) ui::testing::setNextAnswer(ui::IdOk);
      f->btSaveClick();
      if (c.warning) {
        ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
        EXPECT_EQ(ui::testing::shownBoxes()[0].text, c.warning);
      } else {
        EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());
      }
      f->btCloseClick();
    });
    auto row = rowAt(k);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->fieldByName("Summary").asString(), "Changed");
  }
}

TEST_F(RemindTest, DeleteAsksForTheLetterFileThenTheRowAndAlwaysCloses) {
  const QString letters = QDir(folder).filePath("letters");
  QDir().mkpath(letters);
  struct Case {
    const char* type;
    int fileAnswer;   // 0: no letter file question
    int rowAnswer;
    bool fileGone, rowGone;
  };
  const Case cases[] = {
      {"LETTER", ui::IdYes, ui::IdNo, true, false},
      {"LETTER", ui::IdNo, ui::IdYes, false, true},
      {"MEETING", 0, ui::IdNo, false, false},
      {"MEETING", 0, ui::IdYes, false, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    // An empty file L<n>.TXT is made per case. Its name goes into the row's Summary only in the
    // LETTER cases.
    const QString file = QStringLiteral("L%1.TXT").arg(n);
    const QString full = letters + "/" + file;
    QFile f(full);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const Key k{kToday, QTime(14, 0, n++), c.type};
    addEvent(k, true, c.fileAnswer ? file.toUtf8().constData() : "Review");
    RemindHandovers h;
    // The handover points the editor at the test's letters folder instead of a real database's
    // folder.
    h.letterPath = [letters](const QString&) { return letters; };
    ui::testing::clearShownBoxes();
    // Answers are queued in the order the boxes come: the file question first, then the row
    // question.
    if (c.fileAnswer) ui::testing::setNextAnswer(c.fileAnswer);
    ui::testing::setNextAnswer(c.rowAnswer);
    const int result = runEditor(k, [](TfrmRemind* f) { f->btDelete->click(); }, h);
    // Delete ends the editor with Accepted whatever the row answer, even when the row is kept.
    EXPECT_EQ(result, QDialog::Accepted);
    QStringList asked;
    for (const auto& b : ui::testing::shownBoxes()) asked << b.text;
    QStringList want;
    if (c.fileAnswer) want << "Delete the letter file " + full + "?";
    want << QStringLiteral("Delete this %1?").arg(c.type);
    EXPECT_EQ(asked, want);
    // The file and row answers act independently: the first case deletes the file yet keeps the
    // row.
    EXPECT_EQ(!QFile::exists(full), c.fileGone);
    EXPECT_EQ(rowAt(k) == nullptr, c.rowGone);
  }
}

TEST_F(RemindTest, AKeyThatNoLongerExistsIsReportedNotReplacedByTheNextRow) {
  addEvent({kToday, QTime(16, 0), "CALL"}, false);   // the next row in key order
  TfrmRemind editor;
  editor.eventDate = kToday;
  editor.eventTime = QTime(15, 0);
  editor.eventRecno = kMeg;
  editor.eventType = "CALL";
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  // The editor is opened on 15:00, which has no row. It reports this and ends Rejected instead of
  // settling on the 16:00 row after it.
  EXPECT_EQ(editor.exec(), QDialog::Rejected);
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes()[0].text,
            "This event no longer exists.  It may have been deleted by another program.");
  ASSERT_TRUE(rowAt({kToday, QTime(16, 0), "CALL"}));
  // The next row is left untouched, still not completed.
  EXPECT_FALSE(rowAt({kToday, QTime(16, 0), "CALL"})->fieldByName("Completed").asBoolean());
}

TEST_F(RemindTest, FollowUpsThatDoNotGoThroughLoseNoEvent) {
  struct Case {
    const char* name;
    const char* type;
    QPushButton* TfrmCompleteAction::*press;
    bool cancelled;        // the follow-up's window was cancelled
    const char* typeAfter; // nullptr: the row is gone afterwards
    bool completedAfter;
    const char* statusAfter;
  };
  // A cancelled letter or e-mail leaves the LETTER row completed with Status "T". A dial cancelled
  // before any call restores an open CALL with "H" and no ATTEMPT row. A written letter or a sent
  // e-mail removes the row, though it still exists while the step runs.
  const Case cases[] = {
      {"letter cancelled", "LETTER", &TfrmCompleteAction::btWrite, true, "LETTER", true, "T"},
      {"e-mail cancelled", "LETTER", &TfrmCompleteAction::btEmail, true, "LETTER", true, "T"},
      {"dial cancelled before any call", "CALL", &TfrmCompleteAction::btDial, false, "CALL", false, "H"},
      {"letter written", "LETTER", &TfrmCompleteAction::btWrite, false, nullptr, false, ""},
      {"e-mail sent", "LETTER", &TfrmCompleteAction::btEmail, false, nullptr, false, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Key k{kToday, QTime(17, 0, n++), c.type};
    addEvent(k, false, "Follow up", "Bring the price list");
    RemindHandovers h;
    // Both are stubbed so marking done finds a current database and can go to the contact without
    // touching contact data.
    h.markDone.currentDB = [] { return QStringLiteral("FITNESS"); };
    h.markDone.gotoRecno = [](const QString&, bool) { return true; };
    bool rowThereDuringStep = false;
    QString notesForStep;
    // A cancelled follow-up window logs nothing and says it did not go through.
    const auto step = [&] {
      // A cancelled step returns false before recording anything, so rowThereDuringStep stays
      // false.
      if (c.cancelled) return false;
      rowThereDuringStep = rowAt(k) != nullptr;
      QPlainTextEdit kept;
      copycont::PutKeptMemoInMemo(&kept);   // what the step's log takes
      notesForStep = kept.toPlainText();
      return true;
    };
    h.markDone.quickLetter = step;
    h.markDone.sendEmail = step;
    // The dialer cancelled on its choice panel.
    h.markDone.placeCall = [] {
      // Drops any kept notes and converts an ATTEMPT row for this contact back into a scheduled
      // one, as a dialer cancelled on its choice panel would.
      copycont::PutKeptMemoInMemo(nullptr);
      auto events = db().table("EVENT.DB");
      events->open();
      dial::ConvertAttemptToScheduled(*events, QLatin1String(kMeg));
    };
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdYes);                 // Mark this ... as done?
    bool dial = false, write = false, email = false;
    const int result = runEditor(
        k,
        [&](TfrmRemind* f) {
          // The button for this case is pressed once the completion window shows modally inside
          // btCompleteClick.
          whenModal<TfrmCompleteAction>([&c](TfrmCompleteAction* d) { (d->*c.press)->click(); });
          f->btCompleteClick();
          // The follow-up flags are read while the editor is still open; each case expects exactly
          // the flag of its pressed button.
          dial = f->dialNow;
          write = f->writeLetterNow;
          email = f->sendEmailNow;
        },
        h);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dial, c.press == &TfrmCompleteAction::btDial);
    EXPECT_EQ(write, c.press == &TfrmCompleteAction::btWrite);
    EXPECT_EQ(email, c.press == &TfrmCompleteAction::btEmail);
    // Only "Mark this ... as done?" appears: no error from any of the follow-ups.
    EXPECT_EQ(ui::testing::shownBoxes().size(), 1);   // only the question
    // No notes wait for a later event.
    EXPECT_FALSE(copycont::MemoKept());

    // A row must remain at the same date and time under typeAfter with its notes intact, and no
    // ATTEMPT row may be left.
    if (c.typeAfter) {
      const auto row = rowAt({k.date, k.time, c.typeAfter});
      ASSERT_TRUE(row);
      EXPECT_EQ(row->fieldByName("Completed").asBoolean(), c.completedAfter);
      EXPECT_EQ(row->fieldByName("Status").asString(), c.statusAfter);
      EXPECT_EQ(row->fieldByName("Memo").asString(), "Bring the price list");
      EXPECT_FALSE(rowAt({k.date, k.time, "ATTEMPT"}));
    } else {
      // The row was gone afterwards, but the step saw it and was handed the row's notes.
      EXPECT_TRUE(rowThereDuringStep);
      EXPECT_EQ(notesForStep, "Bring the price list");
      EXPECT_FALSE(rowAt(k));
    }
  }
}

TEST_F(RemindTest, DateAndTimePickersOpenOnTheBoxesFromKeysAndMouse) {
  const QDate day = kToday.addDays(1);
  const Key k{day, QTime(10, 0), "TO-DO"};
  // The five ways a picker is opened from a box: double click, Alt+Down, Alt+Enter, F4 and the
  // box's button.
  enum class Open { DoubleClick, AltDown, AltEnter, F4, Button };
  struct Case {
    const char* what;
    bool time;   // the time box, else the date box
    Open open;
    std::function<void(QDialog*)> inPicker;
    QDate wantDate;
    QTime wantTime;
    QTime wantAlarm;   // invalid: not set
  };
  // whenModal hands the action a QDialog*, so these casts reach the picker's own widgets.
  const auto datePicker = [](QDialog* d) { return static_cast<TfrmPickDate*>(d); };
  const auto timePicker = [](QDialog* d) { return static_cast<TfrmTimePopup*>(d); };
  const Case cases[] = {
      {"date: double click, Right, Enter", false, Open::DoubleClick,
       [&](QDialog* d) {
         // Right moves the calendar one day on and Enter accepts, giving the day after tomorrow.
         QTest::keyClick(datePicker(d)->Calendar, Qt::Key_Right);
         QTest::keyClick(datePicker(d)->Calendar, Qt::Key_Return);
       },
       day.addDays(1), QTime(10, 0), QTime()},
      {"date: Alt+Down, a click on a day, OK", false, Open::AltDown,
       [&](QDialog* d) {
         MonthCalendar* cal = datePicker(d)->Calendar;
         // A click on 20 March in the grid, then OK.
         QTest::mouseClick(cal, Qt::LeftButton, {}, cal->cellRect(QDate(2024, 3, 20)).center());
         QTest::mouseClick(datePicker(d)->btnOk, Qt::LeftButton);
       },
       QDate(2024, 3, 20), QTime(10, 0), QTime()},
      {"date: button, the date it holds accepted", false, Open::Button,
       [&](QDialog* d) { doubleClick(datePicker(d)->Calendar, datePicker(d)->Calendar->cellRect(day).center()); },
       day, QTime(10, 0), QTime()},
      {"date: F4, Escape", false, Open::F4,
       [&](QDialog* d) { QTest::keyClick(datePicker(d)->Calendar, Qt::Key_Escape); }, day, QTime(10, 0), QTime()},
      {"time: F4, Up twice, Enter", true, Open::F4,
       [&](QDialog* d) {
         // Each Up adds a minute, 10:00 to 10:02. The alarm follows at the 15-minute lead: 9:47.
         QTest::keyClick(timePicker(d)->ovcTime, Qt::Key_Up);
         QTest::keyClick(timePicker(d)->ovcTime, Qt::Key_Up);
         QTest::keyClick(timePicker(d)->ovcTime, Qt::Key_Return);
       },
       day, QTime(10, 2), QTime(9, 47)},
      {"time: double click, a click on the bar, OK", true, Open::DoubleClick,
       [&](QDialog* d) {
         QTest::mouseClick(timePicker(d)->Image1, Qt::LeftButton, {}, QPoint(209, 20));   // 10:05
         // 10:05 less the 15-minute lead gives an alarm of 9:50.
         QTest::mouseClick(timePicker(d)->btOK, Qt::LeftButton);
       },
       day, QTime(10, 5), QTime(9, 50)},
      {"time: button, the time it holds accepted", true, Open::Button,
       [&](QDialog* d) { QTest::mouseClick(timePicker(d)->btOK, Qt::LeftButton); }, day, QTime(10, 0),
       QTime(9, 45)},
      {"time: Alt+Enter, Escape", true, Open::AltEnter,
       [&](QDialog* d) { QTest::keyClick(timePicker(d)->ovcTime, Qt::Key_Escape); }, day, QTime(10, 0), QTime()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case plants the row at k again; the end of the case deletes it under its new key.
    addEvent(k, false);
    bool editing = false;
    runEditor(k, [&](TfrmRemind* f) {
      ui::data::DbEdit* box = c.time ? f->cdTime : f->cdDate;
      const auto act = [&c](QDialog* d) { c.inPicker(d); };
      if (c.time) whenModal<TfrmTimePopup>(act);
      else whenModal<TfrmPickDate>(act);
      switch (c.open) {
        case Open::DoubleClick: QTest::mouseDClick(box, Qt::LeftButton); break;
        case Open::AltDown: QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier); break;
        case Open::AltEnter: QTest::keyClick(box, Qt::Key_Return, Qt::AltModifier); break;
        case Open::F4: QTest::keyClick(box, Qt::Key_F4); break;
        case Open::Button: QTest::mouseClick(c.time ? f->cdTimeButton : f->cdDateButton, Qt::LeftButton); break;
      }
      dbe::Cursor& ev = f->tblEvent();
      // Edit mode is captured before any save, since saving returns the cursor to Browse.
      editing = ev.state() == dbe::State::Edit;
      EXPECT_EQ(utility::dateOfDay(ev.fieldByName("EventDate").asDate().day), c.wantDate);
      EXPECT_EQ(QTime::fromMSecsSinceStartOfDay(ev.fieldByName("EventTime").asTime().ms), c.wantTime);
      if (c.wantAlarm.isValid()) {
        EXPECT_EQ(QTime::fromMSecsSinceStartOfDay(ev.fieldByName("AlarmTime").asTime().ms), c.wantAlarm);
      }
      // The boxes show what the row now holds.
      EXPECT_EQ(f->lblWhen->text(), utility::RelativeDateText(c.wantDate));
      // Save runs only when there is an edit, so the row is found under its new key below.
      if (editing) f->btSave->click();
      f->btCloseClick();
    });
    // A picked value differing from the stored one, or any accepted time,
    // puts the row in edit mode; Save stores it under its new key.
    EXPECT_EQ(editing, c.wantDate != day || c.wantTime != QTime(10, 0) || c.wantAlarm.isValid());
    auto row = rowAt({c.wantDate, c.wantTime, "TO-DO"});
    ASSERT_TRUE(row);
    // Removing the row lets the next case plant a new one at k without a key collision.
    row->deleteRecord();
  }
}

TEST_F(RemindTest, DurationBoxesStepPickAndTakeTypedMinutes) {
  const Key k{kToday, QTime(15, 0), "MEETING"};
  addEvent(k, false);
  // A stored 90 minutes shows as "1 hr 30 min".
  store(k, "Duration", 90);
  runEditor(k, [](TfrmRemind* f) {
    struct Step {
      const char* what;
      std::function<void()> act;
      QString wantText;
      int wantMinutes;
    };
    const auto pickMinutes = [f](QToolButton* button, std::function<void(TfrmGetMinutes*)> inPicker) {
      whenModal<TfrmGetMinutes>(std::move(inPicker));
      QTest::mouseClick(button, Qt::LeftButton);
    };
    const auto up = [](SpinButton* s) { QTest::mouseClick(s->upButton(), Qt::LeftButton); };
    const auto down = [](SpinButton* s) { QTest::mouseClick(s->downButton(), Qt::LeftButton); };
    // Each step starts from the one before: up turns 90 into 91; typing 45 then down gives 44; the
    // picker opens on 44 and its up adds an hour, 104; a cancelled picker keeps 104 though a list
    // row was chosen; "2 hrs 5 min" reads back as 125 and is saved; 0 stays 0 when stepped down.
    const Step steps[] = {
        {"as stored", [] {}, "1 hr 30 min", 90},
        {"spinner up", [&] { up(f->OvcSpinner3); }, "1 hr 31 min", 91},
        {"typed 45, then spinner down", [&] { type(f->edDurMtg, "45"); down(f->OvcSpinner3); }, "44 min", 44},
        {"picker: one hour more, OK",
         [&] {
           pickMinutes(f->sbDurMtg, [](TfrmGetMinutes* g) {
             EXPECT_EQ(g->windowTitle(), "Duration");
             EXPECT_EQ(g->minutes, 44);
             QTest::mouseClick(g->SpinButton2->upButton(), Qt::LeftButton);
             QTest::mouseClick(g->btOK, Qt::LeftButton);
           });
         },
         "1 hr 44 min", 104},
        {"picker cancelled",
         [&] {
           pickMinutes(f->sbDurMtg, [](TfrmGetMinutes* g) {
             g->ListBox1->setCurrentRow(2);
             QTest::mouseClick(g->btCancel, Qt::LeftButton);
           });
         },
         "1 hr 44 min", 104},
        {"the box's own text typed back", [&] { type(f->edDurMtg, "2 hrs 5 min"); f->btSave->click(); }, "2 hrs 5 min",
         125},
        {"typed 0, spinner down stays 0", [&] { type(f->edDurMtg, "0"); down(f->OvcSpinner3); }, "0 min", 0},
    };
    for (const Step& s : steps) {
      SCOPED_TRACE(s.what);
      s.act();
      EXPECT_EQ(f->edDurMtg->text(), s.wantText);
      EXPECT_EQ(f->tblEvent().fieldByName("Duration").asInteger(), s.wantMinutes);
    }

    // A typed value that is no number: the message says so, the save is
    // refused, the text and the row's edits stay.
    f->tblEvent().fieldByName("Summary").setAsString("Agenda");
    // A negative length is refused the same way.
    for (const char* bad : {"an hour", "-5"}) {
      // Each bad text gets one box that starts with the text in quotes; the row stays in edit and
      // the box keeps the text.
      type(f->edDurMtg, bad);
      ui::testing::clearShownBoxes();
      ui::testing::setNextAnswer(ui::IdOk);
      f->btSave->click();
      ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
      EXPECT_TRUE(ui::testing::shownBoxes()[0].text.startsWith(QStringLiteral("'%1' ").arg(bad)))
          << ui::testing::shownBoxes()[0].text.toStdString();
      EXPECT_EQ(f->tblEvent().state(), dbe::State::Edit);
      EXPECT_EQ(f->edDurMtg->text(), bad);
    }
    // "1h15" is read as 75 minutes and the save goes through.
    type(f->edDurMtg, "1h15");
    f->btSave->click();
    EXPECT_EQ(f->tblEvent().state(), dbe::State::Browse);

    // The lead's picker is captioned as such; the alarm time beside the
    // lead follows it at once.
    pickMinutes(f->sbLeadAlarm, [](TfrmGetMinutes* g) {
      // Row 5 of the list reads "30 min"; OK puts the lead at 30 and moves the alarm at once.
      EXPECT_EQ(g->windowTitle(), "Alarm lead time");
      g->ListBox1->setCurrentRow(5);   // "30 min"
      QTest::mouseClick(g->btOK, Qt::LeftButton);
    });
    EXPECT_EQ(f->edLead->text(), "30 min");
    const dbe::Field& alarm = f->tblEvent().fieldByName("AlarmTime");
    // 15:00 less the 30-minute lead is 14:30; DBText3 shows the field's own text of it.
    EXPECT_EQ(alarm.asTime().ms, QTime(14, 30).msecsSinceStartOfDay());
    EXPECT_EQ(f->DBText3->text(), QString::fromStdString(alarm.asString()));
    f->btSave->click();
    f->btCloseClick();
  });
  auto row = rowAt(k);
  ASSERT_TRUE(row);
  // 75 is from "1h15"; Summary "Agenda" was saved with it, since the refusals kept the edit.
  EXPECT_EQ(row->fieldByName("Duration").asInteger(), 75);
  EXPECT_EQ(row->fieldByName("Summary").asString(), "Agenda");
  EXPECT_EQ(row->fieldByName("AlarmLead").asInteger(), 30);
  EXPECT_EQ(row->fieldByName("AlarmTime").asTime().ms, QTime(14, 30).msecsSinceStartOfDay());
}

// A duration refused when the user tabs away or steps it keeps the focus,
// its text selected: the next keys replace it.
TEST_F(RemindTest, ARefusedDurationKeepsTheFocusForTheNextKeys) {
  const Key k{kToday, QTime(15, 0), "MEETING"};
  addEvent(k, false);
  runEditor(k, [](TfrmRemind* f) {
    // The window must be active, so Tab and the focus checks act on real focus.
    f->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(f));
    struct Case {
      const char* how;
      std::function<void()> leave;
      const char* retyped;
      int64_t minutes;
    };
    const Case cases[] = {
        {"Tab", [f] { QTest::keyClick(f->edDurMtg, Qt::Key_Tab); }, "45", 45},
        {"spinner", [f] { QTest::mouseClick(f->OvcSpinner3->upButton(), Qt::LeftButton); }, "20", 20},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.how);
      type(f->edDurMtg, "an hour");
      ui::testing::clearShownBoxes();
      ui::testing::setNextAnswer(ui::IdOk);
      c.leave();
      // The refusal may be posted rather than shown at once; processEvents lets it appear before
      // the checks.
      QCoreApplication::processEvents();
      ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
      // The focus stays on the duration box with its text selected, so the next keys replace "an
      // hour" instead of adding to it.
      ASSERT_EQ(QApplication::focusWidget(), f->edDurMtg);
      EXPECT_EQ(f->edDurMtg->selectedText(), "an hour");
      QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(c.retyped));
      EXPECT_EQ(f->edDurMtg->text(), c.retyped);
      f->btSave->click();
      EXPECT_EQ(f->tblEvent().state(), dbe::State::Browse);
      // The refused spinner click is not applied afterwards: retyping 20 stores 20, not 21.
      EXPECT_EQ(f->tblEvent().fieldByName("Duration").asInteger(), c.minutes);
    }
    f->btCloseClick();
  });
}

TEST_F(RemindTest, ElapsedTimeStepsWithinADayAndIsTypedAsHhMmSs) {
  const Key k{kToday, QTime(9, 30), "CALL"};
  addEvent(k, true);
  // 3599 seconds shows as "00:59:59".
  store(k, "ElapsedTime", 3599);
  runEditor(k, [](TfrmRemind* f) {
    ASSERT_TRUE(f->pnlDoneCall->isVisible());
    const auto up = [](SpinButton* s) { QTest::mouseClick(s->upButton(), Qt::LeftButton); };
    const auto down = [](SpinButton* s) { QTest::mouseClick(s->downButton(), Qt::LeftButton); };
    struct Step {
      const char* typed;   // nullptr: nothing typed first
      std::function<void()> act;
      const char* wantText;
      int wantSeconds;
    };
    // 3599 plus one second is 3600. One minute down gives 3540. Typing 30 seconds and stepping
    // down gives 29. A minute down from 29 clamps to 0. 23:59:30 plus a minute clamps to 24:00:00,
    // i.e. 86400, and a further second stays there. "1:2:3" is saved as 3723 = 3600 + 120 + 3 and
    // shown padded.
    const Step steps[] = {
        {nullptr, [] {}, "00:59:59", 3599},
        {nullptr, [&] { up(f->spinElapseSec); }, "01:00:00", 3600},
        {nullptr, [&] { down(f->spinElapseMin); }, "00:59:00", 3540},
        {"00:00:30", [&] { down(f->spinElapseSec); }, "00:00:29", 29},
        {nullptr, [&] { down(f->spinElapseMin); }, "00:00:00", 0},
        {"23:59:30", [&] { up(f->spinElapseMin); }, "24:00:00", 86400},
        {nullptr, [&] { up(f->spinElapseSec); }, "24:00:00", 86400},
        {"1:2:3", [&] { f->btSave->click(); }, "01:02:03", 3723},
    };
    for (const Step& s : steps) {
      SCOPED_TRACE(s.wantText);
      if (s.typed) type(f->edElapsed, s.typed);
      s.act();
      EXPECT_EQ(f->edElapsed->text(), s.wantText);
      EXPECT_EQ(f->tblEvent().fieldByName("ElapsedTime").asInteger(), s.wantSeconds);
    }
    // The Save step returned the row to Browse.
    EXPECT_EQ(f->tblEvent().state(), dbe::State::Browse);

    // Bad times are refused with a message; nothing typed is lost and the
    // stored value stays.
    for (const char* bad : {"12:75:00", "ab:cd:ef", "90"}) {
      // "12:75:00" has minutes past 59, "ab:cd:ef" is no number, and "90" has no colons. Each is
      // refused when a spinner steps it.
      SCOPED_TRACE(bad);
      type(f->edElapsed, bad);
      ui::testing::clearShownBoxes();
      ui::testing::setNextAnswer(ui::IdOk);
      up(f->spinElapseSec);
      ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
      EXPECT_EQ(ui::testing::shownBoxes()[0].text,
                QStringLiteral("'%1' is not a valid elapsed time.  Type it as hh:mm:ss.").arg(bad));
      EXPECT_EQ(f->edElapsed->text(), bad);
      EXPECT_EQ(f->tblEvent().fieldByName("ElapsedTime").asInteger(), 3723);
    }
    // With the hook removed, the cancel runs without a question and the box shows the stored
    // 01:02:03 again.
    f->tblEvent().beforeCancel = nullptr;
    f->btCancelClick();
    EXPECT_EQ(f->edElapsed->text(), "01:02:03");
    f->btCloseClick();
  });
  // Only the saved 3723 reaches the table.
  EXPECT_EQ(rowAt(k)->fieldByName("ElapsedTime").asInteger(), 3723);
}

TEST_F(RemindTest, ReEditAndHelpGoThroughTheOpenersHandovers) {
  const QString letters = QDir(folder).filePath("letters");
  QDir().mkpath(letters);
  QFile file(letters + "/OFFER.TXT");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const Key k{kToday, QTime(8, 0), "LETTER"};
  // The summary names the file relative to the letters folder.
  addEvent(k, true, "OFFER.TXT");
  RemindHandovers h;
  h.letterPath = [letters](const QString&) { return letters; };
  QString opened;
  int helpContext = 0;
  // These handovers record what they were given instead of opening anything.
  h.launchWordProcessor = [&](const QString& name) { opened = name; };
  h.showHelp = [&](int context) { helpContext = context; };
  ui::testing::clearShownBoxes();
  runEditor(
      k,
      [](TfrmRemind* f) {
        ASSERT_TRUE(f->btReEdit->isVisible());
        f->btReEdit->click();
        f->btHelp->click();
        f->btCloseClick();
      },
      h);
  // Canonical paths are compared so that separators or relative parts in the handed name do not
  // matter; both files exist on disk.
  EXPECT_EQ(QFileInfo(opened).canonicalFilePath(), QFileInfo(letters + "/OFFER.TXT").canonicalFilePath());
  EXPECT_GT(helpContext, 0);
  // Neither re-edit nor help raised a box.
  EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());
}

TEST_F(RemindTest, LetterFilesOutsideTheLetterFolderAreLeftAlone) {
  const QString letters = QDir(folder).filePath("letters");
  QDir().mkpath(letters);
  const QString outside = QDir(folder).filePath("KEEP.TXT");
  QFile file(outside);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  // An absolute path outside the letters folder and a relative name stepping up out of it both
  // lead to KEEP.TXT in the data folder.
  for (const QString& summary : {outside, QStringLiteral("../KEEP.TXT")}) {
    SCOPED_TRACE(summary.toStdString());
    const Key k{kToday, QTime(8, 30), "LETTER"};
    addEvent(k, true, summary.toUtf8().constData());
    RemindHandovers h;
    h.letterPath = [letters](const QString&) { return letters; };
    int launched = 0;
    h.launchWordProcessor = [&launched](const QString&) { ++launched; };
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);    // the file is left alone
    ui::testing::setNextAnswer(ui::IdYes);   // Delete this LETTER?
    runEditor(
        k,
        [](TfrmRemind* f) {
          // Re-edit is hidden for a row whose file lies outside the folder.
          EXPECT_FALSE(f->btReEdit->isVisible());
          f->btDelete->click();
        },
        h);
    ASSERT_EQ(ui::testing::shownBoxes().size(), 2);
    EXPECT_TRUE(ui::testing::shownBoxes()[0].text.contains("lies outside the database's letter folder"));
    EXPECT_EQ(ui::testing::shownBoxes()[1].text, "Delete this LETTER?");
    // The outside file survives; the row itself is deleted and the word processor is never
    // launched.
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_FALSE(rowAt(k));
    EXPECT_EQ(launched, 0);
  }
}

TEST_F(RemindTest, EachKindsSubjectTakesAltUAndNoKeyIsClaimedTwice) {
  // CALL appears twice because an open call and a completed call use different subject boxes.
  const struct {
    const char* type;
    bool done;
    ui::data::DbEdit* TfrmRemind::*subject;
  } kinds[] = {{"CALL", false, &TfrmRemind::edSubjectCall},   {"CALL", true, &TfrmRemind::edSubjectCallDone},
               {"MEETING", false, &TfrmRemind::edSubjectMtg}, {"TO-DO", false, &TfrmRemind::edSubjectTodo},
               {"LETTER", true, &TfrmRemind::edSubjectLtr}};
  int minute = 0;
  for (const auto& kind : kinds) {
    SCOPED_TRACE(std::string(kind.type) + (kind.done ? " done" : ""));
    // Each kind gets its own minute, so the keys differ.
    const Key k{kToday, QTime(7, minute++), kind.type};
    addEvent(k, kind.done);
    runEditor(k, [&kind](TfrmRemind* f) {
      // An empty report means no label lacks a partner and no access key is claimed twice.
      EXPECT_EQ(testenv::report(testenv::labelsWithoutPartner(f)), "");
      EXPECT_EQ(testenv::report(testenv::accessKeyClashes(f)), "");
      ui::data::DbEdit* subject = f->*kind.subject;
      ASSERT_TRUE(subject->isVisible());
      f->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(f));
      // The focus starts on the memo, so Alt+U has to move it to the subject box.
      f->memo->setFocus();
      QTest::keyClick(f, Qt::Key_U, Qt::AltModifier);
      EXPECT_TRUE(subject->hasFocus());
      f->btCloseClick();
    });
  }
}

TEST_F(RemindTest, TheLeadTimeSaysSnoozedForAnAlarmPutOffPastTheEvent) {
  const Key k{kToday, QTime(14, 0), "MEETING"};
  addEvent(k, false);
  // An alarm at 13:45 is 15 minutes before the 14:00 event. One at 14:10 falls after the event and
  // reads "(snoozed)".
  const struct {
    QTime alarm;
    const char* shown;
  } cases[] = {{QTime(13, 45), "15 min"}, {QTime(14, 10), "(snoozed)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    {
      // The row's alarm is rewritten directly before each opening.
      auto row = rowAt(k);
      row->edit();
      row->fieldByName("Alarm").setAsBoolean(true);
      row->fieldByName("AlarmTime").setAsTime(dbe::Time{c.alarm.msecsSinceStartOfDay()});
      row->post();
    }
    runEditor(k, [&c](TfrmRemind* f) {
      EXPECT_EQ(f->edLead->text(), QString::fromUtf8(c.shown));
      f->btCloseClick();
    });
  }

  // A new date typed over the snoozed one: the alarm moves with the event at
  // once, before any Save, and the lead no longer reads "(snoozed)".
  runEditor(k, [](TfrmRemind* f) {
    whenModal<TfrmPickDate>([](TfrmPickDate* p) {
      // A date two days on is set in the calendar and Enter accepts it.
      p->Calendar->setDate(kToday.addDays(2));
      QTest::keyClick(p->Calendar, Qt::Key_Return);
    });
    QTest::keyClick(f->cdDate, Qt::Key_F4);
    dbe::Cursor& ev = f->tblEvent();
    ASSERT_EQ(ev.state(), dbe::State::Edit);
    EXPECT_EQ(utility::dateOfDay(ev.fieldByName("EventDate").asDate().day), kToday.addDays(2));
    // The alarm is recomputed from the event time and the stored 15-minute lead, 13:45, instead of
    // keeping the snoozed 14:10.
    EXPECT_EQ(QTime::fromMSecsSinceStartOfDay(ev.fieldByName("AlarmTime").asTime().ms), QTime(13, 45));
    EXPECT_EQ(f->edLead->text(), QStringLiteral("15 min"));
    ui::testing::setNextAnswer(ui::IdYes);   // Cancel changes?
    f->btCancel->click();
    // Drops any queued answer left unused, so it cannot reach a later box.
    ui::testing::clearAnswers();
    f->btCloseClick();
  });
}

// Stored negative lengths are shown as they are; the duration and lead
// pickers take what is typed into their box, and put the row into edit mode
// only when the value changed.
TEST_F(RemindTest, PickersTakeTypedLengthsAndStoredNegativesShow) {
  const Key k{kToday.addDays(1), QTime(15, 0), "MEETING"};
  addEvent(k, false);
  // Negative lengths are planted straight into the table.
  store(k, "Duration", -5);
  store(k, "AlarmLead", -5);
  runEditor(k, [](TfrmRemind* f) {
    EXPECT_EQ(f->edDurMtg->text(), "-5 min");
    EXPECT_EQ(f->edLead->text(), "-5 min");
    // Types keys into the picker's edit box and presses Enter to accept them.
    const auto typeInPicker = [f](QToolButton* button, const char* keys) {
      whenModal<TfrmGetMinutes>([keys](TfrmGetMinutes* g) {
        QTest::keyClick(g->Edit1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(g->Edit1, keys);
        QTest::keyClick(g->Edit1, Qt::Key_Return);
      });
      QTest::mouseClick(button, Qt::LeftButton);
    };
    // OK on the value as shown changes nothing.
    whenModal<TfrmGetMinutes>([](TfrmGetMinutes* g) { QTest::mouseClick(g->btOK, Qt::LeftButton); });
    // OK on the value as shown leaves the row in Browse.
    QTest::mouseClick(f->sbLeadAlarm, Qt::LeftButton);
    EXPECT_EQ(f->tblEvent().state(), dbe::State::Browse);

    typeInPicker(f->sbDurMtg, "25");
    EXPECT_EQ(f->tblEvent().state(), dbe::State::Edit);
    EXPECT_EQ(f->edDurMtg->text(), "25 min");
    typeInPicker(f->sbLeadAlarm, "2 hrs");
    // The lead text reads "2 hrs " with a trailing space; the table gets 120 minutes.
    EXPECT_EQ(f->edLead->text(), "2 hrs ");
    f->btSave->click();
    EXPECT_EQ(f->tblEvent().state(), dbe::State::Browse);
    f->btCloseClick();
  });
  auto row = rowAt(k);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->fieldByName("Duration").asInteger(), 25);
  EXPECT_EQ(row->fieldByName("AlarmLead").asInteger(), 120);
}

// A click on Cancel while the time box holds a time it refuses cancels as
// Escape does: no refusal in between, the window's question about changes
// where there are changes, and nothing stored. Should the window stay (No to
// its question), the refusal still comes when the focus moves on, and Save
// refuses the text too.
TEST_F(RemindTest, CancelClickedOverARefusedTimeCancelsWithoutARefusal) {
  const Key k{kToday, QTime(15, 0), "TO-DO"};
  addEvent(k, false);
  runEditor(k, [](TfrmRemind* f) {
    f->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(f));
    dbe::Cursor& ev = f->tblEvent();
    // The time text shown before any edit, which both cancels must bring back.
    const QString shownTime = f->cdTime->text();

    // Only the refused time typed: the edit goes without a question.
    type(f->cdTime, "24:00");
    // With only the refused time typed, Cancel drops the edit with no question and no refusal, and
    // the box shows the stored time again.
    ui::testing::clearShownBoxes();
    QTest::mouseClick(f->btCancel, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ui::testing::shownBoxes().isEmpty()) << ui::testing::shownBoxes().front().text.toStdString();
    EXPECT_EQ(ev.state(), dbe::State::Browse);
    EXPECT_EQ(f->cdTime->text(), shownTime);

    // A subject taken first: the window asks, once; Yes drops both.
    type(f->edSubjectTodo, "Call the bank");
    // A subject change makes Cancel ask once; Yes drops both the subject and the refused time.
    type(f->cdTime, "24:00");
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdYes);
    QTest::mouseClick(f->btCancel, Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    EXPECT_EQ(ui::testing::shownBoxes()[0].text, QStringLiteral("Cancel changes?"));
    EXPECT_EQ(ev.state(), dbe::State::Browse);
    EXPECT_EQ(QString::fromStdString(ev.fieldByName("Summary").asString()), QStringLiteral("Review"));
    EXPECT_EQ(f->cdTime->text(), shownTime);

    // No to the question: the window stays; moving on to another box says
    // the refusal and puts the focus back, and Save refuses the time again.
    type(f->edSubjectTodo, "Call the bank");
    // No to the question keeps the edit and leaves "24:00" in the box.
    type(f->cdTime, "24:00");
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdNo);
    QTest::mouseClick(f->btCancel, Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    EXPECT_EQ(ev.state(), dbe::State::Edit);
    EXPECT_EQ(f->cdTime->text(), QStringLiteral("24:00"));
    ui::testing::setNextAnswer(ui::IdOk);
    // A click on the memo moves the focus away, which brings the refusal and returns the focus to
    // the time box.
    QTest::mouseClick(f->memo, Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(ui::testing::shownBoxes().size(), 2);
    EXPECT_TRUE(ui::testing::shownBoxes()[1].text.startsWith(QStringLiteral("\"24:00\" is not a possible time")))
        << ui::testing::shownBoxes()[1].text.toStdString();
    EXPECT_EQ(QApplication::focusWidget(), f->cdTime);
    ui::testing::setNextAnswer(ui::IdOk);
    // Save refuses the same text: a third box, and the row stays in edit.
    f->btSave->click();
    EXPECT_EQ(ui::testing::shownBoxes().size(), 3);
    EXPECT_EQ(ev.state(), dbe::State::Edit);
    // Yes to "Cancel changes?" ends the edit so the window can close; the Summary below is still
    // "Review".
    ui::testing::setNextAnswer(ui::IdYes);
    f->btCancel->click();
    ui::testing::clearAnswers();
    f->btCloseClick();
  });
  auto row = rowAt(k);
  ASSERT_TRUE(row);
  EXPECT_EQ(QString::fromStdString(row->fieldByName("Summary").asString()), QStringLiteral("Review"));
}

// The labels beside the date and time boxes follow what is typed there before
// the box is left: the day's words, and the alarm time moved with the time
// typed (also when the lead is changed meanwhile); what Save stores is what
// they showed.
TEST_F(RemindTest, LabelsFollowTheDateAndTimeAsTyped) {
  // The starting locale, restored once every locale has run.
  const QLocale before;
  const Key k{kToday, QTime(6, 53), "TO-DO"};
  addEvent(k, false);
  {
    auto row = rowAt(k);
    row->edit();
    // 6:38 is 15 minutes before 6:53, matching the lead planted by addEvent.
    row->fieldByName("AlarmTime").setAsTime(dbe::Time{QTime(6, 38).msecsSinceStartOfDay()});
    row->post();
  }
  const QDate tomorrow = kToday.addDays(1);
  // Each locale starts the application formats afresh; the row is put back at the end of each
  // pass.
  for (const char* locale : {"de_DE", "en_GB", "C.UTF-8", "en_US"}) {
    SCOPED_TRACE(locale);
    testenv::startUnder(locale);
    // Expected times are formatted in the C locale with the long time format. mark is the locale's
    // decimal separator, e.g. a comma under de_DE, for typing a fractional number of hours.
    const auto shown = [](const QTime& t) { return QLocale::c().toString(t, utility::LongTimeFormat()); };
    const QString mark = QLocale().decimalPoint();
    runEditor(k, [&](TfrmRemind* f) {
      f->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(f));
      EXPECT_EQ(f->DBText3->text(), shown(QTime(6, 38)));
      type(f->cdTime, shown(QTime(17, 0)));
      // While 17:00 is still only typed, the alarm label already shows 17:00 less 15, i.e. 16:45.
      EXPECT_EQ(f->DBText3->text(), shown(QTime(16, 45)));
      // The lead typed into its picker while the time is still in its box.
      whenModal<TfrmGetMinutes>([&](TfrmGetMinutes* g) {
        // "0" + mark + "75 hrs" is 0.75 hours, 45 minutes. The alarm becomes 17:00 less 45, i.e.
        // 16:15, and the typed time stays in its box.
        g->Edit1->setFocus();
        QTest::keyClick(g->Edit1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(g->Edit1, "0" + mark + "75 hrs");
        QTest::mouseClick(g->btOK, Qt::LeftButton);
      });
      QTest::mouseClick(f->sbLeadAlarm, Qt::LeftButton);
      EXPECT_EQ(f->cdTime->text(), shown(QTime(17, 0)));
      EXPECT_EQ(f->edLead->text(), utility::MinutesToText(45));
      EXPECT_EQ(f->DBText3->text(), shown(QTime(16, 15)));
      // A date typed: its words beside it.
      type(f->cdDate, tomorrow.toString(utility::ShortDateFormat()));
      // The date's words and weekday follow the typed date; the alarm time is unchanged by a date
      // change.
      EXPECT_EQ(f->lblWhen->text(), utility::RelativeDateText(tomorrow));
      EXPECT_EQ(f->lblDow->text(), utility::NamesLocale().toString(tomorrow, QStringLiteral("ddd")));
      EXPECT_EQ(f->DBText3->text(), shown(QTime(16, 15)));
      // Half typed, the row's time stands for the box.
      type(f->cdTime, "1");
      // "1" is no full time, so the row's 6:53 stands in: 6:53 less 45 is 6:08.
      EXPECT_EQ(f->DBText3->text(), shown(QTime(6, 8)));
      type(f->cdTime, shown(QTime(17, 0)));
      ui::testing::clearShownBoxes();
      f->btSave->click();
      // The save raises no box and stores the time and alarm the labels showed.
      EXPECT_TRUE(ui::testing::shownBoxes().isEmpty()) << ui::testing::shownBoxes().front().text.toStdString();
      ASSERT_EQ(f->tblEvent().state(), dbe::State::Browse);
      EXPECT_EQ(f->DBText3->text(), shown(QTime(16, 15)));
      EXPECT_EQ(f->lblWhen->text(), utility::RelativeDateText(tomorrow));
      f->btCloseClick();
    });
    // The row now lives under tomorrow at 17:00 with its alarm at 16:15.
    const Key moved{tomorrow, QTime(17, 0), "TO-DO"};
    auto row = rowAt(moved);
    ASSERT_TRUE(row);
    EXPECT_EQ(QTime::fromMSecsSinceStartOfDay(row->fieldByName("AlarmTime").asTime().ms), QTime(16, 15));
    // Puts back the original key, lead and alarm so the next locale starts from the same row.
    row->edit();
    row->fieldByName("EventDate").setAsDate(dbe::Date{utility::dayOfDate(k.date)});
    row->fieldByName("EventTime").setAsTime(dbe::Time{k.time.msecsSinceStartOfDay()});
    row->fieldByName("AlarmLead").setAsInteger(15);
    row->fieldByName("AlarmTime").setAsTime(dbe::Time{QTime(6, 38).msecsSinceStartOfDay()});
    row->post();
  }
  testenv::restoreFormats(before);
}

// Save or Cancel clicked ends the edit and goes grey: the focus goes back to
// the box the edit began in and the buttons are as before the edit (none
// made default), so the next Space is the box's and never presses the next
// button (Goto contact, which closes the window).
TEST_F(RemindTest, AfterSaveOrCancelTheFocusIsBackWhereTheEditBegan) {
  const Key k{kToday, QTime(15, 0), "TO-DO"};
  addEvent(k, false);
  runEditor(k, [](TfrmRemind* f) {
    f->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(f));
    dbe::Cursor& ev = f->tblEvent();
    // Collects the buttons marked default, to compare before and after an edit ends.
    const auto defaults = [f] {
      QList<QPushButton*> out;
      for (QPushButton* b : f->findChildren<QPushButton*>())
        if (b->isDefault()) out << b;
      return out;
    };
    // The editor opens with the focus on the to-do subject.
    ASSERT_EQ(QApplication::focusWidget(), f->edSubjectTodo);
    const QList<QPushButton*> before = defaults();
    struct End {
      const char* what;
      QWidget* box;
      QPushButton* button;
      int answer;   // to "Cancel changes?"
    };
    // The Cancel round edits the subject and answers Yes to the question. The Save round edits the
    // memo and needs no answer.
    for (const End& end :
         {End{"Cancel", f->edSubjectTodo, f->btCancel, ui::IdYes}, End{"Save", f->memo, f->btSave, 0}}) {
      SCOPED_TRACE(end.what);
      end.box->setFocus();
      QTest::keyClicks(end.box, "Call the bank");
      ASSERT_EQ(ev.state(), dbe::State::Edit);
      if (end.answer) ui::testing::setNextAnswer(end.answer);
      QTest::mouseClick(end.button, Qt::LeftButton);
      QCoreApplication::processEvents();
      ASSERT_EQ(ev.state(), dbe::State::Browse);
      // The focus is back on the box the edit began in, and no button became default.
      EXPECT_EQ(QApplication::focusWidget(), end.box);
      EXPECT_EQ(defaults(), before);
      // Space is typed into the box, starting a new edit; it presses no button and the window
      // stays open.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
      QCoreApplication::processEvents();
      EXPECT_TRUE(f->isVisible()) << "Space closed the window";
      EXPECT_EQ(ev.state(), dbe::State::Edit) << "the space is typed into the box";
      ui::testing::setNextAnswer(ui::IdYes);
      // Escape with Yes cancels the space. In the Save round the saved memo text stays, since only
      // the space is dropped.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
      ASSERT_EQ(ev.state(), dbe::State::Browse);
      EXPECT_EQ(QString::fromStdString(ev.fieldByName("Summary").asString()), QStringLiteral("Review"));
    }
    EXPECT_TRUE(f->isVisible());
    ui::testing::clearAnswers();
    f->btCloseClick();
  });
  auto row = rowAt(k);
  ASSERT_TRUE(row);
  // The memo text from the Save round survived the later cancel of the typed space.
  EXPECT_EQ(QString::fromStdString(row->fieldByName("Memo").asString()), QStringLiteral("Call the bank"));
}
