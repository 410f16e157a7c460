// The user's configuration folder and the files in it: made and kept 0700,
// and a store, word list or engine configuration that others could have
// written (planted as another member of a shared group would) is not used
// and is named.
#include "platform/dbe/Alias.h"
#include "platform/dbe/Types.h"
#include "platform/sys/Paths.h"
#include "platform/sys/UserConfig.h"
#include "platform/sys/UserStore.h"
#include "platform/ui/spell/SpellChecker.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace {

QString configFolder() { return testenv::configDir() + QStringLiteral("/ombrex"); }

mode_t modeOf(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

void writeFile(const QString& path, const QByteArray& bytes, mode_t mode = 0600) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
  f.close();
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Sets the umask for one scope.
struct Umask {
  explicit Umask(mode_t m) : old(::umask(m)) {}
  ~Umask() { ::umask(old); }
  mode_t old;
};

}  // namespace

TEST(UserConfig, TheFolderIsMadePrivateAndAnOpenOneOfTheUsersIsNarrowedWithAWord) {
  testenv::resetFolders();
  {
    const Umask loose(002);
    EXPECT_EQ(sys::userConfigDir(), configFolder());
  }
  EXPECT_EQ(modeOf(configFolder()), 0700u);
  EXPECT_TRUE(sys::userConfigProblems().isEmpty());

  ASSERT_EQ(::chmod(QFile::encodeName(configFolder()).constData(), 0775), 0);
  const QStringList said = sys::userConfigProblems();
  EXPECT_EQ(modeOf(configFolder()), 0700u);
  ASSERT_EQ(said.size(), 1) << said.join('\n').toStdString();
  EXPECT_EQ(said[0], QStringLiteral("The configuration folder %1 was open to other users; it is now open to you alone, "
                                    "as it should be.")
                         .arg(configFolder()));
  EXPECT_TRUE(sys::userConfigProblems().isEmpty()) << "said once";
}

// Each way another user could have put their own store, word list or engine
// configuration in place: none of it is used, a write does not save over it
// (nor through it), the start's report names the file and what is wrong,
// another user's file or link with its owner, and spelling and the engine go
// on without theirs.
TEST(UserConfig, FilesOthersCouldHaveWrittenAreNotUsedAndAreNamed) {
  // Where another user's links lead: a file of the user's, outside.
  const auto outsideOf = [](const QString& file) {
    return testenv::scratchDir() + QStringLiteral("/outside-") + QFileInfo(file).fileName();
  };
  struct Case {
    const char* what;
    std::function<void(const QString& file)> plant;
    QString why;   // the end of the sentence naming the file
    bool rootOnly = false;
  } cases[] = {
      {"a link of another user",
       [&](const QString& file) {
         ASSERT_TRUE(QFile::rename(file, outsideOf(file)));
         ASSERT_TRUE(QFile::link(outsideOf(file), file));
         ASSERT_EQ(::lchown(QFile::encodeName(file).constData(), 12345, 12345), 0);
       },
       QStringLiteral("it is a link that belongs to user 12345, and another user's link is not followed. Remove the "
                      "link to keep a file of your own there."),
       true},
      {"a file others may write", [](const QString& file) { ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0666), 0); },
       QStringLiteral("other users may write to it.")},
      {"a file of another user",
       [](const QString& file) { ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 12345, 12345), 0); },
       QStringLiteral("it belongs to user 12345."), true},
      {"a folder above others may write",
       [](const QString&) { ASSERT_EQ(::chmod(QFile::encodeName(testenv::configDir()).constData(), 0777), 0); },
       QStringLiteral("Other users may write to the folder %1.").arg(testenv::configDir())},
  };
  const QByteArray store = R"({"keys":{"Approved programs":{"keys":{"Mail":{"values":{"x":"theirs"}}}}}})";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.rootOnly && ::geteuid() != 0) continue;
    testenv::resetFolders();
    const QString folder = sys::userConfigDir();
    const QString storeFile = folder + QStringLiteral("/userstore.json");
    const QString words = folder + QStringLiteral("/ACUSTOM.DIC");
    const QString engine = QString::fromStdString(dbe::AliasRegistry::configPath());
    writeFile(storeFile, store);
    writeFile(words, "Zqxjvbw\n");
    writeFile(engine, "[Alias THEIRS]\nPATH=/srv/theirs\n");

    // As the user left them, they are used.
    EXPECT_EQ(sys::UserStore().readString(QStringLiteral("Approved programs/Mail"), QStringLiteral("x")),
              QStringLiteral("theirs"));
    dbe::AliasRegistry::reload();
    EXPECT_TRUE(dbe::AliasRegistry::exists("THEIRS"));

    for (const QString& file : {storeFile, words, engine}) c.plant(file);
    const auto named = [&](const QString& file) { return QStringLiteral("The file %1 is not used: %2").arg(file, c.why); };

    sys::UserStore planted;
    EXPECT_EQ(planted.readString(QStringLiteral("Approved programs/Mail"), QStringLiteral("x")), QString());
    try {
      planted.writeString(QStringLiteral("Approved programs/Mail"), QStringLiteral("y"), QStringLiteral("mine"));
      ADD_FAILURE() << "a store others could have written was written to";
    } catch (const sys::RegistryError& e) {
      EXPECT_TRUE(QString::fromUtf8(e.what()).contains(named(storeFile))) << e.what();
    }

    // The engine goes on without it, and a save writes nothing there.
    dbe::AliasRegistry::reload();
    EXPECT_EQ(QString::fromStdString(dbe::AliasRegistry::refusal()), named(engine));
    EXPECT_FALSE(dbe::AliasRegistry::exists("THEIRS"));
    dbe::AliasRegistry::add("MINE", "PARADOX", "/srv/mine");
    EXPECT_NO_THROW(dbe::AliasRegistry::save());
    EXPECT_TRUE(dbe::AliasRegistry::exists("MINE"));
    dbe::AliasRegistry::reload();

    // Spelling goes on without it; the first word added says so, once.
    ui::spell::SpellChecker checker(QStringLiteral("/nonexistent.aff"), QStringLiteral("/nonexistent.dic"), words);
    EXPECT_FALSE(checker.addWord(QStringLiteral("Another"))) << "not added to";
    EXPECT_TRUE(checker.check(QStringLiteral("Another")));
    EXPECT_EQ(checker.takeNotice(),
              QStringLiteral("\"Another\" and any word added after it are known for this run only.\n\n") + named(words));
    EXPECT_FALSE(checker.addWord(QStringLiteral("Yetanother")));
    EXPECT_EQ(checker.takeNotice(), QString()) << "said once";

    const QStringList said = sys::userConfigProblems();
    if (c.why.startsWith(QLatin1String("Other users"))) {
      // The folder's own sentence: nothing in it is used.
      ASSERT_EQ(said.size(), 1) << said.join('\n').toStdString();
      EXPECT_EQ(said[0], QStringLiteral("The configuration folder %1 is not used: %2").arg(folder, c.why));
    } else {
      EXPECT_EQ(said, QStringList({named(storeFile), named(words) + QStringLiteral(" Spelling goes on without it, and "
                                                                                  "the words you add are known for "
                                                                                  "this run only.")}));
    }

    // What the files (or what the links lead to) held is untouched.
    for (const QString& file : {storeFile, words, engine}) {
      const QFileInfo planted(file);
      QFile held(planted.isSymLink() ? outsideOf(file) : file);
      ASSERT_TRUE(held.open(QIODevice::ReadOnly)) << file.toStdString();
      const QByteArray expected =
          file == storeFile ? store : file == words ? QByteArray("Zqxjvbw\n") : QByteArray("[Alias THEIRS]\nPATH=/srv/theirs\n");
      EXPECT_EQ(held.readAll(), expected) << file.toStdString();
    }
    ASSERT_EQ(::chmod(QFile::encodeName(testenv::configDir()).constData(), 0755), 0);
    QFile::remove(engine);
  }
  dbe::AliasRegistry::reload();
}
