// The import program as a user runs it: start-up and its failures, the
// wizard's three steps, an import end to end (by hand and again from the
// saved specification), the wizard's refusals, and Exit.
#include "WizardFixture.h"

#include "core/Common.h"
#include "import/Files.h"
#include "import/SourceTable.h"
#include "platform/dbe/Alias.h"
#include "platform/ui/Help.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <set>

using namespace obimport;

namespace {

// An unreadable or missing file gives an empty array, so a spec that was never written compares as
// empty instead of stopping the test.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The people of a logical database as "Last|First|Company|City|State|Zip".
std::multiset<QString> peopleOf(dbe::Cursor& contact, const QString& logicalDb) {
  // A multiset keeps duplicates, so a person imported twice is counted twice, which the second run
  // below relies on.
  std::multiset<QString> out;
  // Walks the whole contact cursor from its first row and keeps only rows whose DB field names the
  // wanted logical database.
  for (contact.first(); !contact.eof(); contact.next()) {
    auto f = [&](const char* name) { return QString::fromStdString(contact.fieldByName(name).asString()); };
    if (f("DB") != logicalDb) continue;
    out.insert(QStringList{f("LastName"), f("FirstName"), f("Company"), f("City"), f("State"), f("Zip")}.join('|'));
  }
  return out;
}

}  // namespace

// Each whenModal handler is set before the click that opens its window, so the wizard's modal
// steps are answered in the order the import shows them.
TEST_F(ImportWizard, ImportsByHandThenAgainFromTheSavedSpecification) {
  const QString source = fivePeople();
  const QString spec = testenv::scratchDir() + QStringLiteral("/people.imp");
  TfrmImport w;
  ASSERT_TRUE(w.FormCreate());
  w.show();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Ombrex Solo Import"));
  EXPECT_EQ(w.lblSource->text(), QStringLiteral("None Selected"));
  EXPECT_FALSE(w.BtOmbrxDatabase->isEnabled());
  EXPECT_FALSE(w.btStart->isEnabled());

  chooseSource(w, source, [](Tfrmfiletype& d) { return d.rbTXT; });
  EXPECT_EQ(w.lblSource->text(), source);
  ASSERT_FALSE(ui::testing::shownDialogs().isEmpty());
  const auto& open = ui::testing::shownDialogs().last();
  EXPECT_EQ(open.caption, QStringLiteral("Open Source File"));
  EXPECT_EQ(open.filterIndex, 3);  // Comma-delimited (*.csv)
  EXPECT_TRUE(w.BtOmbrxDatabase->isEnabled());

  // ABC is listed padded to nine characters, a tab and its description.
  QStringList listed;
  whenModal<TfrmGetDatabase>([&listed](TfrmGetDatabase& d) {
    for (int i = 0; i < d.lbDatabase->count(); ++i) listed << d.lbDatabase->item(i)->text();
    // The entry is "ABC" plus six spaces, nine characters in all, then a tab and the description.
    // If it were missing, indexOf gives -1 and no row is selected.
    d.lbDatabase->setCurrentRow(int(listed.indexOf(QStringLiteral("ABC      \tAlpha Bravo Club"))));
    d.OKBtn->click();
  });
  w.BtOmbrxDatabase->click();
  EXPECT_TRUE(listed.contains(QStringLiteral("ABC      \tAlpha Bravo Club")));
  EXPECT_EQ(TargetDB, QStringLiteral("ABC"));
  EXPECT_EQ(w.lblDatabase->text(), QStringLiteral("ABC"));
  EXPECT_TRUE(w.btStart->isEnabled());

  whenModal<TfrmAdvanced>([](TfrmAdvanced& d) { d.btStart->click(); });
  whenModal<TFrmascii>([](TFrmascii& d) {
    // The same five codes are assigned here and in the third run, so the default spec written
    // later can equal the hand-saved one byte for byte.
    for (const char* code : {"x3lastfirst", "Company", "City", "State", "Zip"}) assignCode(d, QLatin1String(code));
  });
  whenModal<TFrmSaveImp>([spec](TFrmSaveImp& d) {
    ui::testing::setNextFileName(spec);
    d.btSave->click();
  });
  whenModal<TfrmDoimp>([](TfrmDoimp& d) { d.BtAll->click(); });
  ui::testing::clearShownBoxes();
  // The queued OK answers the single "Finished" message box the import shows at its end.
  ui::testing::setNextAnswer(ui::IdOk);
  // Taken just before the import so the stamped import time can be checked to within five seconds
  // of it.
  const QDateTime before = QDateTime::currentDateTime();
  w.btStart->click();

  EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("Finished. Imported 5 records.")});
  const auto firstRun = peopleOf(*contact, QStringLiteral("ABC"));
  ASSERT_EQ(firstRun.size(), 5u);
  EXPECT_EQ(firstRun.count(QStringLiteral("Lee|Ann|Acme Tools|Boston|MA|02101")), 1u);
  EXPECT_EQ(firstRun.count(QStringLiteral("Stone|Bob||Ottawa|ON|K1A 0B1")), 1u);
  {
    auto row = databaseRow("ABC");
    EXPECT_EQ(row->fieldByName("NumImport").asInteger(), 5);
    EXPECT_EQ(utility::dateOfDay(row->fieldByName("DateImport").asDate().day), before.date());
    const QTime stamped = QTime::fromMSecsSinceStartOfDay(row->fieldByName("TimeImport").asTime().ms);
    EXPECT_LE(std::abs(stamped.secsTo(before.time())), 5);
  }
  // The saved spec's CRLF line count is pinned, so any change to its layout shows up here.
  EXPECT_EQ(readAll(spec).count("\r\n"), 422);
  // The path is cleared once the import ends, so a later run uses a spec only if one is picked
  // again.
  EXPECT_TRUE(SpecFilePath.isEmpty());
  EXPECT_EQ(w.contactTable(), nullptr);  // the import's end closes it

  // Again from the import specification: no assignment window, five more rows alike.
  const QByteArray savedSpec = readAll(spec);
  // Choosing the saved spec in the advanced window skips the field assignment, which is why no
  // TFrmascii handler is set for this run.
  whenModal<TfrmAdvanced>([spec](TfrmAdvanced& d) {
    ui::testing::setNextFileName(spec);
    d.btSelect->click();
  });
  whenModal<TfrmDoimp>([](TfrmDoimp& d) { d.BtAll->click(); });
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  w.btStart->click();
  EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("Finished. Imported 5 records.")});
  // Copy of the first run with each row inserted again: 5 people become 10 entries, each counted
  // twice.
  auto twice = firstRun;
  twice.insert(firstRun.begin(), firstRun.end());
  EXPECT_EQ(peopleOf(*contact, QStringLiteral("ABC")), twice);
  EXPECT_EQ(readAll(spec), savedSpec);  // written back as it was read
  // Loading a chosen spec writes it back to its own path only, never to the default one.
  EXPECT_FALSE(QFile::exists(DefaultSpecFilePath()));

  // Without a chosen name the import specification lands in the program folder.
  whenModal<TfrmAdvanced>([](TfrmAdvanced& d) { d.btStart->click(); });
  whenModal<TFrmascii>([](TFrmascii& d) {
    for (const char* code : {"x3lastfirst", "Company", "City", "State", "Zip"}) assignCode(d, QLatin1String(code));
  });
  // Accepting without a file name leaves the spec to the default path checked below.
  whenModal<TFrmSaveImp>([](TFrmSaveImp& d) { d.btAccept->click(); });
  whenModal<TfrmDoimp>([](TfrmDoimp& d) { d.BtAll->click(); });
  ui::testing::setNextAnswer(ui::IdOk);
  w.btStart->click();
  EXPECT_EQ(DefaultSpecFilePath(), testenv::programDir() + QStringLiteral("/IMPORT.IMP"));
  EXPECT_EQ(readAll(DefaultSpecFilePath()), savedSpec);
  w.btExit->click();
}

TEST_F(ImportWizard, RefusesToStartWithTheReasonWhy) {
  const QString source = fivePeople();
  TfrmImport w;
  ASSERT_TRUE(w.FormCreate());
  struct Case {
    const char* what;
    QString source, database, message;
  };
  const QString gone = testenv::scratchDir() + QStringLiteral("/gone.csv");
  // Each case pairs the two labels' texts with the one message box that the start must show.
  const Case cases[] = {
      {"vanished source", gone, QStringLiteral("ABC"), QStringLiteral("File not found. Change the source file.")},
      {"no source", QStringLiteral("None Selected"), QStringLiteral("ABC"),
       QStringLiteral("You must select a source file (the file containing your list of names)")},
      {"no database", source, QStringLiteral("None Selected"), QStringLiteral("You must select a Ombrex database")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The labels are set directly, so each case reuses one wizard. The boxes are cleared so
    // shownTexts holds only this case's message.
    w.lblSource->setText(c.source);
    w.lblDatabase->setText(c.database);
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    // The slot is called directly: click() does nothing on a disabled button, and here the labels
    // were set by hand rather than through the wizard's steps.
    w.btStartClick();
    EXPECT_EQ(shownTexts(), QStringList{c.message});
  }

  // A specification made for 12 fields does not fit a source of 10.
  QByteArray wide, narrow;
  for (int i = 1; i <= 12; ++i) wide += (i > 1 ? "," : "") + QByteArray::number(i);
  // Builds "1,2,3,4,5,6,7,8,9,10", one record of ten fields, written twice as the source below.
  for (int i = 1; i <= 10; ++i) narrow += (i > 1 ? "," : "") + QByteArray::number(i);
  ResetMapping();
  SourceType = kCommaDelimited;
  // Only field 12 is assigned, to Company, so the spec needs a twelfth source field that the
  // ten-field file lacks.
  for (int i = 1; i <= 12; ++i) AssignSourceField(i, i == 12 ? QStringLiteral("Company") : QString());
  SpecFilePath = testenv::scratchDir() + QStringLiteral("/twelve.imp");
  ASSERT_TRUE(SaveImpSpec());
  // Kept because a refused spec clears SpecFilePath, as checked after the start.
  const QString twelve = SpecFilePath;
  chooseSource(w, writeSource(QStringLiteral("ten.csv"), narrow + "\r\n" + narrow + "\r\n"));
  chooseDatabase(w, QStringLiteral("ABC"));
  whenModal<TfrmAdvanced>([twelve](TfrmAdvanced& d) {
    ui::testing::setNextFileName(twelve);
    d.btSelect->click();
  });
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  w.btStart->click();
  EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("This .IMP file was not designed for this data. Recommend not "
                                                     "picking an .IMP file and redefining the fields.")});
  EXPECT_FALSE(SpecLoaded);
  EXPECT_TRUE(SpecFilePath.isEmpty());
  // The refusal comes before anything is imported, so ABC stays empty.
  EXPECT_EQ(rowsOf(QStringLiteral("ABC")), 0);
}

TEST_F(ImportWizard, SourceKindComesFromTheFileAndUnevenRecordsAreReported) {
  TfrmImport w;
  ASSERT_TRUE(w.FormCreate());
  // Picked as a text file, a first line with five commas makes it comma-delimited.
  const QString list = writeSource(QStringLiteral("list.txt"), "a,b,c,d,e,f\r\ng,h,i,j,k,l\r\n");
  // Fixed is picked on purpose: the file's content, six fields split by five commas, decides the
  // type regardless.
  chooseSource(w, list, [](Tfrmfiletype& d) { return d.RBFixed; });
  EXPECT_EQ(ui::testing::shownDialogs().last().filterIndex, 2);
  EXPECT_EQ(SourceType, kCommaDelimited);
  EXPECT_EQ(SourceFieldCount, 6);
  EXPECT_EQ(w.lblSource->text(), list);

  // Later records with more fields than the first: the import uses the most.
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  // Two answers for the two message boxes the uneven file brings up.
  ui::testing::setNextAnswer(ui::IdOk);
  // Records of 3, 5 and 4 fields: the largest, 5, becomes the field count, and the shorter ones
  // are padded.
  chooseSource(w, writeSource(QStringLiteral("uneven.csv"), "a,b,c\r\nd,e,f,g,h\r\ni,j,k,l\r\n"));
  EXPECT_EQ(shownTexts(), (QStringList{QStringLiteral("Some of the data records contain differing number of "
                                                      "fields. Import will use 5 fields and pad the shorter records "
                                                      "with blanks."),
                                       QStringLiteral("Recommend importing into an new empty database first or "
                                                      "checking the data.")}));
  EXPECT_EQ(SourceFieldCount, 5);

  // Cancelling the file type leaves no source chosen.
  whenModal<Tfrmfiletype>([](Tfrmfiletype& d) { d.CancelBtn->click(); });
  w.btSource->click();
  EXPECT_EQ(w.lblSource->text(), QStringLiteral("None Selected"));

  // "Start Over" clears both steps.
  chooseSource(w, list);
  chooseDatabase(w, QStringLiteral("ABC"));
  EXPECT_TRUE(w.btStart->isEnabled());
  w.BtnClear->click();
  EXPECT_EQ(w.lblSource->text(), QStringLiteral("None Selected"));
  EXPECT_EQ(w.lblDatabase->text(), QStringLiteral("None Selected"));
  EXPECT_FALSE(w.BtOmbrxDatabase->isEnabled());
  EXPECT_FALSE(w.btStart->isEnabled());
}

TEST_F(ImportWizard, WithoutLogicalDatabasesNothingCanBePicked) {
  {
    auto databases = db->table(tables::kDatabase);
    databases->open();
    // The loop never calls next(), so it relies on deleteRecord moving the cursor on until eof.
    for (databases->first(); !databases->eof();) databases->deleteRecord();
  }
  TfrmImport w;
  ASSERT_TRUE(w.FormCreate());
  // Cleared so the check below reflects only this click and not a target left over from setup.
  TargetDB.clear();
  ui::testing::setNextAnswer(ui::IdOk);
  // Called directly because BtOmbrxDatabase stays disabled while no source is chosen, and click()
  // does nothing on a disabled button.
  w.btOmbrxDatabaseClick();
  EXPECT_EQ(shownTexts(), QStringList{QStringLiteral(
                              "No databases could be found.  Exit import and create a database using Ombrex.")});
  EXPECT_EQ(w.lblDatabase->text(), QStringLiteral("None Selected"));
  EXPECT_FALSE(w.btStart->isEnabled());
}

TEST_F(ImportWizard, ExitClosesTheSourceAndTablesAndEndsWithStatusZero) {
  const QString paradox = testenv::sourceDir() + QStringLiteral("/tests/import/fixtures/PEOPLE.DB");
  bool sourceWasOpen = false;
  // The handler runs inside ImportProgramStart while the wizard is shown. Exit both closes the
  // window and lets the start return its status.
  whenModal<TfrmImport>([&](TfrmImport& w) {
    chooseSource(w, paradox);
    // Recorded inside the handler because by the time ImportProgramStart returns, Exit has closed
    // the source.
    sourceWasOpen = tblsource().isOpen();
    EXPECT_NE(w.databaseTable(), nullptr);
    w.btExit->click();
    EXPECT_EQ(w.databaseTable(), nullptr);
  });
  EXPECT_EQ(ImportProgramStart(), 0);
  EXPECT_TRUE(sourceWasOpen);
  EXPECT_FALSE(tblsource().isOpen());
  EXPECT_EQ(SourceFile().status, FileObject::kClosed);
}

TEST_F(ImportWizard, HelpOpensTheImportTopicsOfTheProgramsHelpFile) {
  ui::testing::installHelpHook();
  ui::testing::clearHelpRequests();
  whenModal<TfrmImport>([&](TfrmImport& w) {
    // The help file is looked up in the program folder.
    EXPECT_EQ(ui::HelpService::helpFile(), testenv::programDir() + QStringLiteral("/obwin97.hlp"));
    w.btHelp->click();
    w.btExit->click();
  });
  EXPECT_EQ(ImportProgramStart(), 0);
  // Help from the wizard asks for context 2300 only. The loop then checks that every import topic
  // listed has its HTML page in the data folder.
  EXPECT_EQ(ui::testing::helpRequests(), QList<int>({2300}));
  for (int context : {2300, 2302, 2303, 2305, 2306, 2308, 2309, 2310, 2355})
    EXPECT_TRUE(QFile::exists(testenv::sourceDir() + QStringLiteral("/data/help/%1.html").arg(context))) << context;
}

TEST_F(ImportWizard, StartFailuresEndTheProgramWithTheirMessage) {
  ImportStartPieces oldEngine;
  // The engine reports 400, which the start treats as older than 5.0, as its message says.
  oldEngine.engineVersion = [] { return 400; };
  ui::testing::setNextAnswer(ui::IdOk);
  EXPECT_EQ(ImportProgramStart(oldEngine), kStartFailed);
  EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("The BDE (Borland Database Engine) is older than version 5.0.  "
                                                     "You need to update to the latest version.")});

  // No alias OMBRX: said, then the table that could not be opened.
  dbe::AliasRegistry::remove("OMBRX");
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  // Two answers: one for the missing alias and one for the table that then fails to open.
  ui::testing::setNextAnswer(ui::IdOk);
  EXPECT_EQ(ImportProgramStart(), kStartFailed);
  const QStringList texts = shownTexts();
  ASSERT_EQ(texts.size(), 2);
  EXPECT_EQ(texts[0], QStringLiteral("Could not locate the table engine's alias \"OMBRX\". \n\nStart ombrx once: its first start sets up the alias and the data folder."));
  EXPECT_TRUE(texts[1].startsWith(QStringLiteral("Unable to open the 'DATABASE.DB' tblDatabase database.")))
      << texts[1].toStdString();

  // An engine configuration that cannot be read.
  {
    // Overwrites the engine configuration with text that cannot be parsed, then reloads it so the
    // next start reads the bad file.
    QFile cfg(QString::fromStdString(dbe::AliasRegistry::configPath()));
    QDir().mkpath(QFileInfo(cfg).path());
    ASSERT_TRUE(cfg.open(QIODevice::WriteOnly | QIODevice::Truncate));
    cfg.write("this is no configuration\n");
  }
  dbe::AliasRegistry::reload();
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  EXPECT_EQ(ImportProgramStart(), kStartFailed);
  ASSERT_EQ(shownTexts().size(), 1);
  // Only a fragment is matched, since the rest of the message names the configuration path.
  EXPECT_TRUE(shownTexts()[0].contains(QStringLiteral("engine configuration"))) << shownTexts()[0].toStdString();
}
