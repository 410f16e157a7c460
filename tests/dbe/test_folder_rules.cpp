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

// A link at a table's journal name, as another member of a shared folder
// may put there (to a file of the user's, or to nothing): the table is never
// read or written through it, and the error names the link and whose it is
// instead of calling the table damaged. Once the link is gone the table is
// as it was.
TEST(FolderRules, ALinkAtATablesJournalIsNamedNotCalledDamage) {
  const bool root = ::geteuid() == 0;
  const std::string outside = freshFolder("outside") + "/mine";
  struct Case {
    const char* what;
    bool toAFile;   // a file with something in it reads as a journal left to roll back
    bool theirs;
  } cases[] = {{"another user's link to a file", true, true},
               {"another user's dangling link", false, true},
               {"the user's own link to a file", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.theirs && !root) continue;
    dbe::Database& db = freshDatabase("data");
    db.createTable("CONTACT.DB", contactSchema());
    {
      auto cur = db.table("CONTACT.DB");
      cur->open();
      addRow(*cur, {{"Recno", std::string("R1")}});
    }
    {
      std::FILE* f = std::fopen(outside.c_str(), "w");
      std::fputs("the user's own file", f);
      std::fclose(f);
    }
    const std::string journal = db.tablePath("CONTACT.DB") + "-journal";
    ASSERT_EQ(::symlink(c.toAFile ? outside.c_str() : (outside + ".none").c_str(), journal.c_str()), 0);
    if (c.theirs) {
      ASSERT_EQ(::lchown(journal.c_str(), kOtherUser, kOtherUser), 0);
    }
    const std::string owner = c.theirs ? "the user " : "yours";
    try {
      auto cur = db.table("CONTACT.DB");
      cur->open();
      addRow(*cur, {{"Recno", std::string("R2")}});   // a dangling link is met on the first write
      ADD_FAILURE() << "the table was used with a link at its journal";
    } catch (const dbe::CorruptTable& e) {
      ADD_FAILURE() << "called damaged: " << e.what();
    } catch (const dbe::IoError& e) {
      const std::string text = e.what();
      EXPECT_EQ(text.rfind("CONTACT.DB cannot be opened: " + journal + " is a link (" + owner, 0), 0u) << text;
      EXPECT_NE(text.find("The table is not damaged"), std::string::npos) << text;
    }
    ASSERT_EQ(::unlink(journal.c_str()), 0);
    std::FILE* f = std::fopen(outside.c_str(), "r");
    char back[64] = {};
    std::fgets(back, sizeof back, f);
    std::fclose(f);
    EXPECT_STREQ(back, "the user's own file");
    auto cur = db.table("CONTACT.DB");
    cur->open();
    EXPECT_EQ(cur->recordCount(), 1);
  }
}
