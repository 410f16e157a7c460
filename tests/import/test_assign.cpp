// The field assignment window: the target list as assignments rule fields
// and pseudo-fields out, the samples shown, date formats, when the window
// closes, and starting over.
#include "WizardFixture.h"

#include "core/Alias.h"
#include "core/Files.h"
#include "import/Dateform.h"
#include "platform/dbe/foreign/DbfFile.h"

#include <QLineEdit>
#include <QSpinBox>

using namespace obimport;

namespace {

// Reads the codes stored under Qt::UserRole, not the shown captions: field names for fields and
// x-prefixed codes for pseudo-fields.
QStringList targetCodes(const TFrmascii& frm) {
  QStringList out;
  for (int i = 0; i < frm.FieldNames->count(); ++i) out << frm.FieldNames->item(i)->data(Qt::UserRole).toString();
  return out;
}

}  // namespace

TEST_F(ImportWizard, AssignmentListFollowsWhatIsAssigned) {
  int type = -1, count = -1;
  ASSERT_TRUE(DetectSourceType(writeSource(QStringLiteral("three.csv"), "Ann Lee,Acme,note one\r\n"
                                                                         "Bob Stone,,note two\r\n"),
                               type, count));
  // There are three comma-separated fields per line, which the window steps through as Field No. 1
  // to 3.
  ASSERT_EQ(count, 3);
  auto dbRow = databaseRow("ABC");
  auto settings = settingsRow();
  // Both cursors are passed as raw pointers and stay alive in this scope for as long as frm does.
  TFrmascii frm(dbRow.get(), settings.get());
  frm.FormShow();
  // Next Record stays hidden for a delimited source, where the field count ends each record.
  EXPECT_TRUE(frm.BtNextRecord->isHidden());
  EXPECT_EQ(frm.LblSrcField->text(), QStringLiteral("Field No. 1"));
  // Each sample edit shows one source record; two records give two samples, and the third edit,
  // with no record behind it, says Data NOT Found.
  EXPECT_EQ(frm.Edits[0]->text(), QStringLiteral("Ann Lee"));
  EXPECT_EQ(frm.Edits[1]->text(), QStringLiteral("Bob Stone"));
  EXPECT_EQ(frm.Edits[2]->text(), QStringLiteral("Data NOT Found."));
  // Assign stays disabled until a target is selected.
  EXPECT_FALSE(frm.BtAssign->isEnabled());

  QStringList codes = targetCodes(frm);
  EXPECT_EQ(codes.first(), QStringLiteral("x1notused"));
  for (const char* hidden : {"DB", "Recno", "MailAddr", "SecondAddr", "Marked", "Category", "DateAdded", "TimeAdded",
                             "DateChanged", "TimeChanged", "LastLetterName", "LastLetterNo"}) {
    EXPECT_FALSE(codes.contains(QLatin1String(hidden))) << hidden;
  }
  // Pseudo-fields follow FirstName, Zip and Addr2; fields show their captions.
  EXPECT_EQ(codes.mid(codes.indexOf(QStringLiteral("FirstName")), 4),
            (QStringList{"FirstName", "x6middleinitial", "x2firstlast", "x3lastfirst"}));
  EXPECT_EQ(codes.mid(codes.indexOf(QStringLiteral("Zip")), 4),
            (QStringList{"Zip", "x7zipsuffix", "x4citystate", "x5citystatezip"}));
  EXPECT_EQ(codes.mid(codes.indexOf(QStringLiteral("Addr2")), 2), (QStringList{"Addr2", "x8addr1&2"}));
  EXPECT_EQ(frm.FieldNames->item(int(codes.indexOf(QStringLiteral("Memo"))))->text(), QStringLiteral("Description"));

  // Assigning (First & Last) rules out the name fields and pseudo-fields it fills but keeps Salut,
  // Dear and Honor. It also moves on to source field 2, whose first sample is Acme.
  assignCode(frm, QStringLiteral("x2firstlast"));
  codes = targetCodes(frm);
  for (const char* gone : {"FirstName", "LastName", "x2firstlast", "x3lastfirst", "x6middleinitial"}) {
    EXPECT_FALSE(codes.contains(QLatin1String(gone))) << gone;
  }
  for (const char* kept : {"Salut", "Dear", "Honor"}) EXPECT_TRUE(codes.contains(QLatin1String(kept))) << kept;
  EXPECT_EQ(frm.LblSrcField->text(), QStringLiteral("Field No. 2"));
  EXPECT_EQ(frm.Edits[0]->text(), QStringLiteral("Acme"));
  EXPECT_EQ(frm.used->item(0)->text(), QStringLiteral("(First & Last)"));

  // Memo stays listed after being assigned, so a second source field can go to it too.
  assignCode(frm, QStringLiteral("Memo"));
  EXPECT_TRUE(targetCodes(frm).contains(QStringLiteral("Memo")));
  // The window stays open until each of the three source fields has a target.
  EXPECT_EQ(frm.result(), QDialog::Rejected);  // two of three fields assigned
  assignCode(frm, QStringLiteral("Memo"));
  EXPECT_EQ(frm.result(), QDialog::Accepted);  // the third closes it, no "Next Record"
  // ImportMapping is indexed from 1 by source field number.
  EXPECT_EQ(ImportMapping[1], QStringLiteral("x2firstlast"));
  EXPECT_EQ(ImportMapping[2], QStringLiteral("Memo"));
  EXPECT_EQ(ImportMapping[3], QStringLiteral("Memo"));
}

TEST_F(ImportWizard, StartOverBringsBackWhatWasRuledOut) {
  int type = -1, count = -1;
  ASSERT_TRUE(DetectSourceType(writeSource(QStringLiteral("three.csv"), "Ann,Lee,Acme\r\n"), type, count));
  // With null rows the window still runs; this test uses only the target list and the mapping.
  TFrmascii frm(nullptr, nullptr);
  frm.FormShow();
  // FirstName rules out the pseudo-fields that would fill it again, but not the middle initial,
  // which the importer adds to FirstName (the "Ann B" case in the conversion table).
  assignCode(frm, QStringLiteral("FirstName"));
  EXPECT_FALSE(targetCodes(frm).contains(QStringLiteral("x2firstlast")));
  EXPECT_TRUE(targetCodes(frm).contains(QStringLiteral("x6middleinitial")));
  frm.BtRetry->click();
  EXPECT_EQ(frm.position(), 1);
  EXPECT_EQ(frm.used->count(), 0);
  EXPECT_TRUE(ImportMapping[1].isEmpty());
  for (const char* back : {"FirstName", "x2firstlast", "x3lastfirst"}) {
    EXPECT_TRUE(targetCodes(frm).contains(QLatin1String(back))) << back;
  }
}

TEST_F(ImportWizard, DateTargetsTakeTheirFormat) {
  // A text source asks how its dates are written.
  int type = -1, count = -1;
  ASSERT_TRUE(DetectSourceType(writeSource(QStringLiteral("dates.csv"), "Lee,1999-12-03,x\r\n"), type, count));
  {
    TFrmascii frm(nullptr, nullptr);
    frm.FormShow();
    assignCode(frm, QStringLiteral("LastName"));
    // This handler answers the date dialog that assigning Date1 opens.
    whenModal<TFrmdateform>([](TFrmdateform& d) {
      d.RadioButtons[5]->click();  // mmddyy, then changed to
      d.RadioButtons[0]->click();  // yyyymmdd
      d.SpinEdit1->setValue(30);
      d.BitBtn1->click();
    });
    assignCode(frm, QStringLiteral("Date1"));
    // DateCodes is indexed by source field, and slot 0 holds the two-digit-year pivot; Date1 was
    // source field 2.
    EXPECT_EQ(DateCodes[2], 2);
    EXPECT_EQ(DateCodes[0], 30);
  }

  // A dBase source's dates are the table's own: code 4, no dialog.
  const QString path = testenv::scratchDir() + QStringLiteral("/dated.dbf");
  {
    dbe::DbfFile t = dbe::DbfFile::create(path.toStdString(), {{"NAME", 'C', 20, 0}, {"JOINED", 'D', 8, 0}});
    t.append();
    t.setValue("NAME", std::string("Lee"));
    // This day number is shown as 12/1/1998 in the sample below and stored as 1998-12-01 by
    // TableSourcesKeepDatesAndNumbers.
    t.setValue("JOINED", dbe::Date{36130});
    t.post();
    t.close();
  }
  ASSERT_TRUE(DetectSourceType(path, type, count));
  ASSERT_EQ(type, kDBaseTable);
  TFrmascii frm(nullptr, nullptr);
  frm.FormShow();
  // For a table source the label names the table field behind the current position.
  EXPECT_EQ(frm.LblField->text(), QStringLiteral("(Field: NAME)"));
  assignCode(frm, QStringLiteral("LastName"));
  EXPECT_EQ(frm.LblField->text(), QStringLiteral("(Field: JOINED)"));
  EXPECT_EQ(frm.Edits[0]->text(), QStringLiteral("12/1/1998"));
  assignCode(frm, QStringLiteral("Date2"));
  // Code 4 marks dates taken from the table itself; no whenModal handler is set, and the window
  // closes once both fields are assigned.
  EXPECT_EQ(DateCodes[2], 4);
  EXPECT_EQ(frm.result(), QDialog::Accepted);
}

TEST_F(ImportWizard, OneFieldPerLineRecordEndsWithNextRecord) {
  int type = -1, count = -1;
  ASSERT_TRUE(DetectSourceType(writeSource(QStringLiteral("lines.txt"), "Ann Lee\r\nBoston\r\nBob Stone\r\nOttawa\r\n"),
                               type, count));
  ASSERT_EQ(type, kOneFieldPerLine);
  TFrmascii frm(nullptr, nullptr);
  frm.FormShow();
  // Since the file holds no field count, Next Record is how a record ends, and the line list
  // replaces the sample edits.
  EXPECT_FALSE(frm.BtNextRecord->isHidden());
  EXPECT_TRUE(frm.PnlEdits->isHidden());
  ASSERT_GE(frm.sourcedata->count(), 4);
  // The arrows mark the line that the next assignment takes.
  EXPECT_EQ(frm.sourcedata->item(0)->text(), QStringLiteral("Ann Lee  <<<<<<"));
  EXPECT_EQ(frm.LblSrcField->text(),
            QStringLiteral("Assign the Ombrex field, based on the location of the Arrows. (<<<<<<)"));
  assignCode(frm, QStringLiteral("x2firstlast"));
  assignCode(frm, QStringLiteral("City"));
  EXPECT_EQ(frm.sourcedata->item(2)->text(), QStringLiteral("Bob Stone  <<<<<<"));  // the record's first line again
  EXPECT_EQ(frm.result(), QDialog::Rejected);
  frm.FieldNames->setCurrentRow(0);
  frm.BtNextRecord->click();
  EXPECT_EQ(frm.result(), QDialog::Accepted);
  // Next Record fixes the record at the two lines assigned so far.
  EXPECT_EQ(SourceFieldCount, 2);
}

TEST_F(ImportWizard, AnOverLongRecordShowsAsRefusedAndTheSourceIsReadOnce) {
  // 3 << 20 is 3,145,728 characters, three times the 1,048,576 limit named in the message.
  const QByteArray huge = QByteArray("Huge,Corp,") + QByteArray(3 << 20, 'x');
  int type = -1, count = -1;
  ASSERT_TRUE(DetectSourceType(writeSource(QStringLiteral("huge.csv"), "Ann Lee,Acme,note\r\n" + huge + "\r\nBob,Stone,x\r\n"),
                               type, count));
  ASSERT_EQ(type, kCommaDelimited);
  TFrmascii frm(nullptr, nullptr);
  frm.FormShow();
  const QString refused = QStringLiteral("(Record 2 is refused: it is longer than 1048576 characters.)");
  EXPECT_EQ(frm.Edits[0]->text(), QStringLiteral("Ann Lee"));
  // Record 2 appears in the samples as its refusal, not as its text.
  EXPECT_EQ(frm.Edits[1]->text(), refused);
  // The import stops at that record: nothing after it is a sample.
  EXPECT_EQ(frm.Edits[2]->text(), QStringLiteral("Data NOT Found."));
  // The next field's samples come from what was read; the file is not read again.
  QFile::remove(SourceFile().name);
  assignCode(frm, QStringLiteral("Company"));
  // Both samples survive the deleted file: Acme from record 1 and the same refusal for record 2.
  EXPECT_EQ(frm.Edits[0]->text(), QStringLiteral("Acme"));
  EXPECT_EQ(frm.Edits[1]->text(), refused);

  // One field per line: the line as the importer reads it, whole, or refused.
  ASSERT_TRUE(DetectSourceType(writeSource(QStringLiteral("huge.txt"), QByteArray(5000, 'y') + "\r\n" +
                                                                          QByteArray(3 << 20, 'z') + "\r\nAfter\r\n"),
                               type, count));
  ASSERT_EQ(type, kOneFieldPerLine);
  TFrmascii lines(nullptr, nullptr);
  lines.FormShow();
  ASSERT_GE(lines.sourcedata->count(), 3);
  // A 5,000-character line is under the limit, so it is shown whole with the arrows.
  EXPECT_EQ(lines.sourcedata->item(0)->text(), QString(5000, QLatin1Char('y')) + QStringLiteral("  <<<<<<"));
  EXPECT_EQ(lines.sourcedata->item(1)->text(), QStringLiteral("(Line 2 is refused: it is longer than 1048576 characters.)"));
  // Nothing after the refused line is shown, so the third entry is empty rather than After.
  EXPECT_EQ(lines.sourcedata->item(2)->text(), QString());
}
