// The engine in folders other users share: a folder name the link rule
// refuses is never resolved by other means, and the tables it makes there
// have the modes a file of the user's would have.
#include "EngineFixture.h"

#include "platform/dbe/Maintenance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using namespace enginetest;

constexpr uid_t kOtherUser = 12345;

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
  return out;
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Restores the umask when it goes.
struct Umask {
  explicit Umask(mode_t m) : old(::umask(m)) {}
  ~Umask() { ::umask(old); }
  mode_t old;
};

}  // namespace

// Another user's link in a shared folder, to a private folder of the user's:
// opening it as a data folder, keeping a rebuilt table's old file in it, or
// naming a table below it is an error that names the link, and nothing is
// made in the folder it leads to.
TEST(FolderRules, AFolderBehindAnotherUsersLinkIsAnErrorNamingTheLink) {
  if (::geteuid() != 0) GTEST_SKIP() << "links of other users need root to be made here";
  const std::string shared = freshFolder("shared"), mine = freshFolder("private");
  ASSERT_EQ(::chmod(mine.c_str(), 0700), 0);
  const std::string theirs = shared + "/theirs";
  ASSERT_EQ(::symlink(mine.c_str(), theirs.c_str()), 0);
  ASSERT_EQ(::lchown(theirs.c_str(), kOtherUser, kOtherUser), 0);

  dbe::Database& db = dbe::Session::instance().databaseAt(freshFolder("data"));
  db.createTable("CONTACT.DB", contactSchema());
  const std::string table = db.tablePath("CONTACT.DB");

  const std::function<void()> uses[] = {
      [&] { dbe::Session::instance().databaseAt(theirs).createTable("PROBE.DB", contactSchema()); },
      [&] { dbe::Session::instance().databaseAt(theirs + "/sub"); },
      [&] { dbe::Maintenance::rebuild(table, theirs + "/CONTACT.DB", std::string(), std::string()); },
      [&] { dbe::Maintenance::verify(theirs + "/CONTACT.DB", std::string()); },
  };
  for (size_t i = 0; i < std::size(uses); ++i) {
    SCOPED_TRACE(i);
    try {
      uses[i]();
      ADD_FAILURE() << "the folder behind the link was used";
    } catch (const dbe::IoError& e) {
      EXPECT_NE(std::string(e.what()).find("the link " + theirs + " belongs to another user and is not followed"),
                std::string::npos)
          << e.what();
    }
    EXPECT_TRUE(namesIn(mine).empty());
  }
  // The user's own link to the same folder is followed.
  const std::string own = shared + "/own";
  ASSERT_EQ(::symlink(mine.c_str(), own.c_str()), 0);
  dbe::Session::instance().databaseAt(own).createTable("PROBE.DB", contactSchema());
  EXPECT_EQ(namesIn(mine).size(), 2u);   // the table and the folder's lock file
}

// Tables made in a data folder are made as any new file of the user's
// (0666 less the umask), so the group of a shared folder keeps its write
// access; a rebuilt table keeps the mode of the one it replaces; a copy of a
// table kept private stays 0600 whatever the umask.
TEST(FolderRules, TablesFollowTheUmaskAndARebuiltTableKeepsItsMode) {
  for (const mode_t mask : {mode_t(002), mode_t(077)}) {
    SCOPED_TRACE(mask);
    const std::string folder = freshFolder("modes");
    dbe::Database& db = dbe::Session::instance().databaseAt(folder);
    {
      Umask umask(mask);
      db.createTable("CONTACT.DB", contactSchema());
    }
    const std::string table = db.tablePath("CONTACT.DB");
    EXPECT_EQ(modeOf(table), 0666 & ~mask);

    // Shared with the group by hand; rebuilt by a user whose umask takes
    // the group's write right away.
    ASSERT_EQ(::chmod(table.c_str(), 0660), 0);
    {
      Umask umask(022);
      dbe::Maintenance::rebuild(table, std::string(), std::string(), std::string());
    }
    EXPECT_EQ(modeOf(table), 0660u);

    const std::string scratch = freshFolder("scratch");
    ASSERT_EQ(::chmod(scratch.c_str(), 0700), 0);
    {
      Umask umask(mask);
      db.snapshotTable("CONTACT.DB", scratch + "/COPY.DB");
    }
    EXPECT_EQ(modeOf(scratch + "/COPY.DB"), 0600u);
  }
}
