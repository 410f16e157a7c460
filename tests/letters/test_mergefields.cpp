// Merge fields: values of a fixture contact through markers, the replacement's
// pairing of markers, and the list of merge fields with its printout.
#include "LettersFixture.h"
#include "PdfText.h"
#include "TestEnv.h"
#include "core/Globals.h"
#include "core/Utility.h"
#include "platform/ui/Dialogs.h"
#include "letters/Mmfields.h"
#include "letters/Mmfldlst.h"

#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

using letterstest::LettersTest;

namespace {

// Sets up a contact with an empty State and a null Money1, so the blank cases of CSZ and the money
// format can be traced.
struct MergeFieldsTest : LettersTest {
  void SetUp() override {
    LettersTest::SetUp();
    // The run's time format under en_US, as start-up normalises it.
    utility::SetLongTimeFormat(QStringLiteral("h:mm AP"));
    setContact({{"FirstName", "Megan"},
                {"Company", "Ace Vending"},
                {"MailAddr", "Megan Albright\r\n2661 Maple Ridge Dr\r\nColumbus, OH 43215"},
                {"City", "Columbus"},
                {"State", ""},
                {"Zip", "43215"},
                {"Money1", nullptr},
                {"Money2", "1234.5"}});
  }
  // Merges `text` against the fixture's current contact; setContact changes which contact that is.
  QString merge(const QString& text) { return mmfields::ReplaceMergeFields(contact.get(), text); }
};

}  // namespace

TEST_F(MergeFieldsTest, MarkersTakeTheContactsValues) {
  struct Case {
    const char* text;
    const char* want;
  };
  // Traces: "{{Foo}}" is lower-cased before lookup, so the error names "foo". CSZ gives "Columbus,
  // ", then the empty State, two spaces and the Zip. MailAddr gains four trailing spaces.
  const Case cases[] = {
      {"Dear {{firstname}},", "Dear Megan,"},                      // captions match in any case
      {"{{Foo}}", " Error: foo ??"},                               // the name is lower-cased first
      {"{{MailAddr}}", "Megan Albright\r\n2661 Maple Ridge Dr\r\nColumbus, OH 43215    "},
      {"{{CSZ}}", "Columbus, " "  43215"},                         // empty State
      {"{{FirstLast}}", "Megan Albright"},
      {"{{Money1}}", "$0.00"},                                     // empty money field
      {"{{Money2}}", "$1,234.50"},
      {"{{Date}} {{LongDate}}", "3/6/2024 Wednesday, March 6, 2024"},
      {"at {{Time}}", "at 11:00 AM"},
      {"{{ FirstName}}", " Error:  firstname ??"},                // names are not trimmed
      {"no markers {{ here", "no markers {{ here"},
      {"closing }} only", "closing }} only"},
      {"{{Company}} and {{FirstName", "Ace Vending and {{FirstName"},   // unclosed "{{" stays
      {"a}} {{FirstName}}", "a}} Megan"},                          // "}}" before any "{{" stays
      {"{{Company}}{{LastName}}", "Ace VendingAlbright"},
  };
  // Each text is traced by name, so a failing case shows its input.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(merge(QString::fromUtf8(c.text)), QString::fromUtf8(c.want));
  }
  // Called directly, the lookup keeps the name's case in the error. PHEXT1 is a known field, and
  // with no value it gives an empty string rather than an error.
  EXPECT_EQ(mmfields::MergeFieldValue(contact.get(), QStringLiteral("Foo")), QStringLiteral(" Error: Foo ??"));
  EXPECT_EQ(mmfields::MergeFieldValue(contact.get(), QStringLiteral("PHEXT1")), QString());
}

TEST_F(MergeFieldsTest, InsertedValuesAreNotScannedAgain) {
  // Both values look like markers. The merge must insert them as plain text.
  setContact({{"Company", "{{Company}}"}, {"FirstName", "{{LastName}}"}});
  EXPECT_EQ(merge(QStringLiteral("{{Company}}")), QStringLiteral("{{Company}}"));
  // FirstName's value "{{LastName}}" is kept literally, while the real LastName marker after it is
  // replaced.
  EXPECT_EQ(merge(QStringLiteral("[{{FirstName}}] {{LastName}}")), QStringLiteral("[{{LastName}}] Albright"));
}

TEST(MergeFieldTable, PositionsAreFixed) {
  // The table holds 86 fields with 1-based positions. Position 0 and position 87 are outside it
  // and give empty captions.
  ASSERT_EQ(mmfields::MergeFieldCount(), 86);
  const std::pair<int, const char*> positions[] = {{1, "FirstName"}, {16, "MailAddr"}, {17, "SecondAddr"},
                                                   {18, "Phone1"},   {21, "Phone2"},   {41, "PhDesc8"},
                                                   {42, "Fax1"},     {52, "User1"},    {77, "Money1"},
                                                   {82, "CSZ"},      {86, "LongDate"}};
  // At each checked position, the caption and the field name are the same string.
  for (const auto& [position, caption] : positions) {
    EXPECT_EQ(mmfields::MergeFieldCaption(position), QLatin1String(caption)) << position;
    EXPECT_EQ(mmfields::MergeFieldFieldName(position), QLatin1String(caption)) << position;
  }
  EXPECT_EQ(mmfields::MergeFieldCaption(0), QString());
  EXPECT_EQ(mmfields::MergeFieldCaption(87), QString());
  // Without a contact the fields read as blank; the clock's fields still work.
  EXPECT_EQ(mmfields::MergeFieldValue(nullptr, QStringLiteral("CSZ")), QStringLiteral(",   "));
}

TEST_F(MergeFieldsTest, FieldListShowsCaptionsSortsAndReturnsTheMarker) {
  // Labels User1 in the database row. The list then shows that label in parentheses.
  database->edit();
  database->fieldByName("User1").setAsString("Shoe size");
  database->post();

  TfrmMMFieldList list(nullptr, database.get(), settings.get());
  list.show();
  EXPECT_EQ(list.windowTitle(), QStringLiteral("List of mail/merge fields"));
  // 84 entries: every field except MailAddr and SecondAddr.
  ASSERT_EQ(list.ListBox1->count(), 84);
  QStringList lines;
  for (int i = 0; i < list.ListBox1->count(); ++i) lines << list.ListBox1->item(i)->text();
  EXPECT_FALSE(lines.join(QLatin1Char('|')).contains(QStringLiteral("MailAddr")));
  EXPECT_FALSE(lines.join(QLatin1Char('|')).contains(QStringLiteral("SecondAddr")));
  EXPECT_EQ(lines.first(), QStringLiteral("{{FirstName}}"));
  // A tab separates the marker from its description. An unlabelled User field shows as the bare
  // marker.
  EXPECT_TRUE(lines.contains(QStringLiteral("{{User1}}\t(Shoe size)")));
  EXPECT_TRUE(lines.contains(QStringLiteral("{{User6}}")));
  EXPECT_TRUE(lines.contains(QStringLiteral("{{CSZ}}\tCity/State/Zip")));
  EXPECT_EQ(lines.last(), QStringLiteral("{{LongDate}}\tCurrent Date (long format)"));

  // OK is enabled only while a row is chosen, and sorting clears the choice.
  EXPECT_FALSE(list.btOK->isEnabled());
  list.ListBox1->setCurrentRow(3);
  EXPECT_TRUE(list.btOK->isEnabled());
  list.sbSort->click();   // sorted, nothing chosen
  EXPECT_FALSE(list.btOK->isEnabled());
  EXPECT_EQ(list.ListBox1->item(0)->text(), QStringLiteral("{{Addr1}}"));
  // Matched by prefix, because the item text carries the tab and the label after the marker.
  const auto found = list.ListBox1->findItems(QStringLiteral("{{User1}}"), Qt::MatchStartsWith);
  ASSERT_EQ(found.size(), 1);
  list.ListBox1->setCurrentItem(found.first());
  list.btOK->click();
  EXPECT_EQ(list.result(), QDialog::Accepted);
  // The chosen field holds only the marker, without its description.
  EXPECT_EQ(list.chosenField, QStringLiteral("{{User1}}"));

  // A second click on the sort button restores the table order.
  list.sbSort->click();   // unsorted again
  EXPECT_EQ(list.ListBox1->item(0)->text(), QStringLiteral("{{FirstName}}"));
}

TEST(MergeFieldList, PrintoutLines) {
  // The header names the database and the date, followed by two blank lines. Then come the given
  // lines with each marker padded to a column, a blank line, and the two multi-line fields last.
  const QStringList out = MergeFieldPrintLines(
      {QStringLiteral("{{FirstName}}"), QStringLiteral("{{CSZ}}\tCity/State/Zip")}, QStringLiteral("FITNESS"),
      QDate(2024, 3, 6));
  const QStringList want = {
      QStringLiteral("Ombrex Solo 97 merge fields for database FITNESS. Todays date: 3/6/2024"),
      QString(),
      QString(),
      QStringLiteral("{{FirstName}}            "),
      QStringLiteral("{{CSZ}}                   City/State/Zip"),
      QString(),
      QStringLiteral("{{MailAddr}}              special multi-line merge code"),
      QStringLiteral("{{SecondAddr}}            special multi-line merge code"),
  };
  EXPECT_EQ(out, want);
}

TEST_F(MergeFieldsTest, PrintedListNamesTheDatabaseAndTheMultiLineFields) {
  // The printed header names the current database.
  globals::CurrentDB = QStringLiteral("FITNESS");
  TfrmMMFieldList list(nullptr, database.get(), settings.get());
  list.show();
  const QString pdf = testenv::scratchDir() + QStringLiteral("/fields.pdf");
  // The print's file dialog is answered with this PDF path.
  ui::testing::setNextFileName(pdf);
  list.btPrint->click();
  testenv::expectPrintedPages(pdf, testenv::jobPage());
  QStringList lines;
  for (const QString& page : testenv::pdfPages(pdf)) lines << page.split(QLatin1Char('\n'));
  // Blank lines are dropped before counting, so only text lines remain.
  lines.removeAll(QString());
  for (QString& line : lines) line = line.simplified();   // the PDF's text does not keep runs of blanks
  ASSERT_GE(lines.size(), 3);
  EXPECT_EQ(lines.first(), QStringLiteral("Ombrex Solo 97 merge fields for database FITNESS. Todays date: 3/6/2024"));
  EXPECT_EQ(lines[1], QStringLiteral("{{FirstName}}"));
  EXPECT_TRUE(lines.contains(QStringLiteral("{{Num1}} (Visits per month)")));
  EXPECT_EQ(lines.mid(lines.size() - 2),
            QStringList({QStringLiteral("{{MailAddr}} special multi-line merge code"),
                         QStringLiteral("{{SecondAddr}} special multi-line merge code")}));
  // One header line, 84 field lines and the two multi-line fields.
  EXPECT_EQ(lines.size(), 1 + 84 + 2);
}
