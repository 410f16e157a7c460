// The programs in a program folder an office shares (2775, the data folder
// in it, as one installation serves a group), each run under strace: the
// start of every program, a first start, a backup and a restore, a settings
// save, the safe copy, an export, the group merge's form copy and a repair
// check and rebuild. None may make, write, rename, link, change or remove
// anything there by a path: below a folder others may write, only calls
// through an open folder (a *at call with its descriptor, or
// /proc/self/fd/N/...) reach what was meant. Reads by path are fine.
//
// The operations run as cases of this program (WatchedRun.DISABLED_*) in a
// process of their own under strace; they find the shared folder and the
// user's engine configuration through the environment the watch gives them.
// With OMBREX_WATCH_STACKS=1 each offending call is shown with its stack.
#include "SyscallWatch.h"
#include "Modal.h"
#include "TestEnv.h"

#include "backup/Backgen.h"
#include "contacts/Fexport.h"
#include "contacts/Main.h"
#include "contacts/goodbye.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "core/windows/Safemode.h"
#include "letters/Mmfltr.h"
#include "letters/Mmmain.h"
#include "letters/Mmutil.h"
#include "letters/wpMain.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MessageBox.h"
#include "repair/Main.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <sstream>
#include <utility>

using testenv::whenModal;

namespace {

// What the watch tells the cases it runs: the shared program folder and the
// user's own configuration folder (the engine configuration the first start
// wrote names the data folder in it).
constexpr const char* kHomeVariable = "OMBREX_WATCHED_HOME";
constexpr const char* kConfigVariable = "OMBREX_WATCHED_CONFIG";

QString sharedHome() { return qEnvironmentVariable(kHomeVariable); }
QString shared(const QString& name) { return sharedHome() + QLatin1Char('/') + name; }

// In a case the watch runs: the program folder and engine configuration of
// the watched run, and the data folder they name.
dbe::Database* enterSharedFolder() {
  if (sharedHome().isEmpty()) {
    ADD_FAILURE() << "this case runs only under SharedFolderWatch, which names the shared folder in " << kHomeVariable;
    return nullptr;
  }
  qputenv("OMBREX_HOME", sharedHome().toUtf8());
  qputenv("XDG_CONFIG_HOME", qgetenv(kConfigVariable));
  dbe::AliasRegistry::reload();
  for (auto which : {dbe::AliasRegistry::kMainPassword, dbe::AliasRegistry::kCompanionPassword})
    dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(which));
  return &dbe::Session::instance().database("OMBRX");
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes);
}

std::unique_ptr<TfrmMain> startMainWindow() {
  auto w = std::make_unique<TfrmMain>();
  w->show();
  QCoreApplication::processEvents();
  return w;
}

void quit(std::unique_ptr<TfrmMain>& w) {
  w->close();
  w.reset();
}

const char* const kForm = "MRG.rtf";

}  // namespace

// ---- the operations, each run by the watch in a process of its own ---------------------

// Not watched: the folders of the logical databases in the shared folder, a
// form letter for the merge, the built-in word processor, no exit question.
TEST(WatchedRun, DISABLED_Prepare) {
  dbe::Database* db = enterSharedFolder();
  ASSERT_NE(db, nullptr);
  for (const char* name : {"forms", "letters", "backup", "exports"}) ASSERT_TRUE(QDir().mkpath(shared(name)));
  {
    auto c = db->table(tables::kDatabase);
    c->open();
    for (c->first(); !c->eof(); c->next()) {
      c->edit();
      c->fieldByName("FormPath").setAsString(shared("forms").toStdString());
      c->fieldByName("LetterPath").setAsString(shared("letters").toStdString());
      c->post();
    }
  }
  writeFile(shared("forms/") + kForm, "{\\rtf1 Dear friend,\\par thank you.}");
  writeFile(shared("letters/Albright.doc"), "letter to Albright");
  {
    auto files = db->table(tables::kFiles);
    files->open();
    mmutil::AddFormRow(*files, shared("forms"), kForm, 1, QStringLiteral("Spring offer"),
                       QDateTime(QDate(2024, 1, 2), QTime(9, 0)));
  }
  {
    auto settings = db->table(tables::kSettings);
    settings->open();
    settings->first();
    settings->edit();
    settings->fieldByName("WordProc").setAsString("0");
    settings->post();
  }
  ExitOptions{false, true, false, 0}.write(utility::SettingsFilePath());
}

TEST(WatchedRun, DISABLED_Backup) {
  dbe::Database* db = enterSharedFolder();
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(backgen::BackupDataFiles(*db, shared("backup"), false, {}), backgen::StepResult::Done);
  EXPECT_EQ(backgen::BackupFormsAndLetters(*db, shared("backup"), {}), backgen::StepResult::Done);
}

TEST(WatchedRun, DISABLED_Restore) {
  dbe::Database* db = enterSharedFolder();
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(backgen::RestoreDataFiles(*db, shared("backup"), {}), backgen::StepResult::Done);
  EXPECT_EQ(backgen::RestoreFormsAndLetters(*db, shared("backup"), {}), backgen::StepResult::Done);
}

// The main window started, turned to its second page and closed: it saves
// its page in the settings file.
TEST(WatchedRun, DISABLED_SettingsSave) {
  ASSERT_NE(enterSharedFolder(), nullptr);
  auto w = startMainWindow();
  w->Notebook1->setCurrentIndex(1);
  quit(w);
  QFile f(utility::SettingsFilePath());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().contains("PageIndex=1"));
}

TEST(WatchedRun, DISABLED_SafeCopy) {
  ASSERT_NE(enterSharedFolder(), nullptr);
  EXPECT_TRUE(safemode::SafeModeBackup());
  EXPECT_TRUE(QFileInfo::exists(shared("data/SAFE/CONTACT.DB")));
}

TEST(WatchedRun, DISABLED_Export) {
  ASSERT_NE(enterSharedFolder(), nullptr);
  auto w = startMainWindow();
  bool ran = false;
  whenModal<TfrmExport>([&](TfrmExport& e) {
    ran = true;
    e.cbFormat->setCurrentIndex(0);
    ui::testing::setNextFileName(shared("exports/contacts.csv"));
    e.btOK->click();
    if (e.isVisible()) e.btCancel->click();
  });
  w->Export1->trigger();
  EXPECT_TRUE(ran);
  EXPECT_GT(QFileInfo(shared("exports/contacts.csv")).size(), 0);
  quit(w);
}

TEST(WatchedRun, DISABLED_GroupMerge) {
  ASSERT_NE(enterSharedFolder(), nullptr);
  auto w = startMainWindow();
  bool merged = false;
  whenModal<TfrmMMMain>([&](TfrmMMMain& m) {
    ASSERT_TRUE(m.tblFiles->locate("Name", {std::string(kForm)}));
    whenModal<TfrmMMFilter>([](TfrmMMFilter& f) { f.btNoFilter->click(); });
    whenModal<TfrmMMLabelDescription>([](TfrmMMLabelDescription& d) { d.btNo->click(); });
    whenModal<TfrmWPmain>([&](TfrmWPmain& wp) {
      merged = wp.mergedCount() > 0;
      if (merged) ui::testing::setNextAnswer(ui::IdNo);   // the merged copy is kept
      wp.close();
    });
    ui::testing::setNextAnswer(ui::IdOk);   // "There were ... contacts merged"
    m.btMerge->click();
    if (m.isVisible()) m.btClose->click();
  });
  GroupMailMerge(*w);
  EXPECT_TRUE(merged);
  EXPECT_EQ(QDir(shared("forms")).entryList({QStringLiteral("MR*.DOC")}, QDir::Files).size(), 1);
  quit(w);
}

namespace {
void repairContactTable(bool rebuild) {
  ASSERT_NE(enterSharedFolder(), nullptr);
  repair::TfrmMain w;
  w.show();
  const int i = w.tableCombo->findText(QStringLiteral("CONTACT.DB"));
  ASSERT_GE(i, 0);
  w.tableCombo->setCurrentIndex(i);
  (rebuild ? w.RebuildBtn : w.VerifyBtn)->click();
  EXPECT_EQ(w.MessageLB->text(), rebuild ? QStringLiteral("Rebuild was successful.")
                                         : QStringLiteral("Verification Successful. Table has no errors."));
}
}  // namespace

TEST(WatchedRun, DISABLED_RepairVerify) { repairContactTable(false); }
TEST(WatchedRun, DISABLED_RepairRebuild) { repairContactTable(true); }

// ---- the watch --------------------------------------------------------------------------

namespace {

struct Step {
  const char* what;
  QString program;   // a built program; empty: a case of this test program
  const char* caseName = nullptr;
  bool watched = true;
};

class Watcher {
 public:
  Watcher(QString home, QString logs, QString cwd) : home_(std::move(home)), logs_(std::move(logs)), cwd_(std::move(cwd)) {}

  // Runs the step (under strace when watched) and adds what it did by a
  // path in the shared folder to the report. False, saying why, when the
  // step did not run to a good end.
  ::testing::AssertionResult run(const Step& step) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMBREX_HOME"), home_);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), testenv::configDir());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), testenv::runtimeDir());
    env.insert(QString::fromLatin1(kHomeVariable), home_);
    env.insert(QString::fromLatin1(kConfigVariable), testenv::configDir());
    QString program = step.program;
    QStringList args;
    if (program.isEmpty()) {
      program = QCoreApplication::applicationFilePath();
      args << QStringLiteral("--gtest_filter=WatchedRun.%1").arg(QLatin1String(step.caseName))
           << QStringLiteral("--gtest_also_run_disabled_tests");
    } else {
      env.insert(QStringLiteral("OMBREX_QUIT_AFTER_SHOW"), QStringLiteral("1"));
    }
    const QString log = QStringLiteral("%1/%2.log").arg(logs_).arg(++count_);
    if (step.watched) {
      QStringList options;
      for (const std::string& o : syscallwatch::straceOptions(qEnvironmentVariableIntValue("OMBREX_WATCH_STACKS") == 1))
        options << QString::fromStdString(o);
      args = options + QStringList{QStringLiteral("-o"), log, QStringLiteral("--"), program} + args;
      program = strace_;
    }
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(cwd_);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(-1);
    const QString output = QString::fromLocal8Bit(p.readAll());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
      return ::testing::AssertionFailure() << step.what << " did not end well (exit status " << p.exitCode()
                                           << "):\n" << output.toStdString();
    if (!step.watched) return ::testing::AssertionSuccess();
    syscallwatch::Watch watch(QFile::encodeName(home_).toStdString(), QFile::encodeName(cwd_).toStdString());
    if (!watch.feedFile(QFile::encodeName(log).toStdString()) || watch.calls() == 0)
      return ::testing::AssertionFailure() << "strace recorded no calls of " << step.what << " in " << log.toStdString()
                                           << ":\n" << output.toStdString();
    for (const auto& o : watch.offences()) {
      report_ << step.what << " [pid " << o.pid << "]: " << o.line << "\n" << o.stack;
      ++offences_;
    }
    return ::testing::AssertionSuccess();
  }

  void setStrace(const QString& path) { strace_ = path; }
  int offences() const { return offences_; }
  std::string report() const { return report_.str(); }

 private:
  QString home_, logs_, cwd_, strace_;
  int count_ = 0;
  int offences_ = 0;
  std::ostringstream report_;
};

}  // namespace

TEST(SharedFolderWatch, NoProgramMakesWritesOrRemovesAFileByAPathInTheSharedFolder) {
  const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
  ASSERT_FALSE(strace.isEmpty()) << "strace is not installed: this test runs the programs under it to see every call "
                                    "they make in a shared folder (scripts/install-deps installs it)";
  const QString build = testenv::buildDir();
  for (const char* name : {"ombrx", "obimport", "obbackup", "obbackup97", "obrepair"})
    ASSERT_TRUE(QFileInfo::exists(build + QLatin1Char('/') + QLatin1String(name)))
        << name << " is not built in " << build.toStdString();

  // The office's program folder: group-writable with the group kept, as an
  // installation several users share is set up.
  const QString scratch = testenv::scratchDir();
  ASSERT_TRUE(QDir().mkpath(scratch + "/office") && QDir().mkpath(scratch + "/logs") && QDir().mkpath(scratch + "/cwd"));
  ASSERT_EQ(::chmod(QFile::encodeName(scratch + "/office").constData(), 02775), 0);
  const QString home = QFileInfo(scratch + "/office").canonicalFilePath();
  Watcher watcher(home, scratch + "/logs", QFileInfo(scratch + "/cwd").canonicalFilePath());
  watcher.setStrace(strace);

  auto program = [&](const char* name) { return build + QLatin1Char('/') + QLatin1String(name); };
  const Step starts[] = {
      {"first start of ombrx (makes the data folder and the safe copy)", program("ombrx")},
      {"start of ombrx", program("ombrx")},
      {"start of obimport", program("obimport")},
      {"start of obbackup", program("obbackup")},
      {"start of obbackup97", program("obbackup97")},
      {"start of obrepair", program("obrepair")},
      {"setting up the forms and letters (not watched)", QString(), "DISABLED_Prepare", false},
      {"backup", QString(), "DISABLED_Backup"},
      {"restore", QString(), "DISABLED_Restore"},
      {"settings save", QString(), "DISABLED_SettingsSave"},
  };
  for (const Step& step : starts) ASSERT_TRUE(watcher.run(step));
  // The safe copy is made once a day: the one of the first start goes.
  ASSERT_TRUE(QDir(home + "/data/SAFE").removeRecursively());
  const Step operations[] = {
      {"safe copy", QString(), "DISABLED_SafeCopy"},
      {"export", QString(), "DISABLED_Export"},
      {"group merge's form copy", QString(), "DISABLED_GroupMerge"},
      {"obrepair Verify", QString(), "DISABLED_RepairVerify"},
      {"obrepair Rebuild", QString(), "DISABLED_RepairRebuild"},
  };
  for (const Step& step : operations) ASSERT_TRUE(watcher.run(step));

  EXPECT_EQ(watcher.offences(), 0) << "calls by a path inside the shared folder " << home.toStdString() << ":\n"
                                   << watcher.report();
}
