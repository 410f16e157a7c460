// The programs the program starts by a name of its own (the sound players,
// the desktop's opener, its mail hand-off and its MIME query, the office
// suite, sendmail), with stand-ins another member of an office put into a
// folder anyone may write that the user has on PATH, first or last: none of
// them ever runs. The system's program (stand-ins of the test where the
// system keeps its programs, through the approval's test hooks) is used
// where there is one; where there is none, what was passed over is said,
// once, and the feature goes on without it.
#include "letters/Mmglobal.h"
#include "platform/sys/Approval.h"
#include "platform/sys/Launch.h"
#include "platform/sys/Mail.h"
#include "platform/tel/Modem.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Sound.h"

#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const char* const kNames[] = {"pw-play", "paplay", "aplay", "xdg-open", "xdg-email", "xdg-mime", "soffice", "sendmail"};

QString makeFolder(const QString& name, mode_t mode) {
  const QString path = testenv::scratchDir() + QLatin1Char('/') + name;
  QDir().mkpath(path);
  ::chmod(QFile::encodeName(path).constData(), mode);
  return path;
}

void writeScript(const QString& path, const QByteArray& body) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write("#!/bin/sh\nPATH=/usr/bin:/bin\n" + body);
  f.close();
  ::chmod(QFile::encodeName(path).constData(), 0755);
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList boxTexts() {
  QStringList out;
  for (const auto& b : ui::testing::shownBoxes()) out << b.text;
  return out;
}

// The folder the other member may write, first or last on PATH, the other
// folder of PATH one of the user's with none of the names; the marker its
// stand-ins make when one runs.
class Planted {
 public:
  Planted()
      : open_(makeFolder(QStringLiteral("shared-bin"), 0777)), empty_(makeFolder(QStringLiteral("own-bin"), 0700)) {
    marker_ = testenv::scratchDir() + QStringLiteral("/planted-ran");
    for (const char* name : kNames)
      writeScript(open_ + QLatin1Char('/') + QLatin1String(name),
                  "echo " + QByteArray(name) + " >> '" + QFile::encodeName(marker_) + "'\ncat > /dev/null\n");
    ::chmod(QFile::encodeName(testenv::scratchDir()).constData(), 0755);
  }
  void onPath(bool first) {
    qputenv("PATH", QFile::encodeName(first ? open_ + QLatin1Char(':') + empty_ : empty_ + QLatin1Char(':') + open_));
  }
  QString folder() const { return open_; }
  QString empty() const { return empty_; }
  bool ran() const { return QFileInfo::exists(marker_); }
  // How the passing over of `name` is said.
  QString notUsed(const char* name) const {
    return QStringLiteral("the program %1/%2 was not used: the folder %1 may be written by anyone")
        .arg(open_, QLatin1String(name));
  }

 private:
  QString open_, empty_, marker_;
};

sys::mail::Message aMessage() {
  sys::mail::Message m;
  m.to = {QStringLiteral("ann@mail.test")};
  m.subject = QStringLiteral("Hello");
  m.body = QStringLiteral("Hi");
  return m;
}

QString aWav() {
  const QString path = testenv::scratchDir() + QStringLiteral("/alarm.wav");
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16));
  return path;
}

// The office suite the word-processor choice finds without a machine entry.
QString officeFound(int* status) {
  qputenv("OMBREX_MACHINE_DIR", QFile::encodeName(makeFolder(QStringLiteral("machine"), 0755)));
  QString path = QStringLiteral("stale");
  mmglobal::FindWordProcessorExe(3, *status, path);
  return path;
}

}  // namespace

// Where the system keeps its programs there is each of them (only aplay of
// the players: the system's copy of a later name comes before one of an
// earlier name on PATH): that one runs, whatever PATH holds, and nothing is
// said.
TEST(SystemPrograms, TheSystemsProgramRunsAndAStandInOnPathNever) {
  Planted planted;
  const QString system = makeFolder(QStringLiteral("system"), 0700);
  const auto record = [&](const char* name, const QByteArray& more = QByteArray()) {
    writeScript(system + QLatin1Char('/') + QLatin1String(name),
                "printf '%s\\n' \"$*\" >> '" + QFile::encodeName(system) + "/" + name + ".ran'\n" + more);
  };
  for (const char* name : {"aplay", "xdg-open", "xdg-email", "soffice"}) record(name);
  record("xdg-mime", "echo dialer.desktop\n");
  record("sendmail", "cat > /dev/null\n");
  sys::approval::testing::setSystemFolders({system});
  sys::approval::testing::setSystemSendmail({system + QStringLiteral("/sendmail")});
  const auto runs = [&](const char* name) {
    return readAll(system + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".ran")).count('\n');
  };
  const QString wav = aWav();
  ui::SoundService* previous = ui::setSoundService(nullptr);
  ui::SoundService* sound = ui::soundService();
  for (bool first : {true, false}) {
    SCOPED_TRACE(first ? "first on PATH" : "last on PATH");
    planted.onPath(first);
    const int round = first ? 0 : 1;
    // The beep: its player is started and left to itself.
    sound->beep(ui::Sound::Asterisk);
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs("aplay") == 2 * round + 1; }, 10000));
    // The alarm's sound.
    ASSERT_TRUE(sound->playWav(wav, false));
    while (sound->isPlaying()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(runs("aplay"), 2 * round + 2);
    QString why;
    EXPECT_TRUE(sys::openDesktopUrl(QUrl(QStringLiteral("https://example.org/page")), &why)) << qPrintable(why);
    EXPECT_EQ(runs("xdg-open"), round + 1);
    EXPECT_TRUE(sys::mail::send(aMessage(), true, QString()).ok);
    EXPECT_EQ(runs("xdg-email"), round + 1);
    EXPECT_TRUE(tel::HasSystemDialer(&why)) << qPrintable(why);
    EXPECT_EQ(runs("xdg-mime"), round + 1);
    int status = 0;
    EXPECT_EQ(officeFound(&status), system + QStringLiteral("/soffice"));
    EXPECT_EQ(status, -1);
    const sys::mail::Result sent = sys::mail::send(aMessage(), false, QString());
    EXPECT_TRUE(sent.ok) << qPrintable(sent.error);
    EXPECT_EQ(runs("sendmail"), round + 1);
  }
  ui::setSoundService(previous);
  EXPECT_TRUE(boxTexts().isEmpty()) << qPrintable(boxTexts().join(QLatin1Char('\n')));
  EXPECT_FALSE(planted.ran()) << readAll(testenv::scratchDir() + QStringLiteral("/planted-ran")).constData();
}

// Nothing where the system keeps its programs: each stand-in on PATH is
// passed over and named. The beep and the office suite say so once a run,
// on their own (the second beep, the second look, say nothing); the sound
// file, the address, the e-mail messages and the dialer say it in their
// failure, and the address is shown to copy. Nothing sounds, nothing is
// handed on, nothing is sent.
TEST(SystemPrograms, WithoutTheSystemsProgramAStandInIsPassedOverAndSaidOnce) {
  Planted planted;
  sys::approval::testing::setSystemFolders({planted.empty()});
  sys::approval::testing::setSystemSendmail({planted.empty() + QStringLiteral("/sendmail")});
  const QString wav = aWav();
  const QString players = planted.notUsed("pw-play") + QStringLiteral("; ") + planted.notUsed("paplay") +
                          QStringLiteral("; ") + planted.notUsed("aplay");
  ui::SoundService* previous = ui::setSoundService(nullptr);
  ui::SoundService* sound = ui::soundService();
  for (bool first : {true, false}) {
    SCOPED_TRACE(first ? "first on PATH" : "last on PATH");
    planted.onPath(first);
    sys::approval::testing::forgetTold();   // a run of its own
    ui::testing::clearShownBoxes();
    ui::testing::setNextAnswer(ui::IdOk);
    sound->beep(ui::Sound::Exclamation);
    sound->beep(ui::Sound::Hand);
    QString why;
    EXPECT_FALSE(sound->playWav(wav, true, &why));
    EXPECT_EQ(why, QStringLiteral("The sound file \"%1\" is not played: %2.").arg(wav, players));
    EXPECT_FALSE(sys::openDesktopUrl(QUrl(QStringLiteral("https://example.org/page")), &why));
    EXPECT_EQ(why, QStringLiteral("The address https://example.org/page was not handed to the desktop: %1. Copy it "
                                  "from here to open it yourself.")
                       .arg(planted.notUsed("xdg-open")));
    const sys::mail::Result reviewed = sys::mail::send(aMessage(), true, QString());
    EXPECT_FALSE(reviewed.ok);
    EXPECT_EQ(reviewed.error,
              QStringLiteral("The message cannot be handed to your mail program: %1. Nothing was sent. Such a command "
                             "starts only when nobody but you or the system can change its program and the files it "
                             "names: the system's xdg-email, or one of your own on your PATH.")
                  .arg(planted.notUsed("xdg-email")));
    EXPECT_FALSE(tel::HasSystemDialer(&why));
    EXPECT_EQ(why, QStringLiteral("The desktop was not asked for its telephone program: %1.")
                       .arg(planted.notUsed("xdg-mime")));
    EXPECT_EQ(tel::DialWithSystemDialer(QStringLiteral("555 0100"), &why), tel::SystemDial::NoDialer);
    EXPECT_TRUE(why.contains(planted.notUsed("xdg-mime"))) << qPrintable(why);
    ui::testing::setNextAnswer(ui::IdOk);
    int status = 99;
    EXPECT_EQ(officeFound(&status), QString());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(officeFound(&status), QString());
    const sys::mail::Result unattended = sys::mail::send(aMessage(), false, QString());
    EXPECT_FALSE(unattended.ok);
    EXPECT_TRUE(unattended.error.startsWith(QStringLiteral("The e-mail message was not sent: no sendmail could be "
                                                           "used: %1. Nothing was sent.")
                                                .arg(planted.notUsed("sendmail"))))
        << qPrintable(unattended.error);
    EXPECT_EQ(boxTexts(),
              (QStringList{QStringLiteral("Sounds are not played: %1. A sound player starts only when nobody but you "
                                          "or the system can change it.")
                               .arg(players),
                           QStringLiteral("No office suite was set as the word processor: %1. An office suite is "
                                          "used only when nobody but you or the system can change it.")
                               .arg(planted.notUsed("soffice"))}));
  }
  ui::setSoundService(previous);
  EXPECT_FALSE(planted.ran()) << readAll(testenv::scratchDir() + QStringLiteral("/planted-ran")).constData();
}

// The system's programs look names up on PATH themselves (the desktop's
// opener runs its helpers by name): they start with a PATH that keeps the
// user's own folders and drops the one the other member may write, first
// or last, so the user's helper runs and the other member's never does.
TEST(SystemPrograms, AStartedProgramFindsNothingOfOthersOnItsPath) {
  Planted planted;
  const QString system = makeFolder(QStringLiteral("system"), 0700);
  const QString ownRan = planted.empty() + QStringLiteral("/helper.ran");
  const auto script = [](const QString& path, const QByteArray& body) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("#!/bin/sh\n" + body);
    f.close();
    ::chmod(QFile::encodeName(path).constData(), 0755);
  };
  script(planted.empty() + QStringLiteral("/helper"), "echo own >> '" + QFile::encodeName(ownRan) + "'\n");
  script(planted.folder() + QStringLiteral("/helper"),
         "echo helper >> '" + QFile::encodeName(testenv::scratchDir()) + "/planted-ran'\n");
  for (const char* name : {"aplay", "xdg-open", "xdg-email", "xdg-mime"})
    script(system + QLatin1Char('/') + QLatin1String(name), "helper\n");
  script(system + QStringLiteral("/sendmail"), "helper\n/bin/cat > /dev/null\n");
  sys::approval::testing::setSystemFolders({system});
  sys::approval::testing::setSystemSendmail({system + QStringLiteral("/sendmail")});
  const QString wav = aWav();
  ui::SoundService* previous = ui::setSoundService(nullptr);
  ui::SoundService* sound = ui::soundService();
  for (bool first : {true, false}) {
    SCOPED_TRACE(first ? "first on PATH" : "last on PATH");
    planted.onPath(first);
    ASSERT_TRUE(sound->playWav(wav, false));
    while (sound->isPlaying()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QString why;
    sys::openDesktopUrl(QUrl(QStringLiteral("https://example.org/page")), &why);
    sys::mail::send(aMessage(), true, QString());
    tel::HasSystemDialer(&why);
    const sys::mail::Result sent = sys::mail::send(aMessage(), false, QString());
    EXPECT_TRUE(sent.ok) << qPrintable(sent.error);
    EXPECT_EQ(readAll(ownRan).count('\n'), first ? 5 : 10);
  }
  ui::setSoundService(previous);
  EXPECT_FALSE(planted.ran()) << readAll(testenv::scratchDir() + QStringLiteral("/planted-ran")).constData();
}
