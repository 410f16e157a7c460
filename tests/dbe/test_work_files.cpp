// Files the engine writes beside a table before they replace it: made new
// under a name of their own, and never written through, or put in place
// as, a link another user of the folder swapped in.
#include "EngineFixture.h"
#include "platform/dbe/LockManager.h"
#include "platform/dbe/Maintenance.h"
#include "platform/sys/TestPoint.h"
#include "AtStep.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using namespace enginetest;

namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Another user of the folder: at the step given, every work file of the
// engine in `folder` is renamed and a link to `target` put in its place.
struct Swap {
  std::string step, folder, target;
  int swapped = 0;
};
Swap g_swap;
void swapWorkFiles(const char* step) {
  if (g_swap.swapped > 0 || g_swap.step != step) return;
  for (const auto& e : std::filesystem::directory_iterator(g_swap.folder)) {
    const std::string name = e.path().filename().string();
    if (name.find(".new-") == std::string::npos && name.find(".rebuild-") == std::string::npos) continue;
    if (name.size() > 8 && name.compare(name.size() - 8, 8, "-journal") == 0) continue;
    std::filesystem::rename(e.path(), g_swap.folder + "/../moved-away-" + std::to_string(g_swap.swapped));
    std::filesystem::create_symlink(g_swap.target, e.path());
    ++g_swap.swapped;
  }
}

}  // namespace

TEST(WorkFiles, AWorkFileSwappedForALinkIsNeitherWrittenThroughNorPutInPlace) {
  struct Case {
    const char* label;
    std::function<void(dbe::Database& db, const std::string& folder)> run;
  };
  const Case cases[] = {
      {"a table created over another", [](dbe::Database& db, const std::string&) { db.createTable("CONTACT", contactSchema(), true); }},
      {"a snapshot", [](dbe::Database& db, const std::string& folder) { db.snapshotTable("CONTACT", folder + "/COPY.DB"); }},
      {"a rebuild keeping the old table",
       [](dbe::Database&, const std::string& folder) {
         dbe::Maintenance::rebuild(folder + "/CONTACT.DB", folder + "/BACKUP.DB", folder + "/KEYVIOL.DB", "");
       }},
  };
  for (const char* step : {"workfile.made", "workfile.written"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + " at " + step);
      const std::string base = freshFolder("swap"), folder = base + "/data", outside = base + "/outside.txt";
      std::filesystem::create_directories(folder);
      std::ofstream(outside) << "the user's own file";
      dbe::Database& db = dbe::Session::instance().databaseAt(folder);
      db.createTable("CONTACT", contactSchema());
      {
        auto cur = db.table("CONTACT");
        cur->open();
        addRow(*cur, {{"Recno", std::string("R1")}});
        cur->close();
      }
      const std::string before = readAll(folder + "/CONTACT.DB");

      g_swap = {step, folder, outside};
      testpoint::testing::setHandler(&swapWorkFiles);
      bool threw = false;
      try {
        c.run(db, folder);
      } catch (const dbe::Error&) {
        threw = true;
      }
      testpoint::testing::setHandler(nullptr);
      EXPECT_GT(g_swap.swapped, 0) << "the step was never reached";
      EXPECT_TRUE(threw) << "it went on as if nothing had happened";
      EXPECT_EQ(readAll(outside), "the user's own file");
      EXPECT_EQ(readAll(folder + "/CONTACT.DB"), before);
      for (const auto& e : std::filesystem::directory_iterator(folder)) {
        EXPECT_FALSE(std::filesystem::is_symlink(e.symlink_status()) &&
                     e.path().filename().string().find(".new-") == std::string::npos &&
                     e.path().filename().string().find(".rebuild-") == std::string::npos)
            << e.path() << " is a link put in place";
      }
    }
  }
}

namespace {

// Another user at a step of a check: the scratch folder beside the table is
// renamed and a link to `g_swap.target` put in its place.
void swapScratchFolder(const char* step) {
  // At "scratch.made" every scratch folder is swapped as soon as it is made.
  if ((g_swap.swapped > 0 && g_swap.step != "scratch.made") || g_swap.step != step) return;
  for (const auto& e : std::filesystem::directory_iterator(g_swap.folder)) {
    if (e.path().filename().string().rfind(".ombrex-scratch-", 0) != 0) continue;
    std::filesystem::rename(e.path(), g_swap.folder + "/../moved-away-" + std::to_string(g_swap.swapped));
    std::filesystem::create_symlink(g_swap.target, e.path());
    ++g_swap.swapped;
  }
}

}  // namespace

// The check copies the table into a scratch folder beside it; that folder
// swapped for a link to a folder of the user's before or after the copy, or
// every scratch folder as soon as it is made: nothing is written there, and
// the table is checked where it is, to the end.
TEST(WorkFiles, AScratchFolderSwappedForALinkDuringACheckGetsNoCopy) {
  for (const char* step : {"verify.copy", "verify.copied", "scratch.made"}) {
    SCOPED_TRACE(step);
    const std::string base = freshFolder("check"), folder = base + "/data", outside = base + "/mine";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(outside);
    std::ofstream(outside + "/keep") << "the user's own file";
    dbe::Database& db = dbe::Session::instance().databaseAt(folder);
    db.createTable("CONTACT", contactSchema());
    {
      auto cur = db.table("CONTACT");
      cur->open();
      for (int i = 0; i < 20; ++i) addRow(*cur, {{"Recno", "R" + std::to_string(i)}});
      cur->close();
    }
    g_swap = {step, folder, outside};
    testpoint::testing::setHandler(&swapScratchFolder);
    const dbe::VerifyResult r = dbe::Maintenance::verify(folder + "/CONTACT.DB", "");
    testpoint::testing::setHandler(nullptr);
    EXPECT_GT(g_swap.swapped, 0) << "the step was never reached";
    EXPECT_EQ(r.level, 0);
    EXPECT_EQ(r.rows, 20);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(outside)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"keep"});
  }
}

namespace {

// Every change to the entries of a folder from now on: a file made there and
// removed again is seen too (the kernel queues each as it happens).
class FolderWatch {
 public:
  explicit FolderWatch(const std::string& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_DELETE | IN_ATTRIB);
  }
  ~FolderWatch() { ::close(fd_); }
  // The names changed since the watch began.
  std::vector<std::string> changed() const {
    std::vector<std::string> out;
    alignas(inotify_event) char buf[8192];
    ssize_t n;
    while ((n = ::read(fd_, buf, sizeof buf)) > 0)
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        out.emplace_back(e->len ? e->name : "(the folder)");
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    return out;
  }

 private:
  int fd_;
};

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// Another user gives the data folder's name to a link to a folder of the
// user's once the database is open: the tables, journals, work files,
// snapshots and the lock file the engine makes from then on all go into the
// folder it opened, and nothing is made or written in the link's target.
TEST(WorkFiles, ADataFolderNameSwappedForALinkLeadsNoFileElsewhere) {
  const std::string base = freshFolder("named-once"), folder = base + "/data", moved = base + "/moved",
                    outside = base + "/mine";
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(outside);
  dbe::Database& db = dbe::Session::instance().databaseAt(folder);
  db.createTable("CONTACT", contactSchema());
  const std::string known = std::filesystem::canonical(folder).string();

  std::filesystem::rename(folder, moved);
  std::filesystem::create_symlink(outside, folder);
  // The lock file goes too: the engine makes it again where it is missing.
  std::filesystem::remove(moved + "/" + dbe::LockManager::kLockFileName);
  const FolderWatch watch(outside);

  EXPECT_EQ(&dbe::Session::instance().databaseAt(folder), &db);
  db.createTable("EVENT", eventSchema());
  {
    auto cur = db.table("CONTACT");
    cur->open();
    for (int i = 0; i < 3; ++i) addRow(*cur, {{"Recno", "R" + std::to_string(i)}});   // a journal each
    cur->close();
  }
  db.snapshotTable("CONTACT", folder + "/COPY.DB");
  const dbe::RebuildResult r =
      dbe::Maintenance::rebuild(folder + "/CONTACT.DB", folder + "/KEPT.DB", folder + "/KEYVIOL.DB", "");
  EXPECT_EQ(r.rowsKept, 3);
  const dbe::VerifyResult v = dbe::Maintenance::verify(folder + "/CONTACT.DB", folder + "/ERRORS.DB");
  EXPECT_EQ(v.rows, 3);

  EXPECT_EQ(watch.changed(), std::vector<std::string>{});
  EXPECT_EQ(namesIn(outside), std::vector<std::string>{});
  for (const char* name : {"CONTACT.DB", "EVENT.DB", "COPY.DB", "KEPT.DB", "ERRORS.DB", dbe::LockManager::kLockFileName})
    EXPECT_TRUE(std::filesystem::is_regular_file(moved + "/" + name)) << name;
  EXPECT_EQ(countRows(moved + "/COPY.DB"), 3);
  // Messages still name the folder as the user knows it.
  try {
    db.table("NOSUCH")->open();
    ADD_FAILURE() << "a missing table opened";
  } catch (const dbe::TableNotFound& e) {
    EXPECT_NE(std::string(e.what()).find(known), std::string::npos) << e.what();
  }
}

// The backup hands the engine its work folder as the descriptor it holds
// open; another user gives the folder's name to a link as the snapshot's work
// file is made, or once the copy is open: the copy and its journal go into
// the folder held open, nothing into the link's target.
TEST(WorkFiles, ASnapshotIntoAnOpenFolderGoesThereWhateverItsNameLeadsTo) {
  for (const char* step : {"workfile.made", "copy.opened"}) {
    SCOPED_TRACE(step);
    const std::string base = freshFolder("snapshot-fd"), work = base + "/work", outside = base + "/mine";
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(outside);
    std::filesystem::create_directories(base + "/data");
    dbe::Database& db = dbe::Session::instance().databaseAt(base + "/data");
    db.createTable("CONTACT", contactSchema());
    {
      auto cur = db.table("CONTACT");
      cur->open();
      for (int i = 0; i < 5; ++i) addRow(*cur, {{"Recno", "R" + std::to_string(i)}});
      cur->close();
    }
    const int held = ::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const FolderWatch watch(outside);
    {
      // The work folder, named as the backup hands it (its open descriptor),
      // is renamed and a link to `outside` put under its name.
      testenv::AtStep swap(step, [&] {
        std::filesystem::rename(work, work + "-moved");
        std::filesystem::create_symlink(outside, work);
      });
      EXPECT_NO_THROW(db.snapshotTable("CONTACT", "/proc/self/fd/" + std::to_string(held) + "/CONTACT.DB"));
      EXPECT_TRUE(swap.reached()) << "the step was never reached";
    }
    ::close(held);
    EXPECT_EQ(watch.changed(), std::vector<std::string>{});
    EXPECT_EQ(namesIn(outside), std::vector<std::string>{});
    EXPECT_EQ(namesIn(work + "-moved"), std::vector<std::string>{"CONTACT.DB"});
    EXPECT_EQ(countRows(work + "-moved/CONTACT.DB"), 5);
  }
}
