#include "contacts/Fexport.h"

#include "CLocale.h"
#include "FullFolder.h"
#include "PlantedLink.h"
#include "MainFixture.h"
#include "core/Filterrec.h"
#include "core/Globals.h"
#include "core/InstallSet.h"
#include "import/Impgen.h"
#include "letters/Mmwpmrge.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Session.h"
#include "platform/dbe/foreign/DbfFile.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MessageBox.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>

#include <map>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString scratch(const QString& name) { return QDir(testenv::scratchDir()).filePath(name); }

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file's CR LF lines (none after the last line end).
QStringList fileLines(const QString& path) {
  QString all = QString::fromUtf8(readAll(path));
  EXPECT_TRUE(all.endsWith(QLatin1String("\r\n")));
  all.chop(2);
  return all.split(QStringLiteral("\r\n"));
}

struct ExportTest : MainWindowTest {
  std::unique_ptr<TfrmMain> w;

  // "LastName FirstName" of every contact the main window shows, in its order;
  // the window goes back to `recno` afterwards.
  QStringList shownNames(const QString& recno) {
    QStringList out;
    for (w->tblContact->first(); !w->tblContact->eof(); w->tblContact->next())
      out << text(*w->tblContact, "LastName") + ' ' + text(*w->tblContact, "FirstName");
    w->gotoRecno(recno, false);
    return out;
  }

  // Exports through File > Export in `format` to `path`; `inWindow` runs while
  // the window is still open after OK.
  void exportTo(int format, const QString& path, std::function<void(TfrmExport&)> inWindow = {}) {
    bool ran = false;
    whenModal<TfrmExport>([&](TfrmExport& e) {
      ran = true;
      e.cbFormat->setCurrentIndex(format);
      ui::testing::setNextFileName(path);
      e.btOK->click();
      if (inWindow) inWindow(e);
      if (e.isVisible()) e.btCancel->click();
    });
    w->Export1->trigger();
    EXPECT_TRUE(ran);
  }
};

}  // namespace

TEST(ExportRules, LinesFieldsAndDefinitions) {
  const QStringList items = {QStringLiteral("Ace \"Top\" Vending"), QString(), QStringLiteral("a,b")};
  EXPECT_EQ(fexport::ExportLine(items, fexport::Format::Comma), QStringLiteral("\"Ace \"\"Top\"\" Vending\",\"\",\"a,b\""));
  EXPECT_EQ(fexport::ExportLine(items, fexport::Format::Tab), QStringLiteral("Ace \"Top\" Vending\t\ta,b"));
  EXPECT_EQ(obimport::CsvFields(fexport::ExportLine(items, fexport::Format::Comma)), items);
  // Tabs and line breaks inside tab-delimited values would add columns and
  // rows: each is one blank, so the line keeps its three columns.
  const QStringList broken = {QStringLiteral("1 Main St\r\nSuite 4"), QStringLiteral("a\tb"),
                              QStringLiteral("x\ny\rz")};
  const QString line = fexport::ExportLine(broken, fexport::Format::Tab);
  EXPECT_EQ(line, QStringLiteral("1 Main St Suite 4\ta b\tx y z"));
  EXPECT_EQ(line.split(QLatin1Char('\t')).size(), 3);
  for (const char* name : {"Recno", "RECNO", "memo", "MailAddr", "SECONDADDR"}) EXPECT_FALSE(IsExportableField(name)) << name;
  for (const char* name : {"DB", "Company", "Memo1", "Marked"}) EXPECT_TRUE(IsExportableField(name)) << name;
  EXPECT_EQ(fexport::WpFieldDefinitions({QStringLiteral("DB"), QStringLiteral("FirstName")}),
            QStringLiteral("WordPerfect Secondary File Format\n\nField No\tField name\n1\tDB\n2\tFirstName"));
}

// With a filter active every format writes the filtered contacts of the
// current database in the main window's order, and the window stays on its
// contact.
TEST_F(ExportTest, FilteredContactsInEveryFormat) {
  w = start();
  ASSERT_EQ(globals::CurrentDB, QStringLiteral("FITNESS"));
  w->turnOnFilter(QStringLiteral("Personal training clients"));
  ASSERT_TRUE(w->currentFilter->active);
  w->tblContact->first();
  w->tblContact->next();
  const QString here = text(*w->tblContact, "Recno");
  const QString quoted = QStringLiteral("Ace \"Top\" Vending");
  w->tblContact->edit();
  w->tblContact->fieldByName("Company").setAsString(quoted.toStdString());
  w->tblContact->post();
  const QStringList names = shownNames(here);
  ASSERT_GE(names.size(), 2);
  ASSERT_LT(names.size(), w->tblContact->recordCount());   // the filter hides some

  QStringList fields = fexport::ExportedFields(*w->tblContact);
  ASSERT_EQ(fields.first(), QStringLiteral("DB"));
  ASSERT_FALSE(fields.contains(QStringLiteral("Memo")));
  const int lastName = int(fields.indexOf(QStringLiteral("LastName")));
  const int firstName = int(fields.indexOf(QStringLiteral("FirstName")));
  const int company = int(fields.indexOf(QStringLiteral("Company")));

  const QString csv = scratch(QStringLiteral("contacts.txt"));
  exportTo(0, csv);
  QStringList lines = fileLines(csv);
  ASSERT_EQ(lines.size(), names.size() + 1);
  EXPECT_EQ(obimport::CsvFields(lines[0]), fields);
  EXPECT_TRUE(lines[0].startsWith(QLatin1String("\"DB\",\"FirstName\",")));
  QStringList exported;
  int quotedRows = 0;
  for (int i = 1; i < lines.size(); ++i) {
    const QStringList values = obimport::CsvFields(lines[i]);
    ASSERT_EQ(values.size(), fields.size()) << lines[i].toStdString();
    EXPECT_EQ(values[0], QStringLiteral("FITNESS"));
    exported << values[lastName] + ' ' + values[firstName];
    if (values[company] == quoted) ++quotedRows;
  }
  EXPECT_EQ(exported, names);
  EXPECT_EQ(quotedRows, 1);
  EXPECT_EQ(text(*w->tblContact, "Recno"), here);

  const QString tab = scratch(QStringLiteral("contacts.tab"));
  exportTo(1, tab);
  lines = fileLines(tab);
  ASSERT_EQ(lines.size(), names.size() + 1);
  EXPECT_EQ(lines[0], fields.join('\t'));
  EXPECT_EQ(lines[2].split('\t')[company], quoted);

  const QString dbfPath = scratch(QStringLiteral("contacts.dbf"));
  exportTo(3, dbfPath);
  dbe::DbfFile dbf = dbe::DbfFile::open(dbfPath.toStdString());
  EXPECT_EQ(dbf.fieldCount(), w->tblContact->schema().fields.size());
  QStringList fromDbf;
  for (bool more = dbf.first(); more; more = dbf.next()) {
    fromDbf << QString::fromStdString(std::get<std::string>(dbf.value("LASTNAME"))) + ' ' +
                   QString::fromStdString(std::get<std::string>(dbf.value("FIRSTNAME")));
    EXPECT_FALSE(std::get<std::string>(dbf.value("RECNO")).empty());
  }
  EXPECT_EQ(fromDbf, names);

  const QString wp = scratch(QStringLiteral("contacts.dat"));
  exportTo(2, wp);
  const QByteArray merge = readAll(wp);
  EXPECT_TRUE(merge.startsWith(mmwpmrge::FileHeader()));
  EXPECT_EQ(merge.count(mmwpmrge::EndOfRecord()), names.size() - 1);
  EXPECT_EQ(merge.count(mmwpmrge::EndOfField()), names.size() * fields.size());
  EXPECT_TRUE(merge.contains("Ace\x80\"Top\"\x80Vending"));
  EXPECT_EQ(text(*w->tblContact, "Recno"), here);
  quit(w);
}

// An empty database: the header line alone, the merge file's header alone.
TEST_F(ExportTest, EmptyDatabaseGivesHeadersOnly) {
  deleteContactsOf(QStringLiteral("FITNESS"));
  w = start();
  ASSERT_EQ(globals::CurrentDB, QStringLiteral("FITNESS"));
  const QString csv = scratch(QStringLiteral("empty.txt"));
  exportTo(0, csv);
  EXPECT_EQ(fileLines(csv).size(), 1);
  const QString wp = scratch(QStringLiteral("empty.dat"));
  exportTo(2, wp);
  EXPECT_EQ(readAll(wp), mmwpmrge::FileHeader());
  quit(w);
}

// A file that cannot be written or made is named in an error box and the
// window stays open; the field list shows only with the merge format.
TEST_F(ExportTest, FailuresAndTheFieldList) {
  w = start();
  // A name held by something other than a file (a FIFO) is not replaced.
  const QString fifo = scratch(QStringLiteral("fifo"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  for (int format : {0, 1, 2}) {
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    exportTo(format, fifo, [](TfrmExport& e) { EXPECT_TRUE(e.isVisible()); });
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    EXPECT_TRUE(ui::testing::shownBoxes()[0].text.contains(fifo)) << format;
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << format;
  }
  const QString missing = scratch(QStringLiteral("no/such/folder/x.dat"));
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  exportTo(2, missing, [](TfrmExport& e) { EXPECT_TRUE(e.isVisible()); });
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes()[0].text, QStringLiteral("Unable to create secondary file ") + missing);

  QString shown;
  whenModal<TfrmExport>([&](TfrmExport& e) {
    EXPECT_EQ(e.cbFormat->currentIndex(), 0);
    EXPECT_FALSE(e.btShowFields->isVisible());
    e.cbFormat->setCurrentIndex(2);
    EXPECT_TRUE(e.btShowFields->isVisible());
    whenModal<TfrmShowFields>([&](TfrmShowFields& s) {
      shown = s.Memo1->toPlainText();
      s.btCancel->click();
    });
    e.btShowFields->click();
    e.cbFormat->setCurrentIndex(3);
    EXPECT_FALSE(e.btShowFields->isVisible());
    e.btCancel->click();
  });
  w->Export1->trigger();
  EXPECT_TRUE(shown.contains(QLatin1String("Field No\tField name\n1\tDB\n2\tFirstName\n")));
  quit(w);
}

// An export into a shared folder: a link another user put at the chosen name
// is replaced by the export, never written through; the user's own link is
// exported through.
TEST_F(ExportTest, AnExportReplacesALinkAnotherUserPutAtItsName) {
  w = start();
  ASSERT_TRUE(QDir().mkpath(scratch(QStringLiteral("shared"))));
  const QString path = scratch(QStringLiteral("shared/contacts.txt"));
  for (const auto& c : testenv::PlantedLink::casesHere()) {
    const testenv::PlantedLink link(path, c.to, c.owner);
    ASSERT_TRUE(link.ok()) << link.what();
    SCOPED_TRACE(link.what());
    exportTo(0, path);
    EXPECT_TRUE(link.saveWentRight());
    EXPECT_TRUE(readAll(path).contains("\r\n"));
  }
  quit(w);
}

// The disk fills partway through the export: the earlier file of that name
// stays byte for byte, no cut file takes its place or is left beside it, the
// box names the full disk, and the window stays open for another try.
TEST_F(ExportTest, AnExportTheDiskCutsShortKeepsTheEarlierFile) {
  w = start();
  const struct {
    int format;
    const char* name;
    const char* message;   // %1: the file
  } cases[] = {
      {0, "contacts.txt", "The export file %1 could not be written: No space left on device"},
      {1, "contacts.tab", "The export file %1 could not be written: No space left on device"},
      {2, "contacts.dat", "The export file %1 could not be written: No space left on device"},
      {3, "contacts.dbf", "The disk is full: cannot write %1."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testenv::FullFolder disk(QLatin1String(c.name), 4096);
    SKIP_WITHOUT_FULL_FOLDER(disk);
    const QString path = disk.file(QLatin1String(c.name));
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    exportTo(c.format, path, [](TfrmExport& e) { EXPECT_TRUE(e.isVisible()); });
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    const QString shown = ui::testing::shownBoxes()[0].text;
    // The dBase export names the file, table or memo, whose write failed.
    EXPECT_TRUE(shown == QString::fromLatin1(c.message).arg(path) ||
                (c.format == 3 && shown == QString::fromLatin1(c.message).arg(disk.file(QStringLiteral("contacts.dbt")))))
        << shown.toStdString();
    EXPECT_EQ(readAll(path).toStdString(), c.name);
    EXPECT_EQ(disk.entries(), QStringList{QLatin1String(c.name)});
  }
  quit(w);
}

// The merge file's character set lacks some letters: the file is written
// with "?" in their place, as before, and a box names each such letter once.
TEST_F(ExportTest, TheMergeExportNamesTheCharactersItCannotWrite) {
  w = start();
  w->tblContact->first();
  w->tblContact->edit();
  w->tblContact->fieldByName("FirstName").setAsString("\xc5\x81ukasz \xc5\x81\xc4\x85ka Jos\xc3\xa9");   // Łukasz Łąka José
  w->tblContact->post();
  const QString wp = scratch(QStringLiteral("merge.dat"));
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  exportTo(2, wp);
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes()[0].text,
            wp + QStringLiteral(" is written, but its character set (Windows-1252) has no place for these characters, "
                                "written as \"?\": \u0141\u0105"));
  EXPECT_TRUE(readAll(wp).contains("?ukasz\x80??ka\x80Jos\xe9"));   // a blank is written as 0x80
  quit(w);
}

// A dBase export killed while it wrote left its work files: the next export
// into that folder removes those of ended runs of the user's, and keeps one
// of a run still going.
TEST_F(ExportTest, AnExportRemovesTheWorkFilesEndedExportsLeftInItsFolder) {
  installset::ArmRecovery(true);   // as every program does at its start
  w = start();
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  const QString running = QString::number(::getppid()), gone = QString::number(ended);
  const QStringList leftovers = {QStringLiteral(".contacts.dbf.new-%1-Ab12Cd").arg(gone),
                                 QStringLiteral(".contacts.dbt.new-%1-Ab12Cd").arg(gone),
                                 QStringLiteral(".other.DBF.new-%1-Xy34Zw").arg(gone)};
  const QString stillRunning = QStringLiteral(".contacts.dbf.new-%1-Ef56Gh").arg(running);
  for (const QString& name : leftovers + QStringList{stillRunning}) {
    QFile f(scratch(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("half a table");
  }
  exportTo(3, scratch(QStringLiteral("contacts.dbf")));
  EXPECT_TRUE(QFileInfo(scratch(QStringLiteral("contacts.dbf"))).isFile());
  for (const QString& name : leftovers) EXPECT_FALSE(QFileInfo::exists(scratch(name))) << name.toStdString();
  EXPECT_TRUE(QFileInfo::exists(scratch(stillRunning)));
  quit(w);
}

// Values that need care, written byte for byte in both text formats: inner
// quotes, tabs, line breaks, other letters, bytes that are no UTF-8, a date,
// numbers, a logical and blanks. The walk reads the exported fields only, yet
// a record filter reading another one (Memo) still sees it, and the cursor is
// back on its row, reading rows one at a time again.
TEST_F(MainWindowTest, ExportWritesEveryValueByteForByte) {
  auto c = dbe::Session::instance().database("OMBRX").table("CONTACT.DB");
  c->open();
  c->first();
  const QStringList fields = fexport::ExportedFields(*c);
  const std::map<QString, std::string> values = {
      {QStringLiteral("Company"), "Ace \"Top\" Vending"}, {QStringLiteral("FirstName"), "Zo\xc3\xab"},
      {QStringLiteral("LastName"), "Bad\xff"},            {QStringLiteral("Title"), "a\tb"},
      {QStringLiteral("Addr1"), "1 Main St\r\nSuite 4"},  {QStringLiteral("Dear"), "x\ny\rz"}};
  c->edit();
  for (const QString& name : fields)
    if (name != QLatin1String("DB")) c->fieldByName(name.toStdString()).clear();
  for (const auto& [name, value] : values) c->fieldByName(name.toStdString()).setAsString(value);
  c->fieldByName("Date1").setAsDate(dbe::Date{utility::dayOfDate(QDate(2024, 3, 4))});
  c->fieldByName("Num1").setAsFloat(-1.5);
  c->fieldByName("Money1").setAsFloat(12.25);
  c->fieldByName("Marked").setAsBoolean(true);
  c->fieldByName("Memo").setAsString("the one");
  c->post();
  c->setRecordFilter([](const dbe::RowView& row) { return row.fieldByName("Memo").asString() == "the one"; });
  c->setFiltered(true);
  c->first();
  const dbe::Bookmark at = c->bookmark();
  const QByteArray database = QByteArray::fromStdString(c->fieldByName("DB").asString());

  // The exported texts of the values above, comma-delimited and tab-delimited.
  const std::map<QString, std::pair<QByteArray, QByteArray>> written = {
      {QStringLiteral("Company"), {"\"Ace \"\"Top\"\" Vending\"", "Ace \"Top\" Vending"}},
      {QStringLiteral("FirstName"), {"\"Zo\xc3\xab\"", "Zo\xc3\xab"}},
      {QStringLiteral("LastName"), {"\"Bad\xef\xbf\xbd\"", "Bad\xef\xbf\xbd"}},
      {QStringLiteral("Title"), {"\"a\tb\"", "a b"}},
      {QStringLiteral("Addr1"), {"\"1 Main St\r\nSuite 4\"", "1 Main St Suite 4"}},
      {QStringLiteral("Dear"), {"\"x\ny\rz\"", "x y z"}},
      {QStringLiteral("Date1"), {"\"3/4/2024\"", "3/4/2024"}},
      {QStringLiteral("Num1"), {"\"-1.5\"", "-1.5"}},
      {QStringLiteral("Money1"), {"\"12.25\"", "12.25"}},
      {QStringLiteral("Marked"), {"\"True\"", "True"}}};
  for (const fexport::Format format : {fexport::Format::Comma, fexport::Format::Tab}) {
    const bool comma = format == fexport::Format::Comma;
    QByteArray header, row;
    for (const QString& name : fields) {
      const char sep = comma ? ',' : '\t';
      if (!header.isEmpty()) header += sep, row += sep;
      header += comma ? '"' + name.toUtf8() + '"' : name.toUtf8();
      if (name == QLatin1String("DB")) {
        row += comma ? '"' + database + '"' : database;
      } else if (const auto it = written.find(name); it != written.end()) {
        row += comma ? it->second.first : it->second.second;
      } else if (comma) {
        row += "\"\"";
      }
    }
    const QString path = scratch(QStringLiteral("one.txt"));
    ASSERT_TRUE(fexport::ExportContacts(*c, format, path));
    EXPECT_EQ(readAll(path), header + "\r\n" + row + "\r\n") << int(format);
    EXPECT_EQ(c->bookmark(), at);
    EXPECT_EQ(c->readAhead(), 1);
  }
}

// Money and numbers exported under a German locale (a program's
// QApplication sets the C library's from LANG, and its decimal point is then
// a comma): the dBase copy holds them in dBase's form, which dbfdump reads as
// the values stored, and the text export in the engine's form.
TEST_F(MainWindowTest, ADbaseExportUnderAGermanLocaleKeepsTheValuesStored) {
  testenv::CLocale german;
  if (!german.ok()) GTEST_SKIP() << qPrintable(german.why());
  auto c = dbe::Session::instance().database("OMBRX").table("CONTACT.DB");
  c->open();
  c->first();
  c->edit();
  c->fieldByName("Money1").setAsFloat(49.9);
  c->fieldByName("Money2").setAsFloat(-1234567.891);
  c->fieldByName("Money3").setAsString("12.5");
  c->fieldByName("Num1").setAsFloat(0.0001);
  c->post();
  c->setRecordFilter([&](const dbe::RowView& row) { return row.fieldByName("Money1").asFloat() == 49.9; });
  c->setFiltered(true);

  const QString dbf = scratch(QStringLiteral("money.dbf"));
  ASSERT_TRUE(fexport::ExportContacts(*c, fexport::Format::DBase, dbf));
  QProcess dump;
  // dbfdump reads each number as a number: "49,9000" would read as 49.
  dump.start(QStringLiteral("dbfdump"), {QStringLiteral("-h"), QStringLiteral("-m"), dbf});
  ASSERT_TRUE(dump.waitForFinished(10000)) << "dbfdump (shapelib) did not run";
  const QString out = QString::fromLatin1(dump.readAllStandardOutput()).simplified();
  for (const char* field : {"Title=`MONEY1', Width=20, Decimals=4", "MONEY1: 49.9000", "MONEY2: -1234567.8910",
                            "MONEY3: 12.5000", "NUM1: 0.0001"})
    EXPECT_TRUE(out.contains(QLatin1String(field))) << field << "\n" << qPrintable(out);

  const QString csv = scratch(QStringLiteral("money.txt"));
  ASSERT_TRUE(fexport::ExportContacts(*c, fexport::Format::Comma, csv));
  const QStringList lines = fileLines(csv);
  ASSERT_EQ(lines.size(), 2);
  const QStringList names = obimport::CsvFields(lines[0]), values = obimport::CsvFields(lines[1]);
  const auto value = [&](const char* name) { return values.value(names.indexOf(QLatin1String(name))); };
  EXPECT_EQ(value("Money1"), QStringLiteral("49.9"));
  EXPECT_EQ(value("Money2"), QStringLiteral("-1234567.891"));
  EXPECT_EQ(value("Money3"), QStringLiteral("12.5"));
  EXPECT_EQ(value("Num1"), QStringLiteral("0.0001"));
}
