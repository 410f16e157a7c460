// Field captions, contact copy, the kept memo and posted input.
#include "core/Alias.h"
#include "core/Copycont.h"
#include "core/Util2.h"

#include "Tables.h"
#include "TestEnv.h"
#include "core/Utility.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

using testenv::openDataFolder;
using testenv::openTable;

// This returns the field's value as the cursor's string, for direct comparison with the literals.
std::string str(const dbe::Cursor& c, const char* field) { return c.fieldByName(field).asString(); }

}  // namespace

// ---- field captions -------------------------------------------------------------------

TEST(FieldCaption, UserLabelsAddressLabelsAndFixedNames) {
  dbe::Database& db = openDataFolder();
  auto database = openTable(db, "DATABASE.DB");
  // The FITNESS row holds the captions for the user, number, money and date fields.
  ASSERT_TRUE(database->findKey({std::string("FITNESS")}));
  auto settings = openTable(db, "SETTINGS.DB");
  // Labels as the user set them: read from the rows' edit buffers.
  database->edit();
  database->fieldByName("User3").setAsString("Birthday club");
  database->fieldByName("User4").setAsString("   ");
  database->fieldByName("Money2").setAsString("Fee  ");
  settings->edit();
  settings->fieldByName("lblZip").setAsString("Postcode");
  settings->fieldByName("lblState").setAsString("");
  settings->fieldByName("lblCity").setAsString("Town  ");

  struct Case {
    const char* field;
    const char* expected;
  };
  // A label of only blanks falls back to the field name, while an empty address label stays empty.
  // Trailing blanks are trimmed, so "Fee  " gives "Fee".
  const Case cases[] = {
      {"User1", "Membership type"}, {"User3", "Birthday club"}, {"User4", "User4"},
      {"Money2", "Fee"},            {"Date1", "Birthday"},      {"Category", "Category"},  // no such label
      {"Zip", "Postcode"},          {"State", ""},              {"City", "Town"},
      {"Country", "Country"},       {"Assistant", "Assistant"}, {"Memo", "Description"},
      {"customid", "Contacts"},     {"eventdatetime", "Date/Time"}, {"LastName", "LastName"},
      // Names compare without case, as the engine's do.
      {"CUSTOMID", "Contacts"},     {"EventDateTime", "Date/Time"}, {"memo", "Description"},
      {"user1", "Membership type"}, {"MONEY2", "Fee"},              {"zip", "Postcode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(alias::FieldCaption(QString::fromUtf8(c.field), database.get(), settings.get()),
              QString::fromUtf8(c.expected));
  }
  // Rows that cannot be read: user fields keep their names, address labels
  // are empty.
  EXPECT_EQ(alias::FieldCaption(QStringLiteral("User1"), nullptr, nullptr), QStringLiteral("User1"));
  EXPECT_EQ(alias::FieldCaption(QStringLiteral("Zip"), nullptr, nullptr), QString());
  // With the two rows passed in swapped positions, the user field is not found and keeps its own
  // name.
  EXPECT_EQ(alias::FieldCaption(QStringLiteral("User1"), settings.get(), database.get()), QStringLiteral("User1"));
  database->cancel();
  settings->cancel();
}

// ---- contact copy -----------------------------------------------------------------------

TEST(ContactCopy, NewContactFilledFromTheCopy) {
  dbe::Database& db = openDataFolder();
  auto contacts = openTable(db, "CONTACT.DB");
  // The calculated field is there to show that it is left out of the copy.
  contacts->addCalculatedField("Age1", dbe::FieldType::Integer);
  ASSERT_TRUE(contacts->findKey({std::string("ALBRIGHT2206205032060")}));
  const char* kept[] = {"Company", "Addr1", "City", "Zip", "Phone1", "Email1", "Category", "User1",
                        "Date1",   "Num1",  "Money1", "Marked", "DateChanged", "TimeChanged"};
  std::map<std::string, std::string> source;
  for (const char* f : kept) source[f] = str(*contacts, f);

  EXPECT_FALSE(copycont::PasteContactFields(*contacts, false));  // nothing copied yet
  // The memo is passed separately as the shown text, not read from the row. Its LF reaches the
  // pasted field as CR LF.
  copycont::CopyContactFields(*contacts, QStringLiteral("Shown note\nsecond line"));
  const QStringList names = copycont::CopiedFieldNames();
  EXPECT_TRUE(names.contains(QStringLiteral("Recno")));
  EXPECT_TRUE(names.contains(QStringLiteral("DB")));
  EXPECT_FALSE(names.contains(QStringLiteral("Memo")));
  EXPECT_FALSE(names.contains(QStringLiteral("Age1")));
  EXPECT_EQ(names.size(), copycont::CopiedValues().size());
  // The copied names cover every field except Memo and the calculated Age1.
  EXPECT_EQ(names.size(), contacts->fieldCount() - 2);

  // Not in edit mode: refused, and the copy still waits.
  EXPECT_FALSE(copycont::PasteContactFields(*contacts, true));
  ASSERT_TRUE(copycont::HasCopiedContact());

  // A fixed moment, including 500 milliseconds, lets the added date and time be compared exactly.
  const QDateTime now(QDate(2024, 5, 6), QTime(7, 8, 9, 500));
  contacts->append();
  // Passing true blanks the personal fields. A successful paste uses up the copy.
  ASSERT_TRUE(copycont::PasteContactFields(*contacts, true, now));
  EXPECT_FALSE(copycont::HasCopiedContact());
  // The paste also writes the source row's Recno, so a new key is set before post.
  contacts->fieldByName("Recno").setAsString("COPYROW1");
  contacts->post();

  ASSERT_TRUE(contacts->findKey({std::string("COPYROW1")}));
  for (const char* f : kept) EXPECT_EQ(str(*contacts, f), source[f]) << f;
  EXPECT_EQ(str(*contacts, "DB"), "FITNESS");
  for (const char* f : {"FirstName", "LastName", "Dear", "MailAddr"}) EXPECT_EQ(str(*contacts, f), "") << f;
  EXPECT_EQ(str(*contacts, "Memo"), "Shown note\r\nsecond line");
  // The date is compared as the day number that utility::dayOfDate gives.
  EXPECT_EQ(contacts->fieldByName("DateAdded").asDate().day, utility::dayOfDate(now.date()));
  EXPECT_EQ(contacts->fieldByName("TimeAdded").asTime().ms, now.time().msecsSinceStartOfDay());
  EXPECT_FALSE(copycont::PasteContactFields(*contacts, false));  // one paste per copy

  // Without blanking, the personal fields come along.
  ASSERT_TRUE(contacts->findKey({std::string("ALBRIGHT2206205032060")}));
  // An empty shown memo leaves the pasted Memo empty.
  copycont::CopyContactFields(*contacts, QString());
  contacts->append();
  ASSERT_TRUE(copycont::PasteContactFields(*contacts, false, now));
  contacts->fieldByName("Recno").setAsString("COPYROW2");
  contacts->post();
  ASSERT_TRUE(contacts->findKey({std::string("COPYROW2")}));
  EXPECT_EQ(str(*contacts, "LastName"), "Albright");
  EXPECT_EQ(str(*contacts, "Dear"), "Megan");
  EXPECT_EQ(str(*contacts, "Memo"), "");
}

// A table lacking fields, or holding one of another type, takes the rest.
TEST(ContactCopy, PasteIntoAnotherShapeOfTable) {
  dbe::Database& db = openDataFolder();
  auto contacts = openTable(db, "CONTACT.DB");
  ASSERT_TRUE(contacts->findKey({std::string("ALBRIGHT2206205032060")}));
  copycont::CopyContactFields(*contacts, QStringLiteral("note"));

  // The scratch database lives in the test folder, so the odd table made here stays apart from the
  // delivered data.
  dbe::Database& scratch = dbe::Session::instance().databaseAt(testenv::scratchDir().toStdString());
  dbe::TableSchema schema;
  schema.fields = {{"Recno", dbe::FieldType::Alpha, 21}, {"Company", dbe::FieldType::Alpha, 45},
                   {"Phone1", dbe::FieldType::Integer, 0},  // "(614) 555-0100" does not convert
                   {"City", dbe::FieldType::Alpha, 4},      // cut to the width
                   {"Memo", dbe::FieldType::Memo, 20}};
  schema.keyFieldCount = 1;
  scratch.createTable("OTHER.DB", schema);
  auto other = openTable(scratch, "OTHER.DB");
  other->append();
  // Fields missing from the target are skipped. A value that will not convert leaves the field
  // null, and text longer than the field is cut to its width, 4 characters for City.
  ASSERT_TRUE(copycont::PasteContactFields(*other, true));
  other->post();
  other->first();
  EXPECT_EQ(str(*other, "Recno"), "ALBRIGHT2206205032060");
  EXPECT_EQ(str(*other, "Company"), str(*contacts, "Company"));
  EXPECT_TRUE(other->fieldByName("Phone1").isNull());
  EXPECT_EQ(str(*other, "City"), "Colu");
  EXPECT_EQ(str(*other, "Memo"), "note");
}

// ---- the kept memo ----------------------------------------------------------------------

TEST(KeptMemo, CarriedOnceToTheNextWindow) {
  QPlainTextEdit memo;
  memo.setPlainText(QStringLiteral("as it was"));
  // With nothing kept, the memo keeps its own text.
  copycont::PutKeptMemoInMemo(&memo);  // nothing kept
  EXPECT_EQ(memo.toPlainText(), QStringLiteral("as it was"));

  QPlainTextEdit editorNotes;
  editorNotes.setPlainText(QStringLiteral("Call about\nthe renewal"));
  copycont::KeepMemo(&editorNotes);
  ASSERT_TRUE(copycont::MemoKept());

  // A contact copy in between does not replace the waiting note.
  dbe::Database& db = openDataFolder();
  auto contacts = openTable(db, "CONTACT.DB");
  contacts->first();
  // Copying a contact after keeping a memo leaves the kept memo in place.
  copycont::CopyContactFields(*contacts, QStringLiteral("contact description"));

  copycont::PutKeptMemoInMemo(&memo);
  EXPECT_EQ(memo.toPlainText(), QStringLiteral("Call about\nthe renewal"));
  EXPECT_FALSE(copycont::MemoKept());
  memo.setPlainText(QStringLiteral("typed"));
  // The first put used up the kept memo, so this put changes nothing.
  copycont::PutKeptMemoInMemo(&memo);
  EXPECT_EQ(memo.toPlainText(), QStringLiteral("typed"));

  // Into an event row's memo field.
  auto events = openTable(db, "EVENT.DB");
  events->first();
  events->edit();
  const std::string before = str(*events, "Memo");
  // With no memo kept, nothing is written and false is returned.
  EXPECT_FALSE(copycont::PutKeptMemoInField(*events));
  EXPECT_EQ(str(*events, "Memo"), before);
  copycont::KeepMemo(QStringLiteral("Letter sent\nby post"));
  EXPECT_TRUE(copycont::PutKeptMemoInField(*events));
  // The LF in the kept text is stored as CR LF in the field.
  EXPECT_EQ(str(*events, "Memo"), "Letter sent\r\nby post");
  EXPECT_FALSE(copycont::MemoKept());
  events->cancel();

  // A field that cannot take it: reported, and nothing waits afterwards.
  copycont::KeepMemo(QStringLiteral("x"));
  EXPECT_FALSE(copycont::PutKeptMemoInField(*events));  // not in edit mode
  EXPECT_FALSE(copycont::MemoKept());
}

// ---- posted input ------------------------------------------------------------------------

namespace {

// This holds two line edits and a memo in a vertical layout. It is shown, and its events are run,
// so the controls have sizes and can take focus.
struct Window {
  QWidget window;
  QLineEdit* edit = new QLineEdit;
  QLineEdit* other = new QLineEdit;
  QPlainTextEdit* memo = new QPlainTextEdit;
  Window() {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    layout->addWidget(other);
    layout->addWidget(memo);
    window.resize(300, 300);
    window.show();
    QApplication::processEvents();
  }
};

// This delivers the queued events. The posting calls only queue them, so nothing happens to a
// control until this runs.
void runPostedEvents() { QCoreApplication::sendPostedEvents(); }

}  // namespace

TEST(PostedInput, TypedTextArrivesAfterTheHandlerReturns) {
  Window w;
  struct Case {
    const char* what;
    QWidget* target;  // null: the focused control
    QString typed;
    QString lineText, memoText;
  };
  // The focus is put on the other edit, so the cases that name a target do not depend on where the
  // focus is.
  w.other->setFocus();
  const Case cases[] = {
      {"into an edit", w.edit, QStringLiteral("Hi there"), QStringLiteral("Hi there"), QString()},
      {"nothing posted for empty text", w.edit, QString(), QString(), QString()},
      {"backspace deletes", w.edit, QStringLiteral("ab\bc"), QStringLiteral("ac"), QString()},
      {"accents and signs", w.edit, QStringLiteral("Zoë & 5€"), QStringLiteral("Zoë & 5€"), QString()},
      {"returns make lines in a memo", w.memo, QStringLiteral("one\rtwo"), QString(), QStringLiteral("one\ntwo")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.edit->clear();
    w.memo->clear();
    util2::PostText(c.typed, c.target);
    // Before the queued events run, the edit still shows nothing.
    EXPECT_TRUE(w.edit->text().isEmpty());  // nothing yet
    runPostedEvents();
    EXPECT_EQ(w.edit->text(), c.lineText);
    EXPECT_EQ(w.memo->toPlainText(), c.memoText);
  }

  // No control named: the one with the focus.
  w.other->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), w.other);
  util2::PostText(QStringLiteral("xyz"), nullptr);
  runPostedEvents();
  EXPECT_EQ(w.other->text(), QStringLiteral("xyz"));

  // A control gone before the events run: they are dropped.
  auto* doomed = new QLineEdit(&w.window);
  util2::PostText(QStringLiteral("lost"), doomed);
  util2::PostClick(doomed, 1, 1);
  // The control is deleted while its events are still queued. The run after it has no expectation:
  // it only has to deliver those events without the control.
  delete doomed;
  runPostedEvents();
}

TEST(PostedInput, EndKeyAndClickMoveTheCaret) {
  Window w;
  w.edit->setText(QStringLiteral("abcdef"));
  w.edit->setCursorPosition(0);
  // The End key is only queued, so the caret stays at 0 until the events run.
  util2::PostEndKey(w.edit);
  EXPECT_EQ(w.edit->cursorPosition(), 0);
  runPostedEvents();
  EXPECT_EQ(w.edit->cursorPosition(), 6);

  // A click left of the text puts the caret at its start, one right of the
  // text at its end; the click gives the edit the focus.
  w.other->setFocus();
  // The click lands 1 pixel from the left edge, before the text, putting the caret at 0 and moving
  // the focus from the other edit.
  util2::PostClick(w.edit, 1, w.edit->height() / 2);
  runPostedEvents();
  EXPECT_EQ(w.edit->cursorPosition(), 0);
  EXPECT_EQ(QApplication::focusWidget(), w.edit);
  // The click 3 pixels from the right edge lands past the six characters, so the caret goes to 6.
  util2::PostClick(w.edit, w.edit->width() - 3, w.edit->height() / 2);
  runPostedEvents();
  EXPECT_EQ(w.edit->cursorPosition(), 6);

  // In a memo the coordinates are those of its text area.
  w.memo->setPlainText(QStringLiteral("first\nsecond"));
  // The cursor rectangle at the start of the second block is in the memo's text-area coordinates,
  // which the posted click uses.
  const QRect line2 = w.memo->cursorRect(QTextCursor(w.memo->document()->findBlockByNumber(1)));
  util2::PostClick(w.memo, line2.left() + 1, line2.center().y());
  runPostedEvents();
  EXPECT_EQ(w.memo->textCursor().blockNumber(), 1);
  EXPECT_EQ(QApplication::focusWidget(), w.memo);
}
