// Aliases and table passwords in the engine configuration file.
#include "platform/dbe/Alias.h"
#include "platform/dbe/Types.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

using namespace dbe;
using namespace std::string_literals;

namespace {

// Reads in binary mode, so a leading byte-order mark and CRLF line ends reach the comparisons
// exactly as stored.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// before the registry reads it.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Each test points the registry at its own configuration file through the environment; TearDown
// unsets it and reloads, so later tests do not see this test's file or unsaved changes.
class Aliases : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    // The counter gives every test a new numbered folder, because the scratch folder is shared by
    // all tests of the run.
    dir_ = testenv::scratchDir().toStdString() + "/engine" + std::to_string(++n);
    file_ = dir_ + "/conf/engine.cfg";  // the folder does not exist yet
    ::setenv("OMBREX_ENGINE_CONFIG", file_.c_str(), 1);
    // The registry keeps what it last read until reload, so the new path takes effect only here.
    AliasRegistry::reload();
  }
  void TearDown() override {
    ::unsetenv("OMBREX_ENGINE_CONFIG");
    AliasRegistry::reload();
  }
  std::string dir_, file_;
};

TEST_F(Aliases, AddSaveReloadRemove) {
  EXPECT_FALSE(AliasRegistry::exists("OMBRX"));
  AliasRegistry::add("OMBRX", "PARADOX", "/srv/data");
  EXPECT_TRUE(AliasRegistry::exists("ombrx"));
  // An alias made by add has these three parameters in this order, the path and driver taken from
  // the call.
  const std::vector<std::string> want = {"TYPE=STANDARD", "PATH=/srv/data", "DEFAULT DRIVER=PARADOX"};
  EXPECT_EQ(AliasRegistry::params("Ombrx"), want);
  EXPECT_EQ(AliasRegistry::path("OMBRX"), "/srv/data");

  AliasRegistry::reload();  // unsaved changes are gone
  EXPECT_FALSE(AliasRegistry::exists("OMBRX"));
  AliasRegistry::add("OMBRX", "PARADOX", "/srv/data");
  AliasRegistry::save();
  AliasRegistry::reload();
  EXPECT_EQ(AliasRegistry::params("OMBRX"), want);

  // Adding under a name that differs only in case replaces the alias instead of adding a fourth
  // parameter line.
  AliasRegistry::add("ombrx", "PARADOX", "/srv/other folder");  // replaces, in any case
  EXPECT_EQ(AliasRegistry::params("OMBRX").size(), 3u);
  EXPECT_EQ(AliasRegistry::path("OMBRX"), "/srv/other folder");

  AliasRegistry::remove("OMBRX");
  AliasRegistry::save();
  AliasRegistry::reload();
  EXPECT_FALSE(AliasRegistry::exists("OMBRX"));
  EXPECT_THROW(AliasRegistry::params("OMBRX"), AliasNotFound);
  EXPECT_THROW(AliasRegistry::path("OMBRX"), AliasNotFound);
  EXPECT_THROW(AliasRegistry::remove("OMBRX"), AliasNotFound);

  // An empty name, a name holding ']' or '=', and a path holding a line break are all refused;
  // each would change the bracketed headers or name=value lines the file is read as.
  for (auto [name, path] : {std::pair{"", "/x"}, {"A]B", "/x"}, {"A=B", "/x"}, {"A", "/x\n[Passwords]"}})
    EXPECT_THROW(AliasRegistry::add(name, "PARADOX", path), InvalidState) << name;

  // Saved atomically: no temporary file is left beside the configuration.
  std::set<std::string> names;
  // If the folder cannot be opened the set stays empty and the check below fails.
  if (DIR* d = ::opendir((dir_ + "/conf").c_str())) {
    while (const dirent* e = ::readdir(d)) names.insert(e->d_name);
    ::closedir(d);
  }
  // The lock file stays after a save; any other extra name would be a leftover temporary file.
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "engine.cfg", "engine.cfg.lock"}));
}

// A second process saves between this process's load and its save; the later save must merge
// instead of overwriting.
TEST_F(Aliases, SaveKeepsWhatAnotherProgramSavedMeanwhile) {
  AliasRegistry::add("OMBRX", "PARADOX", "/a");
  AliasRegistry::save();
  AliasRegistry::add("MINE", "PARADOX", "/mine");  // loaded before the other program's save

  // The child reloads first, so it starts from the saved file without this process's unsaved MINE;
  // _exit skips the test framework's exit handlers in the child.
  const pid_t pid = ::fork();
  if (pid == 0) {
    AliasRegistry::reload();
    AliasRegistry::remove("OMBRX");
    AliasRegistry::add("OMBRX", "PARADOX", "/picked");
    AliasRegistry::add("OTHER", "PARADOX", "/other");
    AliasRegistry::save();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // ASSERT stops the test here so the parent never saves over a half-finished child save.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // OMBRX was not changed here since the load, so the other program's "/picked" wins; MINE, added
  // here, is kept beside OTHER.
  AliasRegistry::save();
  AliasRegistry::reload();
  EXPECT_EQ(AliasRegistry::path("OMBRX"), "/picked");
  EXPECT_EQ(AliasRegistry::path("OTHER"), "/other");
  EXPECT_EQ(AliasRegistry::path("MINE"), "/mine");
}

// The file mixes a byte-order mark, CRLF and LF, ';' and '#' comments, a lower-case "alias" header
// and an upper-case section name.
TEST_F(Aliases, ReadsHandWrittenFiles) {
  ::mkdir((dir_).c_str(), 0700);
  ::mkdir((dir_ + "/conf").c_str(), 0700);
  writeFile(file_, "\xEF\xBB\xBF; comment\r\n[alias Work]\r\nTYPE=STANDARD\r\n  PATH = /w/x=y \r\n\r\n# c\n[PASSWORDS]\nMain=abcdef\n");
  // Spaces around the name and before the value are dropped, the trailing space is kept, and only
  // the first '=' splits, so the value keeps "x=y".
  EXPECT_EQ(AliasRegistry::path("WORK"), "/w/x=y ");
  EXPECT_EQ(AliasRegistry::tablePassword("main"), "abcdef");
}

TEST_F(Aliases, TablePasswordsAreSettingsWithDefaults) {
  // The defaults are the delivered configuration's, not the program's.
  writeFile(testenv::scratchDir().toStdString() + "/delivered.cfg", "[Passwords]\nmain=qwerty\n");
  // Defaults come from the delivered file: a name it lacks, or a delivered file that does not
  // exist, throws InvalidState.
  AliasRegistry::setDeliveredConfig(testenv::scratchDir().toStdString() + "/delivered.cfg");
  EXPECT_EQ(AliasRegistry::tablePassword("main"), "qwerty");
  EXPECT_THROW(AliasRegistry::tablePassword("companion"), InvalidState);
  AliasRegistry::setDeliveredConfig(testenv::scratchDir().toStdString() + "/none.cfg");
  EXPECT_THROW(AliasRegistry::tablePassword("main"), InvalidState);
  AliasRegistry::setDeliveredConfig(testenv::sourceDir().toStdString() + "/data/engine.cfg");

  const std::string main = AliasRegistry::tablePassword(AliasRegistry::kMainPassword);
  const std::string companion = AliasRegistry::tablePassword(AliasRegistry::kCompanionPassword);
  // Only the lengths of the delivered passwords are checked, so the test does not depend on their
  // text.
  EXPECT_EQ(main.size(), 6u);
  EXPECT_EQ(companion.size(), 7u);
  EXPECT_THROW(AliasRegistry::tablePassword("nosuch"), InvalidState);

  AliasRegistry::save();  // the defaults become settings
  const std::string text = readFile(file_);
  EXPECT_NE(text.find("main=" + main + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("companion=" + companion + "\n"), std::string::npos) << text;

  // The user's file now sets only main; companion still falls back to the delivered default.
  writeFile(file_, "[Passwords]\nmain=zzzzzz\n");
  AliasRegistry::reload();
  EXPECT_EQ(AliasRegistry::tablePassword("MAIN"), "zzzzzz");
  EXPECT_EQ(AliasRegistry::tablePassword("companion"), companion);
  AliasRegistry::save();
  AliasRegistry::reload();
  EXPECT_EQ(AliasRegistry::tablePassword("main"), "zzzzzz");  // a set value is never replaced
}

TEST_F(Aliases, DamagedFileIsAnErrorAndIsNeverOverwritten) {
  ::mkdir((dir_).c_str(), 0700);
  ::mkdir((dir_ + "/conf").c_str(), 0700);
  // The string literal keeps its embedded NUL and control byte, which a plain char pointer would
  // cut off.
  for (const std::string& content : {"[Alias A]\nPATH=/a\0\x01"s, std::string("[Alias A\nPATH=/a\n"),
                                    std::string("some words\n"), std::string("PATH=/before/any/section\n")}) {
    writeFile(file_, content);
    AliasRegistry::reload();
    EXPECT_THROW(AliasRegistry::exists("A"), IoError) << content;
    EXPECT_THROW(AliasRegistry::add("B", "PARADOX", "/b"), IoError);
    EXPECT_THROW(AliasRegistry::save(), IoError);
    // The failed save left the damaged file byte for byte as written.
    EXPECT_EQ(readFile(file_), content);
  }
  // Unreadable: a folder in place of the file.
  ::unlink(file_.c_str());
  ::mkdir(file_.c_str(), 0700);
  // The reload itself does not throw; the read error surfaces at the first use.
  AliasRegistry::reload();
  EXPECT_THROW(AliasRegistry::tablePassword("main"), IoError);
}

TEST_F(Aliases, SavingThroughALinkWritesItsTargetAndKeepsItsMode) {
  ::mkdir(dir_.c_str(), 0700);
  ::mkdir((dir_ + "/conf").c_str(), 0700);
  ::mkdir((dir_ + "/shared").c_str(), 0700);
  const std::string target = dir_ + "/shared/engine.cfg";
  writeFile(target, "[Alias OLD]\nPATH=/old\n");
  ::chmod(target.c_str(), 0644);
  // The relative link target is resolved from the conf folder, so it reaches the shared folder.
  ASSERT_EQ(::symlink("../shared/engine.cfg", file_.c_str()), 0);
  AliasRegistry::add("NEW", "PARADOX", "/new");
  AliasRegistry::save();

  struct stat sb {};
  ASSERT_EQ(::lstat(file_.c_str(), &sb), 0);
  EXPECT_TRUE(S_ISLNK(sb.st_mode));
  ASSERT_EQ(::stat(target.c_str(), &sb), 0);
  // The mode of the target is kept, so the save rewrote that file and did not put a new one with
  // default permissions at its place.
  EXPECT_EQ(sb.st_mode & 0777, 0644u);
  const std::string text = readFile(target);
  EXPECT_NE(text.find("/old"), std::string::npos) << text;
  EXPECT_NE(text.find("/new"), std::string::npos) << text;
}

// A configuration that is not the user's to use (another user's link at its
// name, a file others may write) is left as it is: nothing of it is read, the
// run goes on with the aliases it sets and the delivered passwords, a save
// writes nothing there (nor through the link), and an alias looked up in
// vain says why the file is not used. Once it is mended, the changes of the
// run are saved.
TEST_F(Aliases, AFileNotTheUsersToUseIsLeftAloneAndTheRunGoesOnWithoutIt) {
  // Each case gives the condition that makes the file unusable and the reason expected in the
  // refusal message.
  struct Case {
    const char* what;
    bool link;        // another user's link to a file of the user's; else the file itself, open to others
    std::string why;  // the end of the sentence naming the file
  } cases[] = {
      {"another user's link", true,
       "it is a link that belongs to user 12345, and another user's link is not followed. Remove the link to keep a "
       "file of your own there."},
      {"a file others may write", false, "other users may write to it."},
  };
  const std::string delivered = testenv::scratchDir().toStdString() + "/delivered.cfg";
  writeFile(delivered, "[Passwords]\nmain=qwerty\n");
  AliasRegistry::setDeliveredConfig(delivered);
  const std::string theirs = "[Alias OMBRX]\nPATH=/srv/theirs\n\n[Passwords]\nmain=theirs\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Giving a link to another owner with lchown needs root; as any other user the link case is
    // skipped.
    if (c.link && ::geteuid() != 0) continue;   // only root can give a link to another user
    ::mkdir(dir_.c_str(), 0700);
    ::mkdir((dir_ + "/conf").c_str(), 0700);
    const std::string outside = dir_ + "/outside.cfg";
    if (c.link) {
      writeFile(outside, theirs);
      ASSERT_EQ(::symlink(outside.c_str(), file_.c_str()), 0);
      // 12345 is the owner named in the expected refusal text.
      ASSERT_EQ(::lchown(file_.c_str(), 12345, 12345), 0);
    } else {
      writeFile(file_, theirs);
      ASSERT_EQ(::chmod(file_.c_str(), 0666), 0);
    }
    AliasRegistry::reload();
    const std::string named = "The file " + file_ + " is not used: " + c.why;
    EXPECT_EQ(AliasRegistry::refusal(), named);
    EXPECT_FALSE(AliasRegistry::exists("OMBRX"));
    EXPECT_EQ(AliasRegistry::tablePassword("main"), "qwerty");
    try {
      AliasRegistry::path("OMBRX");
      ADD_FAILURE() << "an alias of a file not used was found";
    } catch (const AliasNotFound& e) {
      EXPECT_EQ(std::string(e.what()), "Could not locate the alias OMBRX. " + named);
    }

    AliasRegistry::add("OMBRX", "PARADOX", "/srv/mine");
    EXPECT_NO_THROW(AliasRegistry::save());
    // The alias added during the run stays usable in memory although nothing was written.
    EXPECT_EQ(AliasRegistry::path("OMBRX"), "/srv/mine");   // for this run
    struct stat sb {};
    ASSERT_EQ(::lstat(file_.c_str(), &sb), 0);
    EXPECT_EQ(S_ISLNK(sb.st_mode), c.link);
    EXPECT_EQ(readFile(c.link ? outside : file_), theirs);
    // A refused file gets no lock file either, since the save touches nothing at that path.
    EXPECT_NE(::access((file_ + ".lock").c_str(), F_OK), 0) << "nothing made beside it";

    // Mended: the run's alias is saved, with the passwords it used.
    ::unlink(file_.c_str());
    // With the link or file removed, this save creates a new file of the user's at the path; a
    // link target is left as it was.
    AliasRegistry::save();
    if (c.link) {
      EXPECT_EQ(readFile(outside), theirs);
    }
    AliasRegistry::reload();
    // An empty refusal means the new file is the user's own and is read again.
    EXPECT_EQ(AliasRegistry::refusal(), "");
    EXPECT_EQ(AliasRegistry::path("OMBRX"), "/srv/mine");
    EXPECT_EQ(AliasRegistry::tablePassword("main"), "qwerty");
    ::unlink(file_.c_str());
    ::unlink((file_ + ".lock").c_str());
  }
}

TEST(AliasConfigPath, FollowsTheEnvironment) {
  // Both variables are saved here and restored at the end, so later tests see the environment
  // unchanged.
  const std::string xdg = std::getenv("XDG_CONFIG_HOME");
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::unsetenv("OMBREX_ENGINE_CONFIG");
  // With no override, the path is under XDG_CONFIG_HOME; an empty XDG_CONFIG_HOME falls back to
  // HOME/.config, and the override variable wins over both.
  EXPECT_EQ(AliasRegistry::configPath(), xdg + "/ombrex/engine.cfg");
  ::setenv("HOME", "/home/someone", 1);
  ::setenv("XDG_CONFIG_HOME", "", 1);
  EXPECT_EQ(AliasRegistry::configPath(), "/home/someone/.config/ombrex/engine.cfg");
  ::setenv("OMBREX_ENGINE_CONFIG", "/x/e.cfg", 1);
  EXPECT_EQ(AliasRegistry::configPath(), "/x/e.cfg");
  ::unsetenv("OMBREX_ENGINE_CONFIG");
  ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  ::setenv("HOME", home.c_str(), 1);
}

}  // namespace
