// The event editor: opening on a key, saving with the key re-checked and the
// date warnings, deleting, and marking done with the follow-ups that are not
// available yet.
#include "schedule/Remind.h"

#include "DataFolder.h"
#include "PickerTestSupport.h"
#include "core/Common.h"
#include "core/Copycont.h"
#include "core/Utility.h"
#include "platform/dbe/Dbe.h"
#include "platform/ui/MessageBox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QDateTime kNow(QDate(2024, 3, 6), QTime(11, 0));
const QDate kToday = kNow.date();
constexpr const char* kMeg = "ALBRIGHT2206205032060";   // Megan Albright, FITNESS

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

  static std::vector<dbe::Value> key(const Key& k) {
    return {dbe::Date{utility::dayOfDate(k.date)}, dbe::Time{k.time.msecsSinceStartOfDay()}, std::string(kMeg),
            std::string(k.type)};
  }

  // Adds a row of Megan's; TimeAdded tells the rows apart.
  static void addEvent(const Key& k, bool completed, const char* summary = "Review", const char* memo = "",
                       int addedSecond = 0) {
    auto t = db().table("EVENT.DB");
    t->open();
    t->append();
    const auto kv = key(k);
    const char* names[] = {"EventDate", "EventTime", "Recno", "Type"};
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

  static std::unique_ptr<dbe::Cursor> rowAt(const Key& k) {
    auto t = db().table("EVENT.DB");
    t->open();
    if (!t->findKey(key(k))) return nullptr;
    return t;
  }

  // Opens the editor on `k` and runs `act` while it is shown.
  static int runEditor(const Key& k, std::function<void(TfrmRemind*)> act, RemindHandovers h = {}) {
    TfrmRemind editor;
    editor.handovers = std::move(h);
    editor.eventDate = k.date;
    editor.eventTime = k.time;
    editor.eventRecno = kMeg;
    editor.eventType = k.type;
    whenModal<TfrmRemind>(std::move(act));
    return editor.exec();
  }

  static void setTime(TfrmRemind* f, const QTime& t) {
    f->tblEvent().edit();
    f->tblEvent().fieldByName("EventTime").setAsTime(dbe::Time{t.msecsSinceStartOfDay()});
  }

  QString folder;
};

}  // namespace

TEST_F(RemindTest, SaveKeepsOrMovesTheTimeAndFailsPastMidnight) {
  const QDate day = kToday;
  addEvent({day, QTime(9, 0), "CALL"}, false, "Sibling", "", 1);
  addEvent({day, QTime(23, 59, 59), "CALL"}, false, "Last", "", 2);
  addEvent({day, QTime(10, 0), "CALL"}, false, "Mine", "", 3);

  // Unchanged: the row's own key is its own.
  runEditor({day, QTime(10, 0), "CALL"}, [](TfrmRemind* f) {
    f->tblEvent().edit();
    f->btSaveClick();
    EXPECT_EQ(f->tblEvent().state(), dbe::State::Browse);
    f->btCloseClick();
  });
  EXPECT_EQ(timesOf(day, "CALL"), (QList<QTime>{QTime(9, 0), QTime(10, 0), QTime(23, 59, 59)}));

  // Onto the sibling's key: one second later.
  runEditor({day, QTime(10, 0), "CALL"}, [](TfrmRemind* f) {
    setTime(f, QTime(9, 0));
    f->btSaveClick();
    f->btCloseClick();
  });
  EXPECT_EQ(timesOf(day, "CALL"), (QList<QTime>{QTime(9, 0), QTime(9, 0, 1), QTime(23, 59, 59)}));

  // Onto the last second of the day: no free second is left; the row stays
  // in edit and nothing is saved.
  runEditor({day, QTime(9, 0, 1), "CALL"}, [](TfrmRemind* f) {
    setTime(f, QTime(23, 59, 59));
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    f->btSaveClick();
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    EXPECT_EQ(f->tblEvent().state(), dbe::State::Edit);
    EXPECT_TRUE(f->btSave->isEnabled());
    EXPECT_FALSE(f->btClose->isEnabled());
    f->tblEvent().beforeCancel = nullptr;
    f->btCancelClick();
    f->btCloseClick();
  });
  EXPECT_EQ(timesOf(day, "CALL"), (QList<QTime>{QTime(9, 0), QTime(9, 0, 1), QTime(23, 59, 59)}));
}

TEST_F(RemindTest, SaveWarnsOfWrongDatesAndSavesAnyway) {
  struct Case {
    int dayOffset;
    bool completed;
    const char* warning;   // nullptr: none
  };
  const Case cases[] = {
      {-1, false, "A scheduled event was scheduled in the PAST!"},
      {1, true, "A completed historical event was scheduled for the future!"},
      {0, false, nullptr},
      {0, true, nullptr},
      {1, false, nullptr},
      {-1, true, nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    const Key k{kToday.addDays(c.dayOffset), QTime(13, 0, n++), "TO-DO"};
    addEvent(k, c.completed);
    runEditor(k, [&c](TfrmRemind* f) {
      f->tblEvent().edit();
      f->tblEvent().fieldByName("Summary").setAsString("Changed");
      ui::testing::clearShownBoxes();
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
    const QString file = QStringLiteral("L%1.TXT").arg(n);
    const QString full = letters + "/" + file;
    QFile f(full);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const Key k{kToday, QTime(14, 0, n++), c.type};
    addEvent(k, true, c.fileAnswer ? file.toUtf8().constData() : "Review");
    RemindHandovers h;
    h.letterPath = [letters] { return letters; };
    ui::testing::clearShownBoxes();
    if (c.fileAnswer) ui::testing::setNextAnswer(c.fileAnswer);
    ui::testing::setNextAnswer(c.rowAnswer);
    const int result = runEditor(k, [](TfrmRemind* f) { f->btDelete->click(); }, h);
    EXPECT_EQ(result, QDialog::Accepted);
    QStringList asked;
    for (const auto& b : ui::testing::shownBoxes()) asked << b.text;
    QStringList want;
    if (c.fileAnswer) want << "Delete the letter file " + full + "?";
    want << QStringLiteral("Delete this %1?").arg(c.type);
    EXPECT_EQ(asked, want);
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
  EXPECT_EQ(editor.exec(), QDialog::Rejected);
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes()[0].text,
            "This event no longer exists.  It may have been deleted by another program.");
  ASSERT_TRUE(rowAt({kToday, QTime(16, 0), "CALL"}));
  EXPECT_FALSE(rowAt({kToday, QTime(16, 0), "CALL"})->fieldByName("Completed").asBoolean());
}

TEST_F(RemindTest, FollowUpsThatDoNotGoThroughLoseNoEvent) {
  struct Case {
    const char* name;
    const char* type;
    QPushButton* TfrmCompleteAction::*press;
    const char* standIn;   // the stand-in's message; nullptr: the hand-over succeeds
    const char* typeAfter; // nullptr: the row is gone afterwards
    bool completedAfter;
    const char* statusAfter;
  };
  const Case cases[] = {
      {"letter cancelled", "LETTER", &TfrmCompleteAction::btWrite, "Writing a letter is not available yet.", "LETTER",
       true, "T"},
      {"e-mail cancelled", "LETTER", &TfrmCompleteAction::btEmail,
       "Sending an e-mail message is not available yet.", "LETTER", true, "T"},
      {"dial cancelled before any call", "CALL", &TfrmCompleteAction::btDial, "Placing a call is not available yet.",
       "CALL", false, "H"},
      {"letter written", "LETTER", &TfrmCompleteAction::btWrite, nullptr, nullptr, false, ""},
      {"e-mail sent", "LETTER", &TfrmCompleteAction::btEmail, nullptr, nullptr, false, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Key k{kToday, QTime(17, 0, n++), c.type};
    addEvent(k, false, "Follow up", "Bring the price list");
    RemindHandovers h;
    h.markDone.currentDB = [] { return QStringLiteral("FITNESS"); };
    h.markDone.gotoRecno = [](const QString&, bool) { return true; };
    bool rowThereDuringStep = false;
    QString notesForStep;
    if (!c.standIn) {
      const auto step = [&] {
        rowThereDuringStep = rowAt(k) != nullptr;
        QPlainTextEdit kept;
        copycont::PutKeptMemoInMemo(&kept);   // what the step's log takes
        notesForStep = kept.toPlainText();
        return true;
      };
      h.markDone.quickLetter = step;
      h.markDone.sendEmail = step;
    }
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdYes);                 // Mark this ... as done?
    if (c.standIn) ui::testing::setNextAnswer(ui::IdOk);   // not available yet
    bool dial = false, write = false, email = false;
    const int result = runEditor(
        k,
        [&](TfrmRemind* f) {
          whenModal<TfrmCompleteAction>([&c](TfrmCompleteAction* d) { (d->*c.press)->click(); });
          f->btCompleteClick();
          dial = f->dialNow;
          write = f->writeLetterNow;
          email = f->sendEmailNow;
        },
        h);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dial, c.press == &TfrmCompleteAction::btDial);
    EXPECT_EQ(write, c.press == &TfrmCompleteAction::btWrite);
    EXPECT_EQ(email, c.press == &TfrmCompleteAction::btEmail);
    if (c.standIn) EXPECT_EQ(ui::testing::shownBoxes().last().text, c.standIn);
    // No notes wait for a later event.
    EXPECT_FALSE(copycont::MemoKept());

    if (c.typeAfter) {
      const auto row = rowAt({k.date, k.time, c.typeAfter});
      ASSERT_TRUE(row);
      EXPECT_EQ(row->fieldByName("Completed").asBoolean(), c.completedAfter);
      EXPECT_EQ(row->fieldByName("Status").asString(), c.statusAfter);
      EXPECT_EQ(row->fieldByName("Memo").asString(), "Bring the price list");
      EXPECT_FALSE(rowAt({k.date, k.time, "ATTEMPT"}));
    } else {
      EXPECT_TRUE(rowThereDuringStep);
      EXPECT_EQ(notesForStep, "Bring the price list");
      EXPECT_FALSE(rowAt(k));
    }
  }
}
