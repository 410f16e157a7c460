// The filter editor and its date and category dialogs, on the main window's
// LEADS database.
#include "MainFixture.h"
#include "PdfText.h"
#include "core/Filterrec.h"
#include "contacts/Fltconta.h"
#include "contacts/Fltdlgs.h"
#include "contacts/Fltpick.h"
#include "platform/ui/TTablist.h"
#include "core/Globals.h"
#include "core/Utility.h"
#include "platform/ui/DateEntry.h"
#include "setup/Logutil.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrintJob.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QToolButton>

namespace {

// Fixture that starts the main window, moves the logged session to the LEADS database and opens a
// cursor on SELECT.DB, the table each editor in these tests is built on and saves its filter
// records into.
class FilterEditor : public MainWindowTest {
 protected:
  // The old database is left before CurrentDB is changed, so the leave call still gets the old
  // name. The cursor is opened only after switchDatabase, because it takes its database from
  // tblContact.
  void SetUp() override {
    MainWindowTest::SetUp();
    w_ = start();
    logutil::LeaveDatabase(globals::CurrentDB);
    globals::CurrentDB = QStringLiteral("LEADS");
    logutil::EnterDatabase(globals::CurrentDB);
    w_->switchDatabase(QStringLiteral("LEADS"));
    select_ = std::make_unique<dbe::Cursor>(w_->tblContact->database(), "SELECT.DB");
    select_->open();
  }
  void TearDown() override {
    // The cursor is released before quit(w_) because its database was reached through the window
    // being shut down.
    select_.reset();
    quit(w_);
  }
  // A line set as the user does: field, relation, value.
  static void setLine(TfrmFilterContact& e, int n, const QString& field, const QString& relation,
                      const QString& value) {
    // setCurrentIndex does not emit activated, so the signal is emitted by hand to run the handler
    // a user's pick would run. The relation is looked up only after that, as the user would choose
    // it; findText gives -1 for text not in the list, which leaves the box with no choice.
    e.cbField[size_t(n)]->setCurrentIndex(e.cbField[size_t(n)]->findText(field));
    emit e.cbField[size_t(n)]->activated(e.cbField[size_t(n)]->currentIndex());
    e.cbRel[size_t(n)]->setCurrentIndex(e.cbRel[size_t(n)]->findText(relation));
    e.Edit[size_t(n)]->setText(value);
  }
  // Clears the recorded message boxes and queues an OK answer before clicking OK, so a refusal
  // shows one box and returns. The result is the last box's text, or an empty string when OK went
  // through without a message.
  QString okRefusal(TfrmFilterContact& e) {
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    e.btOK->click();
    return ui::testing::shownBoxes().isEmpty() ? QString() : ui::testing::shownBoxes().back().text;
  }

  std::unique_ptr<TfrmMain> w_;
  std::unique_ptr<dbe::Cursor> select_;
};

// Builds two lines, saves them and checks the stored record. Join index 2 shows as "Or" in the
// description and is stored as and(2); the last line always carries and(0). "contains" is stored
// as condition(7), "is on or after" as condition(19).
TEST_F(FilterEditor, MadeFilterIsStoredAsSavedLinesAndLoadsBack) {
  select_->insert();
  {
    TfrmFilterContact e(*select_);
    setLine(e, 0, QStringLiteral("Company"), QStringLiteral("contains"), QStringLiteral("ACME"));
    e.cbAnd[0]->setCurrentIndex(2);
    emit e.cbAnd[0]->activated(2);
    ASSERT_TRUE(e.lineShown(1));
    setLine(e, 1, QStringLiteral("Date1 (First contact)"), QStringLiteral("is on or after"),
            QStringLiteral("TODAY -1mo "));
    // BitBtn1Click writes the generated description, which comes out cut short and ends at "TOD",
    // so the test types its own before OK.
    e.BitBtn1Click();
    EXPECT_EQ(e.edDescript->text().toStdString(), "Company contains \"ACME\" Or First contact is on or after \"TOD");
    e.edDescript->setText(QStringLiteral("ACME or recent"));
    e.btOKClick();
    EXPECT_EQ(e.result(), QDialog::Accepted);
  }
  // The record is found by its description only because btOKClick posted it.
  ASSERT_TRUE(select_->locate("shortname", {dbe::Value{std::string("ACME or recent")}}));
  EXPECT_EQ(text(*select_, "type"), QStringLiteral("CONTACT"));
  EXPECT_EQ(text(*select_, "dbase"), QStringLiteral("LEADS"));
  EXPECT_EQ(text(*select_, "selection"),
            QStringLiteral("field(COMPANY) condition(7) value(ACME) casebox(FALSE) yearbox(FALSE) daybox(FALSE) "
                           "punctbox(FALSE) openpara(0) closepara(0) and(2)\r\n"
                           "field(DATE1) condition(19) value(TODAY -1mo ) casebox(FALSE) yearbox(FALSE) "
                           "daybox(FALSE) punctbox(FALSE) openpara(0) closepara(0) and(0)"));
  TfrmFilterContact again(*select_);
  EXPECT_EQ(again.outputLine(0), text(*select_, "selection").split(QStringLiteral("\r\n"))[0]);
  EXPECT_EQ(again.outputLine(1), text(*select_, "selection").split(QStringLiteral("\r\n"))[1]);
  EXPECT_FALSE(again.lineShown(2));

  // A taken description is refused and the editor stays open.
  select_->insert();
  // A second new record with the same description: OK refuses it, the result is not Accepted, and
  // only Cancel closes the editor.
  TfrmFilterContact copy(*select_);
  setLine(copy, 0, QStringLiteral("Company"), QStringLiteral("contains"), QStringLiteral("ACME"));
  copy.edDescript->setText(QStringLiteral("ACME or recent"));
  EXPECT_EQ(okRefusal(copy), QStringLiteral("Description already exists in system.  Try a different one."));
  EXPECT_NE(copy.result(), QDialog::Accepted);
  copy.btCancel->click();
}

TEST_F(FilterEditor, OkRefusesBadValuesAndParentheses) {
  select_->insert();
  TfrmFilterContact e(*select_);
  e.edDescript->setText(QStringLiteral("Checks"));
  setLine(e, 0, QStringLiteral("Num1 (Employees)"), QStringLiteral("less than"), QStringLiteral("-5"));
  EXPECT_EQ(okRefusal(e), QStringLiteral("The condition for Num1 (Employees) is not numeric."));
  e.Edit[0]->setText(QStringLiteral("5"));
  e.cbAdvanced->setChecked(true);
  e.cbClose[0]->setCurrentIndex(1);
  e.cbAnd[0]->setCurrentIndex(1);
  emit e.cbAnd[0]->activated(1);
  setLine(e, 1, QStringLiteral("Company"), QStringLiteral("contains"), QStringLiteral("ACME"));
  e.cbOpen[1]->setCurrentIndex(1);
  EXPECT_TRUE(okRefusal(e).startsWith(QStringLiteral("Parenthesis are not balanced. ")));
  e.cbClose[0]->setCurrentIndex(0);
  e.cbOpen[1]->setCurrentIndex(0);
  e.Edit[1]->setText(QStringLiteral("(ACME"));
  EXPECT_EQ(okRefusal(e), QStringLiteral("The condition for Company has parentheses that do not pair."));
  e.btCancel->click();
  // Cancel leaves the cursor in Browse, so the inserted record was not kept.
  EXPECT_EQ(select_->state(), dbe::State::Browse);
}

// A stored date with yearbox(TRUE) shows in the edit as the date plus " (NoYear )". Written back,
// the marker is dropped but one blank is kept, so "12/25/97 " becomes "12/25/97  ".
TEST_F(FilterEditor, DateWithoutYearShowsAndSavesBack) {
  select_->insert();
  select_->fieldByName("shortname").setAsString("Christmas");
  select_->fieldByName("dbase").setAsString("LEADS");
  select_->fieldByName("type").setAsString("CONTACT");
  select_->fieldByName("selection").setAsString(
      "field(DATE1) condition(5) value(12/25/97 ) casebox(FALSE) yearbox(TRUE) daybox(FALSE) punctbox(FALSE) "
      "openpara(0) closepara(0) and(0)");
  select_->post();
  TfrmFilterContact e(*select_);
  EXPECT_EQ(e.Edit[0]->text(), QStringLiteral("12/25/97  (NoYear )"));
  EXPECT_EQ(e.outputLine(0), QStringLiteral("field(DATE1) condition(5) value(12/25/97  ) casebox(FALSE) "
                                            "yearbox(TRUE) daybox(FALSE) punctbox(FALSE) openpara(0) "
                                            "closepara(0) and(0)"));
}

TEST_F(FilterEditor, PrintPutsTheEditorsImageOnOnePage) {
  select_->insert();
  TfrmFilterContact e(*select_);
  e.show();
  const QString file = QDir(testenv::scratchDir()).filePath(QStringLiteral("filter.pdf"));
  // The queued file name answers the print dialog, so the job is written to a PDF in the scratch
  // folder.
  ui::testing::setNextFileName(file);
  e.btPrint->click();
  testenv::expectPrintedPages(file, testenv::jobPage());
  ASSERT_EQ(ui::print::testing::lastPrinted().size(), 1);
  const ui::print::RecordedPage& page = ui::print::testing::lastPrinted()[0];
  ASSERT_EQ(page.items.size(), 1);
  // The one item on the recorded page is an image of the whole editor at its shown size, and the
  // PDF has an image only on page 1.
  EXPECT_EQ(page.imageOf(page.items[0]).size(), e.size());
  EXPECT_EQ(testenv::pdfImagePages(file), QList<int>{1});
  select_->cancel();
}

// Every relation shows whole in its list, whichever kind of field the line has.
TEST_F(FilterEditor, EveryRelationShowsWholeInItsList) {
  select_->insert();
  TfrmFilterContact e(*select_);
  e.show();
  QComboBox* rel = e.cbRel[0];
  QStyleOptionComboBox option;
  option.initFrom(rel);
  option.editable = rel->isEditable();
  // The width left for text in the relation box, taken from the style for this box's own options;
  // each relation's text advance in the box's font must fit inside it.
  const int room = rel->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, rel).width();
  using Kind = TfrmFilterContact::Kind;
  for (Kind kind : {Kind::Text, Kind::Date, Kind::Number, Kind::Logical, Kind::Category})
    for (const QString& relation : TfrmFilterContact::relationsFor(kind))
      EXPECT_GE(room, rel->fontMetrics().horizontalAdvance(relation)) << qPrintable(relation);
  select_->cancel();
}

// Tabbing into a relative date condition opens its dialog with the days box
// taking the keys typed next.
TEST_F(FilterEditor, TabbingIntoARelativeDateTypesIntoItsDialog) {
  select_->insert();
  TfrmFilterContact e(*select_);
  e.show();
  e.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&e));
  QString dateEntry;
  // Keeps the first field entry whose kind is Date; later ones are skipped once dateEntry is set.
  for (const QString& entry : TfrmFilterContact::fieldEntries())
    if (dateEntry.isEmpty() && TfrmFilterContact::kindOfEntry(entry) == TfrmFilterContact::Kind::Date) dateEntry = entry;
  ASSERT_FALSE(dateEntry.isEmpty());
  setLine(e, 0, dateEntry, e.cbRel[0]->itemText(0), QStringLiteral("TODAY +3dy "));
  e.cbRel[0]->setFocus();
  bool typed = false;
  // Runs when the relative-date dialog is shown modal. It records whether the days box has focus,
  // types "7" there and clicks OK; "+3dy" becoming "+7dy" shows that the typed key replaced the
  // old value.
  whenModal<Tfrmflttoday>([&](Tfrmflttoday& d) {
    EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
    typed = d.focusWidget() == d.Spindays;
    if (d.focusWidget()) QTest::keyClicks(d.focusWidget(), QStringLiteral("7"));
    d.btOK->click();
  });
  // Tab from the relation box into the value edit is what opens the dialog.
  QTest::keyClick(e.cbRel[0], Qt::Key_Tab);
  // The dialog opens once the focus change is done.
  for (int i = 0; i < 500 && e.Edit[0]->text() == QStringLiteral("TODAY +3dy "); ++i) QTest::qWait(10);
  EXPECT_TRUE(typed);
  EXPECT_EQ(e.Edit[0]->text(), QStringLiteral("TODAY +7dy "));
  select_->cancel();
}

// "TODAY +3dy -1wk" fills days 3 and weeks -1 and leaves months and years at 0. OK writes back
// only the parts that are not zero, each followed by a blank.
TEST(FilterDialogs, DateDialogReadsAndWritesItsValues) {
  Tfrmflttoday relative;
  relative.dateText = QStringLiteral("TODAY +3dy -1wk");
  relative.show();
  EXPECT_EQ(relative.Spindays->value(), 3);
  EXPECT_EQ(relative.Spinweeks->value(), -1);
  EXPECT_EQ(relative.Spinmonths->value(), 0);
  EXPECT_EQ(relative.SpinYears->value(), 0);
  relative.btOK->click();
  EXPECT_EQ(relative.dateText, QStringLiteral("TODAY +3dy -1wk "));

  Tfrmflttoday calendar;
  calendar.dateText = QStringLiteral("12/25/1997 (NoYear )");
  calendar.show();
  // " (NoYear )" checks the ignore-year box; checking ignore-day as well fills the second slot,
  // giving "(NoYear NoDay)".
  EXPECT_TRUE(calendar.cbIgnoreYear->isChecked());
  EXPECT_EQ(calendar.lblYear->text(), QStringLiteral("any year"));
  calendar.cbIgnoreDay->setChecked(true);
  calendar.btOK->click();
  EXPECT_EQ(calendar.dateText, QStringLiteral("12/25/1997 (NoYear NoDay)"));

  // A short date format with blanks: the date keeps its words.
  const QString format = utility::ShortDateFormat();
  // The short date format is global, so it is put back once the spaced dialog is gone. With "d MMM
  // yyyy" the date's blanks stay inside the date and are not read as the end of it.
  utility::SetShortDateFormat(QStringLiteral("d MMM yyyy"));
  {
    Tfrmflttoday spaced;
    spaced.dateText = QStringLiteral("15 Dec 2026 (NoYear )");
    spaced.show();
    EXPECT_EQ(spaced.Date1->text(), QStringLiteral("15 Dec 2026"));
    spaced.btOK->click();
    EXPECT_EQ(spaced.dateText, QStringLiteral("15 Dec 2026 (NoYear )"));
  }
  utility::SetShortDateFormat(format);

  Tfrmflttoday switched;
  switched.dateText = QStringLiteral("12/25/1997");
  switched.show();
  // Switching a calendar date to relative starts from plain "TODAY", and the computed date shown
  // is today's.
  switched.rbRelative->click();
  EXPECT_EQ(switched.pnlAnswer->text(), QStringLiteral("TODAY"));
  EXPECT_EQ(switched.lblComputeDate->text(), DayAndDateText(QDate::currentDate()));
}

// Cat1 is listed as "A = Clients" and Cat27 as "0 = VIP". OK stays disabled until the expression
// has text; two double-clicks with Or chosen give "A or 0". A trailing "+" is refused with a
// message and the dialog stays open.
TEST_F(FilterEditor, CategoryDialogListsCategoriesAndChecksTheExpression) {
  w_->tblDatabase->edit();
  w_->tblDatabase->fieldByName("Cat1").setAsString("Clients");
  w_->tblDatabase->fieldByName("Cat27").setAsString("VIP");
  w_->tblDatabase->post();
  Tfrmfltsetcat dlg;
  dlg.show();
  ASSERT_GE(dlg.catlist->count(), 2);
  EXPECT_EQ(dlg.catlist->item(0)->text(), QStringLiteral("A = Clients"));
  const auto vip = dlg.catlist->findItems(QStringLiteral("0 = VIP"), Qt::MatchExactly);
  ASSERT_EQ(vip.size(), 1);
  EXPECT_FALSE(dlg.OKBtn->isEnabled());
  dlg.rbOr->setChecked(true);
  dlg.catlistDblClick(0);
  dlg.catlistDblClick(dlg.catlist->row(vip.first()));
  EXPECT_EQ(dlg.answer->text(), QStringLiteral("A or 0"));
  EXPECT_TRUE(dlg.OKBtn->isEnabled());

  dlg.answer->setText(QStringLiteral("A or 0 +"));
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  dlg.OKBtn->click();
  EXPECT_EQ(ui::testing::shownBoxes().back().text, QStringLiteral("Missing final variable"));
  EXPECT_TRUE(dlg.isVisible());
  dlg.answer->setText(QStringLiteral("A or 0"));
  dlg.OKBtn->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.categoryText, QStringLiteral("A or 0"));
}

}  // namespace

namespace {

// The main window's filter button with the picker.
TEST_F(FilterEditor, F11ActivatesAFilterAndEditCancelTurnsItOff) {
  // A saved filter for company containing "harbor" Or category A. The expected record numbers come
  // from walking tblContact directly: company upper-cased, since casebox is FALSE, or a category
  // holding 'A'.
  select_->insert();
  select_->fieldByName("shortname").setAsString("Harbor or hot");
  select_->fieldByName("dbase").setAsString("LEADS");
  select_->fieldByName("type").setAsString("CONTACT");
  select_->fieldByName("selection").setAsString(
      "field(COMPANY) condition(7) value(harbor) casebox(FALSE) yearbox(FALSE) daybox(FALSE) punctbox(FALSE) "
      "openpara(0) closepara(0) and(2)\r\n"
      "field(CATEGORY) condition(11) value(A) casebox(FALSE) yearbox(FALSE) daybox(FALSE) punctbox(FALSE) "
      "openpara(0) closepara(0) and(0)");
  select_->post();

  QStringList expected;
  for (w_->tblContact->first(); !w_->tblContact->eof(); w_->tblContact->next()) {
    const QString company = text(*w_->tblContact, "Company").toUpper();
    if (company.contains(QLatin1String("HARBOR")) || text(*w_->tblContact, "Category").contains(QLatin1Char('A')))
      expected << text(*w_->tblContact, "Recno");
  }
  ASSERT_FALSE(expected.isEmpty());

  // The picker handler finds the saved filter by its description and activates it; the filtered
  // table must then list the same records in the same order.
  whenModal<Tfrmfltpick>([](Tfrmfltpick& p) {
    const auto found = p.lbselectlist->findItems(QStringLiteral("Harbor or hot"), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    p.lbSelections->setCurrentRow(p.lbselectlist->row(found.first()));
    p.btActivate->click();
  });
  // Button 11 opens the filter picker.
  w_->speedButton(11)->click();
  EXPECT_EQ(w_->pnlFilter->text(), QStringLiteral("Harbor or hot"));
  QStringList shown;
  for (w_->tblContact->first(); !w_->tblContact->eof(); w_->tblContact->next())
    shown << text(*w_->tblContact, "Recno");
  EXPECT_EQ(shown, expected);

  // Edit, then Cancel in the editor and in the picker: the filter went off.
  whenModal<Tfrmfltpick>([](Tfrmfltpick& p) {
    whenModal<TfrmFilterContact>([](TfrmFilterContact& e) { e.btCancel->click(); });
    p.btEdit->click();
    p.btClose->click();
  });
  w_->speedButton(11)->click();
  EXPECT_FALSE(w_->currentFilter->active);
  EXPECT_EQ(w_->pnlFilter->text(), QStringLiteral("No filter selected"));

  // turnOnFilter takes the description directly, without the picker, and shows it in the panel
  // again.
  w_->turnOnFilter(QStringLiteral("Harbor or hot"));
  EXPECT_EQ(w_->pnlFilter->text(), QStringLiteral("Harbor or hot"));
}

}  // namespace
