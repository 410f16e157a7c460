#include "platform/ui/MessageBox.h"
#include "platform/ui/Sound.h"
#include "platform/sys/Approval.h"
#include "platform/sys/PrivateFolder.h"
#include "../sys/OtherUser.h"
#include "AtStep.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

QString writeFile(const QString& name, const QByteArray& data) {
  const QString path = QDir(testenv::scratchDir()).filePath(name);
  QFile f(path);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(data);
  return path;
}

QByteArray wavBytes(const QByteArray& tail) { return QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) + tail; }

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A player standing in for the real ones: `pw-play` where the system keeps
// its programs (the approval's test hook) and first on PATH, found before
// any other. It keeps the path it was handed, that file's mode and what it
// read there.
class StandInPlayer {
 public:
  StandInPlayer() : dir_(testenv::scratchDir() + QStringLiteral("/player")) {
    QDir().mkpath(dir_ + QStringLiteral("/bin"));
    for (const QString& folder : {dir_, dir_ + QStringLiteral("/bin")})
      ::chmod(QFile::encodeName(folder).constData(), 0700);
    const QByteArray d = dir_.toUtf8();
    QFile f(dir_ + QStringLiteral("/bin/pw-play"));
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\nPATH=/usr/bin:/bin\nfor last in \"$@\"; do :; done\n"
            "printf '%s' \"$last\" > '" + d + "/handed'\n"
            "stat -c %a \"$last\" > '" + d + "/mode'\n"
            "cat \"$last\" > '" + d + "/read'\n");
    f.close();
    ::chmod(QFile::encodeName(dir_ + QStringLiteral("/bin/pw-play")).constData(), 0700);
    oldPath_ = qgetenv("PATH");
    qputenv("PATH", (dir_ + QStringLiteral("/bin:")).toUtf8() + oldPath_);
    sys::approval::testing::setSystemFolders({dir_ + QStringLiteral("/bin")});
  }
  ~StandInPlayer() {
    qputenv("PATH", oldPath_);
    sys::approval::testing::setSystemFolders({});
  }

  QString handed() const { return QString::fromUtf8(readAll(dir_ + QStringLiteral("/handed"))); }
  QByteArray mode() const { return readAll(dir_ + QStringLiteral("/mode")).trimmed(); }
  QByteArray read() const { return readAll(dir_ + QStringLiteral("/read")); }

 private:
  QString dir_;
  QByteArray oldPath_;
};

}  // namespace

TEST(Sound, WavFilesArePlayedOnlyWhenTheyExist) {
  const QString wav = writeFile(QStringLiteral("alarm.wav"), wavBytes(QByteArray()));
  const QString text = writeFile(QStringLiteral("notes.wav"), "not a sound at all");
  const QString missing = QDir(testenv::scratchDir()).filePath(QStringLiteral("gone.wav"));

  // The system's own service: with no player on PATH a file is not played,
  // and the reason says so; with one it is.
  ui::SoundService* previous = ui::setSoundService(nullptr);
  ui::SoundService* system = ui::soundService();
  EXPECT_NE(system, previous);
  EXPECT_FALSE(system->playWav(missing, false));
  EXPECT_FALSE(system->playWav(text, false));
  {
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(testenv::scratchDir()));
    sys::approval::testing::setSystemFolders({testenv::scratchDir()});
    QString why;
    EXPECT_FALSE(system->playWav(wav, true, &why));
    EXPECT_EQ(why, QStringLiteral("The sound file \"%1\" is not played: no sound player is installed (pw-play, "
                                  "paplay or aplay).").arg(wav));
    qputenv("PATH", oldPath);
    sys::approval::testing::setSystemFolders({});
  }
  {
    StandInPlayer player;
    EXPECT_TRUE(system->playWav(wav, true));
    system->stop();
    EXPECT_FALSE(system->isPlaying());
  }
  ui::setSoundService(previous);

  ui::RecordingSoundService& rec = testenv::sounds();
  EXPECT_EQ(ui::soundService(), &rec);
  EXPECT_TRUE(rec.playWav(wav, true));
  EXPECT_TRUE(rec.isPlaying());
  rec.stop();
  EXPECT_FALSE(rec.playWav(missing, false));
  ASSERT_EQ(rec.calls().size(), 3);
  EXPECT_EQ(rec.calls()[0].kind, ui::RecordingSoundService::Call::PlayWav);
  EXPECT_TRUE(rec.calls()[0].loop);
  EXPECT_EQ(rec.calls()[1].kind, ui::RecordingSoundService::Call::Stop);
}

// The player is handed the program's own copy of the one reading, in the
// user's private runtime folder, never the file the settings name; the copy
// goes when the sound stops.
TEST(Sound, ThePlayerGetsAPrivateCopyOfTheOneReading) {
  StandInPlayer player;
  const QByteArray first = wavBytes("the chosen chime");
  const QString wav = writeFile(QStringLiteral("chime.wav"), first);
  ui::SoundService* previous = ui::setSoundService(nullptr);
  ui::SoundService* system = ui::soundService();
  ASSERT_TRUE(system->playWav(wav, false));
  // Rewritten at once: the player, started already, reads the first reading.
  writeFile(QStringLiteral("chime.wav"), wavBytes("another member's sound"));
  while (system->isPlaying()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

  const QString handed = player.handed();
  const QString runtime = QFile::decodeName(sys::runtimeFolder().c_str());
  EXPECT_TRUE(handed.startsWith(runtime + QLatin1Char('/'))) << qPrintable(handed);
  EXPECT_EQ(player.mode(), QByteArray("600"));
  EXPECT_EQ(sys::privateFolderProblem(QFile::encodeName(QFileInfo(handed).absolutePath()).toStdString()), "");
  EXPECT_EQ(player.read(), first);
  system->stop();
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(handed).absolutePath()));
  ui::setSoundService(previous);
}

// The one open of a sound file never waits and never follows another user's
// link: a FIFO at its name, or put there between the gate's look and its
// open, is refused at once; so is a folder, a file too large, and a file
// that is no WAV file. Nothing plays and the reason names the file.
TEST(Sound, ASoundFileIsReadOnceThroughTheGate) {
  const QString wav = writeFile(QStringLiteral("ring.wav"), wavBytes("ring"));
  const QString fifo = QDir(testenv::scratchDir()).filePath(QStringLiteral("fifo.wav"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString swapped = writeFile(QStringLiteral("swapped.wav"), wavBytes("ring"));
  const QString large = writeFile(QStringLiteral("large.wav"), QByteArray());
  ASSERT_EQ(::truncate(QFile::encodeName(large).constData(), ui::kMaxSoundBytes + 1), 0);

  struct Case {
    const char* what;
    QString path;
    QString reason;
    const char* swapAt;   // the gate's step at which a FIFO takes the name
  };
  std::vector<Case> cases = {
      {"a FIFO", fifo, QStringLiteral("it is not a regular file"), nullptr},
      {"a FIFO put in after the look", swapped, QStringLiteral("it is not a regular file"), "savedfile.looked"},
      {"a folder", testenv::scratchDir(), QStringLiteral("Is a directory"), nullptr},
      {"a file too large", large, QStringLiteral("it holds more than 64 MB"), nullptr},
      {"no WAV file", writeFile(QStringLiteral("notes.wav"), "notes"), QStringLiteral("it is not a WAV file"), nullptr},
  };
  if (geteuid() == 0) {
    const QString link = QDir(testenv::scratchDir()).filePath(QStringLiteral("theirs.wav"));
    ASSERT_TRUE(QFile::link(wav, link));
    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), otheruser::kUid, otheruser::kUid), 0);
    cases.push_back({"another user's link", link,
                     QStringLiteral("the link %1 belongs to another user and is not followed").arg(link), nullptr});
  }
  ui::SoundService* previous = ui::setSoundService(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QString why;
    {
      testenv::AtStep at(c.swapAt ? c.swapAt : "none", [&] {
        QFile::remove(c.path);
        ASSERT_EQ(::mkfifo(QFile::encodeName(c.path).constData(), 0600), 0);
      });
      EXPECT_TRUE(ui::readWavFile(c.path, &why).isEmpty());
      EXPECT_EQ(at.reached(), c.swapAt != nullptr);
    }
    EXPECT_EQ(why, QStringLiteral("The sound file \"%1\" is not played: %2.").arg(c.path, c.reason));
    EXPECT_FALSE(ui::soundService()->playWav(c.path, true));
    EXPECT_FALSE(ui::soundService()->isPlaying());
  }
  ui::setSoundService(previous);
  EXPECT_EQ(ui::readWavFile(wav), wavBytes("ring"));
}
