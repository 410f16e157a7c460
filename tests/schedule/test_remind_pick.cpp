// The event editor's quick picks on its subject, where and notes boxes, and
// the spell check of its notes.
#include "schedule/Remind.h"
#include "schedule/RemindPick.h"

#include "DataFolder.h"
#include "PickerTestSupport.h"
#include "core/windows/Popup.h"
#include "core/Common.h"
#include "core/Utility.h"
#include "platform/dbe/Dbe.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DbControls.h"
#include "platform/ui/spell/SpellDialog.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The key built from this date, a 10:00 time, kMeg and the type matches the fields runEditor gives
// the editor, so the editor opens on the row addEvent wrote.
const QDate kDay(2024, 3, 6);
constexpr const char* kMeg = "ALBRIGHT2206205032060";

// Each test gets a freshly made data folder registered under the "OMBRX" alias, which db() then
// resolves through the session.
struct RemindPickTest : ::testing::Test {
  std::unique_ptr<TfrmPopup> popup;
  void SetUp() override {
    const QString folder = testenv::makeDataFolder();
    dbe::AliasRegistry::add("OMBRX", "PARADOX", folder.toStdString());
    popup = std::make_unique<TfrmPopup>();
  }
  static dbe::Database& db() { return dbe::Session::instance().database("OMBRX"); }
  // The value order matches the field names addEvent writes and the key storedMemo passes to
  // findKey.
  static std::vector<dbe::Value> key(const char* type) {
    return {dbe::Date{utility::dayOfDate(kDay)}, dbe::Time{QTime(10, 0).msecsSinceStartOfDay()}, std::string(kMeg),
            std::string(type)};
  }
  static void addEvent(const char* type, const char* memo) {
    auto t = db().table("EVENT.DB");
    t->open();
    t->append();
    const auto kv = key(type);
    const char* names[] = {"EventDate", "EventTime", "Recno", "Type"};
    for (int i = 0; i < 4; ++i) t->fieldByName(names[i]).setValue(kv[i]);
    t->fieldByName("Summary").setAsString("Review");
    t->fieldByName("Memo").setAsString(memo);
    t->fieldByName("Status").setAsString("T");
    t->post();
  }
  // Returns "-" when no row matches, so a missing row is told apart from an empty memo.
  static QString storedMemo(const char* type) {
    auto t = db().table("EVENT.DB");
    t->open();
    return t->findKey(key(type)) ? QString::fromStdString(t->fieldByName("Memo").asString()) : QString("-");
  }
  // The modal handler is registered before exec, so act runs while the editor is open;
  // btCloseClick afterwards lets exec return.
  static void runEditor(const char* type, std::function<void(TfrmRemind*)> act) {
    TfrmRemind editor;
    editor.eventDate = kDay;
    editor.eventTime = QTime(10, 0);
    editor.eventRecno = kMeg;
    editor.eventType = type;
    whenModal<TfrmRemind>([act](TfrmRemind* f) {
      act(f);
      f->btCloseClick();
    });
    editor.exec();
  }
};

}  // namespace

// CALL and ATTEMPT share one list, and NOTE maps to an empty string; streaming the type names the
// failing row.
TEST(RemindPick, NoteListsByType) {
  const char* const rows[][2] = {{"LETTER", "LetterNote"}, {"TO-DO", "TodoNote"}, {"MEETING", "MeetingNote"},
                                 {"CALL", "CallNote"},     {"ATTEMPT", "CallNote"}, {"NOTE", ""}};
  for (const auto& r : rows) EXPECT_STREQ(RemindNoteList(r[0]), r[1]) << r[0];
}

TEST_F(RemindPickTest, DoubleClickOnACallSubjectOpensCallSubject) {
  addEvent("CALL", "");
  QString list, group;
  runEditor("CALL", [&](TfrmRemind* f) {
    f->edSubjectCall->setFocus();
    // Pending events are processed so the focus change lands before the double click.
    QCoreApplication::processEvents();
    // Registered before the double click; it records which list and group the popup was given and
    // cancels, so nothing is inserted.
    whenModal<TfrmPopup>([&](TfrmPopup* p) {
      list = p->popupList;
      group = p->popupGroup;
      p->btCancelClick();
    });
    doubleClick(f->edSubjectCall, f->edSubjectCall->rect().center());
  });
  EXPECT_EQ(list, "CallSubject");
  EXPECT_EQ(group, "ALL!!!!!");
}

TEST_F(RemindPickTest, AltEnterInALettersNotesOpensLetterNoteAndAddsNoLine) {
  addEvent("LETTER", "Dear");
  QString list, memo;
  runEditor("LETTER", [&](TfrmRemind* f) {
    f->memo->setFocus();
    QCoreApplication::processEvents();
    whenModal<TfrmPopup>([&](TfrmPopup* p) {
      list = p->popupList;
      // With no selection, OK inserts nothing, so any change to the memo could only come from the
      // key presses.
      p->ListBox1->clearSelection();
      p->btOKClick();
    });
    QTest::keyPress(f->memo, Qt::Key_Return, Qt::AltModifier);
    QTest::keyPress(f->memo, Qt::Key_Return, Qt::AltModifier);   // the key held down
    QTest::keyRelease(f->memo, Qt::Key_Return, Qt::AltModifier);
    // Read while the editor is still open; "Dear" unchanged shows neither press added a line.
    memo = f->memo->toPlainText();
  });
  EXPECT_EQ(list, "LetterNote");
  EXPECT_EQ(memo, "Dear");
}

TEST_F(RemindPickTest, SpellCheckPostsOrCancelsOnlyTheEditItStarted) {
  addEvent("MEETING", "Bring the contrct");
  runEditor("MEETING", [&](TfrmRemind* f) {
    // OK on a row not being edited: posted.
    whenModal<ui::spell::SpellDialog>([](ui::spell::SpellDialog* d) {
      d->edChange->setText("contract");
      d->btChange->click();
    });
    // Browse state afterwards means the edit the check began was posted, and the stored memo
    // confirms the change was written.
    EXPECT_EQ(RemindSpellCheck(*f), QDialog::Accepted);
    EXPECT_EQ(f->tblEvent().state(), dbe::State::Browse);
    EXPECT_EQ(storedMemo("MEETING"), "Bring the contract");

    // Cancel on a row not being edited: the edit goes without "Cancel changes?"
    // (a box nobody expected fails the test); what was changed is undone.
    f->tblEvent().edit();
    f->tblEvent().fieldByName("Memo").setAsString("Bring the agnda and mnutes");
    // Posting first leaves the table in Browse, so the check must start its own edit.
    f->tblEvent().post();
    whenModal<ui::spell::SpellDialog>([](ui::spell::SpellDialog* d) {
      d->edChange->setText("agenda");
      d->btChange->click();
      // Cancel after a Change must undo that change too, which the unchanged memo below checks.
      d->btCancel->click();
    });
    EXPECT_EQ(RemindSpellCheck(*f), QDialog::Rejected);
    EXPECT_EQ(f->tblEvent().state(), dbe::State::Browse);
    EXPECT_EQ(f->memo->toPlainText(), "Bring the agnda and mnutes");

    // An edit the user began stays open.
    f->tblEvent().edit();
    whenModal<ui::spell::SpellDialog>([](ui::spell::SpellDialog* d) { d->btCancel->click(); });
    EXPECT_EQ(RemindSpellCheck(*f), QDialog::Rejected);
    // The table stays in the Edit state the test opened; the cancel that follows discards it, so
    // the posted memo is what remains stored.
    EXPECT_EQ(f->tblEvent().state(), dbe::State::Edit);
    f->tblEvent().cancel();
  });
  // Checked after the editor has closed, from a fresh table lookup.
  EXPECT_EQ(storedMemo("MEETING"), "Bring the agnda and mnutes");
}
