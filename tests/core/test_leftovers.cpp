// What runs that ended leave in a data or backup folder: removed by the next
// start only when it is this user's own and its run is over, through the
// folder opened once, so that nothing another user swaps in is walked.
#include "core/InstallSet.h"
#include "core/OpRecord.h"
#include "core/Utility.h"

#include "Child.h"
#include "TestEnv.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Session.h"
#include "platform/dbe/FolderHook.h"
#include "platform/dbe/foreign/ForeignIo.h"
#include "platform/sys/WinIniFile.h"
#include "platform/sys/OpenFolder.h"
#include "platform/sys/TestPoint.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

std::string std8(const QString& s) { return QFile::encodeName(s).toStdString(); }

// A pid no process has.
qint64 deadPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

void makeFile(const std::string& path, mode_t mode = 0600) {
  const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, mode);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, "x", 1), 1);
  ::close(fd);
  ::chmod(path.c_str(), mode);
}

// A folder with `files` files in it, made with `mode`.
void makeFolder(const std::string& path, mode_t mode, int files = 2) {
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
  for (int i = 0; i < files; ++i) makeFile(path + "/f" + std::to_string(i), 0644);
  ::chmod(path.c_str(), mode);
}

QStringList entries(const QString& dir) {
  QStringList out = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  out.removeAll(oprecord::LockFileName());
  return out;
}

// Another user at a step the removal announces: the entry `name` in
// `folder` is renamed and a link to `target` put in its place.
struct Swap {
  std::string step, folder, name, target, aside;
  bool done = false;
};
Swap g_swap;
void swapAtStep(const char* step) {
  if (g_swap.done || g_swap.step != step) return;
  const std::string at = g_swap.folder + "/" + g_swap.name;
  ::rename(at.c_str(), g_swap.aside.c_str());
  ::symlink(g_swap.target.c_str(), at.c_str());
  g_swap.done = true;
}

}  // namespace

// Each kind of leftover, of an ended run or a running one, this user's own
// or only named like one: what goes and what stays, and what the start says.
TEST(Leftovers, OnlyThisUsersOwnLeftoversOfEndedRunsGo) {
  const QString folder = testenv::scratchDir() + QStringLiteral("/data");
  ASSERT_TRUE(QDir().mkpath(folder));
  const std::string dir = std8(folder);
  const std::string dead = std::to_string(deadPid()), running = std::to_string(::getppid());
  const std::string outside = std8(testenv::scratchDir() + QStringLiteral("/outside"));
  makeFolder(outside, 0755, 3);

  struct Case {
    std::string name;
    std::function<void(const std::string& path)> make;
    bool goes;
  };
  const auto privateFolder = [](const std::string& p) { makeFolder(p, 0700); };
  const auto file = [](const std::string& p) { makeFile(p); };
  // A work folder marked by its run, the mark held (by a run on any machine).
  std::vector<int> marks;
  const auto markedHeld = [&](const std::string& p) {
    makeFolder(p, 0700);
    marks.push_back(sys::OpenFolder::open(p).markInUse());
    ASSERT_GE(marks.back(), 0);
  };
  // ... and one whose run let go of its mark.
  const auto markedFree = [&](const std::string& p) {
    makeFolder(p, 0700);
    ::close(sys::OpenFolder::open(p).markInUse());
  };
  // A half-written file whose run holds its mark (on any machine).
  const auto markedFile = [&](const std::string& p) {
    makeFile(p);
    const int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_TRUE(sys::markFileInUse(fd));
    marks.push_back(fd);
  };
  const auto emptyFile = [](const std::string& p) {
    const int fd = ::open(p.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0) << p;
    ::close(fd);
  };
  // ... an empty one a program holds a lock on.
  const auto markedEmpty = [&](const std::string& p) {
    emptyFile(p);
    const int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_TRUE(sys::markFileInUse(fd));
    marks.push_back(fd);
  };
  // An empty file of the user's outside that a second name in the folder leads to.
  const std::string twice = outside + "/empty";
  emptyFile(twice);
  const Case cases[] = {
      // Work folders of a backup or restore.
      {".obrestore-" + dead + "-Zx81Qa", privateFolder, true},
      {".obbackup-" + dead + "-Ab12Cd", privateFolder, true},
      {".obbackup-" + running + "-Ab12Cd", privateFolder, false},
      {".obbackup-" + dead + "-Held01", markedHeld, false},        // the pid means nothing on another machine
      {".obbackup-" + running + "-Free01", markedFree, true},      // nor does a pid that happens to run here
      {".obbackup-" + dead + "-Group1", [](const std::string& p) { makeFolder(p, 0770); }, false},
      {".obbackup-" + dead + "-Open01", [](const std::string& p) { makeFolder(p, 0755); }, false},
      {".obbackup-" + dead + "-Link01", [&](const std::string& p) { ::symlink(outside.c_str(), p.c_str()); }, false},
      {".obbackup-" + dead + "-File01", file, false},
      // Partly written archives.
      {".obback.zip.part-" + dead, file, true},
      {".obback.zip.part-" + running, file, false},
      // Files written beside the one they replace, and the engine's journal of one.
      {".WRD.DBF.new-" + dead + "-q1W2e3", file, true},
      {".WRD.DBF.new-" + dead, file, true},
      {".CONTACT.DB.new-" + dead + "-q1W2e3-journal", file, true},
      {".CONTACT.DB.rebuild-" + dead + "-q1W2e3", file, true},
      {".WRD.DBF.new-" + running + "-q1W2e3", file, false},
      // The pid means nothing on another machine: a held mark keeps the
      // file, and the engine's journal beside it.
      {".WRD.DBF.new-" + dead + "-Held03", markedFile, false},
      {".CONTACT.DB.rebuild-" + dead + "-Held04", markedFile, false},
      {".CONTACT.DB.rebuild-" + dead + "-Held04-journal", file, false},
      {".obback.zip.part-" + dead + ".Held05", markedFile, false},
      {".WRD.DBF.new-" + dead + "-Link02", [&](const std::string& p) { ::symlink((outside + "/f0").c_str(), p.c_str()); },
       false},
      {".WRD.DBF.new-" + dead + "-Fold01", privateFolder, false},
      // Private files being written (0600, as they are made).
      {"..obop-transfer-1-a.json." + dead + "-r4T5y6", file, true},
      {"..obop-transfer-1-a.json." + running + "-r4T5y6", file, false},
      {"..obop-transfer-1-a.json." + dead + "-Held06", markedFile, false},
      {".notes.txt." + dead + "-r4T5y6", [](const std::string& p) { makeFile(p, 0644); }, false},
      // Quick Setup's work folder of the old tables.
      {".english-" + dead + "-Qk12Ab", privateFolder, true},
      {".english-" + running + "-Qk12Ab", privateFolder, false},
      {".english-" + dead + "-Open02", [](const std::string& p) { makeFolder(p, 0755); }, false},
      // Entries moved aside from a lock's name: only an empty file of the
      // user's with one name and no lock on it (a lock file of ours) goes.
      {"OMBRX.LCK.moved-Ab12Cd", emptyFile, true},
      {".obop-lock-0.moved-Ab12Cd", emptyFile, true},
      {"OMBRX.LCK.moved-Held07", markedEmpty, false},
      {"OMBRX.LCK.moved-Data01", file, false},
      {"OMBRX.LCK.moved-Link03", [&](const std::string& p) { ::symlink((outside + "/f0").c_str(), p.c_str()); }, false},
      {"OMBRX.LCK.moved-Fold02", privateFolder, false},
      {"OMBRX.LCK.moved-Name02", [&](const std::string& p) { ASSERT_EQ(::link(twice.c_str(), p.c_str()), 0); }, false},
      // Names of no leftover.
      {"notes.txt", file, false},
      {".WRD.DBF.new-abc", file, false},
  };
  for (const Case& c : cases) c.make(dir + "/" + c.name);
  if (::geteuid() == 0) {
    // Another user's folder and file under leftover names.
    const std::string theirs = dir + "/.obbackup-" + dead + "-Their1", theirFile = dir + "/.WRD.DBF.new-" + dead;
    makeFolder(theirs, 0700);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    makeFile(theirFile + "-Their2");
    ASSERT_EQ(::chown((theirFile + "-Their2").c_str(), 65534, 65534), 0);
    emptyFile(dir + "/OMBRX.LCK.moved-Their3");
    ASSERT_EQ(::chown((dir + "/OMBRX.LCK.moved-Their3").c_str(), 65534, 65534), 0);
  }
  const QStringList before = entries(folder);

  const QStringList removed = installset::RemoveStaleLeftovers(folder);
  QStringList expectGone;
  for (const Case& c : cases)
    if (c.goes) expectGone << QString::fromStdString(c.name);
  QStringList gone = before, got = removed;
  for (const QString& name : entries(folder)) gone.removeAll(name);
  expectGone.sort();
  gone.sort();
  got.sort();
  EXPECT_EQ(gone.join(' ').toStdString(), expectGone.join(' ').toStdString());
  EXPECT_EQ(got, gone);
  EXPECT_EQ(sys::OpenFolder::open(outside).list().size(), 4u);

  // Only what a backup or restore left is said; a half-written file replaced nothing.
  const QStringList lines = installset::DescribeLeftovers(folder, removed);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("A restore into ") + folder + QStringLiteral(" was cut short")));
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("A backup to ") + folder + QStringLiteral(" was cut short")));
  EXPECT_TRUE(installset::DescribeLeftovers(folder, {QString::fromStdString(".WRD.DBF.new-" + dead)}).isEmpty());
  for (int fd : marks) ::close(fd);
}

// Another user swaps a leftover, or a folder inside one, for a link to a
// folder of the user's while the start removes it: the linked folder keeps
// every file, and the leftover itself goes or stays, never what it points to.
TEST(Leftovers, ALeftoverSwappedForALinkWhileItIsRemovedChangesNothingOutside) {
  const std::string dead = std::to_string(deadPid());
  struct Case {
    const char* label;
    const char* step;
    std::string swapped;   // inside the leftover, or the leftover itself when empty
    bool leftoverGoes;
  };
  const Case cases[] = {
      {"the work folder itself", "leftovers.remove", "", false},
      {"a folder inside it", "folder.descend", "sub", true},
      {"the half-written file", "leftovers.remove", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string base = std8(testenv::scratchDir()) + "/" + std::to_string(&c - cases);
    const std::string data = base + "/data", outside = base + "/outside";
    ASSERT_EQ(::mkdir(base.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(data.c_str(), 0775), 0);
    makeFolder(outside, 0755, 20);
    const bool isFile = std::string(c.label).find("file") != std::string::npos;
    const std::string name = isFile ? ".WRD.DBF.new-" + dead + "-q1W2e3" : ".obrestore-" + dead + "-Zx81Qa";
    if (isFile) {
      makeFile(data + "/" + name);
    } else {
      makeFolder(data + "/" + name, 0700);
      makeFolder(data + "/" + name + "/sub", 0700, 20);
    }
    g_swap = {c.step, c.swapped.empty() ? data : data + "/" + name, c.swapped.empty() ? name : c.swapped,
              isFile ? outside + "/f0" : outside, base + "/moved-away"};
    testpoint::testing::setHandler(&swapAtStep);
    installset::RemoveStaleLeftovers(QString::fromStdString(data));
    testpoint::testing::setHandler(nullptr);
    EXPECT_TRUE(g_swap.done) << "the removal never reached its step";
    EXPECT_EQ(sys::OpenFolder::open(outside).list().size(), 20u);
    struct stat st {};
    EXPECT_EQ(::stat((outside + "/f0").c_str(), &st), 0);
    EXPECT_EQ(::lstat((data + "/" + name).c_str(), &st) == 0, !c.leftoverGoes);
  }
}

// A restore killed after its staged files went in: the next start
// finishes it and removes its staging folder; a folder in the staging
// folder swapped for a link to a folder of the user's while that removal
// walks down loses the link, and the linked folder keeps every file.
TEST(Leftovers, AStagingFolderSwappedForALinkWhileARecoveryRemovesItChangesNothingOutside) {
  const std::string base = std8(testenv::scratchDir()), data = base + "/data", outside = base + "/outside";
  ASSERT_EQ(::mkdir(data.c_str(), 0775), 0);
  makeFolder(outside, 0755, 20);
  const std::string staging = data + "/.obrestore-" + std::to_string(deadPid()) + "-Zx81Qa";
  makeFolder(staging, 0700, 0);
  makeFile(staging + "/NEW.DB");
  makeFolder(staging + "/sub", 0700, 20);
  const QJsonObject state{
      {QStringLiteral("staging"), QString::fromStdString(staging)},
      {QStringLiteral("stagedDir"), QString::fromStdString(staging)},
      {QStringLiteral("step"), QStringLiteral("in")},
      {QStringLiteral("files"), QJsonArray{QJsonObject{{QStringLiteral("staged"), QStringLiteral("NEW.DB")},
                                                       {QStringLiteral("name"), QStringLiteral("NEW.DB")},
                                                       {QStringLiteral("had"), false}}}}};
  ASSERT_EQ(testenv::runInChild([&] {
              oprecord::Record r;
              return oprecord::begin(QString::fromStdString(data), QStringLiteral("restore"), state, &r) ? 0 : 1;
            }),
            0);

  g_swap = {"folder.descend", staging, "sub", outside, base + "/moved-away"};
  testpoint::testing::setHandler(&swapAtStep);
  const QStringList lines = installset::RecoverFolder(QString::fromStdString(data));
  testpoint::testing::setHandler(nullptr);
  EXPECT_TRUE(g_swap.done) << "the removal never walked down";
  ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("The restore of "))) << lines[0].toStdString();
  EXPECT_EQ(sys::OpenFolder::open(outside).list().size(), 20u);
  EXPECT_EQ(entries(QString::fromStdString(data)), QStringList{QStringLiteral("NEW.DB")});
}

// A program killed while it wrote a record of work in progress, or a new
// table, leaves its half-written file; the next start removes it, and
// leaves the file another program is writing at that moment.
TEST(Leftovers, TheNextStartRemovesTheFileAKilledWriteLeftAndKeepsARunningOnes) {
  struct Case {
    const char* label;
    const char* step;
    const char* pattern;   // the half-written file's name
    std::function<bool(const QString& data)> write;
  };
  const Case cases[] = {
      {"a record", "private.written", "^\\.\\.obop-transfer-.*\\.json\\.\\d+-[A-Za-z0-9]{6}$",
       [](const QString& data) {
         oprecord::Record r;
         return oprecord::begin(data, QStringLiteral("transfer"), {{QStringLiteral("step"), 1}}, &r);
       }},
      {"a table", "workfile.written", "^\\.NOTES\\.DB\\.new-\\d+-[A-Za-z0-9]{6}$",
       [](const QString& data) {
         dbe::TableSchema s;
         s.fields = {{"Recno", dbe::FieldType::Alpha, 21}};
         s.keyFieldCount = 1;
         dbe::Session::instance().databaseAt(std8(data)).createTable("NOTES", s);
         return true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const QString data = testenv::scratchDir() + QStringLiteral("/") + QLatin1String(c.label).mid(2);
    ASSERT_TRUE(QDir().mkpath(data));
    const QRegularExpression temp(QLatin1String(c.pattern));
    const auto writer = [&](int fd) {
      testenv::stopChildAt(fd, c.step);
      return c.write(data) ? 0 : 1;
    };
    testenv::Child killed(writer);
    ASSERT_TRUE(killed.killAtItsStep());
    const QStringList left = entries(data).filter(temp);
    ASSERT_EQ(left.size(), 1) << entries(data).join(' ').toStdString();

    testenv::Child running(writer);
    ASSERT_TRUE(running.waitNote());   // it stands at the step, its file half-written
    QStringList both = entries(data).filter(temp);
    ASSERT_EQ(both.size(), 2);
    both.removeAll(left[0]);
    // As a run on another machine would name it: a process that does not
    // run here. Its mark, which goes with the file, keeps it.
    static const QRegularExpression pidPart(QStringLiteral("([.-])(\\d+)(-[A-Za-z0-9]{6})$"));
    const QString deadPidText = pidPart.match(left[0]).captured(2);
    ASSERT_FALSE(deadPidText.isEmpty());
    const QString elsewhere = QString(both[0]).replace(pidPart, QStringLiteral("\\1") + deadPidText + QStringLiteral("\\3"));
    ASSERT_NE(elsewhere, both[0]);
    ASSERT_EQ(::rename(std8(data + '/' + both[0]).c_str(), std8(data + '/' + elsewhere).c_str()), 0);
    both = QStringList{elsewhere};

    EXPECT_TRUE(installset::RecoverFolder(data).isEmpty());   // nothing to say
    EXPECT_EQ(entries(data).filter(temp), both);
    EXPECT_TRUE(oprecord::pending(data).isEmpty());
    running.kill();
  }
}

// A settings save killed at a step it announces leaves its work file in the
// program folder; the next start removes it there, and leaves a file of that
// name that is another user's.
TEST(Leftovers, TheNextStartRemovesTheWorkFileOfAKilledSettingsSave) {
  const QString home = testenv::programDir();
  const std::string settings = std8(utility::SettingsFilePath());
  static const QRegularExpression work(QStringLiteral("^\\.obwin97\\.ini\\.new-\\d+-[A-Za-z0-9]{6}$"));
  for (const char* step : {"savefile.made", "savefile.written"}) {
    SCOPED_TRACE(step);
    testenv::Child killed([&](int fd) {
      testenv::stopChildAt(fd, step);
      sys::WinIniFile ini(utility::SettingsFilePath());
      ini.writeString(QStringLiteral("frmUSMap"), QStringLiteral("Mapzip"), QStringLiteral("12345"));
      return 0;
    });
    ASSERT_TRUE(killed.killAtItsStep());
    const QStringList left = entries(home).filter(work);
    ASSERT_EQ(left.size(), 1) << entries(home).join(' ').toStdString();
    std::string theirs;
    if (::geteuid() == 0) {
      theirs = std8(home) + "/.obwin97.ini.new-" + std::to_string(deadPid()) + "-Their4";
      makeFile(theirs);
      ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    }

    installset::ArmRecovery(true);   // as every program starts
    dbe::setFolderHook(nullptr);
    dbe::foreign::setWriteFolderHook(nullptr);
    const QStringList after = entries(home).filter(work);
    if (!theirs.empty()) {
      EXPECT_EQ(after, QStringList{QString::fromStdString(theirs).section('/', -1)});
      ::unlink(theirs.c_str());
    } else {
      EXPECT_TRUE(after.isEmpty());
    }
  }
}
