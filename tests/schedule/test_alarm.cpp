// The alarm window: snoozing one alarm (minutes, a day, a day onto a daily
// repeat, past midnight, cancelled), snoozing and clearing all of them, the
// event and contact hand-overs, and the alarm sound with the ways it stops.
#include "schedule/Alarm.h"

#include "DataFolder.h"
#include "PickerTestSupport.h"
#include "WindowChecks.h"
#include "TestEnv.h"
#include "core/Common.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "core/windows/Animate.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/sys/Paths.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Sound.h"
#include "platform/ui/data/DbGrid.h"
#include "schedule/Snooze.h"
#include "../sys/OtherUser.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::string>;

// Fixed date for every row and for the clock, so the "MM-dd" parts of the expected rows read 03-04
// for today and 03-05 for the next day.
const QDate kToday(2024, 3, 4);
// Recno of a contact the window can go to; addAlarm uses it unless a test passes another.
const char* const kFitness = "ALBRIGHT2206205032060";
// A second contact's Recno; the contact test expects it handed over with the database name LEADS.
const char* const kLeads = "HARBMORA2306085820139";
// Compared whole with the box the window shows when a snooze would pass 23:59, so its wording must
// match the form's text exactly.
const char* const kPastMidnight =
    "An alarm can only be snoozed up to 23:59 of its day.  Choose \"1 day\" to put it off until tomorrow.";

// Milliseconds since midnight, the unit dbe::Time holds; for example 14:03:27 gives 50,607,000.
int ms(const QTime& t) { return t.msecsSinceStartOfDay(); }

// Each test starts with an empty EVENT table in a new data folder. The clock is fixed to `now`, so
// changing `now` in the middle of a test moves time for the form under test.
class AlarmWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString folder = testenv::makeDataFolder();
    // The alias must be registered before Session::database looks up OMBRX by name.
    dbe::AliasRegistry::add("OMBRX", "PARADOX", folder.toStdString());
    db = &dbe::Session::instance().database("OMBRX");
    // Emptied so that rows() lists only the rows this test adds.
    db->emptyTable(tables::kEvent);
    events = db->table(tables::kEvent);
    events->open();
    // From here on, every clock read through common returns `now`. TearDown puts back the real
    // clock with nullptr.
    common::SetClock([this] { return now; });
  }
  void TearDown() override { common::SetClock(nullptr); }

  // Appends and posts one uncompleted EVENT row with its alarm on. The date is stored as a day
  // number from utility::dayOfDate and the times as milliseconds. The added-on stamp is the same
  // for every row.
  void addAlarm(const QDate& date, const QTime& eventTime, const QTime& alarmTime, const char* type = "CALL",
                const char* recno = kFitness) {
    events->append();
    events->fieldByName("EventDate").setAsDate(dbe::Date{utility::dayOfDate(date)});
    events->fieldByName("EventTime").setAsTime(dbe::Time{ms(eventTime)});
    events->fieldByName("Recno").setAsString(recno);
    events->fieldByName("Type").setAsString(type);
    events->fieldByName("Alarm").setAsBoolean(true);
    events->fieldByName("AlarmTime").setAsTime(dbe::Time{ms(alarmTime)});
    events->fieldByName("Completed").setAsBoolean(false);
    events->fieldByName("DateAdded").setAsDate(dbe::Date{utility::dayOfDate(QDate(2024, 3, 1))});
    events->fieldByName("TimeAdded").setAsTime(dbe::Time{ms(QTime(9, 0))});
    events->post();
  }

  // Every row of EVENT.DB in key order: "MM-dd HH:mm:ss TYPE @alarm" ("off"
  // when the alarm is cleared).
  Rows rows() {
    Rows out;
    // isEmpty is checked as well as eof, so an empty table ends the loop before any field is read.
    for (events->first(); !events->isEmpty() && !events->eof(); events->next()) {
      const QDate d = utility::dateOfDay(events->fieldByName("EventDate").asDate().day);
      const QTime t = QTime::fromMSecsSinceStartOfDay(events->fieldByName("EventTime").asTime().ms);
      const QTime a = QTime::fromMSecsSinceStartOfDay(events->fieldByName("AlarmTime").asTime().ms);
      // Builds a row such as "03-04 14:10:00 MEETING @14:13:27".
      out.push_back(d.toString(QStringLiteral("MM-dd ")).toStdString() + t.toString().toStdString() + " " +
                    events->fieldByName("Type").asString() + " " +
                    (events->fieldByName("Alarm").asBoolean() ? "@" + a.toString().toStdString() : "off"));
    }
    return out;
  }

  // What the snooze dialog will be answered: a choice, or -1 for Cancel.
  static void answerSnooze(int choice) {
    // Sets up the answer for the next TfrmSnooze shown modally, so it must be called before the
    // click that opens the dialog.
    whenModal<TfrmSnooze>([choice](TfrmSnooze* s) {
      if (choice < 0) {
        s->btCancel->click();
        return;
      }
      // choices is indexed with the constants below, for example k10Minutes is 1.
      s->choices[choice]->setChecked(true);
      s->btOK->click();
    });
  }

  QString wavFile() {
    const QString path = QDir(testenv::scratchDir()).filePath(QStringLiteral("ring.wav"));
    QFile f(path);
    // Writes only the first 16 bytes of the literal; the sound test expects the window to play
    // this file.
    if (f.open(QIODevice::WriteOnly)) f.write(QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16));
    return path;
  }

  dbe::Database* db = nullptr;
  std::unique_ptr<dbe::Cursor> events;
  // Starts at 14:03:27, the same time as the alarm the snooze cases add.
  QDateTime now{kToday, QTime(14, 3, 27)};
};

// Indexes into TfrmSnooze::choices, the ones the snooze tests pick.
constexpr int k10Minutes = 1;
constexpr int k30Minutes = 3;
constexpr int kOneDay = 7;

TEST_F(AlarmWindowTest, SnoozeMovesTheAlarmOrTheEventOnce) {
  struct Case {
    const char* name;
    QTime now;
    bool dailyRepeat;   // tomorrow already holds the event at the same time
    int choice;         // -1: the dialog is cancelled
    const char* box;
    Rows want;
    bool openAfter;
  };
  // Worked cases from the 14:03:27 alarm. Ten minutes moves the alarm to 14:13:27. One day moves
  // the event to 03-05 and keeps the alarm. Onto a daily repeat, the existing 14:10:00 row keeps
  // its key and the moved row lands one second later, at 14:10:01. At 23:55, ten minutes would
  // reach 00:05, so the box is shown and the row is unchanged.
  const Case cases[] = {
      {"10 minutes", QTime(14, 3, 27), false, k10Minutes, nullptr, {"03-04 14:10:00 MEETING @14:13:27"}, false},
      {"1 day", QTime(14, 3, 27), false, kOneDay, nullptr, {"03-05 14:10:00 MEETING @14:03:27"}, false},
      {"1 day onto a daily repeat", QTime(14, 3, 27), true, kOneDay, nullptr,
       {"03-05 14:10:00 MEETING @13:55:00", "03-05 14:10:01 MEETING @14:03:27"}, false},
      {"past midnight", QTime(23, 55, 0), false, k10Minutes, kPastMidnight,
       {"03-04 14:10:00 MEETING @14:03:27"}, true},
      {"cancelled", QTime(14, 3, 27), false, -1, nullptr, {"03-04 14:10:00 MEETING @14:03:27"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db->emptyTable(tables::kEvent);
    addAlarm(kToday, QTime(14, 10), QTime(14, 3, 27), "MEETING");
    // This row holds the exact key that the "1 day" snooze would move the first row to.
    if (c.dailyRepeat) addAlarm(kToday.addDays(1), QTime(14, 10), QTime(13, 55), "MEETING");
    now = QDateTime(kToday, c.now);
    TfrmAlarm form;
    form.show();
    answerSnooze(c.choice);
    // The box answer is queued before the click, so the refusal box does not block the test.
    if (c.box) ui::testing::setNextAnswer(ui::IdOk);
    form.btSnooze->click();
    EXPECT_EQ(rows(), c.want);
    // The window closes after a snooze that was carried out. It stays open when the snooze is
    // cancelled or refused.
    EXPECT_EQ(form.isVisible(), c.openAfter);
    if (c.box) {
      ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
      EXPECT_EQ(ui::testing::shownBoxes()[0].text, QString::fromUtf8(c.box));
    }
    // Also checks that no box appeared in the cases that expect none.
    EXPECT_TRUE(ui::testing::shownBoxes().isEmpty() == !c.box);
    // Cleared so the next case counts its boxes from zero.
    ui::testing::clearShownBoxes();
  }
}

TEST_F(AlarmWindowTest, SnoozeAllAndClearAllChangeEachRowOnce) {
  enum Action { SnoozeAll, ClearAll, Clear };
  struct Case {
    const char* name;
    bool allOfToday;
    QTime now;
    int minutesPerPost;   // the clock moves on after each post
    Action action;
    int choice;
    const char* box;
    Rows want;
    int posts;
    bool openAfter;
  };
  // Snooze all at 14:03:30 plus 30 minutes gives 14:33:30 on each row, with three posts. In the
  // midnight case, the first row goes to 23:50 and its post moves the clock to 23:50. The next row
  // would then reach 00:00, so the box stops the run after one post and two rows stay untouched.
  // Cancel posts nothing yet closes the window. Clear acts only on the row under the cursor, the
  // first one.
  const Case cases[] = {
      {"snooze all, whole day", true, QTime(14, 3, 30), 0, SnoozeAll, k30Minutes, nullptr,
       {"03-04 09:00:00 CALL @14:33:30", "03-04 10:00:00 CALL @14:33:30", "03-04 11:00:00 CALL @14:33:30"}, 3, false},
      {"snooze all stops before midnight", false, QTime(23, 40, 0), 10, SnoozeAll, k10Minutes, kPastMidnight,
       {"03-04 09:00:00 CALL @23:50:00", "03-04 10:00:00 CALL @02:00:00", "03-04 11:00:00 CALL @03:00:00"}, 1, true},
      {"snooze all cancelled", false, QTime(14, 3, 30), 0, SnoozeAll, -1, nullptr,
       {"03-04 09:00:00 CALL @01:00:00", "03-04 10:00:00 CALL @02:00:00", "03-04 11:00:00 CALL @03:00:00"}, 0, false},
      {"clear all", false, QTime(14, 3, 30), 0, ClearAll, 0, nullptr,
       {"03-04 09:00:00 CALL off", "03-04 10:00:00 CALL off", "03-04 11:00:00 CALL off"}, 3, false},
      {"clear one of three", false, QTime(14, 3, 30), 0, Clear, 0, nullptr,
       {"03-04 09:00:00 CALL off", "03-04 10:00:00 CALL @02:00:00", "03-04 11:00:00 CALL @03:00:00"}, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db->emptyTable(tables::kEvent);
    // Three CALL rows whose alarms, 01:00 to 03:00, are all due at the test times.
    addAlarm(kToday, QTime(9, 0), QTime(1, 0));
    addAlarm(kToday, QTime(10, 0), QTime(2, 0));
    addAlarm(kToday, QTime(11, 0), QTime(3, 0));
    now = QDateTime(kToday, c.now);
    TfrmAlarm form;
    form.allOfToday = c.allOfToday;
    form.show();
    int posts = 0;
    // Counts the form's posts and moves the clock on after each one, so each later row in one
    // Snooze All sees a later time.
    form.tblEventAlarm->afterPost = [&](dbe::Cursor&) {
      ++posts;
      now = now.addSecs(60 * c.minutesPerPost);
    };
    if (c.box) ui::testing::setNextAnswer(ui::IdOk);
    if (c.action == SnoozeAll) {
      answerSnooze(c.choice);
      form.btSnoozeAll->click();
    } else {
      (c.action == ClearAll ? form.btClearAll : form.btClear)->click();
    }
    EXPECT_EQ(rows(), c.want);
    EXPECT_EQ(posts, c.posts);
    EXPECT_EQ(form.isVisible(), c.openAfter);
    if (c.openAfter) {
      // The grid follows the table: after one row is handled, the two other rows remain listed.
      EXPECT_EQ(form.wwDBGrid1->model()->rowCount(), 2);
    }
  }
}

TEST_F(AlarmWindowTest, GoingToTheContactOrTheEvent) {
  // Alarms at 14:00, 14:01 and 14:02, which select() uses to place the form's cursor on a row.
  addAlarm(kToday, QTime(14, 10), QTime(14, 0), "CALL", kFitness);
  addAlarm(kToday, QTime(14, 20), QTime(14, 1), "TO-DO", kLeads);
  // The Recno of a contact that does not exist; going to it must do nothing.
  addAlarm(kToday, QTime(14, 30), QTime(14, 2), "CALL", "GONE2401011234567");
  std::vector<std::string> handed;
  // ASSERT_TRUE inside the lambda returns only from the lambda, not from the test.
  const auto select = [](TfrmAlarm& form, const QTime& alarm) {
    ASSERT_TRUE(form.tblEventAlarm->locate("AlarmTime", {dbe::Time{ms(alarm)}}));
  };

  {  // The alarm times ("2:00:00 PM"), titles and names show whole.
    TfrmAlarm form;
    form.show();
    // An empty report means no grid column cuts its text short.
    EXPECT_EQ(testenv::report(testenv::cutColumns(*form.wwDBGrid1)), "");
  }
  {  // The editor clears the alarm it was opened on; the list follows.
    TfrmAlarm form;
    // Records the key the form hands over and, like an editor would, turns off that alarm through
    // a second cursor. The form is expected to read the list again: two rows, window still open.
    form.openEvent = [&](QWidget* owner, const QDate& d, const QTime& t, const QString& recno, const QString& type) {
      EXPECT_EQ(owner, &form);
      handed.push_back(("event " + d.toString(Qt::ISODate) + " " + t.toString() + " " + recno + " " + type).toStdString());
      auto other = db->table(tables::kEvent);
      other->open();
      // Finds the row by its full key: date, time, Recno and type.
      ASSERT_TRUE(other->findKey({dbe::Date{utility::dayOfDate(d)}, dbe::Time{ms(t)}, recno.toStdString(), type.toStdString()}));
      other->edit();
      other->fieldByName("Alarm").setAsBoolean(false);
      other->post();
    };
    form.show();
    select(form, QTime(14, 0));
    form.btGotoEvent->click();
    EXPECT_EQ(form.wwDBGrid1->model()->rowCount(), 2);
    EXPECT_TRUE(form.isVisible());
  }
  {  // A contact that no longer exists: nothing happens; another database's contact is handed over.
    TfrmAlarm form;
    // The GONE row hands nothing over and leaves the window open. The kLeads row is handed over
    // with the database name LEADS and closes the window.
    form.gotoContact = [&](const QString& db, const QString& recno) {
      handed.push_back(("contact " + db + " " + recno).toStdString());
    };
    form.show();
    select(form, QTime(14, 2));
    form.btGotoContact->click();
    EXPECT_TRUE(form.isVisible());
    select(form, QTime(14, 1));
    form.btGotoContact->click();
    EXPECT_FALSE(form.isVisible());
  }
  // Only one event and one contact were handed over; the press on the GONE row added nothing.
  const std::vector<std::string> want = {"event 2024-03-04 14:10:00 ALBRIGHT2206205032060 CALL",
                                         "contact LEADS HARBMORA2306085820139"};
  EXPECT_EQ(handed, want);
}

// Another program deletes every listed alarm (with its database) while the
// window shows them: a button pressed then reads the list again and closes
// the window, instead of doing nothing over rows that are gone.
TEST_F(AlarmWindowTest, AListWhoseAlarmsWereDeletedElsewhereClosesAtTheNextPress) {
  // Each button in turn, pressed after both listed rows were deleted through another cursor.
  for (const char* button : {"goto contact", "goto event", "clear"}) {
    SCOPED_TRACE(button);
    db->emptyTable(tables::kEvent);
    addAlarm(kToday, QTime(14, 10), QTime(14, 0), "CALL", kFitness);
    addAlarm(kToday, QTime(14, 20), QTime(14, 1), "TO-DO", kFitness);
    TfrmAlarm form;
    int handed = 0;
    form.gotoContact = [&](const QString&, const QString&) { ++handed; };
    form.openEvent = [&](QWidget*, const QDate&, const QTime&, const QString&, const QString&) { ++handed; };
    form.show();
    ASSERT_EQ(form.wwDBGrid1->model()->rowCount(), 2);
    {
      auto other = db->table(tables::kEvent);
      other->open();
      // Deletes from the first row until the table is empty.
      while (!other->isEmpty()) {
        other->first();
        other->deleteRecord();
      }
    }
    // Picks the button from the name: 'c' first means "clear", 'c' at index 5 means "goto
    // contact", anything else "goto event".
    QPushButton* press = button[0] == 'c' ? form.btClear : button[5] == 'c' ? form.btGotoContact : form.btGotoEvent;
    press->click();
    EXPECT_FALSE(form.isVisible());
    // Neither handover callback ran for the rows that are gone.
    EXPECT_EQ(handed, 0);
    EXPECT_TRUE(rows().empty());
  }
  // Only the alarm under the cursor gone: the list shows the one left.
  addAlarm(kToday, QTime(14, 10), QTime(14, 0), "CALL", kFitness);
  addAlarm(kToday, QTime(14, 20), QTime(14, 1), "TO-DO", kLeads);
  TfrmAlarm form;
  int handed = 0;
  form.gotoContact = [&](const QString&, const QString&) { ++handed; };
  form.show();
  // Puts the form's cursor on the 14:00 row, which is first in key order, so the delete below
  // removes the row under the cursor.
  ASSERT_TRUE(form.tblEventAlarm->locate("AlarmTime", {dbe::Time{ms(QTime(14, 0))}}));
  {
    auto other = db->table(tables::kEvent);
    other->open();
    other->first();
    other->deleteRecord();
  }
  form.btGotoContact->click();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(handed, 0);
  // The window read the list again, so only the 14:20 row remains.
  EXPECT_EQ(form.wwDBGrid1->model()->rowCount(), 1);
}

TEST_F(AlarmWindowTest, AlarmSoundPlaysAndStops) {
  addAlarm(kToday, QTime(14, 10), QTime(14, 0));
  const QString wav = wavFile();
  const QString notWav = QDir(testenv::scratchDir()).filePath(QStringLiteral("notes.txt"));
  // An empty file whose name is not a wave file's.
  QFile(notWav).open(QIODevice::WriteOnly);
  using Call = ui::RecordingSoundService::Call;

  struct Sounding {
    const char* name;
    const char* qcont;   // nullptr: no key
    QString file;
    bool plays;          // a PlayWav of the file, else one exclamation beep
    bool loop;
  };
  // A FIFO, or another user's link, where the sound was: refused at once
  // (nothing waits on the FIFO), and the beep sounds instead.
  const QString fifo = QDir(testenv::scratchDir()).filePath(QStringLiteral("fifo.wav"));
  // A FIFO in the scratch folder. An open that waited for a writer would hang the test.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QByteArray oldHome = qgetenv("HOME");
  // HOME points at the scratch folder, so "~/ring.wav" names the file that wavFile wrote.
  qputenv("HOME", QFile::encodeName(testenv::scratchDir()));
  // With no QCont key the sound loops, and "0" plays it once. The other cases use "1" and differ
  // only in the file.
  std::vector<Sounding> soundings = {
      {"continuous by default", nullptr, wav, true, true},
      {"once", "0", wav, true, false},
      {"in the home folder", "1", QStringLiteral("~/ring.wav"), true, true},
      {"missing file", "1", QStringLiteral("/nowhere/ring.wav"), false, false},
      {"missing file again", "1", QStringLiteral("/nowhere/ring.wav"), false, false},
      {"not a wave file", "1", notWav, false, false},
      {"not a full file", "1", QStringLiteral("ring.wav"), false, false},
      {"a FIFO", "1", fifo, false, false},
  };
  // lchown to another user's uid needs root, so this case is added only when running as root.
  if (geteuid() == 0) {
    const QString link = QDir(testenv::scratchDir()).filePath(QStringLiteral("theirs.wav"));
    ASSERT_TRUE(QFile::link(wav, link));
    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), otheruser::kUid, otheruser::kUid), 0);
    soundings.push_back({"another user's link", "1", link, false, false});
  }
  // The beep says why the file was not played, once a run for one reason.
  TfrmAlarm::soundProblemSaid.clear();
  QStringList said;
  for (const Sounding& s : soundings) {
    SCOPED_TRACE(s.name);
    sys::WinIniFile ini(utility::SettingsFilePath());
    // The section is erased first, so a QCont left from the previous case does not carry over.
    ini.eraseSection(QStringLiteral("Alarm"));
    if (s.qcont) ini.writeString(QStringLiteral("Alarm"), QStringLiteral("QCont"), QString::fromUtf8(s.qcont));
    ini.writeString(QStringLiteral("Alarm"), QStringLiteral("File"), s.file);
    testenv::sounds().clear();
    ui::testing::clearShownBoxes();
    // The answer is queued so a problem box shown during show() does not block.
    ui::testing::setNextAnswer(ui::IdOk);
    TfrmAlarm form;
    form.show();
    EXPECT_EQ(testenv::sounds().beeps(), s.plays ? QList<ui::Sound>{} : QList<ui::Sound>{ui::Sound::Exclamation});
    const QList<Call> calls = testenv::sounds().calls();
    // Counts as played only if the first recorded call is a PlayWav and the sound is still going.
    const bool played = !calls.isEmpty() && calls.first().kind == Call::PlayWav && testenv::sounds().isPlaying();
    EXPECT_EQ(played, s.plays);
    if (played) {
      EXPECT_EQ(calls.first().path, wav);
      EXPECT_EQ(calls.first().loop, s.loop);
    }
    // Why, as the typed file's rule and the gate's one reading say it.
    QString why;
    // The expected reason comes from the same two checks: typedFile, then readWavFile only when
    // typedFile returned a path.
    const QString file = sys::typedFile(s.file, &why);
    if (!file.isEmpty()) ui::readWavFile(file, &why);
    QStringList shown;
    for (const auto& box : ui::testing::shownBoxes()) shown << box.text;
    // A box is expected only the first time a reason comes up, so "missing file again" expects
    // none.
    if (s.plays || said.contains(why)) {
      EXPECT_EQ(shown, QStringList());
    } else {
      EXPECT_EQ(shown, QStringList{why + QStringLiteral(" The alarm beeps instead.")});
      said << why;
    }
    ui::testing::clearAnswers();
  }
  // Three play; the missing file shown again says nothing new.
  EXPECT_EQ(static_cast<size_t>(said.size()), soundings.size() - 4) << "each reason said once";
  qputenv("HOME", oldHome);

  struct Stopping {
    const char* name;
    std::function<void(TfrmAlarm&)> act;
  };
  // Each action must stop the looping sound. The press on the animation must also stop the
  // animation.
  const Stopping stoppings[] = {
      {"a click on the window", [](TfrmAlarm& f) { QTest::mouseClick(&f, Qt::LeftButton, {}, QPoint(2, 2)); }},
      {"a press on the grid", [](TfrmAlarm& f) { QTest::mousePress(f.wwDBGrid1->viewport(), Qt::LeftButton); }},
      {"a press on the animation",
       [](TfrmAlarm& f) {
         QTest::mousePress(f.anAlarm, Qt::LeftButton);
         EXPECT_FALSE(f.anAlarm->Play());
       }},
      {"the Snooze button", [](TfrmAlarm& f) {
         // Snooze opens its dialog, so Cancel is queued first to keep the window open.
         answerSnooze(-1);
         f.btSnooze->click();
       }},
      {"the Help button", [](TfrmAlarm& f) { f.btHelp->click(); }},
      {"Close", [](TfrmAlarm& f) { f.btClose->click(); }},
  };
  // Only File is written; QCont keeps the "1" left by the last sounding, so the sound loops.
  sys::WinIniFile(utility::SettingsFilePath()).writeString(QStringLiteral("Alarm"), QStringLiteral("File"), wav);
  for (const Stopping& s : stoppings) {
    SCOPED_TRACE(s.name);
    TfrmAlarm form;
    form.show();
    ASSERT_TRUE(testenv::sounds().isPlaying());
    // Both the sound and the animation must be running before the action, or the check after it
    // would prove nothing.
    ASSERT_TRUE(form.anAlarm->Play());
    s.act(form);
    EXPECT_FALSE(testenv::sounds().isPlaying());
  }
}

}  // namespace
