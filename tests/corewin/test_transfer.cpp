// Moving and copying a contact into another logical database.
#include "core/windows/Xfercont.h"

#include "AtStep.h"
#include "Child.h"
#include "SmallDisk.h"
#include "DataFolder.h"
#include "Tables.h"
#include "WindowChecks.h"
#include "TestEnv.h"
#include "core/Common.h"
#include "core/Interrupted.h"
#include "core/OpRecord.h"
#include "core/Globals.h"
#include "core/Utility.h"
#include "contacts/Resume.h"
#include "core/windows/Deldb.h"
#include "letters/wpMain.h"
#include "schedule/History.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/sys/OpenFolder.h"
#include "platform/sys/TestPoint.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/richtext/RichEditor.h"
#include "platform/ui/richtext/RtfReader.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>
#include <string_view>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const char* const kKey = "XFERTEST2401010000000";

// In a case run as the other program: the data folder it was given in
// OB_DATA, opened with the tables' password.
dbe::Database& otherProgramsDatabase() {
  const QString data = qEnvironmentVariable("OB_DATA");
  if (data.isEmpty()) throw std::runtime_error("OB_DATA names no data folder");
  dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
  return dbe::Session::instance().databaseAt(data.toStdString());
}

std::string str(const dbe::Cursor& c, const char* field) { return c.fieldByName(field).asString(); }

// Ann's events in `db`, as her history shows them: EVENT.DB on iRecno,
// ranged on her key.
std::unique_ptr<dbe::Cursor> annsEvents(dbe::Database& db) {
  auto events = db.table("EVENT.DB");
  events->setIndexName("iRecno");
  events->open();
  events->setRange({std::string(kKey)}, {std::string(kKey)});
  return events;
}

QByteArray contentOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

void writeFile(const QString& path, const QByteArray& content) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(content);
}

// FITNESS (current) and LEADS with letter folders of their own, and one
// FITNESS contact with an open and a completed note, an open and a completed
// call and a completed letter whose file lies in FITNESS's letter folder.
class Transfer : public ::testing::Test {
 protected:
  void SetUp() override {
    dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
    // A fresh folder per set-up, so no engine state is reused.
    contact.reset();
    seq = 0;
    data = testenv::makeDataFolder(QDir(testenv::scratchDir()).filePath(QStringLiteral("data%1").arg(++round)));
    ASSERT_FALSE(data.isEmpty());
    dbe::AliasRegistry::add("OMBRX", "PARADOX", data.toStdString());
    db = &dbe::Session::instance().databaseAt(data.toStdString());
    globals::CurrentDB = QStringLiteral("FITNESS");
    QFile::remove(utility::SettingsFilePath());
    fitLetters = testenv::scratchDir() + QStringLiteral("/fitltr");
    leadLetters = testenv::scratchDir() + QStringLiteral("/leadltr");
    // Empty letter folders each round: a letter left by an earlier round
    // would make the copy take the next free name.
    QDir(fitLetters).removeRecursively();
    QDir(leadLetters).removeRecursively();
    QDir().mkpath(fitLetters);
    QDir().mkpath(leadLetters);
    setLetterPath("FITNESS", fitLetters);
    setLetterPath("LEADS", leadLetters);
    writeFile(fitLetters + QStringLiteral("/xfer.001"), "letter");

    // A clock that moves on a second per reading, so each new key differs.
    clock = QDateTime(QDate(2024, 1, 1), QTime(9, 0));
    common::SetClock([this] { return clock = clock.addSecs(1); });

    contact = db->table("CONTACT.DB");
    contact->open();
    contact->append();
    contact->fieldByName("Recno").setAsString(kKey);
    contact->fieldByName("DB").setAsString("FITNESS");
    contact->fieldByName("FirstName").setAsString("Ann");
    contact->fieldByName("LastName").setAsString("Xferton");
    contact->post();
    addEvent("NOTE", false, "");
    addEvent("NOTE", true, "");
    addEvent("CALL", false, "");
    addEvent("CALL", true, "");
    addEvent("LETTER", true, "xfer.001");
    ASSERT_TRUE(contact->locate("Recno", {std::string(kKey)}));
  }
  void TearDown() override { common::SetClock(nullptr); }

  void setLetterPath(const char* name, const QString& path) {
    auto t = db->table("DATABASE.DB");
    t->open();
    ASSERT_TRUE(t->findKey({std::string(name)}));
    t->edit();
    t->fieldByName("LetterPath").setAsString(path.toStdString());
    t->post();
  }
  void addEvent(const char* type, bool completed, const char* summary, const char* templateName = "",
                const char* key = kKey) {
    auto t = db->table("EVENT.DB");
    t->open();
    t->append();
    t->fieldByName("EventDate").setAsDate(dbe::Date{45292 + (seq % 2)});
    t->fieldByName("EventTime").setAsTime(dbe::Time{(10 + seq) * 3600000});
    t->fieldByName("Recno").setAsString(key);
    t->fieldByName("Type").setAsString(type);
    t->fieldByName("Completed").setAsBoolean(completed);
    t->fieldByName("Summary").setAsString(summary);
    t->fieldByName("TemplateName").setAsString(templateName);
    t->post();
    ++seq;
  }

  // "TYPE+" (completed) / "TYPE-" of the contact's events, sorted, with the
  // Summary of letters.
  std::vector<std::string> eventsOf(const std::string& key) {
    auto t = db->table("EVENT.DB");
    t->setIndexName("iRecno");
    t->open();
    t->setRange({key}, {key});
    std::vector<std::string> out;
    for (t->first(); !t->eof(); t->next()) {
      std::string e = str(*t, "Type") + (t->fieldByName("Completed").asBoolean() ? "+" : "-");
      if (str(*t, "Type") == "LETTER") e += " " + str(*t, "Summary");
      out.push_back(e);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // Keys of the contacts named Xferton in LEADS.
  std::vector<std::string> copiesInLeads() {
    auto t = db->table("CONTACT.DB");
    t->open();
    std::vector<std::string> keys;
    for (t->first(); !t->eof(); t->next())
      if (str(*t, "LastName") == "Xferton" && str(*t, "DB") == "LEADS") keys.push_back(str(*t, "Recno"));
    return keys;
  }

  std::unique_ptr<TfrmXferContact> dialog(bool move) {
    auto d = std::make_unique<TfrmXferContact>(*db, *contact);
    EXPECT_TRUE(d->FormShow());
    (move ? d->rbMove : d->rbCopy)->setChecked(true);
    EXPECT_TRUE(d->selectTarget(QStringLiteral("LEADS")));
    return d;
  }

  // Another program, the case `caseName` of this test program on this data
  // folder, that holds what it holds at its step "test.holding" until the
  // test lets it go on.
  testenv::PausedCase holdingProgram(const QString& caseName) const {
    QProcessEnvironment env;
    env.insert(QStringLiteral("OB_DATA"), data);
    return testenv::PausedCase(caseName, env, "test.holding");
  }

  QString data, fitLetters, leadLetters;
  dbe::Database* db = nullptr;
  std::unique_ptr<dbe::Cursor> contact;
  QDateTime clock;
  int seq = 0;
  int round = 0;
};

struct Case {
  bool move, notes, events, history;
  std::vector<std::string> expected;
};

TEST_F(Transfer, CopyAndMoveTakeExactlyTheChosenEvents) {
  const std::string letterInLeads = "LETTER+ " + (leadLetters + "/xfer.001").toStdString();
  const std::vector<std::string> all = {"CALL+", "CALL-", "LETTER+ xfer.001", "NOTE+", "NOTE-"};
  const Case cases[] = {
      {true, false, false, false, all},   // a move keeps every event with the key
      {false, true, true, true, {"CALL+", "CALL-", letterInLeads, "NOTE+", "NOTE-"}},
      {false, false, true, true, {"CALL+", "CALL-", letterInLeads}},
      {false, true, false, true, {"CALL+", letterInLeads, "NOTE+"}},
      {false, true, true, false, {"CALL-", "NOTE-"}},
      {false, false, false, true, {"CALL+", letterInLeads}},
      {false, false, true, false, {"CALL-"}},
      {false, true, false, false, {}},
      {false, false, false, false, {}},
  };
  for (const Case& c : cases) {
    SetUp();
    SCOPED_TRACE(::testing::Message() << "move " << c.move << " notes " << c.notes << " events " << c.events
                                      << " history " << c.history);
    auto d = dialog(c.move);
    d->cbMoveLtrFiles->setChecked(false);
    d->cbNotes->setChecked(c.notes);
    d->cbEvents->setChecked(c.events);
    d->cbHistory->setChecked(c.history);
    d->cbCopyLtrFiles->setChecked(true);
    EXPECT_EQ(d->cbCopyLtrFiles->isVisibleTo(d.get()), !c.move && c.history);
    ui::testing::setNextAnswer(ui::IdOk);
    d->btDoit->click();
    if (c.move) {
      EXPECT_EQ(d->result(), QDialog::Accepted);
      EXPECT_EQ(ui::testing::shownBoxes().last().text, "Contact moved from FITNESS to new database LEADS");
      auto t = db->table("CONTACT.DB");
      t->open();
      ASSERT_TRUE(t->findKey({std::string(kKey)}));
      EXPECT_EQ(str(*t, "DB"), "LEADS");
      EXPECT_EQ(eventsOf(kKey), c.expected);
    } else {
      EXPECT_EQ(ui::testing::shownBoxes().last().text, "Contact copied from FITNESS to new database LEADS");
      const auto keys = copiesInLeads();
      ASSERT_EQ(keys.size(), 1u);
      EXPECT_NE(keys[0], kKey);
      EXPECT_EQ(eventsOf(keys[0]), c.expected);
      EXPECT_EQ(eventsOf(kKey), all);   // the original keeps its events
    }
    ui::testing::clearShownBoxes();
  }
}

TEST_F(Transfer, CopyingTwiceGivesTwoKeys) {
  auto d = dialog(false);
  ui::testing::setNextAnswer(ui::IdOk);
  ui::testing::setNextAnswer(ui::IdOk);
  d->btDoit->click();
  d->btDoit->click();
  const auto keys = copiesInLeads();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_NE(keys[0], keys[1]);
  EXPECT_EQ(eventsOf(keys[0]).size(), 5u);
  EXPECT_EQ(eventsOf(keys[1]).size(), 5u);
}

TEST_F(Transfer, EventKeyCollisionsStepByAFractionOfASecond) {
  // A clock that stands still makes the copy's key known beforehand; an
  // event already stored under it takes the open note's key.
  common::SetClock([] { return QDateTime(QDate(2024, 2, 2), QTime(8, 0)); });
  const std::string newKey = common::MakeContactRecno(QString(), QStringLiteral("Xferton")).toStdString();
  {
    auto t = db->table("EVENT.DB");
    t->open();
    t->append();
    t->fieldByName("EventDate").setAsDate(dbe::Date{45292});
    t->fieldByName("EventTime").setAsTime(dbe::Time{10 * 3600000});
    t->fieldByName("Recno").setAsString(newKey);
    t->fieldByName("Type").setAsString("NOTE");
    t->post();
  }
  auto d = dialog(false);
  ui::testing::setNextAnswer(ui::IdOk);
  d->btDoit->click();
  auto t = db->table("EVENT.DB");
  t->open();
  ASSERT_TRUE(t->findKey({dbe::Date{45292}, dbe::Time{10 * 3600000 + 864}, newKey, std::string("NOTE")}));
}

TEST_F(Transfer, NoOtherDatabaseIsRefused) {
  {
    auto t = db->table("DATABASE.DB");
    t->open();
    ASSERT_TRUE(t->findKey({std::string("LEADS")}));
    t->deleteRecord();
  }
  ui::testing::setNextAnswer(ui::IdOk);
  EXPECT_EQ(xfercont::TransferContact(*db, *contact, nullptr), QDialog::Rejected);
  EXPECT_EQ(ui::testing::shownBoxes().last().text, "No other databases exist to transfer records.");
  TfrmXferContact d(*db, *contact);
  ui::testing::setNextAnswer(ui::IdOk);
  EXPECT_FALSE(d.FormShow());
  EXPECT_EQ(ui::testing::shownBoxes().last().text, "There are no other databases available for transfer!");
}

TEST_F(Transfer, OptionsAndLastTargetAreRemembered) {
  {
    auto d = dialog(false);
    d->cbNotes->setChecked(false);
    d->cbHistory->setChecked(false);
    d->cbCopyLtrFiles->setChecked(false);
    d->cbMoveLtrFiles->setChecked(false);
    d->reject();
  }
  sys::WinIniFile ini(utility::SettingsFilePath());
  EXPECT_FALSE(ini.readBool("Xfer", "Move", true));
  EXPECT_FALSE(ini.readBool("Xfer", "CopyNotes", true));
  EXPECT_TRUE(ini.readBool("Xfer", "CopyEvents", false));
  EXPECT_FALSE(ini.readBool("Xfer", "CopyHistory", true));
  EXPECT_FALSE(ini.readBool("Xfer", "CopyLtrs", true));
  EXPECT_FALSE(ini.readBool("Xfer", "MoveLtrs", true));
  EXPECT_EQ(ini.readString("Xfer", "SIndex"), "LEADS");
  TfrmXferContact again(*db, *contact);
  ASSERT_TRUE(again.FormShow());
  EXPECT_TRUE(again.rbCopy->isChecked());
  EXPECT_FALSE(again.cbNotes->isChecked());
  EXPECT_FALSE(again.cbCopyLtrFiles->isVisibleTo(&again));
  EXPECT_FALSE(again.cbCopyLtrFiles->isChecked());
  EXPECT_FALSE(again.cbMoveLtrFiles->isChecked());
  EXPECT_EQ(again.targetNames(), QStringList{"LEADS"});
  // Shown, the grid's columns show "Description" and the rows whole.
  again.show();
  EXPECT_EQ(testenv::report(testenv::cutColumns(*again.grid)), "");
}

TEST_F(Transfer, MoveMovesLetterFilesAndFailuresAreReported) {
  // A second letter naming a file outside FITNESS's letter folder.
  const QString outside = testenv::scratchDir() + QStringLiteral("/secret.txt");
  writeFile(outside, "keep");
  addEvent("LETTER", true, outside.toUtf8().constData());
  auto d = dialog(true);
  d->cbMoveLtrFiles->setChecked(true);
  ui::testing::setNextAnswer(ui::IdOk);   // the report
  ui::testing::setNextAnswer(ui::IdOk);   // moved
  d->btDoit->click();
  EXPECT_FALSE(QFile::exists(fitLetters + "/xfer.001"));
  EXPECT_TRUE(QFile::exists(leadLetters + "/xfer.001"));
  EXPECT_TRUE(QFile::exists(outside));
  EXPECT_FALSE(QFile::exists(leadLetters + "/secret.txt"));
  const auto ev = eventsOf(kKey);
  EXPECT_NE(std::find(ev.begin(), ev.end(), "LETTER+ " + (leadLetters + "/xfer.001").toStdString()), ev.end());
  EXPECT_NE(std::find(ev.begin(), ev.end(), "LETTER+ " + outside.toStdString()), ev.end());
  const auto& boxes = ui::testing::shownBoxes();
  ASSERT_EQ(boxes.size(), 2);
  EXPECT_TRUE(boxes[0].text.contains(outside));
}

TEST_F(Transfer, ALetterOfTheSameNameInTheTargetFolderIsKept) {
  writeFile(leadLetters + "/xfer.001", "theirs");
  writeFile(leadLetters + "/xfer.002", "theirs too");
  auto d = dialog(true);
  d->cbMoveLtrFiles->setChecked(true);
  ui::testing::setNextAnswer(ui::IdOk);   // moved
  d->btDoit->click();
  QFile kept(leadLetters + "/xfer.001");
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("theirs"));
  EXPECT_TRUE(QFile::exists(leadLetters + "/xfer.003"));
  const auto ev = eventsOf(kKey);
  EXPECT_NE(std::find(ev.begin(), ev.end(), "LETTER+ " + (leadLetters + "/xfer.003").toStdString()), ev.end());
}

TEST(LetterFileNames, FreeNameStepsTheCounter) {
  const QString folder = testenv::scratchDir() + QStringLiteral("/names");
  QDir().mkpath(folder);
  for (const char* taken : {"SMITHJOH.004", "SmithJohn004.doc", "memo.doc", "memo001.doc", "plain"})
    writeFile(folder + "/" + taken, "x");
  const struct {
    const char* name;
    const char* free;
  } cases[] = {{"new.doc", "new.doc"},      {"SMITHJOH.004", "SMITHJOH.005"}, {"smithjoh.004", "smithjoh.005"},
               {"SmithJohn004.doc", "SmithJohn005.doc"}, {"memo.doc", "memo002.doc"},   {"plain", "plain001"}};
  // The same names against the folder listed once, as a transfer chooses
  // them, and a name chosen so taken too, whatever its case.
  QSet<QString> listed = common::TakenLetterFileNames(folder);
  for (const auto& c : cases) {
    EXPECT_EQ(common::FreeLetterFileName(folder, QString::fromLatin1(c.name)), QString::fromLatin1(c.free)) << c.name;
    EXPECT_EQ(common::FreeLetterFileName(listed, QString::fromLatin1(c.name)), QString::fromLatin1(c.free)) << c.name;
  }
  listed.insert(QStringLiteral("SMITHJOH.005").toCaseFolded());
  EXPECT_EQ(common::FreeLetterFileName(listed, QStringLiteral("smithjoh.004")), QStringLiteral("smithjoh.006"));
  // With every counter taken, the time name a new letter gets, a second on
  // while it is taken.
  writeFile(folder + "/full.999", "x");
  common::SetClock([] { return QDateTime(QDate(2024, 1, 1), QTime(9, 5, 7)); });
  EXPECT_EQ(common::FreeLetterFileName(folder, QStringLiteral("full.999")), QStringLiteral("ZZ957.doc"));
  writeFile(folder + "/zz957.doc", "x");
  EXPECT_EQ(common::FreeLetterFileName(folder, QStringLiteral("full.999")), QStringLiteral("ZZ958.doc"));
  EXPECT_EQ(common::FreeLetterFileName(common::TakenLetterFileNames(folder), QStringLiteral("full.999")),
            QStringLiteral("ZZ958.doc"));
  common::SetClock(nullptr);
}

// The copy's event names the missing original by its full path: its bare
// name would find the file of that name in the target's folder.
TEST_F(Transfer, CopiedLetterWhoseFileIsMissingNamesTheOriginal) {
  QFile::remove(fitLetters + "/xfer.001");
  writeFile(leadLetters + "/xfer.001", "another letter");
  auto d = dialog(false);
  ui::testing::setNextAnswer(ui::IdOk);   // the report
  ui::testing::setNextAnswer(ui::IdOk);   // copied
  d->btDoit->click();
  const auto keys = copiesInLeads();
  ASSERT_EQ(keys.size(), 1u);
  const auto ev = eventsOf(keys[0]);
  const QString original = QDir(QFileInfo(fitLetters).canonicalFilePath()).filePath(QStringLiteral("xfer.001"));
  EXPECT_NE(std::find(ev.begin(), ev.end(), "LETTER+ " + original.toStdString()), ev.end());
  EXPECT_TRUE(ui::testing::shownBoxes()[0].text.contains("xfer.001 is missing from the letter folder of database FITNESS."));
}

// ---- interrupted transfers ------------------------------------------------------------

class InterruptedTransfer : public Transfer {
 protected:
  static constexpr int kLetters = 150;
  static constexpr int kLettersPerGroup = 100;
  void SetUp() override {
    Transfer::SetUp();
    auto t = db->table("EVENT.DB");
    t->open();
    dbe::BulkScope bulk = db->bulk("EVENT.DB");
    for (int i = 0; i < kLetters; ++i) {
      const QString name = QStringLiteral("many%1.001").arg(i, 3, 10, QLatin1Char('0'));
      writeFile(fitLetters + "/" + name, QByteArray("letter ") + QByteArray::number(i));
      t->append();
      t->fieldByName("EventDate").setAsDate(dbe::Date{45000 + i});
      t->fieldByName("EventTime").setAsTime(dbe::Time{9 * 3600000});
      t->fieldByName("Recno").setAsString(kKey);
      t->fieldByName("Type").setAsString("LETTER");
      t->fieldByName("Completed").setAsBoolean(true);
      t->fieldByName("Summary").setAsString(name.toStdString());
      t->post();
    }
  }
  // What the other program's transfer (TransferRace.DISABLED_Transfer)
  // is told: a move or a copy, and where to write the boxes it showed.
  QProcessEnvironment otherTransfer(bool move, const QString& result = QString()) {
    QProcessEnvironment env;
    env.insert(QStringLiteral("OB_DATA"), data);
    env.insert(QStringLiteral("OB_MOVE"), move ? QStringLiteral("1") : QStringLiteral("0"));
    if (!result.isEmpty()) env.insert(QStringLiteral("OB_RESULT"), result);
    if (acrossDisks) env.insert(QStringLiteral("OB_COPY"), QStringLiteral("1"));
    // A move of Ann's letters in two groups.
    env.insert(QStringLiteral("OB_GROUP"), QString::number(kLettersPerGroup));
    return env;
  }
  // The other program copies letter files as between two disks.
  bool acrossDisks = false;
  // The files Ann's letter events name; each must lie in `folder`.
  QStringList letterFilesIn(const QString& folder) {
    QStringList files;
    auto events = annsEvents(*db);
    for (events->first(); !events->eof(); events->next()) {
      if (str(*events, "Type") != "LETTER") continue;
      QString path;
      EXPECT_EQ(common::FindLetterFile(QString::fromStdString(str(*events, "Summary")), folder, path),
                common::LetterFile::Inside)
          << str(*events, "Summary");
      files << path;
    }
    return files;
  }
  // Every file, hidden ones too (a copy not yet named).
  int filesIn(const QString& folder) { return int(QDir(folder).entryList(QDir::Files | QDir::Hidden).size()); }
  // Runs the transfer in another program and kills it once the `files`th
  // letter file is in LEADS's folder (before its event follows it), or with
  // `midCopy` while the next one is written but has not taken its name.
  void killMidway(bool move, int files, bool midCopy) {
    ASSERT_TRUE(testenv::runCaseKilledAt(QStringLiteral("TransferRace.DISABLED_Transfer"), otherTransfer(move),
                                         midCopy ? "copy.written" : "transfer.letterfile", midCopy ? files + 1 : files));
    ASSERT_EQ(filesIn(leadLetters), files);   // a copy being written has no name yet
    ASSERT_EQ(oprecord::pending(data, QString::fromLatin1(xfercont::kRecordKind)).size(), 1);
  }
  // The next start: its one message.
  QString nextStart() {
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    startup::FinishInterruptedWork();
    EXPECT_TRUE(oprecord::pending(data).isEmpty());
    return ui::testing::shownBoxes().isEmpty() ? QString() : ui::testing::shownBoxes().last().text;
  }
};

// Killed at each step of a move. Renaming (both folders on one disk):
// before the first group's renames, between them (and between a letter's
// look for a word processor's hold and its rename), once they are made and
// flushed, after the group's commit, and before and between the second
// group's renames. Copying (across disks): while it copies the first group,
// while it copies a later one, and once a group's events name their copies
// but before the originals are removed. LEADS's folder holds another letter
// of the name of one of Ann's, so that one takes another name. The next
// start finishes the move: every letter event names a file in LEADS's
// folder, each file once, and no file is left that nothing names.
TEST_F(InterruptedTransfer, AKilledMoveIsFinishedAndEveryLetterFindsItsFile) {
  const struct {
    const char* step;
    int count;
    bool copies;
  } kills[] = {{"transfer.grouprecorded", 1, false},    {"transfer.letterfile", 1, false},
               {"letterfile.lookedat", kLetters / 2, false},
               {"transfer.letterfile", kLetters / 3, false}, {"transfer.flushed", 1, false},
               {"transfer.followed", 1, false},         {"transfer.grouprecorded", 2, false},
               {"transfer.letterfile", kLetters - 10, false}, {"transfer.letterfile", kLetters / 3, true},
               {"transfer.letterfile", kLetters - 10, true},  {"transfer.followed", 1, true}};
  const QString other = QStringLiteral("many005.001");
  for (const auto& k : kills) {
    SCOPED_TRACE(::testing::Message() << k.step << " " << k.count << (k.copies ? " copies" : " renames"));
    if (&k != kills) {
      TearDown();
      SetUp();
    }
    acrossDisks = k.copies;
    writeFile(leadLetters + "/" + other, "another letter");
    ASSERT_TRUE(testenv::runCaseKilledAt(QStringLiteral("TransferRace.DISABLED_Transfer"), otherTransfer(true), k.step,
                                         k.count));
    EXPECT_TRUE(nextStart().contains(QLatin1String("Moving Ann Xferton from database FITNESS to LEADS was interrupted")));
    auto t = db->table("CONTACT.DB");
    t->open();
    ASSERT_TRUE(t->findKey({std::string(kKey)}));
    EXPECT_EQ(str(*t, "DB"), "LEADS");
    QStringList named = letterFilesIn(leadLetters);
    EXPECT_EQ(QSet<QString>(named.begin(), named.end()).size(), kLetters + 1);
    // Each file once, none left behind, the other letter as it was.
    named << QFileInfo(leadLetters + "/" + other).canonicalFilePath();
    QStringList there;
    for (const QString& f : QDir(leadLetters).entryList(QDir::Files | QDir::Hidden))
      there << QFileInfo(leadLetters + "/" + f).canonicalFilePath();
    named.sort();
    there.sort();
    EXPECT_EQ(there, named);
    EXPECT_EQ(contentOf(leadLetters + "/" + other), "another letter");
    EXPECT_EQ(filesIn(fitLetters), 0);
  }
  acrossDisks = false;
}

TEST_F(InterruptedTransfer, AKilledCopyIsTakenAwayAndARerunCopiesOnce) {
  killMidway(false, kLetters / 3, false);
  const QString said = nextStart();
  EXPECT_TRUE(said.contains(QLatin1String("Copying Ann Xferton from database FITNESS to LEADS was interrupted")));
  EXPECT_FALSE(said.contains(QLatin1String(" 0 "))) << said.toStdString();
  EXPECT_TRUE(copiesInLeads().empty());
  EXPECT_EQ(filesIn(leadLetters), 0);
  EXPECT_EQ(filesIn(fitLetters), kLetters + 1);
  auto d = dialog(false);
  ui::testing::setNextAnswer(ui::IdOk);
  d->btDoit->click();
  const auto keys = copiesInLeads();
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(eventsOf(keys[0]).size(), eventsOf(kKey).size());
  EXPECT_EQ(filesIn(leadLetters), kLetters + 1);
}

// Killed while a letter's copy is written but has not taken its name: the
// next start leaves nothing of that copy in LEADS's folder.
TEST_F(InterruptedTransfer, ALetterCopyCutShortLeavesNothingOfItself) {
  acrossDisks = true;
  for (const bool move : {true, false}) {
    SCOPED_TRACE(move ? "move" : "copy");
    if (!move) {   // a fresh data folder for the second round
      TearDown();
      SetUp();
    }
    killMidway(move, kLetters / 3, true);
    nextStart();
    EXPECT_EQ(filesIn(leadLetters), move ? kLetters + 1 : 0);
    EXPECT_EQ(filesIn(fitLetters), move ? 0 : kLetters + 1);
  }
}

// A second program moving the same contact finds its letters moved already:
// not a failure.
TEST_F(Transfer, LettersAnotherProgramMovedAreNotReportedAsNotTransferred) {
  auto d = dialog(true);
  d->cbMoveLtrFiles->setChecked(true);
  ui::testing::setNextAnswer(ui::IdOk);   // moved
  d->btDoit->click();
  EXPECT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(xfercont::MoveLetterFiles(*db, kKey, QStringLiteral("FITNESS"), QStringLiteral("LEADS")), QStringList());
  EXPECT_TRUE(QFile::exists(leadLetters + "/xfer.001"));
  EXPECT_FALSE(QFile::exists(leadLetters + "/xfer.002"));
}

}  // namespace

namespace {

// Copying into a database whose letter folder holds every counter of the
// letter's name already (earlier copies): the copy's letter gets a name of
// its own, as a new letter would; the envelope row names no file and is not
// reported.
TEST_F(Transfer, ACopyIntoAFolderOfEarlierCopiesNamesFilesOfItsOwn) {
  for (int n = 1; n <= 999; ++n)
    writeFile(leadLetters + QStringLiteral("/xfer.%1").arg(n, 3, 10, QLatin1Char('0')), "earlier copy");
  addEvent("LETTER", true, "Envelope", "Envelope");
  auto d = dialog(false);
  ui::testing::setNextAnswer(ui::IdOk);   // copied
  d->btDoit->click();
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1) << ui::testing::shownBoxes().first().text.toStdString();
  const auto keys = copiesInLeads();
  ASSERT_EQ(keys.size(), 1u);
  int letters = 0;
  auto t = db->table("EVENT.DB");
  t->setIndexName("iRecno");
  t->open();
  t->setRange({keys[0]}, {keys[0]});
  for (t->first(); !t->eof(); t->next()) {
    if (str(*t, "Type") != "LETTER") continue;
    const QString summary = QString::fromStdString(str(*t, "Summary"));
    if (str(*t, "TemplateName") == "Envelope") {
      EXPECT_EQ(summary, "Envelope");
      continue;
    }
    ++letters;
    EXPECT_TRUE(QFileInfo(summary).fileName().startsWith("ZZ")) << summary.toStdString();
    EXPECT_EQ(contentOf(summary), QByteArray("letter"));
  }
  EXPECT_EQ(letters, 1);
  EXPECT_EQ(contentOf(leadLetters + "/xfer.001"), QByteArray("earlier copy"));
}

// A file of the letter's name and content in the target's folder is another
// letter's: the move takes a name of its own.
TEST_F(Transfer, AMoveDoesNotTakeAnotherLettersIdenticalFile) {
  const std::string other = "XFERTEST2401010000001";
  writeFile(leadLetters + "/xfer.001", "letter");
  addEvent("LETTER", true, (leadLetters + "/xfer.001").toUtf8().constData(), "", other.c_str());
  auto d = dialog(true);
  d->cbMoveLtrFiles->setChecked(true);
  ui::testing::setNextAnswer(ui::IdOk);   // moved
  d->btDoit->click();
  const auto mine = eventsOf(kKey);
  EXPECT_NE(std::find(mine.begin(), mine.end(), "LETTER+ " + (leadLetters + "/xfer.002").toStdString()), mine.end());
  EXPECT_EQ(eventsOf(other), std::vector<std::string>{"LETTER+ " + (leadLetters + "/xfer.001").toStdString()});
  EXPECT_EQ(contentOf(leadLetters + "/xfer.002"), QByteArray("letter"));
  EXPECT_FALSE(QFile::exists(fitLetters + "/xfer.001"));
}

// A letter event another program holds: its file stays where it is, and the
// copy made for it goes again.
TEST_F(Transfer, ALetterWhoseEventIsLockedKeepsItsFileAndLeavesNoCopy) {
  testenv::PausedCase other = holdingProgram(QStringLiteral("TransferRace.DISABLED_HoldTheLetter"));
  ASSERT_TRUE(other.paused());
  auto d = dialog(true);
  d->cbMoveLtrFiles->setChecked(true);
  ui::testing::setNextAnswer(ui::IdOk);   // the report
  ui::testing::setNextAnswer(ui::IdOk);   // moved
  d->btDoit->click();
  ASSERT_EQ(other.resume(), 0);
  EXPECT_TRUE(ui::testing::shownBoxes().first().text.contains("locked"));
  EXPECT_TRUE(QDir(leadLetters).entryList(QDir::Files | QDir::Hidden).isEmpty());
  EXPECT_TRUE(QFile::exists(fitLetters + "/xfer.001"));
  const auto ev = eventsOf(kKey);
  EXPECT_NE(std::find(ev.begin(), ev.end(), "LETTER+ xfer.001"), ev.end());
}

// Holds the letter event of the contact until the test lets it go.
TEST(TransferRace, DISABLED_HoldTheLetter) {
  dbe::Database& db = otherProgramsDatabase();
  auto t = db.table("EVENT.DB");
  t->open();
  ASSERT_TRUE(t->locate("Recno;Type", {std::string(kKey), std::string("LETTER")}));
  t->edit();
  testpoint::reach("test.holding");
  t->cancel();
}

// The other program of the transfer tests: transfers the contact to LEADS
// (a move when OB_MOVE is 1) with its letter files and, when OB_RESULT is
// set, writes the texts of the boxes it showed into it.
TEST(TransferRace, DISABLED_Transfer) {
  const QString data = qEnvironmentVariable("OB_DATA");
  ASSERT_FALSE(data.isEmpty());
  dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
  dbe::AliasRegistry::add("OMBRX", "PARADOX", data.toStdString());
  dbe::Database& db = dbe::Session::instance().databaseAt(data.toStdString());
  globals::CurrentDB = QStringLiteral("FITNESS");
  auto contact = db.table("CONTACT.DB");
  contact->open();
  ASSERT_TRUE(contact->locate("Recno", {std::string(kKey)}));
  if (qEnvironmentVariableIsSet("OB_FSIZE")) {
    // No file of this program grows past that size: a letter larger than it
    // cannot be copied, as into a full folder.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{rlim_t(qEnvironmentVariableIntValue("OB_FSIZE")), rlim_t(qEnvironmentVariableIntValue("OB_FSIZE"))};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  // Letter files copied as between two disks, never renamed.
  if (qEnvironmentVariableIsSet("OB_COPY")) xfercont::testing::setCopyAlways(true);
  if (qEnvironmentVariableIsSet("OB_GROUP")) xfercont::testing::setLettersPerMoveGroup(qEnvironmentVariableIntValue("OB_GROUP"));
  // The letter copies take that many bytes in all, as on a disk that fills.
  const bool room = qEnvironmentVariableIsSet("OB_ROOM");
  if (room) sys::testing::setCopyRoom(qEnvironmentVariableIntValue("OB_ROOM"));
  TfrmXferContact d(db, *contact);
  ASSERT_TRUE(d.FormShow());
  (qEnvironmentVariableIntValue("OB_MOVE") == 1 ? d.rbMove : d.rbCopy)->setChecked(true);
  d.cbMoveLtrFiles->setChecked(true);
  d.cbHistory->setChecked(true);
  d.cbCopyLtrFiles->setChecked(true);
  ASSERT_TRUE(d.selectTarget(QStringLiteral("LEADS")));
  ui::testing::setNextAnswer(ui::IdOk);
  ui::testing::setNextAnswer(ui::IdOk);
  d.btDoit->click();
  if (qEnvironmentVariableIsSet("OB_RESULT")) {
    QFile f(qEnvironmentVariable("OB_RESULT"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (const auto& box : ui::testing::shownBoxes()) f.write(box.text.toUtf8() + "\n");
    if (room) f.write("copies without room: " + QByteArray::number(sys::testing::copiesWithoutRoom()) + "\n");
  }
  ui::testing::clearAnswers();
}

}  // namespace

// Two programs moving one contact at once, the second while the first moves
// its letter files: the second says the contact was moved already and
// leaves the letters to the first; every letter file is named by one event.
TEST_F(InterruptedTransfer, TwoProgramsMovingOneContactMoveItOnce) {
  // As the main window's: the contacts of FITNESS, standing on Ann.
  contact->setIndexName("LastFirst");
  contact->setRange({std::string("FITNESS")}, {std::string("FITNESS")});
  ASSERT_TRUE(contact->locate("Recno", {std::string(kKey)}));
  auto mine = dialog(true);   // shown before the other program moves it
  mine->cbMoveLtrFiles->setChecked(true);
  const QString result = testenv::scratchDir() + QStringLiteral("/other.boxes");
  testenv::PausedCase other(QStringLiteral("TransferRace.DISABLED_Transfer"), otherTransfer(true, result),
                            "transfer.letterfile", 10);
  ASSERT_TRUE(other.paused());
  ui::testing::setNextAnswer(ui::IdOk);
  mine->btDoit->click();
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes().last().text,
            "Ann Xferton was moved already: another user moved the contact to database LEADS.");
  ASSERT_EQ(other.resume(), 0);
  EXPECT_EQ(QString::fromUtf8(contentOf(result)), "Contact moved from FITNESS to new database LEADS\n");
  // Every letter event names its own file in LEADS's folder, and no other
  // file is there.
  const QStringList named = letterFilesIn(leadLetters);
  EXPECT_EQ(QSet<QString>(named.begin(), named.end()).size(), kLetters + 1);
  EXPECT_EQ(named.size(), kLetters + 1);
  EXPECT_EQ(filesIn(leadLetters), kLetters + 1);
  EXPECT_EQ(filesIn(fitLetters), 0);
}

// Killed between a letter's copy and its event's change, the move is
// finished by the next start with that copy, not a second one.
TEST_F(InterruptedTransfer, AMoveKilledAfterACopyIsFinishedWithThatCopy) {
  acrossDisks = true;
  ASSERT_TRUE(testenv::runCaseKilledAt(QStringLiteral("TransferRace.DISABLED_Transfer"), otherTransfer(true),
                                       "transfer.letterfile", 7));
  EXPECT_TRUE(nextStart().contains(QLatin1String("was interrupted")));
  EXPECT_EQ(filesIn(leadLetters), kLetters + 1);
  EXPECT_EQ(filesIn(fitLetters), 0);
  EXPECT_EQ(eventsOf(kKey).size(), size_t(kLetters + 5));
}

// ---- transfers and the deletion of their database --------------------------------------

class TransferAndDelete : public InterruptedTransfer {
 protected:
  QProcessEnvironment deleteLeads() {
    QProcessEnvironment env;
    env.insert(QStringLiteral("OB_DATA"), data);
    env.insert(QStringLiteral("OB_DELETE"), QStringLiteral("LEADS"));
    return env;
  }
  // Events whose contact is gone.
  int eventsWithoutContact() {
    std::set<std::string> keys;
    auto c = db->table("CONTACT.DB");
    c->open();
    for (c->first(); !c->eof(); c->next()) keys.insert(str(*c, "Recno"));
    int n = 0;
    auto e = db->table("EVENT.DB");
    e->open();
    for (e->first(); !e->eof(); e->next()) n += keys.count(str(*e, "Recno")) ? 0 : 1;
    return n;
  }
  // LEADS is gone with all of its contacts and letter files; nothing else went.
  void expectLeadsGoneAndAnnWhole(int orphansBefore) {
    auto t = db->table("DATABASE.DB");
    t->open();
    EXPECT_FALSE(t->findKey({std::string("LEADS")}));
    auto c = db->table("CONTACT.DB");
    c->open();
    for (c->first(); !c->eof(); c->next()) EXPECT_NE(str(*c, "DB"), "LEADS") << str(*c, "Recno");
    EXPECT_EQ(eventsWithoutContact(), orphansBefore);
    EXPECT_EQ(filesIn(leadLetters), 0);
  }
};

// A copy into a database whose deletion runs in another program is refused
// by name, and the deletion leaves nothing of the database behind.
TEST_F(TransferAndDelete, ACopyIntoADatabaseBeingDeletedIsRefused) {
  const int orphans = eventsWithoutContact();
  auto d = dialog(false);
  testenv::PausedCase deletion(QStringLiteral("DatabaseRace.DISABLED_Delete"), deleteLeads(), "deldb.begun");
  ASSERT_TRUE(deletion.paused());
  ui::testing::setNextAnswer(ui::IdOk);
  d->btDoit->click();
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes()[0].text, "The database LEADS was deleted by another user.");
  EXPECT_EQ(d->grid->rowCount(), 0);   // LEADS is no longer offered
  ASSERT_EQ(deletion.resume(), 0);
  expectLeadsGoneAndAnnWhole(orphans);
  EXPECT_EQ(eventsOf(kKey).size(), size_t(kLetters + 5));
  EXPECT_EQ(filesIn(fitLetters), kLetters + 1);
}

// A copy into a database that another program deleted after the window
// was opened is refused by name as well, and writes nothing into it.
TEST_F(TransferAndDelete, ACopyIntoADatabaseDeletedSinceTheWindowOpenedIsRefused) {
  const int orphans = eventsWithoutContact();
  auto d = dialog(false);
  {
    testenv::PausedCase deletion(QStringLiteral("DatabaseRace.DISABLED_Delete"), deleteLeads(), "deldb.begun");
    ASSERT_TRUE(deletion.paused());
    ASSERT_EQ(deletion.resume(), 0);   // run to its end
  }
  ui::testing::setNextAnswer(ui::IdOk);
  d->btDoit->click();
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes()[0].text, "The database LEADS was deleted by another user.");
  EXPECT_EQ(d->grid->rowCount(), 0);
  expectLeadsGoneAndAnnWhole(orphans);
  EXPECT_EQ(eventsOf(kKey).size(), size_t(kLetters + 5));
  EXPECT_EQ(filesIn(fitLetters), kLetters + 1);
}

// A deletion while a move into the database moves its letter files is
// refused until the move is done; then it takes the contact, its events
// and their files.
TEST_F(TransferAndDelete, ADeletionWaitsForAMoveIntoItsDatabase) {
  const int orphans = eventsWithoutContact();
  const QString result = testenv::scratchDir() + QStringLiteral("/move.boxes");
  testenv::PausedCase move(QStringLiteral("TransferRace.DISABLED_Transfer"), otherTransfer(true, result),
                           "transfer.letterfile", 3);
  ASSERT_TRUE(move.paused());
  {
    TfrmDelDB dlg(nullptr, db);
    dlg.selectDatabase = [] { return QStringLiteral("LEADS"); };
    dlg.btSelect->click();
    ui::testing::setNextAnswer(ui::IdYes);   // really delete?
    ui::testing::setNextAnswer(ui::IdOk);
    dlg.btDelete->click();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(ui::testing::shownBoxes().last().text,
              "The database LEADS is in use by another user: contacts are being transferred, imported, saved, "
              "deleted or logged in it.  It was not deleted; delete it again when they are done.");
  }
  ASSERT_EQ(move.resume(), 0);
  EXPECT_EQ(QString::fromUtf8(contentOf(result)), "Contact moved from FITNESS to new database LEADS\n");
  EXPECT_EQ(filesIn(leadLetters), kLetters + 1);
  deldb::Outcome out;
  deldb::DeleteDatabase(*db, QStringLiteral("LEADS"), out);
  expectLeadsGoneAndAnnWhole(orphans);
  EXPECT_TRUE(eventsOf(kKey).empty());
  EXPECT_EQ(filesIn(fitLetters), 0);
}

// ---- transfers against deletions of the contact's history ------------------------------

namespace {

// The folder of a logical database's letters, as DATABASE.DB names it.
history::LetterFolderOf folderOfDb(dbe::Database& db) {
  return [&db](const QString& name) { return xfercont::LetterFolderOf(db, name); };
}

// Deletes every event of Ann with its letter files, as the history window's
// "Delete all" does.
history::DeleteResult deleteAnnsHistory(dbe::Database& db) {
  return history::DeleteAllEvents(*annsEvents(db), true, folderOfDb(db), {});
}

// The other program of the tests below: deletes Ann's history with its
// letter files and writes "deleted busy" into OB_RESULT.
TEST(TransferRace, DISABLED_DeleteAnnsHistory) {
  dbe::Database& db = otherProgramsDatabase();
  const history::DeleteResult r = deleteAnnsHistory(db);
  QFile f(qEnvironmentVariable("OB_RESULT"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray::number(r.deleted) + " " + QByteArray::number(r.busy));
}

// Holds EVENT.DB exclusively (as a rebuild does) until the test lets it go.
TEST(TransferRace, DISABLED_HoldEventsExclusively) {
  dbe::Database& db = otherProgramsDatabase();
  auto t = db.table("EVENT.DB");
  t->open(dbe::OpenMode::Exclusive);
  testpoint::reach("test.holding");
}

class TransferAgainstDelete : public InterruptedTransfer {
 protected:
  QProcessEnvironment otherDelete(const QString& result) {
    QProcessEnvironment env;
    env.insert(QStringLiteral("OB_DATA"), data);
    env.insert(QStringLiteral("OB_RESULT"), result);
    return env;
  }
  // Every letter event of Ann and her copies names a file that is there, in
  // the folder of her database, and every file of both letter folders is
  // named by such an event.
  void expectEveryLetterWithItsFileAndEveryFileWithItsEvent() {
    QSet<QString> named;
    std::set<std::string> keys{kKey};
    for (const auto& k : copiesInLeads()) keys.insert(k);
    auto events = db->table("EVENT.DB");
    events->open();
    for (events->first(); !events->eof(); events->next()) {
      if (!keys.count(str(*events, "Recno")) || !xfercont::NamesLetterFile(*events)) continue;
      auto contacts = db->table("CONTACT.DB");
      contacts->open();
      ASSERT_TRUE(contacts->findKey({str(*events, "Recno")})) << "an event without its contact";
      QString path;
      const QString folder = xfercont::LetterFolderOf(*db, QString::fromStdString(str(*contacts, "DB")));
      EXPECT_EQ(common::FindLetterFile(QString::fromStdString(str(*events, "Summary")), folder, path),
                common::LetterFile::Inside)
          << str(*events, "Summary") << " of a contact in " << str(*contacts, "DB");
      named.insert(path);
    }
    for (const QString& folder : {fitLetters, leadLetters})
      for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        EXPECT_TRUE(named.contains(QDir(QFileInfo(folder).canonicalFilePath()).filePath(name)))
            << (folder + "/" + name).toStdString() << " is named by no event";
  }
  std::string contactDb() {
    auto t = db->table("CONTACT.DB");
    t->open();
    return t->findKey({std::string(kKey)}) ? str(*t, "DB") : std::string("(gone)");
  }
  int letterEvents(const std::string& key) {
    int n = 0;
    for (const auto& e : eventsOf(key)) n += e.rfind("LETTER", 0) == 0 ? 1 : 0;
    return n;
  }
  // While another program deletes Ann's letters: a move or copy of Ann with
  // her history and letter files is refused with one box saying why.
  void transferRefusedWhileHerLettersAreDeleted(bool move) {
    auto d = dialog(move);
    d->cbMoveLtrFiles->setChecked(true);
    d->cbHistory->setChecked(true);
    d->cbCopyLtrFiles->setChecked(true);
    ui::testing::setNextAnswer(ui::IdOk);
    d->btDoit->click();
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    EXPECT_EQ(ui::testing::shownBoxes()[0].text,
              "Another program is transferring Ann Xferton or deleting Ann Xferton's letters. Transfer the contact "
              "again when it is done.");
  }
};

// A history deletion of Ann's events and a move or copy of Ann, in two
// programs, each meeting the other at a step it announces. Whichever holds
// the contact first does all its work; the other keeps its hands off and
// says so.
TEST_F(TransferAgainstDelete, TheFirstOfTwoProgramsDoesItsWorkAndTheOtherSaysItLeftTheContact) {
  for (const bool move : {true, false}) {
    for (const bool transferFirst : {true, false}) {
      SCOPED_TRACE(::testing::Message() << (move ? "move" : "copy") << (transferFirst ? ", transfer first" : ", delete first"));
      TearDown();
      SetUp();
      const QString result = testenv::scratchDir() + QStringLiteral("/other.result");
      QFile::remove(result);
      ui::testing::clearShownBoxes();
      if (transferFirst) {
        testenv::PausedCase other(QStringLiteral("TransferRace.DISABLED_Transfer"), otherTransfer(move, result),
                                  "transfer.letterfile", 10);
        ASSERT_TRUE(other.paused());
        const history::DeleteResult r = deleteAnnsHistory(*db);
        ASSERT_EQ(other.resume(), 0);
        // The letters stayed, the other events went.
        EXPECT_EQ(r.busy, kLetters + 1);
        EXPECT_EQ(r.deleted, 4);
        EXPECT_EQ(letterEvents(kKey), kLetters + 1);
        EXPECT_EQ(eventsOf(kKey).size(), size_t(kLetters + 1));
        EXPECT_EQ(QString::fromUtf8(contentOf(result)),
                  move ? "Contact moved from FITNESS to new database LEADS\n"
                       : "Contact copied from FITNESS to new database LEADS\n");
        EXPECT_EQ(contactDb(), move ? "LEADS" : "FITNESS");
        EXPECT_EQ(filesIn(leadLetters), kLetters + 1);
        EXPECT_EQ(filesIn(fitLetters), move ? 0 : kLetters + 1);
        if (!move) {
          const auto keys = copiesInLeads();
          ASSERT_EQ(keys.size(), 1u);
          EXPECT_EQ(letterEvents(keys[0]), kLetters + 1);
        }
      } else {
        testenv::PausedCase other(QStringLiteral("TransferRace.DISABLED_DeleteAnnsHistory"), otherDelete(result),
                                  "historydelete.deleting", 5);
        ASSERT_TRUE(other.paused());
        ASSERT_NO_FATAL_FAILURE(transferRefusedWhileHerLettersAreDeleted(move));
        EXPECT_TRUE(oprecord::pending(data, QString::fromLatin1(xfercont::kRecordKind)).isEmpty());
        ASSERT_EQ(other.resume(), 0);
        EXPECT_EQ(QString::fromUtf8(contentOf(result)), QStringLiteral("%1 0").arg(kLetters + 5));
        EXPECT_EQ(contactDb(), "FITNESS");
        EXPECT_TRUE(copiesInLeads().empty());
        EXPECT_TRUE(eventsOf(kKey).empty());
        EXPECT_EQ(filesIn(fitLetters), 0);
        EXPECT_EQ(filesIn(leadLetters), 0);
      }
      expectEveryLetterWithItsFileAndEveryFileWithItsEvent();
    }
  }
}

// A move killed a third of the way through its letters, then Ann's history
// deleted with its letter files before the next start: the deletion finds
// each file where it is (the moved ones in LEADS's folder, the others still
// in FITNESS's), and the next start says the letters went with their events
// rather than that they were moved.
TEST_F(TransferAgainstDelete, AHistoryDeletedAfterAKilledMoveIsSaidByTheNextStart) {
  killMidway(true, kLetters / 3, false);
  const history::DeleteResult r = deleteAnnsHistory(*db);
  EXPECT_EQ(r.deleted, kLetters + 5);
  EXPECT_TRUE(r.refusedFiles.isEmpty());
  EXPECT_EQ(filesIn(fitLetters), 0);
  // The copies the move had made in its group when it was killed are named
  // by no event yet: the next start takes them away.
  EXPECT_EQ(filesIn(leadLetters), kLetters / 3);
  EXPECT_PRED_FORMAT2(::testing::IsSubstring,
            QStringLiteral("Moving Ann Xferton from database FITNESS to LEADS was interrupted; the move has now been "
                           "finished. Another program deleted %1 of its letter events meanwhile; their letter files "
                           "are gone with them.")
                .arg(kLetters + 1)
                .toStdString(),
            nextStart().toStdString());
  EXPECT_EQ(filesIn(leadLetters), 0);
  EXPECT_EQ(contactDb(), "LEADS");
}

// A program holding EVENT.DB exclusively (a rebuild): the transfer stops
// before it changes anything and says so; nothing is left for a next start.
TEST_F(TransferAgainstDelete, ATransferMeetingAnExclusiveHolderOfTheEventsChangesNothing) {
  for (const bool move : {true, false}) {
    SCOPED_TRACE(move ? "move" : "copy");
    ui::testing::clearShownBoxes();
    testenv::PausedCase holder = holdingProgram(QStringLiteral("TransferRace.DISABLED_HoldEventsExclusively"));
    ASSERT_TRUE(holder.paused());
    auto d = dialog(move);
    d->cbMoveLtrFiles->setChecked(true);
    ui::testing::setNextAnswer(ui::IdOk);
    d->btDoit->click();
    ASSERT_EQ(holder.resume(), 0);
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    EXPECT_EQ(ui::testing::shownBoxes()[0].text,
              QStringLiteral("Table EVENT.DB is open exclusively in another program.\n\nThe contact was not %1.")
                  .arg(move ? "moved" : "copied"));
    EXPECT_TRUE(oprecord::pending(data).isEmpty());
    EXPECT_EQ(contactDb(), "FITNESS");
    EXPECT_TRUE(copiesInLeads().empty());
    EXPECT_EQ(filesIn(fitLetters), kLetters + 1);
    EXPECT_EQ(filesIn(leadLetters), 0);
  }
}

// A letter that cannot be copied (the other program may write no file that
// large, as into a full folder) stays in FITNESS's folder, named there by
// its event's full path; the other letters move, and the message says
// which one did not.
TEST_F(TransferAgainstDelete, AMovedLetterThatCannotBeCopiedStaysNamedByItsEvent) {
  const qint64 limit = 8 << 20;
  {
    QFile big(fitLetters + "/xfer.001");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_TRUE(big.resize(limit + 4096));
  }
  for (const QString& table : QDir(data).entryList({QStringLiteral("*.DB")}))
    ASSERT_LT(QFileInfo(QDir(data).filePath(table)).size(), limit / 2) << table.toStdString();
  const QString result = testenv::scratchDir() + QStringLiteral("/other.result");
  acrossDisks = true;
  QProcessEnvironment env = otherTransfer(true, result);
  env.insert(QStringLiteral("OB_FSIZE"), QString::number(limit));
  testenv::PausedCase other(QStringLiteral("TransferRace.DISABLED_Transfer"), env, "transfer.letterfile", kLetters);
  ASSERT_TRUE(other.paused());
  ASSERT_EQ(other.resume(), 0);
  const QString original = QDir(QFileInfo(fitLetters).canonicalFilePath()).filePath(QStringLiteral("xfer.001"));
  EXPECT_EQ(QString::fromUtf8(contentOf(result)),
            QStringLiteral("These letter files were not transferred:\n\n%1 could not be copied to %2.\n"
                           "The letter files not yet moved are moved when the program starts the next time.\n"
                           "Contact moved from FITNESS to new database LEADS\n")
                .arg(original, leadLetters));
  EXPECT_EQ(filesIn(fitLetters), 1);
  EXPECT_EQ(filesIn(leadLetters), kLetters);
  const auto ev = eventsOf(kKey);
  EXPECT_NE(std::find(ev.begin(), ev.end(), "LETTER+ " + original.toStdString()), ev.end());
  // The move is not finished while a letter stays behind: its record waits
  // for the next start, which brings the letter over.
  EXPECT_EQ(oprecord::pending(data, QString::fromLatin1(xfercont::kRecordKind)).size(), 1);
  EXPECT_PRED_FORMAT2(::testing::IsSubstring,
                      "The letter files left in the letter folder of FITNESS when Ann Xferton was moved to database "
                      "LEADS have now been moved there.",
                      nextStart().toStdString());
  EXPECT_EQ(filesIn(fitLetters), 0);
  EXPECT_EQ(filesIn(leadLetters), kLetters + 1);
  expectEveryLetterWithItsFileAndEveryFileWithItsEvent();
}

// ---- a full disk ----------------------------------------------------------------------

// LEADS's letter folder with room for three of Ann's letters (of 6 to 10
// bytes each): the fourth finds its disk full.
class FullLetterDisk : public TransferAgainstDelete {
 protected:
  static constexpr int kRoom = 26;
  void TearDown() override {
    sys::testing::setCopyRoom(-1);
    xfercont::testing::setCopyAlways(false);
    TransferAgainstDelete::TearDown();
  }
  // The names of Ann's letter files in the order a transfer takes them.
  QStringList lettersInOrder() {
    QStringList names;
    auto events = annsEvents(*db);
    for (events->first(); !events->eof(); events->next())
      if (xfercont::NamesLetterFile(*events))
        names << QFileInfo(QString::fromStdString(str(*events, "Summary"))).fileName();
    return names;
  }
  // Where each letter event of `key` names its file, in the same order:
  // "LEADS name" or "FITNESS name" for a file named by its full path in
  // that letter folder, else the Summary as it stands.
  std::string whereNamed(const std::string& key) {
    QStringList where;
    auto events = db->table("EVENT.DB");
    events->setIndexName("iRecno");
    events->open();
    events->setRange({key}, {key});
    for (events->first(); !events->eof(); events->next()) {
      if (!xfercont::NamesLetterFile(*events)) continue;
      const QString summary = QString::fromStdString(str(*events, "Summary"));
      QString path, said = summary;
      for (const auto& [name, folder] : {std::pair{"LEADS", leadLetters}, std::pair{"FITNESS", fitLetters}})
        if (QFileInfo(summary).isAbsolute() &&
            common::FindLetterFile(summary, folder, path) == common::LetterFile::Inside)
          said = QLatin1String(name) + QLatin1Char(' ') + QFileInfo(path).fileName();
      where << said;
    }
    return where.join(QLatin1Char('\n')).toStdString();
  }
  // What that is to be when the first `copied` of `letters` went to LEADS.
  static std::string expectedPlaces(const QStringList& letters, int copied) {
    QStringList where;
    for (int i = 0; i < letters.size(); ++i) where << (i < copied ? "LEADS " : "FITNESS ") + letters[i];
    return where.join(QLatin1Char('\n')).toStdString();
  }
  // Transfers Ann with her history and letter files: the text of the box
  // that says what was not transferred.
  QString transfer(bool move) {
    auto d = dialog(move);
    d->cbMoveLtrFiles->setChecked(true);
    d->cbHistory->setChecked(true);
    d->cbCopyLtrFiles->setChecked(true);
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    ui::testing::setNextAnswer(ui::IdOk);
    d->btDoit->click();
    const auto& boxes = ui::testing::shownBoxes();
    EXPECT_EQ(boxes.size(), 2);
    return boxes.size() == 2 ? boxes[0].text : QString();
  }
  // The one line that names the full disk and the letters it left.
  QString fullDiskLine(const QStringList& left) const {
    return QStringLiteral("The disk holding %1, the letter folder of database LEADS, is full: %2 letter files (%3, %4, "
                          "%5 and %6 more) could not be copied there.")
        .arg(leadLetters, QString::number(left.size()), left[0], left[1], left[2], QString::number(left.size() - 3));
  }
};

// A copy whose letter files fill the disk: one line names the full disk and
// the letters left; no further file is tried once one found it full; the
// copy is whole, each copied event naming its copy or its original.
TEST_F(FullLetterDisk, ACopyThatFillsTheDiskSaysSoOnceAndTriesNoFurtherFile) {
  const QStringList letters = lettersInOrder();
  ASSERT_EQ(letters.size(), kLetters + 1);
  sys::testing::setCopyRoom(kRoom);
  EXPECT_EQ(transfer(false).toStdString(),
            ("These letter files were not transferred:\n\n" + fullDiskLine(letters.mid(3))).toStdString());
  EXPECT_EQ(sys::testing::copiesWithoutRoom(), 1);
  EXPECT_EQ(filesIn(leadLetters), 3);
  EXPECT_EQ(filesIn(fitLetters), kLetters + 1);
  EXPECT_TRUE(oprecord::pending(data).isEmpty());
  const auto keys = copiesInLeads();
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(whereNamed(keys[0]), expectedPlaces(letters, 3));
  EXPECT_EQ(whereNamed(kKey), letters.join(QLatin1Char('\n')).toStdString());   // Ann's own, as they were
}

// A move across two disks, in another program, that fills the target's in
// its first group of letters: the same one line; no file of that group or
// the next is tried after the first that found the disk full; the letters
// left stay named by their events where they are. A start while the disk is
// still full says so once more and keeps the move; the next start, with
// room made, finishes it.
TEST_F(FullLetterDisk, AMoveThatFillsTheDiskSaysSoOnceAndTheNextStartFinishesIt) {
  const QStringList letters = lettersInOrder();
  ASSERT_EQ(letters.size(), kLetters + 1);
  const QString result = testenv::scratchDir() + QStringLiteral("/other.result");
  acrossDisks = true;
  QProcessEnvironment env = otherTransfer(true, result);
  env.insert(QStringLiteral("OB_ROOM"), QString::number(kRoom));
  testenv::PausedCase other(QStringLiteral("TransferRace.DISABLED_Transfer"), env, "transfer.grouprecorded");
  ASSERT_TRUE(other.paused());
  ASSERT_EQ(other.resume(), 0);
  EXPECT_EQ(contentOf(result).toStdString(),
            ("These letter files were not transferred:\n\n" + fullDiskLine(letters.mid(3)) +
             "\nThe letter files not yet moved are moved when the program starts the next time.\n"
             "Contact moved from FITNESS to new database LEADS\ncopies without room: 1\n")
                .toStdString());
  EXPECT_EQ(contactDb(), "LEADS");
  EXPECT_EQ(filesIn(leadLetters), 3);
  EXPECT_EQ(filesIn(fitLetters), kLetters + 1 - 3);
  EXPECT_EQ(whereNamed(kKey), expectedPlaces(letters, 3));
  ASSERT_EQ(oprecord::pending(data, QString::fromLatin1(xfercont::kRecordKind)).size(), 1);

  xfercont::testing::setCopyAlways(true);
  sys::testing::setCopyRoom(0);
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  startup::FinishInterruptedWork();
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  const QString again = ui::testing::shownBoxes()[0].text;
  EXPECT_TRUE(again.contains(fullDiskLine(letters.mid(3)))) << again.toStdString();
  EXPECT_EQ(again.count(QStringLiteral("could not be copied")), 1) << again.toStdString();
  EXPECT_EQ(sys::testing::copiesWithoutRoom(), 1);
  EXPECT_EQ(filesIn(leadLetters), 3);
  ASSERT_EQ(oprecord::pending(data, QString::fromLatin1(xfercont::kRecordKind)).size(), 1);

  sys::testing::setCopyRoom(-1);
  nextStart();
  EXPECT_EQ(filesIn(fitLetters), 0);
  EXPECT_EQ(filesIn(leadLetters), kLetters + 1);
  expectEveryLetterWithItsFileAndEveryFileWithItsEvent();
}

// The commits of the table engine, counted while a counter is made.
int g_commits = 0;
void countCommit(const char* step) {
  if (std::string_view(step) == "dbe.commit") ++g_commits;
}
struct CommitCount {
  CommitCount() {
    g_commits = 0;
    testpoint::testing::setHandler(&countCommit);
  }
  ~CommitCount() { testpoint::testing::setHandler(nullptr); }
  int commits() const { return g_commits; }
};

// The letters a move leaves on a full disk (all but three of Ann's 151) are
// named where they stay in one commit or a few, however many they are; so
// are they by the start that finishes a move killed before it named them
// (after the group's copies are made and flushed, or after their events
// follow them), on a disk still full. Each such start leaves the move's
// record, and the next one with room finishes it.
TEST_F(FullLetterDisk, TheLettersLeftOnAFullDiskAreNamedWhereTheyStayInOneCommit) {
  const QStringList letters = lettersInOrder();
  ASSERT_EQ(letters.size(), kLetters + 1);
  // (A commit each for the contact's database and the group's copies, and
  // one for the letters left, or a few more when writing them takes long:
  // a bulk scope commits every 200 ms. Before, each letter left had a commit
  // of its own.)
  constexpr int kFew = (kLetters + 1) / 10;
  {
    xfercont::testing::setCopyAlways(true);
    sys::testing::setCopyRoom(kRoom);
    CommitCount count;
    EXPECT_EQ(transfer(true).count(QStringLiteral("could not be copied")), 1);
    EXPECT_LE(count.commits(), kFew);
    EXPECT_EQ(whereNamed(kKey), expectedPlaces(letters, 3));
    EXPECT_EQ(oprecord::pending(data, QString::fromLatin1(xfercont::kRecordKind)).size(), 1);
  }
  // Killed there, the group's copies not yet named by their events, or
  // named; the letters left not yet named where they stay.
  for (const auto& [step, named] : {std::pair{"transfer.flushed", 0}, std::pair{"transfer.followed", 3}}) {
    SCOPED_TRACE(step);
    TearDown();
    SetUp();
    acrossDisks = true;
    QProcessEnvironment env = otherTransfer(true);
    env.insert(QStringLiteral("OB_ROOM"), QString::number(kRoom));
    ASSERT_TRUE(testenv::runCaseKilledAt(QStringLiteral("TransferRace.DISABLED_Transfer"), env, step, 1));
    QStringList bare = letters;
    for (int i = 0; i < named; ++i) bare[i] = QStringLiteral("LEADS ") + letters[i];
    EXPECT_EQ(whereNamed(kKey), bare.join(QLatin1Char('\n')).toStdString());
    xfercont::testing::setCopyAlways(true);
    sys::testing::setCopyRoom(0);
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    {
      CommitCount count;
      startup::FinishInterruptedWork();
      EXPECT_LE(count.commits(), kFew);
    }
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    EXPECT_EQ(ui::testing::shownBoxes()[0].text.count(QStringLiteral("could not be copied")), 1);
    EXPECT_EQ(whereNamed(kKey), expectedPlaces(letters, 3));
    ASSERT_EQ(oprecord::pending(data, QString::fromLatin1(xfercont::kRecordKind)).size(), 1);
    sys::testing::setCopyRoom(-1);
    nextStart();
    EXPECT_EQ(filesIn(fitLetters), 0);
    EXPECT_EQ(filesIn(leadLetters), kLetters + 1);
    expectEveryLetterWithItsFileAndEveryFileWithItsEvent();
  }
}

// The same on a small disk of its own, full as the system says it
// ("No space left on device"), where one can be mounted: the folders lie on
// two disks, so the move copies.
TEST_F(FullLetterDisk, AMoveOntoARealFullDiskSaysSoOnce) {
  testenv::SmallDisk disk(1 << 20);
  if (!disk.ok()) GTEST_SKIP() << disk.why().toStdString();
  leadLetters = disk.path() + QStringLiteral("/leadltr");
  ASSERT_TRUE(QDir().mkpath(leadLetters));
  setLetterPath("LEADS", leadLetters);
  // Room for a few letters of a page each.
  ASSERT_TRUE(disk.fillLeaving(3 * 4096));
  const QStringList letters = lettersInOrder();
  const QString said = transfer(true);
  const int copied = filesIn(leadLetters);
  ASSERT_GE(copied, 1);
  ASSERT_LE(copied, 4);
  EXPECT_EQ(said.toStdString(),
            ("These letter files were not transferred:\n\n" + fullDiskLine(letters.mid(copied)) +
             "\nThe letter files not yet moved are moved when the program starts the next time.")
                .toStdString());
  EXPECT_EQ(filesIn(fitLetters), kLetters + 1 - copied);
  EXPECT_EQ(whereNamed(kKey), expectedPlaces(letters, copied));
}

// An event that cannot be pointed at its file (another program holds it)
// keeps the move's record: every deletion meanwhile looks for its bare name
// in the source's folder, and the next start finishes the move.
TEST_F(TransferAgainstDelete, AMoveWhoseEventCannotFollowItsFileIsFinishedByTheNextStart) {
  // Another program edits the letter xfer.001 of Ann while she moves.
  testenv::RowHolder holder(data.toStdString(), "EVENT.DB", "Summary", "xfer.001");
  ASSERT_TRUE(holder.ready());
  const QString result = testenv::scratchDir() + QStringLiteral("/other.result");
  testenv::PausedCase mover(QStringLiteral("TransferRace.DISABLED_Transfer"), otherTransfer(true, result),
                            "transfer.letterfile", 1);
  ASSERT_TRUE(mover.paused());
  ASSERT_EQ(mover.resume(), 0);
  EXPECT_TRUE(QString::fromUtf8(contentOf(result))
                  .contains("The letter files not yet moved are moved when the program starts the next time.\n"
                            "Contact moved from FITNESS to new database LEADS\n"))
      << contentOf(result).toStdString();
  EXPECT_EQ(contactDb(), "LEADS");
  EXPECT_EQ(oprecord::pending(data, QString::fromLatin1(xfercont::kRecordKind)).size(), 1);
  // Its file stayed where its bare name leads while the move is not done.
  EXPECT_TRUE(QFile::exists(fitLetters + "/xfer.001"));
  holder.stop();
  EXPECT_PRED_FORMAT2(::testing::IsSubstring,
                      "The letter files left in the letter folder of FITNESS when Ann Xferton was moved to database "
                      "LEADS have now been moved there.",
                      nextStart().toStdString());
  EXPECT_EQ(filesIn(fitLetters), 0);
  EXPECT_EQ(filesIn(leadLetters), kLetters + 1);
  expectEveryLetterWithItsFileAndEveryFileWithItsEvent();
}

// The other program of the tests below: deletes Ann's first letter event
// with its file, as the history window's "Delete event" does for the row it
// stands on, and writes "deleted busy changed" into OB_RESULT.
TEST(TransferRace, DISABLED_DeleteAnnsLetter) {
  dbe::Database& db = otherProgramsDatabase();
  auto events = annsEvents(db);
  ASSERT_TRUE(events->locate("Type", {std::string("LETTER")}));
  const history::DeleteResult r = history::DeleteOneEvent(*events, true, folderOfDb(db));
  QFile f(qEnvironmentVariable("OB_RESULT"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray::number(r.deleted) + " " + QByteArray::number(r.busy) + " " + QByteArray::number(r.changed));
}

// The history's "Delete event" of one of Ann's letters and a move or copy of
// Ann, in two programs meeting at a step each announces: the first to hold
// Ann does its work, the other keeps its hands off and says so.
TEST_F(TransferAgainstDelete, DeletingOneLetterAndATransferOfItsContactEachKeepOffWhileTheOtherRuns) {
  for (const bool move : {true, false}) {
    for (const bool transferFirst : {true, false}) {
      SCOPED_TRACE(::testing::Message() << (move ? "move" : "copy") << (transferFirst ? ", transfer first" : ", delete first"));
      TearDown();
      SetUp();
      const QString result = testenv::scratchDir() + QStringLiteral("/other.result");
      QFile::remove(result);
      ui::testing::clearShownBoxes();
      if (transferFirst) {
        auto letters = annsEvents(*db);
        ASSERT_TRUE(letters->locate("Type", {std::string("LETTER")}));
        testenv::PausedCase other(QStringLiteral("TransferRace.DISABLED_Transfer"), otherTransfer(move, result),
                                  "transfer.letterfile", 10);
        ASSERT_TRUE(other.paused());
        const history::DeleteResult r = history::DeleteOneEvent(*letters, true, folderOfDb(*db));
        EXPECT_EQ(r.deleted, 0);
        EXPECT_EQ(r.busy, 1);
        ASSERT_EQ(other.resume(), 0);
        EXPECT_EQ(QString::fromUtf8(contentOf(result)),
                  move ? "Contact moved from FITNESS to new database LEADS\n"
                       : "Contact copied from FITNESS to new database LEADS\n");
        EXPECT_EQ(letterEvents(kKey), kLetters + 1);
      } else {
        testenv::PausedCase other(QStringLiteral("TransferRace.DISABLED_DeleteAnnsLetter"), otherDelete(result),
                                  "historydelete.deleting");
        ASSERT_TRUE(other.paused());
        ASSERT_NO_FATAL_FAILURE(transferRefusedWhileHerLettersAreDeleted(move));
        ASSERT_EQ(other.resume(), 0);
        EXPECT_EQ(QString::fromUtf8(contentOf(result)), "1 0 0");
        EXPECT_EQ(contactDb(), "FITNESS");
        EXPECT_TRUE(copiesInLeads().empty());
        EXPECT_EQ(letterEvents(kKey), kLetters);
        EXPECT_EQ(filesIn(fitLetters), kLetters);
      }
      expectEveryLetterWithItsFileAndEveryFileWithItsEvent();
    }
  }
}

// A history window standing on Ann's letter while another program moves
// Ann to LEADS, whose folder holds another contact's letter of the same
// name: "Delete event" reads the row again under Ann's hold, finds it
// changed (it names the moved copy now) and keeps it, and the other
// contact's letter stays.
TEST_F(TransferAgainstDelete, DeletingALetterShownBeforeItsContactMovedKeepsItAndTheOtherContactsLetter) {
  writeFile(leadLetters + "/xfer.001", "Bob's letter");
  {
    auto c = db->table("CONTACT.DB");
    c->open();
    c->append();
    c->fieldByName("Recno").setAsString("BOBLEADS240101000000");
    c->fieldByName("DB").setAsString("LEADS");
    c->fieldByName("LastName").setAsString("Bob");
    c->post();
  }
  addEvent("LETTER", false, "xfer.001", "", "BOBLEADS240101000000");
  auto letters = annsEvents(*db);
  ASSERT_TRUE(letters->locate("Summary", {std::string("xfer.001")}));
  const QString result = testenv::scratchDir() + QStringLiteral("/other.result");
  testenv::PausedCase other(QStringLiteral("TransferRace.DISABLED_Transfer"), otherTransfer(true, result),
                            "transfer.letterfile", 1);
  ASSERT_TRUE(other.paused());
  ASSERT_EQ(other.resume(), 0);
  ASSERT_EQ(contactDb(), "LEADS");
  const history::DeleteResult r = history::DeleteOneEvent(*letters, true, folderOfDb(*db));
  EXPECT_EQ(r.deleted, 0);
  EXPECT_EQ(r.changed, 1);
  EXPECT_EQ(contentOf(leadLetters + "/xfer.001"), QByteArray("Bob's letter"));
  EXPECT_EQ(letterEvents(kKey), kLetters + 1);
  EXPECT_EQ(filesIn(fitLetters), 0);
  EXPECT_EQ(filesIn(leadLetters), kLetters + 2);
}

}  // namespace

namespace {

// A letter whose own file is gone from FITNESS's folder while LEADS's holds
// another letter of that name: only the move's own record (a move finished
// at the next start) makes that file its copy; otherwise the file is said
// to be missing and the other letter is left alone.
TEST_F(Transfer, ASameNamedFileInTheTargetIsTheMovesOwnOnlyWhenItsRecordNamesIt) {
  QFile::remove(fitLetters + "/xfer.001");
  writeFile(leadLetters + "/xfer.001", "another letter");
  const QString missing = "xfer.001 is missing from the letter folder of database FITNESS.";
  const struct {
    QString copyingTo;
    bool planned, already;
    QString problem;
  } cases[] = {
      {QString(), false, false, missing},
      {leadLetters + "/xfer.001", true, true, QString()},
      {leadLetters + "/xfer.002", false, false, missing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.copyingTo.toStdString());
    const xfercont::Folders folders{fitLetters, leadLetters, "FITNESS", "LEADS", {{fitLetters + "/xfer.001", c.copyingTo}}};
    xfercont::FilePlan plan;
    QStringList problems;
    EXPECT_EQ(xfercont::PlanLetterFile("xfer.001", folders, true, plan, problems), c.planned);
    EXPECT_EQ(plan.already, c.already);
    EXPECT_EQ(problems, c.problem.isEmpty() ? QStringList() : QStringList{c.problem});
  }
  // The move itself, with no record of an earlier run to go by.
  auto d = dialog(true);
  d->cbMoveLtrFiles->setChecked(true);
  ui::testing::setNextAnswer(ui::IdOk);   // the report
  ui::testing::setNextAnswer(ui::IdOk);   // moved
  d->btDoit->click();
  ASSERT_EQ(ui::testing::shownBoxes().size(), 2);
  EXPECT_EQ(ui::testing::shownBoxes()[0].text, "These letter files were not transferred:\n\n" + missing);
  // The moved event names its missing file where it was, by its full path:
  // its bare name would now name the other letter in LEADS's folder, and a
  // deletion of the moved contact with its letter files would remove it.
  const QString original = QDir(QFileInfo(fitLetters).canonicalFilePath()).filePath(QStringLiteral("xfer.001"));
  const auto ev = eventsOf(kKey);
  EXPECT_NE(std::find(ev.begin(), ev.end(), "LETTER+ " + original.toStdString()), ev.end());
  EXPECT_EQ(std::find(ev.begin(), ev.end(), "LETTER+ xfer.001"), ev.end());
  EXPECT_EQ(contentOf(leadLetters + "/xfer.001"), QByteArray("another letter"));
}

// The letter folder's subfolder swapped for a link to a folder outside, as
// another user of a shared letter folder could, at the step where the
// operation has found the letter and is about to delete or move it: nothing
// outside changes.
TEST_F(Transfer, ALetterSubfolderSwappedForALinkLeadsNowhereOutside) {
  // A move copying (across disks) swapped once the copy is made, a move
  // renaming swapped before its renames.
  for (const char* step : {"historydelete.deleting", "transfer.letterfile", "transfer.grouprecorded"}) {
    SCOPED_TRACE(step);
    SetUp();
    const bool copies = std::strcmp(step, "transfer.letterfile") == 0;
    xfercont::testing::setCopyAlways(copies);
    const QString outside = testenv::scratchDir() + QStringLiteral("/outside");
    QDir(outside).removeRecursively();
    QDir().mkpath(outside);
    writeFile(outside + "/a.doc", "not a letter");
    QDir().mkpath(fitLetters + "/sub");
    writeFile(fitLetters + "/sub/a.doc", "letter");
    {
      auto t = db->table("EVENT.DB");
      t->open();
      ASSERT_TRUE(t->locate("Recno;Type", {std::string(kKey), std::string("LETTER")}));
      t->edit();
      t->fieldByName("Summary").setAsString("sub/a.doc");
      t->post();
    }
    testenv::AtStep swap(step, [&] {
      const QByteArray from = QFile::encodeName(fitLetters + "/sub");
      ASSERT_EQ(::rename(from.constData(), (from + ".moved").constData()), 0);
      ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), from.constData()), 0);
    });
    ui::testing::clearShownBoxes();
    if (std::strcmp(step, "historydelete.deleting") == 0) {
      const history::DeleteResult r = deleteAnnsHistory(*db);
      EXPECT_EQ(r.deleted, 5);
    } else {
      auto d = dialog(true);
      d->cbMoveLtrFiles->setChecked(true);
      ui::testing::setNextAnswer(ui::IdOk);   // the report
      ui::testing::setNextAnswer(ui::IdOk);   // moved
      d->btDoit->click();
      xfercont::testing::setCopyAlways(false);
      ASSERT_EQ(ui::testing::shownBoxes().size(), 2);
      EXPECT_TRUE(ui::testing::shownBoxes()[0].text.contains(
          copies ? "a.doc was copied to " + leadLetters + " but could not be deleted."
                 : "a.doc could not be copied to " + leadLetters + "."))
          << ui::testing::shownBoxes()[0].text.toStdString();
    }
    EXPECT_TRUE(swap.reached()) << "the operation never reached its step";
    EXPECT_EQ(QDir(outside).entryList(QDir::Files | QDir::Hidden), QStringList{"a.doc"});
    EXPECT_EQ(contentOf(outside + "/a.doc"), QByteArray("not a letter"));
  }
}

}  // namespace

// A move killed midway whose next start meets the deletion of its target
// database in another program: the start leaves the move for later and says
// so; once the database is gone, the next start removes what the deletion
// left of the contact's letters in the source's folder.
TEST_F(TransferAndDelete, TheFinishOfAKilledMoveWaitsForTheDeletionOfItsTarget) {
  const int orphans = eventsWithoutContact();
  acrossDisks = true;
  killMidway(true, kLetters / 3, false);
  {
    testenv::PausedCase deletion(QStringLiteral("DatabaseRace.DISABLED_Delete"), deleteLeads(), "deldb.begun");
    ASSERT_TRUE(deletion.paused());
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    startup::FinishInterruptedWork();
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    EXPECT_TRUE(ui::testing::shownBoxes()[0].text.contains(
        "Moving Ann Xferton from database FITNESS to LEADS was interrupted and could not be finished now: The "
        "database LEADS was deleted by another user. The next start tries again."))
        << ui::testing::shownBoxes()[0].text.toStdString();
    EXPECT_EQ(oprecord::pending(data, QString::fromLatin1(xfercont::kRecordKind)).size(), 1);
    // The copies of the group it was making had not replaced their originals.
    EXPECT_EQ(filesIn(fitLetters), kLetters + 1);
    ASSERT_EQ(deletion.resume(), 0);
  }
  EXPECT_TRUE(nextStart().contains(
      QStringLiteral("Moving Ann Xferton from database FITNESS to LEADS was interrupted; another program has deleted "
                     "the contact since, with %1 letter event(s), and their letter files are gone with them.")
          .arg(kLetters + 1)));
  expectLeadsGoneAndAnnWhole(orphans);
  EXPECT_EQ(filesIn(fitLetters), 0);
}

// ---- a letter open in the word processor while its contact moves --------------------------

class OpenLetterTransfer : public InterruptedTransfer {
 protected:
  void SetUp() override {
    InterruptedTransfer::SetUp();
    // Its path as the history finds it.
    letter = QFileInfo(fitLetters).canonicalFilePath() + QStringLiteral("/many007.001");
    QTextDocument d;
    d.setPlainText(QStringLiteral("letter 7"));
    ASSERT_TRUE(ui::richtext::saveDocument(&d, letter));
    moved = QFileInfo(leadLetters).canonicalFilePath() + QStringLiteral("/many007.001");
  }
  // The letter open in the built-in word processor, as the history's Edit
  // opens it.
  std::unique_ptr<TfrmWPmain> editor() {
    auto w = std::make_unique<TfrmWPmain>();
    w->plainDocument = true;
    w->testMergeOnly = true;
    w->documentFile = letter;
    w->show();
    return w;
  }
  // Typed at the start of the letter and saved with Save file.
  void typeAndSave(TfrmWPmain& w) {
    w.AllRTFText->setFocus();
    w.AllRTFText->moveCursor(QTextCursor::Start);
    QTest::keyClicks(w.AllRTFText, QStringLiteral("Edited "));
    w.mnuSave->trigger();
  }
  static QString plainTextOf(const QString& path) {
    QTextDocument doc;
    QString message;
    return ui::richtext::loadRtf(path, &doc, &message) ? doc.toPlainText() : QStringLiteral("(not read)");
  }
  // The file the letter's event names, as the history finds it.
  QString eventsFile() {
    auto events = annsEvents(*db);
    for (events->first(); !events->eof(); events->next()) {
      const QString summary = QString::fromStdString(str(*events, "Summary"));
      if (!summary.endsWith(QLatin1String("many007.001"))) continue;
      for (const QString& folder : {fitLetters, leadLetters}) {
        QString path;
        if (common::FindLetterFile(summary, folder, path) == common::LetterFile::Inside)
          return path;
      }
      return QString();
    }
    return QString();
  }
  QString letter, moved;
  // What a start says once the letter has followed the moved contact.
  const QString leftLettersMoved = QStringLiteral(
      "The letter files left in the letter folder of FITNESS when Ann Xferton was moved to database LEADS have now "
      "been moved there.");
};

// Open before the move began: the move leaves it where it is, named there
// by its event, and says so; the edit is saved there; once the window
// closes, the letter follows its contact.
TEST_F(OpenLetterTransfer, ALetterOpenBeforeTheMoveStaysUntilItIsClosedThenFollows) {
  auto w = editor();
  const QString result = testenv::scratchDir() + QStringLiteral("/other.boxes");
  testenv::PausedCase other(QStringLiteral("TransferRace.DISABLED_Transfer"), otherTransfer(true, result),
                            "transfer.followed");
  ASSERT_TRUE(other.paused());
  ASSERT_EQ(other.resume(), 0);
  EXPECT_TRUE(QString::fromUtf8(contentOf(result))
                  .contains(letter + " is open in a word processor"));
  EXPECT_EQ(filesIn(fitLetters), 1);
  EXPECT_EQ(eventsFile(), letter);

  ui::testing::clearShownBoxes();
  typeAndSave(*w);
  EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());
  EXPECT_EQ(plainTextOf(letter), QStringLiteral("Edited letter 7"));
  EXPECT_EQ(filesIn(fitLetters), 1);

  ui::testing::setNextAnswer(ui::IdOk);   // the move is finished
  w->close();
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_TRUE(ui::testing::shownBoxes().last().text.contains(leftLettersMoved)) << ui::testing::shownBoxes().last().text.toStdString();
  EXPECT_TRUE(oprecord::pending(data).isEmpty());
  EXPECT_EQ(eventsFile(), moved);
  EXPECT_EQ(plainTextOf(moved), QStringLiteral("Edited letter 7"));
  EXPECT_EQ(letterFilesIn(leadLetters).size(), kLetters + 1);
  EXPECT_EQ(filesIn(leadLetters), kLetters + 1);
  EXPECT_EQ(filesIn(fitLetters), 0);
}

// Held open by an outside program (an office suite's lock file beside it, a
// record lock on it): the move leaves it where it is, named there, and says
// so; each start while it is held says it waits to follow (no interrupted
// work: the move was done but for it), and the first after it was closed
// moves it. The lock file is found in a folder the move lists and in one too
// large to list (other letters). A move killed before its letters moved is
// interrupted work: the next start finishes it but for the held letter, and
// the starts after that say the letter waits.
TEST_F(OpenLetterTransfer, ALetterAnOutsideProgramHoldsStaysUntilItIsClosed) {
  const struct {
    bool lockFile;
    int others;   // other files in FITNESS's folder
    bool killed;  // the move was killed before its first group
  } holds[] = {{true, 0, false}, {true, 4000, false}, {false, 0, false}, {true, 0, true}};
  const QString toFollow = QStringLiteral(
      "Ann Xferton was moved from database FITNESS to LEADS; these letter files are still to follow to the letter "
      "folder of LEADS:");
  const QString finishedButToFollow = QStringLiteral(
      "Moving Ann Xferton from database FITNESS to LEADS was interrupted; the move has now been finished, but these "
      "letter files are still to follow to the letter folder of LEADS:");
  for (const auto& h : holds) {
    const bool lockFile = h.lockFile;
    SCOPED_TRACE(::testing::Message() << (lockFile ? "lock file, " : "record lock, ") << h.others
                                      << (h.killed ? ", killed" : ""));
    if (&h != holds) {
      TearDown();
      SetUp();
    }
    for (int i = 0; i < h.others; ++i) writeFile(fitLetters + QStringLiteral("/other%1.doc").arg(i), "x");
    const QString officeLock = fitLetters + QStringLiteral("/.~lock.many007.001#");
    int fd = -1;
    if (lockFile) {
      writeFile(officeLock, "held");
    } else {
      fd = ::open(QFile::encodeName(letter).constData(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      struct flock record {};
      record.l_type = F_WRLCK;
      record.l_whence = SEEK_SET;
      ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &record), 0);
    }
    if (h.killed) {
      ASSERT_TRUE(testenv::runCaseKilledAt(QStringLiteral("TransferRace.DISABLED_Transfer"), otherTransfer(true),
                                           "transfer.grouprecorded"));
    } else {
      const QString result = testenv::scratchDir() + QStringLiteral("/other.boxes");
      testenv::PausedCase other(QStringLiteral("TransferRace.DISABLED_Transfer"), otherTransfer(true, result),
                                "transfer.followed");
      ASSERT_TRUE(other.paused());
      ASSERT_EQ(other.resume(), 0);
      EXPECT_TRUE(QString::fromUtf8(contentOf(result)).contains(letter + " is open in a word processor"));
      EXPECT_EQ(filesIn(fitLetters), h.others + (lockFile ? 2 : 1));
    }
    EXPECT_EQ(eventsFile(), letter);

    // Two starts while it is held: each says what waits, under a heading
    // that says it waits; the move's record stays for the letter.
    for (const QString& first : {h.killed ? finishedButToFollow : toFollow, toFollow}) {
      ui::testing::clearShownBoxes();
      ui::testing::setNextAnswer(ui::IdOk);
      startup::FinishInterruptedWork();
      ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
      EXPECT_EQ(ui::testing::shownBoxes()[0].text,
                QString::fromLatin1(interrupted::kWaitingHeading) + "\n\n" + first + "\n" + letter +
                    " is open in a word processor: it stays where it is until it is closed.\n"
                    "They are moved there as soon as they can be; each start tries again.");
      EXPECT_EQ(oprecord::pending(data).size(), 1);
      EXPECT_EQ(eventsFile(), letter);
      EXPECT_EQ(filesIn(fitLetters), h.others + (lockFile ? 2 : 1));
    }

    if (lockFile)
      QFile::remove(officeLock);
    else
      ::close(fd);
    EXPECT_EQ(nextStart(), QString::fromLatin1(interrupted::kHeading) + "\n\n" + leftLettersMoved);
    EXPECT_EQ(eventsFile(), moved);
    EXPECT_EQ(plainTextOf(moved), QStringLiteral("letter 7"));
    EXPECT_EQ(filesIn(fitLetters), h.others);
  }
}

// Opened after the move looked at it, right before its rename: the move
// takes it, and the save says where it is now and saves there, never a new
// file in FITNESS's folder.
TEST_F(OpenLetterTransfer, ALetterMovedWhileOpenIsSavedWhereItsEventNamesIt) {
  // The move looks at Ann's letters in the order of her events.
  int nth = 0;
  auto events = annsEvents(*db);
  for (events->first(); !events->eof(); events->next()) {
    if (!xfercont::NamesLetterFile(*events)) continue;
    ++nth;
    if (QString::fromStdString(str(*events, "Summary")).endsWith(QLatin1String("many007.001"))) break;
  }
  events.reset();
  testenv::PausedCase other(QStringLiteral("TransferRace.DISABLED_Transfer"), otherTransfer(true),
                            "letterfile.lookedat", nth);
  ASSERT_TRUE(other.paused());
  auto w = editor();
  ASSERT_EQ(other.resume(), 0);
  EXPECT_EQ(eventsFile(), moved);

  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  typeAndSave(*w);
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes().last().text,
            letter + " was moved to " + moved + " by another program since it was opened here. It is saved there.");
  EXPECT_EQ(plainTextOf(moved), QStringLiteral("Edited letter 7"));
  EXPECT_EQ(filesIn(fitLetters), 0);
  EXPECT_EQ(filesIn(leadLetters), kLetters + 1);
  w->close();
  EXPECT_EQ(filesIn(fitLetters), 0);
}

// Removed while open (or taken to another disk): nothing is saved, and the
// box says why.
TEST_F(OpenLetterTransfer, ALetterRemovedWhileOpenIsNotWrittenAgain) {
  auto w = editor();
  ASSERT_TRUE(QFile::remove(letter));
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);
  typeAndSave(*w);
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_TRUE(ui::testing::shownBoxes().last().text.startsWith(letter + " was moved or deleted by another program"));
  EXPECT_FALSE(QFile::exists(letter));
  ui::testing::setNextAnswer(ui::IdNo);   // save changes? no
  w->close();
}

// A move that stopped short (killed between its renames, or after a group
// followed its files): until the next start finishes it, the history opens
// each of the contact's letters where it is, in either folder.
TEST_F(InterruptedTransfer, TheHistoryFindsEachLetterWhereItIsUntilAStoppedMoveIsFinished) {
  const struct {
    const char* step;
    int count;
  } kills[] = {{"transfer.letterfile", kLetters / 3}, {"transfer.followed", 1}};
  for (const auto& k : kills) {
    SCOPED_TRACE(::testing::Message() << k.step << " " << k.count);
    if (&k != kills) {
      TearDown();
      SetUp();
    }
    ASSERT_TRUE(testenv::runCaseKilledAt(QStringLiteral("TransferRace.DISABLED_Transfer"), otherTransfer(true), k.step,
                                         k.count));
    auto t = db->table("EVENT.DB");
    history::AddHistoryFields(*t, history::pgLetters);
    t->open();
    history::PageQuery q;
    q.page = history::pgLetters;
    q.choices.who = history::whoContact;
    q.contactRecno = QString::fromLatin1(kKey);
    q.today = QDate(2024, 1, 1);
    history::ApplyPageQuery(*t, q);
    int found = 0, inFitness = 0;
    for (t->first(); !t->eof(); t->next()) {
      QString path;
      EXPECT_TRUE(history::LetterFileOfRow(*t, folderOfDb(*db), path)) << str(*t, "Summary");
      if (!QFile::exists(path)) continue;
      ++found;
      if (path.startsWith(QFileInfo(fitLetters).canonicalFilePath())) ++inFitness;
    }
    EXPECT_EQ(found, kLetters + 1);
    EXPECT_GT(inFitness, 0);
  }
}
