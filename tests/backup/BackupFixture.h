#pragma once
// Helpers of the backup tests: files with given bytes, hostile archives made
// with libzip directly, and table contents to compare row for row.
#include "Child.h"
#include "DataFolder.h"
#include "Tables.h"
#include "TestEnv.h"
#include "backup/Backmain.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/MessageBox.h"
#include "platform/zip/Archive.h"

#include <QDate>
#include <QLineEdit>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

namespace backuptest {

inline void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  f.write(bytes);
}

inline QByteArray readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
  return f.readAll();
}

// A folder no file can be written to, holding a.zip and obback.zip with the
// given bytes: `preferred` made read-only, or for a user that ignores
// permissions (root) a folder of the kernel's read-only /proc.
QString unwritableFolder(const QString& preferred, const QByteArray& archiveBytes);

// Every file below `folder` (relative paths, sorted) with its bytes.
QMap<QString, QByteArray> tree(const QString& folder);

// One member of a hand-made archive: a name as stored (any text), its bytes,
// and a Unix file type for its attributes (0 leaves libzip's default).
struct RawMember {
  QString name;
  QByteArray bytes;
  unsigned type = 0;
};
// Writes an archive whose members are stored exactly as given.
void writeRawArchive(const QString& path, const QList<RawMember>& members);

// Every row of a table as text, in primary-key order.
QStringList tableRows(dbe::Database& db, const char* table);

// The closing message of a backup written to `folder`.
inline QString backedUpTo(const QString& folder) {
  return QStringLiteral("Process complete.\n\nThe backup is in %1.").arg(folder);
}

inline QStringList boxTexts() {
  QStringList out;
  for (const auto& b : ui::testing::shownBoxes()) out << b.text;
  return out;
}

// Another program holding a table open (shared) until it is killed.
inline testenv::Child holdTable(const QString& folder, const char* table) {
  const std::string f = folder.toStdString();
  const std::string t = table;
  testenv::Child child([f, t](int fd) {
    dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
    auto c = dbe::Session::instance().databaseAt(f).table(t);
    c->open();
    testenv::Child::note(fd);
    for (;;) ::pause();   // held until the test kills this process
    return 0;
  });
  EXPECT_TRUE(child.waitNote());
  return child;
}

// Whether another program can open the table now (0) or finds it busy (1).
inline int otherProgramOpens(const QString& folder, const char* table) {
  const std::string f = folder.toStdString();
  const std::string t = table;
  return testenv::runInChild([f, t] {
    dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
    try {
      dbe::Session::instance().databaseAt(f).table(t)->open();
      return 0;
    } catch (const dbe::TableBusy&) {
      return 1;
    }
  });
}

// A data folder behind alias OMBRX with form and letter folders for both
// sample logical databases (files in each), and helpers to drive the window.
class BackupRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts from an empty scratch folder, whatever ran before it.
    QDir(testenv::scratchDir()).removeRecursively();
    QDir().mkpath(testenv::scratchDir());
    db = &testenv::installDataFolder();
    dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kCompanionPassword));
    data = QString::fromStdString(db->physicalPath());
    scratch = testenv::scratchDir();
    target = scratch + "/target";
    setFolders("FITNESS", scratch + "/forms/fit", scratch + "/letters/fit");
    setFolders("LEADS", scratch + "/forms/leads", scratch + "/letters/leads");
    writeFile(scratch + "/forms/fit/intro.frm", "fitness form");
    writeFile(scratch + "/letters/fit/Albright.doc", "letter to Albright");
    writeFile(scratch + "/letters/fit/Bell.doc", "letter to Bell");
    writeFile(scratch + "/forms/leads/offer.frm", "leads form");
    writeFile(scratch + "/letters/leads/Harbor.doc", "letter to Harbor");
    writeFile(data + "/user.ini", "[Main]\nx=1\n");
    writeFile(data + "/sales.rpt", "report");
  }
  void TearDown() override {
    archive::testing::failWriteAfter(-1);
    archive::testing::setFreeBytes(-1);
  }

  void setFolders(const QString& name, const QString& forms, const QString& letters) {
    auto c = db->table("DATABASE.DB");
    c->open();
    for (c->first(); !c->eof(); c->next()) {
      if (QString::fromStdString(c->fieldByName("DB").asString()) != name) continue;
      c->edit();
      c->fieldByName("FormPath").setAsString(forms.toStdString());
      c->fieldByName("LetterPath").setAsString(letters.toStdString());
      c->post();
    }
    c->close();
  }

  QDate dateBackup() {
    auto c = testenv::openTable(*db, "SETTINGS.DB");
    c->first();
    dbe::Field& f = c->fieldByName("DateBackup");
    return f.isNull() ? QDate() : QDate(1899, 12, 30).addDays(f.asDate().day);
  }

  std::unique_ptr<Tfrmbackmain> window() { return window(ObbackupProgram()); }
  std::unique_ptr<Tfrmbackmain> window(BackupProgram program) {
    auto w = std::make_unique<Tfrmbackmain>(std::move(program));
    w->edFolder->setText(target);
    w->show();
    return w;
  }

  // Presses OK answering each box with OK; the texts of the boxes shown.
  QStringList pressOK(Tfrmbackmain& w, int boxes) {
    ui::testing::clearShownBoxes();
    for (int i = 0; i < boxes; ++i) ui::testing::setNextAnswer(ui::IdOk);
    w.btOKClick();
    return boxTexts();
  }

  dbe::Database* db = nullptr;
  QString data, scratch, target;
};

}  // namespace backuptest
