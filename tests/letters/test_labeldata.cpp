// The label data file: addresses broken into lines, the rows written with a
// comment line, and the file as a dBase reader sees it.
#include "letters/Mmwpmrge.h"

#include "CLocale.h"
#include "LabelFile.h"
#include "SmallDisk.h"
#include "Tables.h"
#include "TestEnv.h"
#include "core/Tables.h"
#include "letters/Mmlbls.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/foreign/DbfFile.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString scratch(const QString& name) { return QDir(testenv::scratchDir()).filePath(name); }

using letterstest::LabelFileRows;

QStringList L(std::initializer_list<const char*> items) {
  QStringList out;
  for (const char* s : items) out << QString::fromUtf8(s);
  return out;
}

}  // namespace

TEST(LabelData, RowsPutTheCommentWhereAskedAndKeepEveryAddressLine) {
  const QString abc = QStringLiteral("L1\r\nL2\r\nL3");
  const QString nine = QStringLiteral("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9");
  const QString hundred(100, QLatin1Char('x'));
  struct Case {
    QString address;
    const char* comment;
    int position;
    QStringList row;
  };
  const Case cases[] = {
      {abc, "", 0, L({"L1", "L2", "L3"})},
      {abc, "C", 0, L({"C", "L1", "L2", "L3"})},
      {abc, "C", 1, L({"L1", "C", "L2", "L3"})},
      {abc, "C", 3, L({"L1", "L2", "L3", "C"})},
      {abc, "C", 5, L({"L1", "L2", "L3", "C"})},
      {abc, "C", 6, L({"L1", "L2", "C", "L3"})},
      {abc, "C", 4, L({"L1", "L2", "L3"})},
      // Blanks around lines go; a trailing line end or blank lines add nothing.
      {QStringLiteral("  L1 \r\n\tL2\r\n\r\n  \r\n"), "", 0, L({"L1", "L2"})},
      // Blank lines inside the address keep their place, and no line after them is lost.
      {QStringLiteral("L1\r\n\r\nL2"), "", 0, L({"L1", "", "L2"})},
      {QStringLiteral("L1\r\n\r\n\r\nL2"), "", 0, L({"L1", "", "", "L2"})},
      {QStringLiteral("L1\r\n\r\n\r\nL2"), "C", 5, L({"L1", "", "", "L2", "C"})},
      {QStringLiteral("L1\r\n\r\n\r\nL2"), "C", 6, L({"L1", "", "", "C", "L2"})},
      // Nine lines and a comment fill the ten fields.
      {nine, "C", 5, L({"1", "2", "3", "4", "5", "6", "7", "8", "9", "C"})},
      {hundred, "", 0, QStringList{hundred.left(80)}},
  };
  const QString path = scratch(QStringLiteral("WRD.DBF"));
  ASSERT_TRUE(CreateLabelDataFile(path));
  for (const Case& c : cases) EXPECT_TRUE(AppendLabelDataRow(c.address, QString::fromUtf8(c.comment), c.position));
  // No row: a blank address, ten lines (eleven are cut to ten).
  const QString ten = nine + QStringLiteral("\r\n10");
  for (const QString& none : {QStringLiteral(" \r\n "), ten, ten + QStringLiteral("\r\n11")})
    EXPECT_TRUE(AppendLabelDataRow(none, QStringLiteral("C"), 0));
  ASSERT_TRUE(CloseLabelDataFile());

  const QList<QStringList> rows = LabelFileRows(path);
  ASSERT_EQ(rows.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(rows[i], cases[i].row) << "case " << i << ": " << qPrintable(cases[i].address);
}

TEST(LabelData, TheFileHoldsTenCharacterFieldsOfUtf8TextThatDbfdumpReads) {
  const QString folder = scratch(QStringLiteral("utf8"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString path = QDir(folder).filePath(QStringLiteral("WRD.DBF"));
  ASSERT_TRUE(CreateLabelDataFile(path));
  const QString polish = QStringLiteral("Łódź, ul. Piotrkowska 104 – 90-926 Ñandú 東京");
  const QString wide = QString(80, QChar(0x00E9));   // 80 two-byte letters
  ASSERT_TRUE(AppendLabelDataRow(polish + QStringLiteral("\r\n") + wide, QString(), 0));
  ASSERT_TRUE(CloseLabelDataFile());
  EXPECT_EQ(LabelFileRows(path), (QList<QStringList>{{polish, wide}}));

  QProcess dump;
  dump.start(QStringLiteral("dbfdump"), {QStringLiteral("-h"), QStringLiteral("-m"), path});
  ASSERT_TRUE(dump.waitForFinished(10000));
  const QString out = QString::fromUtf8(dump.readAllStandardOutput());
  // The header: "Field 0: Type=C/String, Title=`FIELD_1', Width=240, Decimals=0", one per field.
  const QRegularExpression field(QStringLiteral("Type=C/String, Title=`FIELD_(\\d+)', Width=240"));
  QStringList numbers;
  for (auto m = field.globalMatch(out); m.hasNext();) numbers << m.next().captured(1);
  EXPECT_EQ(numbers, L({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"})) << qPrintable(out);
  EXPECT_TRUE(out.contains(polish)) << qPrintable(out);
}

// Under a German locale (its decimal point a comma, as a program's
// QApplication sets the C library's from LANG) the rows hold the lines as
// written, numbers in them included, and dbfdump reads the file alike.
TEST(LabelData, UnderAGermanLocaleDbfdumpReadsTheLinesAsWritten) {
  testenv::CLocale german;
  if (!german.ok()) GTEST_SKIP() << qPrintable(german.why());
  const QString path = scratch(QStringLiteral("WRD.DBF"));
  ASSERT_TRUE(CreateLabelDataFile(path));
  ASSERT_TRUE(AppendLabelDataRow(QStringLiteral("Suite 4.5\r\n1.234,50 EUR"), QStringLiteral("Fee 49.90"), 5));
  ASSERT_TRUE(CloseLabelDataFile());
  QProcess dump;
  dump.start(QStringLiteral("dbfdump"), {QStringLiteral("-h"), QStringLiteral("-m"), path});
  ASSERT_TRUE(dump.waitForFinished(10000)) << "dbfdump (shapelib) did not run";
  const QString out = QString::fromUtf8(dump.readAllStandardOutput()).simplified();
  for (const char* line : {"Title=`FIELD_1', Width=240, Decimals=0", "FIELD_1: Suite 4.5", "FIELD_2: 1.234,50 EUR",
                           "FIELD_3: Fee 49.90"})
    EXPECT_TRUE(out.contains(QLatin1String(line))) << line << "\n" << qPrintable(out);
}

TEST(LabelData, ANewFileReplacesTheOldOneWhateverTheCaseOfItsName) {
  const QString folder = scratch(QStringLiteral("cases"));
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(CreateLabelDataFile(QDir(folder).filePath(QStringLiteral("wrd.dbf"))));
  ASSERT_TRUE(AppendLabelDataRow(QStringLiteral("old"), QString(), 0));
  ASSERT_TRUE(CloseLabelDataFile());
  const QString path = QDir(folder).filePath(QStringLiteral("WRD.DBF"));
  ASSERT_TRUE(CreateLabelDataFile(path));
  ASSERT_TRUE(AppendLabelDataRow(QStringLiteral("new"), QString(), 0));
  ASSERT_TRUE(CloseLabelDataFile());
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
  EXPECT_EQ(LabelFileRows(path), (QList<QStringList>{{QStringLiteral("new")}}));
}

// On a full disk the new run cannot be written: the earlier file stays whole
// and nothing else is left beside it.
TEST(LabelData, TheEarlierFileStaysWhenTheNewOneCannotBeWritten) {
  testenv::SmallDisk disk;
  if (!disk.ok()) GTEST_SKIP() << qPrintable(disk.why());
  const QString path = QDir(disk.path()).filePath(QStringLiteral("WRD.DBF"));
  QList<QStringList> before;
  ASSERT_TRUE(CreateLabelDataFile(path));
  for (int i = 0; i < 40; ++i) {
    before << QStringList{QStringLiteral("Old %1").arg(i), QStringLiteral("Street")};
    ASSERT_TRUE(AppendLabelDataRow(before.last().join(QStringLiteral("\r\n")), QString(), 0));
  }
  ASSERT_TRUE(CloseLabelDataFile());
  ASSERT_TRUE(disk.fill());

  bool written = CreateLabelDataFile(path);
  for (int i = 0; written && i < 400; ++i) written = AppendLabelDataRow(QStringLiteral("New %1\r\nRoad").arg(i), QString(), 0);
  written = CloseLabelDataFile() && written;
  EXPECT_FALSE(written);
  EXPECT_EQ(LabelFileRows(path), before);
  EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files), QStringList{QStringLiteral("WRD.DBF")});
}

// A link to another user's file, or a FIFO, planted in the data folder under
// the fixed work name ".WRD.DBF.new-<pid>": the run writes through neither
// and leaves both as they were, and the label file is written right.
TEST(LabelData, AnEntryPlantedUnderTheFixedWorkNameIsLeftAlone) {
  const QString folder = scratch(QStringLiteral("data"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString outside = scratch(QStringLiteral("outside.txt"));
  {
    QFile f(outside);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not yours");
  }
  const QString planted = folder + QStringLiteral("/.WRD.DBF.new-%1").arg(::getpid());
  const QString path = folder + QStringLiteral("/WRD.DBF");
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "a link" : "a FIFO");
    QFile::remove(planted);
    if (link) ASSERT_TRUE(QFile::link(outside, planted));
    else ASSERT_EQ(::mkfifo(QFile::encodeName(planted).constData(), 0600), 0);
    ASSERT_TRUE(CreateLabelDataFile(path));
    ASSERT_TRUE(AppendLabelDataRow(QStringLiteral("Ann\r\n1 Road"), QString(), 0));
    ASSERT_TRUE(CloseLabelDataFile());
    EXPECT_EQ(LabelFileRows(path), (QList<QStringList>{{QStringLiteral("Ann"), QStringLiteral("1 Road")}}));
    QFile kept(outside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("not yours"));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(planted).constData(), &st), 0);
    EXPECT_TRUE(link ? S_ISLNK(st.st_mode) : S_ISFIFO(st.st_mode));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size(), 2);
  }
}

TEST(LabelData, TheFileCannotBeCreatedWhereAFolderHasItsName) {
  const QString path = scratch(QStringLiteral("taken/WRD.DBF"));
  ASSERT_TRUE(QDir().mkpath(path));
  EXPECT_FALSE(CreateLabelDataFile(path));
  EXPECT_FALSE(AppendLabelDataRow(QStringLiteral("L1"), QString(), 0));
  EXPECT_FALSE(CloseLabelDataFile());
}

TEST(LabelData, TheMemoGetsTheAddressLinesUpToTheLastFilledOne) {
  QPlainTextEdit memo;
  memo.setPlainText(QStringLiteral("before"));
  LoadAddressIntoMemo(QStringLiteral(" L1\r\n\r\nL2\r\n\r\n"), &memo);
  EXPECT_EQ(memo.toPlainText(), QStringLiteral("L1\n\nL2"));
  LoadAddressIntoMemo(QStringLiteral("  "), &memo);
  EXPECT_EQ(memo.toPlainText(), QString());
}

// The walk over every contact (many rows a statement, only the fields the
// labels use) writes the file the contacts written one by one write: the
// addresses, the blank ones made from the contact's fields, and a comment
// merging fields; a step saying stop ends it there.
TEST(LabelData, TheWalkOverAllContactsWritesWhatTheContactsOneByOneWrite) {
  dbe::Database& db = testenv::openDataFolder();
  auto contacts = testenv::openTable(db, tables::kContact);
  auto settings = testenv::openTable(db, tables::kSettings);
  settings->first();
  int n = 0, blank = 0;
  for (contacts->first(); !contacts->eof(); contacts->next(), ++n) {
    contacts->edit();
    if (n % 3 == 0) {
      contacts->fieldByName("MailAddr").clear();
      ++blank;
    } else {
      contacts->fieldByName("MailAddr").setAsString("Line " + std::to_string(n) + "\r\nSecond line");
    }
    contacts->post();
  }
  ASSERT_GE(blank, 3);
  const QString comment = QStringLiteral("{{FirstLast}}, {{CSZ}} {{category}} {{Money1}}");
  const QString one = scratch(QStringLiteral("one.dbf")), walked = scratch(QStringLiteral("walked.dbf"));
  ASSERT_TRUE(CreateLabelDataFile(one));
  for (contacts->first(); !contacts->eof(); contacts->next())
    ASSERT_TRUE(mmlbls::AppendContactLabel(*contacts, "MailAddr", comment, 2, settings.get()));
  ASSERT_TRUE(CloseLabelDataFile());
  ASSERT_TRUE(CreateLabelDataFile(walked));
  EXPECT_EQ(mmlbls::AppendContactLabels(*contacts, "MailAddr", comment, 2, settings.get(), [](int) { return true; }),
            n);
  ASSERT_TRUE(CloseLabelDataFile());
  const QList<QStringList> rows = LabelFileRows(walked);
  ASSERT_EQ(rows.size(), n);
  EXPECT_EQ(rows, LabelFileRows(one));
  QFile a(one), b(walked);
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  EXPECT_TRUE(a.readAll() == b.readAll());
  EXPECT_FALSE(rows[0].value(0).isEmpty());   // the blank address made from the fields

  ASSERT_TRUE(CreateLabelDataFile(walked));
  EXPECT_EQ(mmlbls::AppendContactLabels(*contacts, "MailAddr", comment, 2, settings.get(),
                                        [](int written) { return written < 3; }),
            3);
  ASSERT_TRUE(CloseLabelDataFile());
  EXPECT_EQ(LabelFileRows(walked).size(), 3);
}
