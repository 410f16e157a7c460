// Verify, rebuild and pack through the repair window: texts in the status
// line and the log, the tables afterwards, and the work tables.
#include "RepairFixture.h"
#include "TableDamage.h"

#include "Child.h"
#include "core/OpRecord.h"
#include "core/RepairNote.h"
#include "platform/dbe/Maintenance.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QProgressBar>

#include <sys/stat.h>

using namespace repairtest;

namespace {

// Adds n events over the days after 1 Jan 2024, so the table spans many pages.
void addEvents(dbe::Database& db, int n) {
  auto e = db.table(tables::kEvent);
  e->open();
  auto bulk = db.bulk(tables::kEvent);
  for (int i = 0; i < n; ++i) {
    e->append();
    e->fieldByName("EventDate").setAsDate(dbe::Date{45292 + i / 10});
    e->fieldByName("EventTime").setAsTime(dbe::Time{(8 * 3600 + (i % 10) * 60) * 1000});
    e->fieldByName("Recno").setAsString("GEN" + std::to_string(i % 50));
    e->fieldByName("Type").setAsString("CALL");
    e->fieldByName("Summary").setAsString("Generated call number " + std::to_string(i));
    e->post();
  }
  bulk.end();
}

// A folder nobody may write to while this lives: its mode without write
// permission, or, for the superuser whom modes do not stop, marked immutable.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const QString& folder) : folder_(folder) {
    if (::geteuid() != 0) {
      made_ = ::chmod(folder.toLocal8Bit().constData(), 0555) == 0;
    } else {
      immutable_ = true;
      made_ = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder}) == 0;
    }
  }
  ~ReadOnlyFolder() {
    if (!made_) return;
    if (immutable_)
      QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder_});
    else
      ::chmod(folder_.toLocal8Bit().constData(), 0755);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
  bool made() const { return made_; }

 private:
  QString folder_;
  bool immutable_ = false;
  bool made_ = false;
};

// Spoils most leaf pages of the rows of a table file (all but the first and
// the last fifth): the rows stored there cannot be read, though the indexes
// still know their keys.
void spoilMostRows(const std::string& table) {
  const std::vector<int> pages = testenv::leafPagesOf(table, "data");
  ASSERT_GE(pages.size(), 10u);
  for (size_t i = pages.size() / 5; i < pages.size() - pages.size() / 5; ++i) testenv::spoilPage(table, pages[i]);
}

QStringList entriesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

TEST_F(RepairTest, VerifyReportsEachKindOfTable) {
  addEvents(*db, 3000);
  testenv::spoilPage(path("EVENT.DB").toStdString(), testenv::leafPageOf(path("EVENT.DB").toStdString(), "ix_iDate"));
  // A row whose value does not fit its field: a rebuild moves it out.
  testenv::rawExec(path("EXCHANGE.DB").toStdString(), "UPDATE data SET IsSpecial = 7 WHERE rowid = 1");
  QFile notes(path("NOTES.DB"));
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  notes.write("Name,Phone\nSmith,555\n");
  notes.close();
  // Work files of other programs in the folder the repair program starts in.
  const QString start = testenv::scratchDir();
  for (const char* name : {"Verify.txt", "Backup.zip"}) {
    QFile f(start + QLatin1Char('/') + QLatin1String(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep me");
  }
  ASSERT_EQ(::chdir(start.toLocal8Bit().constData()), 0);

  struct Case {
    const char* table;
    bool heldElsewhere;
    const char* status;
  } cases[] = {
      {"CONTACT.DB", false, "Verification Successful. Table has no errors."},
      {"EVENT.DB", false, "Verification Successful. Verification completed."},
      {"EXCHANGE.DB", false,
       "Verification Successful. Some rows cannot be read whole: Rebuild moves them out of the table into the REPAIR "
       "folder."},
      {"NOTES.DB", false, "Verification Successful. Table cannot be rebuilt. You must go to a backup!"},
      {"CITIES.DB", true,
       "Verification unsuccessful. The check could not be completed: Table CITIES.DB is open exclusively in another "
       "program."},
  };
  repair::TfrmMain& f = window();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    choose(QString::fromLatin1(c.table));
    std::unique_ptr<testenv::TableHolder> holder;
    if (c.heldElsewhere) {
      holder = std::make_unique<testenv::TableHolder>(folder.toStdString(), c.table, true);
      ASSERT_TRUE(holder->ready());
    }
    const QString fields = f.FieldsLB->text(), recSize = f.RecSizeLB->text();
    const QByteArray before = bytesOf(path(QString::fromLatin1(c.table)));
    const int first = f.logLines().size();
    f.VerifyBtn->click();
    EXPECT_EQ(f.MessageLB->text(), QString::fromLatin1(c.status)) << f.MessageLB->text().toStdString();
    const QStringList lines = logFrom(first);
    ASSERT_EQ(lines.size(), 4) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(lines[0], QStringLiteral(" "));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Verify for table %1 at ").arg(QLatin1String(c.table))));
    EXPECT_EQ(lines[2], QStringLiteral("  Fields : %1 Record size : %2").arg(fields, recSize));
    EXPECT_EQ(lines[3], QStringLiteral("  ") + QString::fromLatin1(c.status));
    EXPECT_EQ(bytesOf(path(QString::fromLatin1(c.table))), before);   // a check changes nothing
    EXPECT_TRUE(f.VerifyBtn->isEnabled());
    if (QLatin1String(c.table) == QLatin1String("CONTACT.DB")) {
      EXPECT_EQ(f.PBData->value(), 100);   // a whole check shows its progress
    }
  }
  // The error table is gone from the work folder; nothing else was touched.
  EXPECT_TRUE(QDir(path(QStringLiteral("REPAIR"))).entryList(QDir::Files).isEmpty());
  EXPECT_EQ(bytesOf(start + QStringLiteral("/Verify.txt")), QByteArray("keep me"));
  EXPECT_EQ(bytesOf(start + QStringLiteral("/Backup.zip")), QByteArray("keep me"));
}

TEST_F(RepairTest, RebuildOfTheEventTableKeepsEveryRowAndMakesItsFiveIndexes) {
  addEvents(*db, 3000);
  const int rows = count(tables::kEvent);
  const std::string event = path("EVENT.DB").toStdString();
  db->deleteIndex(tables::kEvent, "iRecnoType");
  // Rows sharing a key, as a file whose primary index was lost holds them, and a damaged index.
  testenv::rawExec(event,
                   "DROP INDEX pk; INSERT INTO data(EventDate, EventTime, Recno, Type, Summary) "
                   "SELECT EventDate, EventTime, Recno, Type, 'again' FROM data WHERE Summary IN "
                   "('Generated call number 7', 'Generated call number 8')");
  testenv::spoilPage(event, testenv::leafPageOf(event, "ix_iDate"));
  ASSERT_EQ(::chdir(testenv::scratchDir().toLocal8Bit().constData()), 0);

  repair::TfrmMain& f = window();
  choose(QStringLiteral("EVENT.DB"));
  const int first = f.logLines().size();
  f.RebuildBtn->click();

  const QString work = path(QStringLiteral("REPAIR"));
  const QRegularExpression said(
      QStringLiteral("^Rebuild completed: %1 rows were kept and 2 were moved out of the table\\.  The old table file is "
                     "kept as (%2/EVENT-before-rebuild-\\d{8}-\\d{6}-[A-Za-z0-9]{6}\\.DB)\\.$")
          .arg(rows)
          .arg(QRegularExpression::escape(work)));
  const QRegularExpressionMatch m = said.match(f.MessageLB->text());
  ASSERT_TRUE(m.hasMatch()) << f.MessageLB->text().toStdString();
  EXPECT_TRUE(QFileInfo(m.captured(1)).isFile());
  // The status line shows the whole text: its lines and its longest word, the path.
  EXPECT_LE(f.MessageLB->heightForWidth(f.MessageLB->width()), f.MessageLB->height());
  EXPECT_LE(f.MessageLB->fontMetrics().horizontalAdvance(m.captured(1) + QLatin1Char('.')),
            f.MessageLB->contentsRect().width());
  const QStringList lines = logFrom(first);
  EXPECT_TRUE(lines.contains(QStringLiteral("  The old table file is kept as ") + m.captured(1)));
  EXPECT_TRUE(lines.contains(QStringLiteral("  2 rows whose key another row holds were moved to %1/KEYVIOL.DB").arg(work)))
      << lines.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(lines.contains(QStringLiteral("  Checking event index files")));
  EXPECT_TRUE(lines.contains(QStringLiteral("   Event table ... secondary files rebuilt")));
  EXPECT_EQ(lines.last(), QStringLiteral("  Finished checking event index files"));

  EXPECT_EQ(count(tables::kEvent), rows);
  EXPECT_EQ(dbe::Maintenance::verify(event, "").level, 0);
  const dbe::TableSchema schema = db->schema(tables::kEvent);
  std::vector<std::string> indexes;
  for (const auto& ix : schema.indexes) {
    indexes.push_back(ix.name + "=" + ix.fieldsText());
    EXPECT_TRUE(ix.caseInsensitive);
    EXPECT_FALSE(ix.unique);
  }
  EXPECT_EQ(indexes, (std::vector<std::string>{"iAlarmDateTime=EventDate;AlarmTime", "iDate=EventDate",
                                                "iDateTime=EventDate;EventTime", "iRecno=Recno;EventDate;EventTime",
                                                "iRecnoType=Recno;Type"}));
  // The moved rows are kept in the work folder; the backup of the old table is gone.
  auto keyViol = dbe::Session::instance().databaseAt(work.toStdString()).table("KEYVIOL.DB");
  keyViol->open();
  EXPECT_EQ(keyViol->recordCount(), 2);
  for (keyViol->first(); !keyViol->eof(); keyViol->next())
    EXPECT_EQ(keyViol->fieldByName("Summary").asString(), "again");
  EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/Backup.Db")));
  // A note for the main program's next start says where they are.
  const QList<oprecord::Record> notes = oprecord::pending(folder, QString::fromLatin1(repairnote::kRecordKind));
  ASSERT_EQ(notes.size(), 1);
  EXPECT_EQ(notes[0].state.value(QStringLiteral("table")).toString(), QStringLiteral("EVENT.DB"));
  EXPECT_EQ(notes[0].state.value(QStringLiteral("keyViolations")).toInteger(), 2);
  EXPECT_EQ(notes[0].state.value(QStringLiteral("keyViolationFile")).toString(), work + QStringLiteral("/KEYVIOL.DB"));
  EXPECT_EQ(notes[0].state.value(QStringLiteral("problemRows")).toInteger(), 0);
  // Nothing lands in the folder the program started in.
  EXPECT_TRUE(QDir(testenv::scratchDir()).entryList({QStringLiteral("*.db"), QStringLiteral("*.DB"), QStringLiteral("*.Db")},
                                                    QDir::Files)
                  .isEmpty());
}

TEST_F(RepairTest, RebuildOfATableCutShortSaysRowsWereLostAndAboutHowMany) {
  addEvents(*db, 3000);
  const int rows = count(tables::kEvent);
  const QString event = path(QStringLiteral("EVENT.DB"));
  {
    QFile f(event);
    ASSERT_TRUE(f.resize(f.size() * 6 / 10 / 4096 * 4096));
  }
  ASSERT_EQ(::chdir(testenv::scratchDir().toLocal8Bit().constData()), 0);
  repair::TfrmMain& f = window();
  choose(QStringLiteral("EVENT.DB"));
  const int first = f.logLines().size();
  f.RebuildBtn->click();

  const QRegularExpression said(QStringLiteral(
      "^Rebuild completed, but rows were lost: the table held about (\\d+) rows and (\\d+) were found; about (\\d+) are "
      "gone\\.  Go to a backup to get them back\\.  The old table file is kept as .+/REPAIR/EVENT-before-rebuild-.+\\.DB\\.$"));
  const QRegularExpressionMatch m = said.match(f.MessageLB->text());
  ASSERT_TRUE(m.hasMatch()) << f.MessageLB->text().toStdString();
  const int before = m.captured(1).toInt(), found = m.captured(2).toInt(), gone = m.captured(3).toInt();
  EXPECT_GE(found, count(tables::kEvent));   // some were moved out to the work tables
  EXPECT_EQ(before, found + gone);
  EXPECT_LT(found, rows * 8 / 10);
  // The count from the pages the file should hold comes near the rows it had.
  EXPECT_GT(before, rows * 8 / 10);
  EXPECT_LT(before, rows * 13 / 10);
  EXPECT_TRUE(logFrom(first).contains(QStringLiteral("  ") + f.MessageLB->text()));
}

TEST_F(RepairTest, RebuildOfTheContactTableAddsAMissingStandardIndexAndKeepsAUserIndex) {
  db->deleteIndex(tables::kContact, "LastFirst");
  dbe::IndexDef mine;
  mine.name = "MyCity";
  mine.fields = {"City"};
  db->addIndex(tables::kContact, mine);
  const int rows = count(tables::kContact);

  repair::TfrmMain& f = window();
  choose(QStringLiteral("CONTACT.DB"));
  const int first = f.logLines().size();
  f.RebuildBtn->click();
  EXPECT_EQ(f.MessageLB->text(), QStringLiteral("Rebuild was successful."));
  const QStringList lines = logFrom(first);
  EXPECT_EQ(lines.count(QStringLiteral("   Contact index file problems ... secondary files rebuilt")), 1)
      << lines.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(count(tables::kContact), rows);
  EXPECT_EQ(db->indexNames(tables::kContact), (std::vector<std::string>{"LastFirstname", "MyCity", "LastFirst"}));
  EXPECT_EQ(db->schema(tables::kContact).indexes.back().fieldsText(), "DB;LastName;FirstName");
}

TEST_F(RepairTest, ARebuildThatCannotRunLeavesTheTableAsItWas) {
  const QByteArray before = bytesOf(path("EVENT.DB"));
  repair::TfrmMain& f = window();
  choose(QStringLiteral("EVENT.DB"));

  // Too little space on the data folder's volume.
  repair::SetFreeBytesFunction([](const QString&) -> qint64 { return 1000; });
  const qint64 total = f.lblAllSize->text().toLongLong();
  ui::testing::setNextAnswer(ui::IdOk);
  int first = f.logLines().size();
  f.RebuildBtn->click();
  repair::SetFreeBytesFunction({});
  ASSERT_FALSE(ui::testing::shownBoxes().isEmpty());
  EXPECT_TRUE(ui::testing::shownBoxes().last().text.startsWith(
      QStringLiteral("You do not have enough free hard disk space to repair the data You need at least %1 bytes of "
                     "free space on folder ")
          .arg(total + 100000)));
  EXPECT_EQ(logFrom(first).last(), QStringLiteral("Not enough disk space to repair!"));
  EXPECT_EQ(bytesOf(path("EVENT.DB")), before);
  EXPECT_FALSE(QFileInfo::exists(path("REPAIR")));

  // A work folder that cannot be made.
  QFile blocker(path("REPAIR"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  first = f.logLines().size();
  f.RebuildBtn->click();
  EXPECT_TRUE(f.MessageLB->text().startsWith(QStringLiteral("Rebuild was not successful. ")));
  EXPECT_EQ(logFrom(first).last(), QStringLiteral("  ") + f.MessageLB->text());
  EXPECT_EQ(bytesOf(path("EVENT.DB")), before);
  QFile::remove(path("REPAIR"));

  // A data folder the program may not write to (its work folder may be written).
  QDir().mkpath(path("REPAIR"));
  {
    ReadOnlyFolder readOnly(folder);
    if (!readOnly.made()) GTEST_SKIP() << "no way to make a folder read-only here";
    f.RebuildBtn->click();
  }
  EXPECT_TRUE(f.MessageLB->text().startsWith(QStringLiteral("Rebuild was not successful. ")));
  EXPECT_EQ(bytesOf(path("EVENT.DB")), before);
  EXPECT_EQ(QDir(folder).entryList({QStringLiteral("EVENT*")}, QDir::Files), QStringList{QStringLiteral("EVENT.DB")});
}

TEST_F(RepairTest, PackShrinksATableWithManyDeletedRows) {
  addEvents(*db, 3000);
  const int kept = count(tables::kEvent) - 2800;
  {
    auto e = db->table(tables::kEvent);
    e->open();
    auto bulk = db->bulk(tables::kEvent);
    e->first();
    for (int i = 0; i < 2800; ++i) e->deleteRecord();
  }
  repair::TfrmMain& f = window();
  choose(QStringLiteral("EVENT.DB"));
  const qint64 before = f.lblAllSize->text().toLongLong();
  const int first = f.logLines().size();
  f.btPack->click();
  const qint64 after = f.lblAllSize->text().toLongLong();
  EXPECT_LT(after, before / 2);
  EXPECT_EQ(count(tables::kEvent), kept);
  EXPECT_EQ(f.MessageLB->text(), QStringLiteral("Pack successful"));
  const QStringList lines = logFrom(first);
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines[0], QStringLiteral(" "));
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Pack for table EVENT.DB at ")));
  EXPECT_EQ(lines[2], QStringLiteral("EVENT.* size: %1 before pack operation").arg(before));
  EXPECT_EQ(lines[3], QStringLiteral("EVENT.* size: %1 after pack operation").arg(after));
  EXPECT_EQ(lines[4], QStringLiteral("  Pack successful"));
}

// A table whose rows mostly cannot be read: the rebuild asks before it
// leaves fewer than half of them; No changes nothing, Yes keeps the damaged
// file under a name of its own in the work folder and says where.
TEST_F(RepairTest, ARebuildKeepsTheDamagedFileAndAsksBeforeItLeavesFewerThanHalfTheRows) {
  addEvents(*db, 3000);
  const QString event = path(QStringLiteral("EVENT.DB"));
  spoilMostRows(event.toStdString());
  const QByteArray damaged = bytesOf(event);
  const QString work = path(QStringLiteral("REPAIR"));
  repair::TfrmMain& f = window();
  choose(QStringLiteral("EVENT.DB"));
  const QStringList before = entriesOf(folder);

  const QRegularExpression asked(
      QStringLiteral("^The rebuilt EVENT\\.DB would hold only (\\d+) of the (\\d+) rows found in it\\.  (\\d+) rows would "
                     "be moved to %1/PROBLEM\\.DB\\..*  The old table file would be kept as "
                     "%1/EVENT-before-rebuild-\\d{8}-\\d{6}-[A-Za-z0-9]{6}\\.DB\\.\n\nRebuild the table\\?$")
          .arg(QRegularExpression::escape(work)),
      QRegularExpression::DotMatchesEverythingOption);
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdNo);
  int first = f.logLines().size();
  f.RebuildBtn->click();
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  const QRegularExpressionMatch m = asked.match(ui::testing::shownBoxes()[0].text);
  ASSERT_TRUE(m.hasMatch()) << ui::testing::shownBoxes()[0].text.toStdString();
  const int kept = m.captured(1).toInt(), found = m.captured(2).toInt();
  EXPECT_LT(kept * 2, found);
  EXPECT_GE(m.captured(3).toInt(), found / 2);
  const QString cancelled = QStringLiteral("Rebuild cancelled: the table and the work folder were left as they were.");
  EXPECT_EQ(f.MessageLB->text(), cancelled);
  EXPECT_EQ(logFrom(first).last(), QStringLiteral("  ") + cancelled);
  EXPECT_EQ(bytesOf(event), damaged);
  EXPECT_EQ(entriesOf(folder), before);   // no work folder, no work file

  ui::testing::setNextAnswer(ui::IdYes);
  first = f.logLines().size();
  f.RebuildBtn->click();
  const QRegularExpression said(QStringLiteral("  The old table file is kept as (%1/EVENT-before-rebuild-[^/]+\\.DB)\\.$")
                                    .arg(QRegularExpression::escape(work)));
  const QRegularExpressionMatch k = said.match(f.MessageLB->text());
  ASSERT_TRUE(k.hasMatch()) << f.MessageLB->text().toStdString();
  EXPECT_EQ(bytesOf(k.captured(1)), damaged);
  EXPECT_TRUE(logFrom(first).contains(QStringLiteral("  The old table file is kept as ") + k.captured(1)));
  EXPECT_EQ(count(tables::kEvent), kept);
  EXPECT_TRUE(QFileInfo(work + QStringLiteral("/PROBLEM.DB")).isFile());
  // A later rebuild (nothing left to keep) leaves the kept file alone.
  f.RebuildBtn->click();
  EXPECT_EQ(f.MessageLB->text(), QStringLiteral("Rebuild was successful."));
  EXPECT_EQ(bytesOf(k.captured(1)), damaged);
}

// A link another user planted as the work folder, or inside it, is never
// followed: the check runs without its error table, or replaces the link, and
// nothing it points to changes.
TEST_F(RepairTest, AWorkFolderOrWorkTableThatIsALinkIsNeverFollowed) {
  const QString outside = testenv::scratchDir() + QStringLiteral("/outside");
  ASSERT_TRUE(QDir().mkpath(outside));
  for (const char* name : {"Verify.db", "Verify.db-journal", "KEYVIOL.DB"}) {
    QFile f(outside + QLatin1Char('/') + QLatin1String(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("the user's own");
  }
  const QStringList outsideBefore = entriesOf(outside);
  repair::TfrmMain& f = window();
  choose(QStringLiteral("CONTACT.DB"));

  ASSERT_EQ(::symlink(outside.toLocal8Bit().constData(), path("REPAIR").toLocal8Bit().constData()), 0);
  f.VerifyBtn->click();
  EXPECT_EQ(f.MessageLB->text(), QStringLiteral("Verification Successful. Table has no errors."));
  f.RebuildBtn->click();
  EXPECT_TRUE(f.MessageLB->text().startsWith(QStringLiteral("Rebuild was not successful. The work folder ")))
      << f.MessageLB->text().toStdString();
  EXPECT_TRUE(QFileInfo(path("REPAIR")).isSymLink());
  EXPECT_EQ(entriesOf(outside), outsideBefore);

  // Links inside a real work folder under the names of its work tables.
  ASSERT_EQ(::unlink(path("REPAIR").toLocal8Bit().constData()), 0);
  ASSERT_TRUE(QDir().mkdir(path("REPAIR")));
  for (const char* name : {"Verify.db", "Verify.db-journal"})
    ASSERT_EQ(::symlink((outside + QLatin1Char('/') + QLatin1String(name)).toLocal8Bit().constData(),
                        path(QStringLiteral("REPAIR/") + QLatin1String(name)).toLocal8Bit().constData()),
              0);
  f.VerifyBtn->click();
  EXPECT_EQ(f.MessageLB->text(), QStringLiteral("Verification Successful. Table has no errors."));
  EXPECT_EQ(entriesOf(outside), outsideBefore);
  for (const QString& name : outsideBefore) EXPECT_EQ(bytesOf(outside + QLatin1Char('/') + name), QByteArray("the user's own"));
}

// The contact table with bytes 20,000 to 40,000 overwritten, none of its rows
// readable: the rebuild asks before it leaves it empty, keeps the damaged file
// under a name of its own (never taken by a later clean-up) and does not call
// the result a success.
TEST_F(RepairTest, ARebuildOfATableWithNoReadableRowAsksAndKeepsTheDamagedFile) {
  const QString contact = path(QStringLiteral("CONTACT.DB"));
  {
    QFile file(contact);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_GT(file.size(), 40000);
    file.seek(20000);
    file.write(QByteArray(20000, '\x5a'));
  }
  const QByteArray damaged = bytesOf(contact);
  ui::testing::setNextAnswer(ui::IdOk);   // the start names the damage
  repair::TfrmMain& f = window();
  choose(QStringLiteral("CONTACT.DB"));
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdYes);
  const int first = f.logLines().size();
  f.RebuildBtn->click();
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_TRUE(ui::testing::shownBoxes()[0].text.startsWith(QStringLiteral("The rebuilt CONTACT.DB would hold ")))
      << ui::testing::shownBoxes()[0].text.toStdString();
  const QRegularExpression kept(QStringLiteral("  The old table file is kept as (%1/CONTACT-before-rebuild-[^/]+\\.DB)\\.$")
                                    .arg(QRegularExpression::escape(path(QStringLiteral("REPAIR")))));
  const QRegularExpressionMatch m = kept.match(f.MessageLB->text());
  ASSERT_TRUE(m.hasMatch()) << f.MessageLB->text().toStdString();
  EXPECT_FALSE(f.MessageLB->text().startsWith(QStringLiteral("Rebuild was successful.")));
  EXPECT_EQ(bytesOf(m.captured(1)), damaged);
  EXPECT_TRUE(logFrom(first).contains(QStringLiteral("  The old table file is kept as ") + m.captured(1)));
}

// The main program's start names, once, the rows a rebuild of the repair
// program (a run that has ended) moved out of a table and the files they are
// in; another user's note is named as such and left for that user.
TEST_F(RepairTest, TheNextStartNamesTheRowsARebuildMovedOutOnce) {
  const QString work = path(QStringLiteral("REPAIR"));
  const auto leave = [&](const repairnote::Moved& moved) {
    ASSERT_EQ(testenv::runInChild([&] { return repairnote::Leave(folder, moved) ? 0 : 1; }), 0);
  };
  leave({QStringLiteral("CONTACT.DB"), 3, work + QStringLiteral("/KEYVIOL.DB"), 60, work + QStringLiteral("/PROBLEM.DB")});
  const QStringList told = repairnote::TakeNotes(folder);
  ASSERT_EQ(told.size(), 1);
  EXPECT_EQ(told[0], QStringLiteral("CONTACT.DB: 63 rows were moved out of the table and are not in it now.\n"
                                    "  3 rows whose key another row holds are in %1/KEYVIOL.DB\n"
                                    "  60 rows that could not be read whole are in %1/PROBLEM.DB")
                         .arg(work));
  EXPECT_TRUE(repairnote::TakeNotes(folder).isEmpty());
  EXPECT_TRUE(oprecord::pending(folder, QString::fromLatin1(repairnote::kRecordKind)).isEmpty());

  leave({QStringLiteral("EVENT.DB"), 0, QString(), 5, work + QStringLiteral("/PROBLEM.DB")});
  const QList<oprecord::Record> notes = oprecord::pending(folder, QString::fromLatin1(repairnote::kRecordKind));
  ASSERT_EQ(notes.size(), 1);
  oprecord::testing::setForeign(notes[0].path);
  const QStringList leftAlone = repairnote::TakeNotes(folder);
  ASSERT_EQ(leftAlone.size(), 1);
  EXPECT_TRUE(leftAlone[0].startsWith(QStringLiteral("The record %1 of an interrupted operation").arg(notes[0].path)))
      << leftAlone[0].toStdString();
  EXPECT_FALSE(leftAlone[0].contains(QStringLiteral("PROBLEM.DB")));
  EXPECT_TRUE(QFileInfo::exists(notes[0].path));
  oprecord::testing::setForeign(notes[0].path, false);
  EXPECT_EQ(repairnote::TakeNotes(folder).value(0),
            QStringLiteral("EVENT.DB: 5 rows were moved out of the table and are not in it now.\n"
                           "  5 rows that could not be read whole are in %1/PROBLEM.DB")
                .arg(work));
}
