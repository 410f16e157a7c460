// The word-processor choice: names and language, the program looked up in the
// machine store and on PATH, the running word processor as a served
// conversation, the files its macros need, and files in use.
#include "Child.h"
#include "LettersFixture.h"
#include "TestEnv.h"
#include "letters/Mmglobal.h"
#include "platform/sys/Approval.h"
#include "platform/ipc/Service.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Sound.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using letterstest::LettersTest;

namespace {

QString makeFolder(const QString& name) {
  const QString path = testenv::scratchDir() + QLatin1Char('/') + name;
  QDir().mkpath(path);
  return path;
}

void writeFile(const QString& path, const QByteArray& bytes = "x") {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// A program serving a conversation service while it lives.
struct Peer {
  explicit Peer(const QString& service) {
    server.setSocketOptions(QLocalServer::UserAccessOption);
    EXPECT_TRUE(server.listen(ipc::servicePath(service))) << server.errorString().toStdString();
  }
  QLocalServer server;
};

QStringList shownTexts() {
  QStringList texts;
  for (const auto& box : ui::testing::shownBoxes()) texts << box.text;
  return texts;
}

}  // namespace

TEST_F(LettersTest, ChoiceNamesAndMacroLanguage) {
  const std::pair<int, int> languages[] = {{0, 0}, {5, 5}, {7, 7}, {9, 0}, {-1, 0}};
  for (const auto& [stored, want] : languages) {
    settings->edit();
    settings->fieldByName("Int1").setAsInteger(stored);
    settings->post();
    EXPECT_EQ(mmglobal::WordMacroLanguage(settings.get()), want) << stored;
  }
  EXPECT_EQ(mmglobal::WordMacroLanguage(nullptr), 0);
  EXPECT_EQ(mmglobal::WordProcessorName(0), QStringLiteral("Built-in wordprocessor"));
  EXPECT_EQ(mmglobal::WordProcessorName(2), QStringLiteral("Microsoft Word 7.0/97/2000"));
  EXPECT_EQ(mmglobal::WordProcessorName(6), QStringLiteral("WordPerfect 2000 for Windows 95/98/NT"));
  EXPECT_EQ(mmglobal::WordProcessorName(7), QStringLiteral("Built-in wordprocessor"));
  EXPECT_EQ(mmglobal::WordProcessorService(1), QStringLiteral("WinWord"));
  EXPECT_EQ(mmglobal::WordProcessorService(3), QStringLiteral("WPWin60_Macros"));
  EXPECT_EQ(mmglobal::WordProcessorService(0), QString());
}

TEST(FindWordProcessorExe, OfficeSuiteOnPathWithoutMachineEntry) {
  qputenv("OMBREX_MACHINE_DIR", makeFolder(QStringLiteral("empty-machine")).toUtf8());
  const QString bin = makeFolder(QStringLiteral("bin"));
  ::chmod(QFile::encodeName(bin).constData(), 0755);
  qputenv("PATH", bin.toUtf8());
  // No office suite where the system keeps its programs.
  sys::approval::testing::setSystemFolders({makeFolder(QStringLiteral("system-bin"))});
  const auto find = [](int choice, int& status) {
    QString path = QStringLiteral("stale");
    mmglobal::FindWordProcessorExe(choice, status, path);
    return path;
  };
  int status = 99;
  EXPECT_EQ(find(3, status), QString());
  EXPECT_EQ(status, 0);

  const QString soffice = bin + QStringLiteral("/soffice");
  writeFile(soffice, "#!/bin/sh\n");
  QFile::setPermissions(soffice, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  for (int choice = 1; choice <= 6; ++choice) {
    EXPECT_EQ(find(choice, status), soffice) << choice;
    EXPECT_EQ(status, -1);
  }
  EXPECT_EQ(find(0, status), QString());
  EXPECT_EQ(status, 0);

  const QString libreoffice = bin + QStringLiteral("/libreoffice");
  writeFile(libreoffice, "#!/bin/sh\n");
  QFile::setPermissions(libreoffice, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_EQ(find(2, status), libreoffice);
}

TEST(IsFileLocked, MissingHeldAndOfficeLockedFiles) {
  const QString folder = makeFolder(QStringLiteral("docs"));
  const QString file = folder + QStringLiteral("/letter.doc");
  EXPECT_TRUE(mmglobal::IsFileLocked(file));   // does not exist
  writeFile(file);
  EXPECT_FALSE(mmglobal::IsFileLocked(file));

  // A lock held by another process: whole-file and record locks.
  for (const bool recordLock : {false, true}) {
    SCOPED_TRACE(recordLock ? "record lock" : "whole-file lock");
    testenv::Child holder([&](int note) {
      const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR);
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      const int rc = recordLock ? ::fcntl(fd, F_SETLK, &lock) : ::flock(fd, LOCK_EX);
      testenv::Child::note(note, rc == 0 ? 'y' : 'n');
      ::pause();
      return 0;
    });
    char got = 0;
    ASSERT_TRUE(holder.waitNote(&got));
    ASSERT_EQ(got, 'y');
    EXPECT_TRUE(mmglobal::IsFileLocked(file));
    holder.kill();
    EXPECT_FALSE(mmglobal::IsFileLocked(file));
  }

  // An office program's lock file beside the document.
  writeFile(folder + QStringLiteral("/.~lock.letter.doc#"));
  EXPECT_TRUE(mmglobal::IsFileLocked(file));
}

// A form of a shared folder is probed through its folder: a link in its
// place is not followed to what it leads to (the file counts as one that
// cannot be used), and a pipe is never waited on.
TEST(IsFileLocked, LinksArePassedOverAndPipesNeverWaitedOn) {
  const QString folder = makeFolder(QStringLiteral("shared-forms"));
  const QString own = makeFolder(QStringLiteral("own")) + QStringLiteral("/private.doc");
  writeFile(own);
  const QString link = folder + QStringLiteral("/linked.frm");
  ASSERT_TRUE(QFile::link(own, link));
  EXPECT_FALSE(mmglobal::IsFileLocked(own));
  // The user's own link is followed to the free file it names; another
  // user's (planted where the test may give a link away) is not.
  EXPECT_FALSE(mmglobal::IsFileLocked(link));
  if (::geteuid() == 0) {
    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), 12345, 12345), 0);
    EXPECT_TRUE(mmglobal::IsFileLocked(link));
  }
  const QString pipe = folder + QStringLiteral("/pipe.frm");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  const QString pipeLink = folder + QStringLiteral("/pipelink.frm");
  ASSERT_TRUE(QFile::link(pipe, pipeLink));
  EXPECT_EQ(testenv::runInChild([&] {
              ::alarm(30);
              return mmglobal::IsFileLocked(pipe) && mmglobal::IsFileLocked(pipeLink) ? 0 : 1;
            }),
            0);
}

TEST_F(LettersTest, RequiredFilesOnlyWhileAPeerServes) {
  const QString data = makeFolder(QStringLiteral("wpdata"));
  for (const char* name : {"obconv.wcm", "obmerg97.wcm", "obinsert.wcm", "ombrx2.wpt"})
    writeFile(data + QLatin1Char('/') + QLatin1String(name));

  // Without a running word processor letters merge in the built-in one.
  for (int choice = 0; choice <= 6; ++choice) EXPECT_TRUE(mmglobal::RequiredFilesPresent(choice, data)) << choice;
  EXPECT_EQ(mmglobal::FindWordProcessorWindow(3), QString());

  {
    Peer wordPerfect(QStringLiteral("WPWin60_Macros"));
    EXPECT_EQ(mmglobal::FindWordProcessorWindow(3), QStringLiteral("WPWin60_Macros"));
    ui::testing::setNextAnswer(ui::IdOk);
    ui::testing::setNextAnswer(ui::IdOk);
    EXPECT_FALSE(mmglobal::RequiredFilesPresent(3, data));
    EXPECT_EQ(shownTexts(), QStringList({QStringLiteral("WordPerfect file %1/ombrx.wpt not found.").arg(data),
                                         QStringLiteral("WordPerfect macro files not found.  Looking for *.wcm "
                                                        "files in the %1 folder")
                                             .arg(data)}));
    // WordPerfect 8 needs none of the files; its service is another.
    EXPECT_TRUE(mmglobal::RequiredFilesPresent(5, data));
    writeFile(data + QStringLiteral("/OMBRX.WPT"));   // found without regard to case
    EXPECT_TRUE(mmglobal::RequiredFilesPresent(3, data));
  }
  ui::testing::clearShownBoxes();
  {
    Peer word(QStringLiteral("WinWord"));
    ui::testing::setNextAnswer(ui::IdOk);
    EXPECT_FALSE(mmglobal::RequiredFilesPresent(1, data));
    EXPECT_EQ(shownTexts(), QStringList(QStringLiteral("The WORD macro file %1/obwin97.dot is not found.").arg(data)));
    EXPECT_EQ(ui::testing::shownBoxes().first().sound, ui::Sound::Exclamation);
  }
  EXPECT_TRUE(mmglobal::RequiredFilesPresent(1, data));
}

TEST(BringWindowToFront, BeepsWithoutAServedWordProcessor) {
  testenv::sounds().clear();
  mmglobal::BringWindowToFront(QString());
  mmglobal::BringWindowToFront(QStringLiteral("WinWord"));
  EXPECT_EQ(testenv::sounds().beeps(), QList<ui::Sound>({ui::Sound::Exclamation, ui::Sound::Exclamation}));
  testenv::sounds().clear();
  Peer word(QStringLiteral("WinWord"));
  mmglobal::BringWindowToFront(mmglobal::FindWordProcessorWindow(2));
  EXPECT_TRUE(testenv::sounds().beeps().isEmpty());
}
