// Data-aware controls: typing edits, moving on posts, Escape cancels; each
// control shows and writes its field; the navigator and the search box move
// the cursor; the focused entry control takes the window colour.
#include "tests/dbe/EngineFixture.h"
#include "Modal.h"

#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Refusal.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"
#include "platform/ui/data/DbNavigator.h"
#include "platform/ui/data/FieldLink.h"
#include "platform/ui/data/IncrementalSearch.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace enginetest;
using dbe::FieldType;
using ui::data::DataSource;

namespace {

dbe::TableSchema peopleSchema() {
  dbe::TableSchema s;
  s.fields = {{"Recno", FieldType::Alpha, 10}, {"Name", FieldType::Alpha, 12}, {"Active", FieldType::Logical},
              {"Kind", FieldType::Short},      {"Born", FieldType::Date},      {"Notes", FieldType::Memo},
              {"Photo", FieldType::Graphic},   {"Flag", FieldType::Alpha, 1}};
  s.keyFieldCount = 1;
  return s;
}

struct People {
  dbe::Database& db;
  std::unique_ptr<dbe::Cursor> cursor;
  DataSource ds;
  QWidget form;
  QVBoxLayout* box = new QVBoxLayout(&form);

  People() : db(freshDatabase("people")) {
    db.createTable("PEOPLE", peopleSchema());
    cursor = db.table("people");
    cursor->open();
    for (int i = 0; i < 5; ++i)
      addRow(*cursor, {{"Recno", "P" + std::to_string(i)},
                       {"Name", "Person " + std::to_string(i)},
                       {"Kind", int64_t{i % 3}},
                       {"Flag", std::string(i % 2 ? "T" : "F")}});
    cursor->first();
    ds.setCursor(cursor.get());
  }
  template <class W>
  W* add(const char* field) {
    auto* w = new W(&form);
    box->addWidget(w);
    w->setDataSource(&ds);
    w->setDataField(field);
    return w;
  }
  void show() {
    form.show();
    QApplication::setActiveWindow(&form);
    QApplication::processEvents();
  }
  // The stored row, read by a cursor of its own.
  std::string stored(const std::string& recno, const char* field) {
    auto c = db.table("people");
    c->open();
    if (!c->findKey({recno})) return "<missing>";
    return c->fieldByName(field).asString();
  }
};

QByteArray pngBytes() {
  QImage img(4, 3, QImage::Format_RGB32);
  img.fill(Qt::blue);
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return bytes;
}

}  // namespace

TEST(DataControls, TypingEditsMovingOnPostsEscapeCancels) {
  People p;
  auto* name = p.add<ui::data::DbEdit>("Name");
  auto* other = p.add<ui::data::DbEdit>("Recno");
  ui::data::DbNavigator nav(&p.form);
  nav.setDataSource(&p.ds);
  p.show();
  EXPECT_EQ(name->text(), "Person 0");
  EXPECT_EQ(name->maxLength(), 12);

  name->setFocus();
  name->selectAll();
  QTest::keyClicks(name, "Acme");
  EXPECT_EQ(p.cursor->state(), dbe::State::Edit);
  EXPECT_EQ(name->text(), "Acme");   // entering edit mode kept what was typed
  EXPECT_TRUE(nav.button(ui::data::DbNavigator::Post)->isEnabled());
  EXPECT_FALSE(nav.button(ui::data::DbNavigator::Next)->isEnabled());
  p.cursor->next();   // as a grid or a key would move it
  EXPECT_EQ(p.cursor->state(), dbe::State::Browse);
  EXPECT_EQ(p.stored("P0", "Name"), "Acme");
  EXPECT_EQ(name->text(), "Person 1");

  // Escape drops the change and the edit.
  name->setFocus();
  name->selectAll();
  QTest::keyClicks(name, "Zed");
  ASSERT_EQ(p.cursor->state(), dbe::State::Edit);
  QTest::keyClick(name, Qt::Key_Escape);
  EXPECT_EQ(p.cursor->state(), dbe::State::Browse);
  EXPECT_EQ(name->text(), "Person 1");
  EXPECT_EQ(p.stored("P1", "Name"), "Person 1");

  // Leaving the edit writes the field, so other controls of it see the value;
  // text longer than the field is cut by the field.
  name->setFocus();
  name->selectAll();
  QTest::keyClicks(name, "A very long name indeed");
  EXPECT_EQ(name->text(), "A very long ");   // maxLength 12
  other->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(p.cursor->fieldByName("Name").asString(), "A very long ");
  nav.doAction(ui::data::DbNavigator::Post);
  EXPECT_EQ(p.stored("P1", "Name"), "A very long ");

  // A value the field refuses is reported and refuses the post.
  auto* kind = p.add<ui::data::DbEdit>("Kind");
  kind->setFocus();
  kind->selectAll();
  QTest::keyClicks(kind, "x1");
  ui::testing::setNextAnswer(ui::IdOk);
  nav.doAction(ui::data::DbNavigator::Post);
  EXPECT_EQ(p.cursor->state(), dbe::State::Edit);
  EXPECT_EQ(ui::testing::shownBoxes().size(), 1);
  nav.doAction(ui::data::DbNavigator::Cancel);
  EXPECT_EQ(kind->text(), "1");
}

// The row re-read while it is edited (its controls switched off and on, a
// refresh) keeps every key typed and not yet written to the field; a new
// value of the field itself still shows.
TEST(DataControls, TypedTextSurvivesTheRowBeingReadAgainWhileEdited) {
  People p;
  auto* notes = p.add<ui::data::DbMemo>("Notes");
  auto* name = p.add<ui::data::DbEdit>("Name");
  p.show();
  p.cursor->insert();
  p.cursor->fieldByName("Recno").setAsString("N1");
  notes->setFocus();
  QTest::keyClicks(notes, "Prefers ");
  p.cursor->disableControls();
  p.cursor->enableControls();
  QTest::keyClicks(notes, "morning calls");
  EXPECT_EQ(notes->toPlainText(), "Prefers morning calls");
  name->setFocus();
  QTest::keyClicks(name, "Meg");
  p.cursor->disableControls();
  p.cursor->enableControls();
  EXPECT_EQ(name->text(), "Meg");
  p.cursor->fieldByName("Name").setAsString("Megan");
  EXPECT_EQ(name->text(), "Megan");
  p.cursor->post();
  EXPECT_EQ(p.stored("N1", "Notes"), "Prefers morning calls");
  EXPECT_EQ(p.stored("N1", "Name"), "Megan");
}

TEST(DataControls, EachControlShowsAndWritesItsField) {
  People p;
  auto* active = p.add<ui::data::DbCheckBox>("Active");
  auto* flag = p.add<ui::data::DbCheckBox>("Flag");
  auto* kind = p.add<ui::data::DbRadioGroup>("Kind");
  kind->setItems({"Call", "Letter", "Meeting"});
  kind->setValues({"0", "1", "2"});
  auto* label = p.add<ui::data::DbText>("Name");
  auto* memo = p.add<ui::data::DbMemo>("Notes");
  auto* photo = p.add<ui::data::DbImage>("Photo");
  auto* born = p.add<ui::data::DbDateEdit>("Born");
  auto* lookup = p.add<ui::data::DbLookupCombo>("Kind");
  dbe::TableSchema kinds;
  kinds.fields = {{"Kind", FieldType::Short}, {"Caption", FieldType::Alpha, 20}};
  kinds.keyFieldCount = 1;
  p.db.createTable("KINDS", kinds);
  auto list = p.db.table("kinds");
  list->open();
  for (int i = 0; i < 3; ++i) addRow(*list, {{"Kind", int64_t{i}}, {"Caption", "kind " + std::to_string(i)}});
  list->first();
  lookup->setListSource(list.get(), "Kind", "Caption");
  p.show();

  ASSERT_TRUE(p.cursor->findKey({std::string("P1")}));
  EXPECT_FALSE(active->isChecked());
  EXPECT_TRUE(flag->isChecked());   // "T"
  EXPECT_EQ(kind->itemIndex(), 1);
  EXPECT_EQ(label->text(), "Person 1");
  EXPECT_TRUE(born->isBlank());
  EXPECT_FALSE(photo->hasPicture());
  EXPECT_EQ(lookup->currentText(), "kind 1");
  EXPECT_EQ(lookup->count(), 3);

  // Clicks write at once and put the row in edit mode.
  active->click();
  EXPECT_EQ(p.cursor->state(), dbe::State::Edit);
  EXPECT_TRUE(p.cursor->fieldByName("Active").asBoolean());
  flag->click();
  EXPECT_EQ(p.cursor->fieldByName("Flag").asString(), "F");
  kind->findChildren<QAbstractButton*>()[2]->click();
  EXPECT_EQ(p.cursor->fieldByName("Kind").asInteger(), 2);
  EXPECT_EQ(lookup->currentText(), "kind 2");   // another control of the field follows
  lookup->setCurrentIndex(0);
  emit lookup->activated(0);
  EXPECT_EQ(kind->itemIndex(), 0);

  memo->setFocus();
  QTest::keyClicks(memo, "line one");
  QTest::keyClick(memo, Qt::Key_Return);
  QTest::keyClicks(memo, "line two");
  born->setDate(QDate(2024, 2, 29));
  p.cursor->fieldByName("Photo").setAsBlob([] {
    const QByteArray b = pngBytes();
    return dbe::Blob(b.begin(), b.end());
  }());
  EXPECT_TRUE(photo->hasPicture());
  EXPECT_EQ(photo->pixmap().size(), QSize(4, 3));
  p.cursor->post();
  EXPECT_EQ(p.stored("P1", "Notes"), "line one\r\nline two");
  EXPECT_EQ(p.stored("P1", "Born"), "2/29/2024");
  EXPECT_EQ(p.stored("P1", "Active"), "True");
  EXPECT_EQ(p.stored("P1", "Kind"), "0");
  EXPECT_EQ(memo->toPlainText(), "line one\nline two");

  // A date emptied by the user is stored blank.
  p.cursor->next();
  p.cursor->prior();
  EXPECT_EQ(born->date(), QDate(2024, 2, 29));
  born->setFocus();
  QTest::keyClick(born, Qt::Key_Delete, Qt::ControlModifier);
  p.cursor->post();
  EXPECT_EQ(p.stored("P1", "Born"), "");

  // Without a source, or with a read-only link, nothing can be changed.
  p.ds.setEnabled(false);
  EXPECT_EQ(label->text(), "");
  EXPECT_FALSE(active->isEnabled());
  p.ds.setEnabled(true);
  auto* ro = p.add<ui::data::DbEdit>("Name");
  ro->setReadOnly(true);
  EXPECT_TRUE(ro->isReadOnly());
}

// A date refused when the box is left with Tab: the focus comes back with
// the text selected, so the correction typed next replaces it.
TEST(DataControls, ARefusedDateIsSelectedForItsCorrection) {
  People p;
  auto* born = p.add<ui::data::DbDateEdit>("Born");
  auto* name = p.add<ui::data::DbEdit>("Name");
  p.show();
  born->setFocus(Qt::TabFocusReason);
  QTest::keyClicks(born, "2/31/2022");
  // The message on screen, its OK clicked: the form is activated again once
  // the box has gone.
  const bool hooked = ui::testing::setHookEnabled(false);
  QString said;
  testenv::whenModal<QMessageBox>([&said](QMessageBox& box) {
    said = box.text();
    QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
  });
  QTest::keyClick(born, Qt::Key_Tab);
  QApplication::processEvents();
  ui::testing::setHookEnabled(hooked);
  // The window manager activates the form again after the box has gone.
  QApplication::setActiveWindow(&p.form);
  QApplication::processEvents();
  EXPECT_TRUE(said.contains("is not a possible date")) << said.toStdString();
  EXPECT_EQ(QApplication::focusWidget(), born);
  EXPECT_EQ(born->selectedText(), "2/31/2022");
  QTest::keyClicks(QApplication::focusWidget(), "3/1/2022");
  EXPECT_EQ(born->text(), "3/1/2022");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), name);
  EXPECT_EQ(p.cursor->fieldByName("Born").asDate().day, 44621);   // 1 March 2022
}

// Leaving a box for a button reads the box unless the button drops the
// window's edits, whatever the button's caption: a Close that keeps what its
// window edits takes the typed text into the field (or refuses it); a button
// that drops the edits (a Cancel, a Close that keeps nothing) reads nothing,
// says nothing and leaves the field as it was.
TEST(DataControls, LeavingABoxForAButtonReadsItUnlessTheButtonDropsTheEdits) {
  People p;
  auto* name = p.add<ui::data::DbEdit>("Name");
  auto* kind = p.add<ui::data::DbEdit>("Kind");
  p.show();
  struct Row {
    const char* caption;
    bool drops;
    ui::data::DbEdit* box;
    const char* typed;
    const char* field;   // the field's value after the click
    int refusals;
  };
  const Row rows[] = {
      {"Close", false, name, "Acme", "Acme", 0},
      {"Close", false, kind, "x1", "0", 1},
      {"Cancel", false, name, "Acme", "Acme", 0},
      {"Close", true, kind, "x1", "0", 0},
      {"C&lose", true, name, "Acme", "Person 0", 0},
      {"Cancel", true, kind, "x1", "0", 0},
      {"&Done", true, name, "Acme", "Person 0", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.caption) + (r.drops ? ", drops the edits" : ", keeps the edits") + ", typed " + r.typed);
    ui::testing::clearShownBoxes();
    auto* button = new QPushButton(QString::fromUtf8(r.caption), &p.form);
    p.box->addWidget(button);
    if (r.drops) ui::setDropsEdits(button);
    EXPECT_EQ(ui::dropsEdits(button), r.drops);
    r.box->setFocus();
    r.box->selectAll();
    QTest::keyClicks(r.box, r.typed);
    ASSERT_EQ(p.cursor->state(), dbe::State::Edit);
    if (r.refusals) ui::testing::setNextAnswer(ui::IdOk);
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(ui::testing::shownBoxes().size(), r.refusals);
    EXPECT_EQ(p.cursor->fieldByName(r.box == name ? "Name" : "Kind").asString(), r.field);
    EXPECT_EQ(p.stored("P0", "Name"), "Person 0");
    EXPECT_EQ(p.stored("P0", "Kind"), "0");
    p.cursor->cancel();
    ui::testing::clearAnswers();
    delete button;
  }
}

TEST(DataControls, NavigatorAndIncrementalSearch) {
  dbe::Database& db = freshDatabase("search");
  db.createTable("CONTACT", contactSchema());
  auto c = db.table("contact");
  c->setIndexName("LastFirst");
  c->open();
  int n = 0;
  for (const char* d : {"A", "B"})
    for (const char* last : {"Adams", "clark", "Clarke", "Dunn", "Evans"})
      addRow(*c, {{"Recno", "R" + std::to_string(n++)}, {"DB", std::string(d)}, {"LastName", std::string(last)}});
  c->setRange({std::string("B")}, {std::string("B")});
  DataSource ds;
  ds.setCursor(c.get());

  ui::data::DbNavigator nav;
  nav.setDataSource(&ds);
  nav.setVisibleButtons({ui::data::DbNavigator::First, ui::data::DbNavigator::Prior, ui::data::DbNavigator::Next,
                         ui::data::DbNavigator::Last});
  nav.setHints({"First contact", "Prior contact", "Next contact", "Last contact"});
  EXPECT_EQ(nav.button(ui::data::DbNavigator::Next)->toolTip(), "Next contact");
  EXPECT_TRUE(nav.button(ui::data::DbNavigator::Insert)->isHidden());
  EXPECT_FALSE(nav.button(ui::data::DbNavigator::First)->isEnabled());   // at the start
  int clicks = 0;
  QObject::connect(&nav, &ui::data::DbNavigator::clicked, [&] { ++clicks; });
  nav.button(ui::data::DbNavigator::Last)->click();
  EXPECT_EQ(c->fieldByName("LastName").asString(), "Evans");
  EXPECT_FALSE(nav.button(ui::data::DbNavigator::Next)->isEnabled());
  EXPECT_TRUE(nav.button(ui::data::DbNavigator::Prior)->isEnabled());
  nav.button(ui::data::DbNavigator::Prior)->click();
  EXPECT_EQ(c->fieldByName("LastName").asString(), "Dunn");
  EXPECT_EQ(clicks, 2);

  // Typing finds the nearest row on the search field, inside the range.
  ui::data::IncrementalSearch search;
  search.setDataSource(&ds);
  search.setSearchField("LastName");
  search.show();
  QTest::keyClicks(&search, "cl");
  EXPECT_EQ(c->fieldByName("LastName").asString(), "clark");
  EXPECT_EQ(c->fieldByName("DB").asString(), "B");
  QTest::keyClicks(&search, "arke");
  EXPECT_EQ(c->fieldByName("LastName").asString(), "Clarke");
  search.clear();
  QTest::keyClicks(&search, "zz");   // past the end: the last row
  EXPECT_EQ(c->fieldByName("LastName").asString(), "Evans");
  search.setSearchField("Company");   // not an index field: nothing happens
  EXPECT_FALSE(search.search("A"));
}

TEST(DataControls, FocusedEntryControlTakesTheWindowColour) {
  People p;
  auto* a = p.add<ui::data::DbEdit>("Name");
  auto* b = p.add<ui::data::DbMemo>("Notes");
  p.show();
  const QColor window = QApplication::palette().color(QPalette::Base);
  const QColor face = QApplication::palette().color(QPalette::Button);
  ASSERT_NE(window, face);
  a->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(a->palette().color(QPalette::Base), window);
  EXPECT_EQ(b->palette().color(QPalette::Base), face);
  b->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(a->palette().color(QPalette::Base), face);
  EXPECT_EQ(b->palette().color(QPalette::Base), window);
}
