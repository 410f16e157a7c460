// The programs the program starts by a name of its own (the sound players,
// the desktop's opener, its mail hand-off and its MIME query, the office
// suite, sendmail), with stand-ins another member of an office put into a
// folder anyone may write that the user has on PATH, first or last: none of
// them ever runs. The system's program (stand-ins of the test where the
// system keeps its programs, through the approval's test hooks) is used
// where there is one; where there is none, what was passed over is said,
// once, and the feature goes on without it.
#include "letters/Mmfuncs.h"
#include "letters/Mmglobal.h"
#include "platform/sys/Approval.h"
#include "platform/sys/Launch.h"
#include "platform/sys/Mail.h"
#include "platform/tel/Modem.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Sound.h"

#include "DataFolder.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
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

namespace {

// The folders of names a started program (or the program itself) looks in,
// as a recorder of the user's own writes them down, one run a line:
// "PATH|XDG_DATA_DIRS|XDG_CONFIG_DIRS|the folder it started in|its
// arguments".
class Recorder {
 public:
  explicit Recorder(const QString& folder) : folder_(folder) {}
  // A recorder named `name` in the folder; `more` runs after it records.
  QString put(const char* name, const QByteArray& more = QByteArray()) const {
    const QString path = folder_ + QLatin1Char('/') + QLatin1String(name);
    // No PATH of its own: it records the one it was started with.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return QString();
    f.write("#!/bin/sh\n"
            "printf '%s|%s|%s|%s|%s\\n' \"$PATH\" \"${XDG_DATA_DIRS-unset}\" \"${XDG_CONFIG_DIRS-unset}\" "
            "\"$(pwd -P)\" \"$*\" >> '" +
            QFile::encodeName(log(name)) + "'\n" + more);
    f.close();
    ::chmod(QFile::encodeName(path).constData(), 0755);
    return path;
  }
  QStringList runs(const char* name) const {
    return QString::fromLocal8Bit(readAll(log(name))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  // The folders of each run, without its arguments.
  QStringList folders(const char* name) const {
    QStringList out;
    for (const QString& run : runs(name)) out << run.section(QLatin1Char('|'), 0, 3);
    return out;
  }
  // The arguments of each run.
  QStringList arguments(const char* name) const {
    QStringList out;
    for (const QString& run : runs(name)) out << run.section(QLatin1Char('|'), 4);
    return out;
  }
  QString log(const char* name) const {
    return folder_ + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".env");
  }

 private:
  QString folder_;
};

// Folders another member may add names to: one anyone may write and one
// that has the sticky bit as well, each holding `names` as stand-ins that
// leave a marker when they run.
struct OpenFolders {
  QString open, sticky, marker;
  OpenFolders(const QString& tag, const QStringList& names = {}) {
    open = makeFolder(tag + QStringLiteral("-open"), 0777);
    sticky = makeFolder(tag + QStringLiteral("-sticky"), 01777);
    marker = testenv::scratchDir() + QStringLiteral("/planted-ran");
    for (const QString& folder : {open, sticky})
      for (const QString& name : names)
        writeScript(folder + QLatin1Char('/') + name,
                    "echo " + name.toUtf8() + " >> '" + QFile::encodeName(marker) + "'\n");
  }
  bool ran() const { return QFileInfo::exists(marker); }
  QString list(const QString& before, const QString& after = QString()) const {
    QStringList out;
    if (!before.isEmpty()) out << before;
    out << open << sticky;
    if (!after.isEmpty()) out << after;
    return out.join(QLatin1Char(':'));
  }
};

// How a program of the program's own in a folder others may write is said
// to be passed over.
QString planted(const QString& folder, const char* name) {
  return QStringLiteral("the program %1/%2 was not used: the folder %1 may be written by anyone")
      .arg(folder, QLatin1String(name));
}

}  // namespace

// Every place the program starts a program (the beep's and the alarm's
// player, a companion, the desktop's opener, the mail program, the desktop's
// MIME query, sendmail, the word processor) starts it in the start folder
// with PATH, XDG_DATA_DIRS and XDG_CONFIG_DIRS the user's own: a folder
// others may write, with the sticky bit too, is left out wherever it
// stands, and an XDG list left with nothing gets its defaults that pass.
TEST(SystemPrograms, EveryStartGetsTheUsersOwnFoldersOfNames) {
  const QString system = makeFolder(QStringLiteral("system"), 0700);
  const QString own = makeFolder(QStringLiteral("own"), 0700);
  const QString ownData = makeFolder(QStringLiteral("own-data"), 0700);
  const OpenFolders others(QStringLiteral("other"));
  const Recorder recorder(system);
  for (const char* name : {"aplay", "xdg-open", "xdg-email", "companion", "writer"}) recorder.put(name);
  recorder.put("xdg-mime", "echo dialer.desktop\n");
  recorder.put("sendmail", "/bin/cat > /dev/null\n");
  sys::approval::testing::setSystemFolders({system});
  sys::approval::testing::setSystemSendmail({system + QStringLiteral("/sendmail")});
  qputenv("PATH", QFile::encodeName(others.list(own, QStringLiteral("/usr/bin:/bin"))));
  qputenv("XDG_DATA_DIRS", QFile::encodeName(others.list(QString(), ownData)));
  qputenv("XDG_CONFIG_DIRS", QFile::encodeName(others.list(QString())));
  const QString expected = QStringList{own + QStringLiteral(":/usr/bin:/bin"), ownData, QStringLiteral("/etc/xdg"),
                                       QDir(sys::approval::startFolder()).canonicalPath()}
                               .join(QLatin1Char('|'));
  const auto started = [&](const char* name, int count) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.runs(name).size() >= count; }, 10000)) << name;
    const QStringList runs = recorder.folders(name);
    ASSERT_EQ(runs.size(), count) << name;
    EXPECT_EQ(runs.last().toStdString(), expected.toStdString()) << name;
  };
  const QString wav = aWav();
  ui::SoundService* previous = ui::setSoundService(nullptr);
  ui::SoundService* sound = ui::soundService();
  sound->beep(ui::Sound::Asterisk);
  started("aplay", 1);
  ASSERT_TRUE(sound->playWav(wav, false));
  while (sound->isPlaying()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  started("aplay", 2);
  ui::setSoundService(previous);
  EXPECT_TRUE(sys::startDetached(system + QStringLiteral("/companion"), {}));
  started("companion", 1);
  QString why;
  EXPECT_TRUE(sys::openDesktopUrl(QUrl(QStringLiteral("https://example.org/page")), &why)) << qPrintable(why);
  started("xdg-open", 1);
  EXPECT_TRUE(sys::mail::send(aMessage(), true, QString()).ok);
  started("xdg-email", 1);
  EXPECT_TRUE(tel::HasSystemDialer(&why)) << qPrintable(why);
  started("xdg-mime", 1);
  const sys::mail::Result sent = sys::mail::send(aMessage(), false, QString());
  EXPECT_TRUE(sent.ok) << qPrintable(sent.error);
  started("sendmail", 1);
  const QString letter = testenv::scratchDir() + QStringLiteral("/letter.rtf");
  QFile(letter).open(QIODevice::WriteOnly);
  QString error;
  EXPECT_TRUE(mmfuncs::StartWordProcessor(sys::approval::Launch{system + QStringLiteral("/writer"), {}, {}}, letter,
                                          error))
      << qPrintable(error);
  started("writer", 1);
  EXPECT_TRUE(boxTexts().isEmpty()) << qPrintable(boxTexts().join(QLatin1Char('\n')));
}

// The system's xdg-open, xdg-mime and xdg-email, with a folder anyone may
// write and one with the sticky bit in XDG_DATA_DIRS and XDG_CONFIG_DIRS,
// before the user's own: each holds a desktop entry of another member's and
// default lists naming it for web addresses, tel: and mailto:, and an entry
// of the name the user's own entry has. A web address, a number dialled and
// a reviewed e-mail reach the user's own entry, named by the user's own
// default list after those folders; the other member's entries never run.
// (Everything the desktop's opener could fall back on is a recorder of the
// test's: nothing on the machine opens.)
TEST(SystemPrograms, TheDesktopsOpenerFindsNothingOfOthersInTheXdgFolders) {
  const QString opener = sys::approval::systemProgram({QStringLiteral("xdg-open")}).path;
  const QString mailer = sys::approval::systemProgram({QStringLiteral("xdg-email")}).path;
  const QString mime = sys::approval::systemProgram({QStringLiteral("xdg-mime")}).path;
  if (opener.isEmpty() || mailer.isEmpty() || mime.isEmpty()) GTEST_SKIP() << "xdg-utils is not installed";
  const QString own = makeFolder(QStringLiteral("own"), 0700);
  const Recorder recorder(own);
  const QString handler = recorder.put("handler");
  recorder.put("browser");
  const OpenFolders data(QStringLiteral("data"), {QStringLiteral("planted")});
  const OpenFolders config(QStringLiteral("config"));
  const QString ownData = makeFolder(QStringLiteral("own-data"), 0700);
  const QByteArray schemes = "x-scheme-handler/https;x-scheme-handler/tel;x-scheme-handler/mailto;";
  const auto entry = [&](const QString& folder, const char* id, const QString& program) {
    QDir().mkpath(folder + QStringLiteral("/applications"));
    QFile f(folder + QStringLiteral("/applications/") + QLatin1String(id));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Desktop Entry]\nType=Application\nName=Handler\nExec=" + QFile::encodeName(program) +
            " %u\nMimeType=" + schemes + "\n");
  };
  const auto defaults = [&](const QString& path, const char* group, const char* id) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("[") + group + "]\n");
    for (const QByteArray& scheme : schemes.split(';'))
      if (!scheme.isEmpty()) f.write(scheme + "=" + id + "\n");
  };
  for (const QString& folder : {data.open, data.sticky}) {
    entry(folder, "planted.desktop", folder + QStringLiteral("/planted"));
    entry(folder, "ombrex-handler.desktop", folder + QStringLiteral("/planted"));
    defaults(folder + QStringLiteral("/applications/defaults.list"), "Default Applications", "planted.desktop");
    defaults(folder + QStringLiteral("/applications/mimeapps.list"), "Default Applications", "planted.desktop");
  }
  for (const QString& folder : {config.open, config.sticky})
    defaults(folder + QStringLiteral("/mimeapps.list"), "Default Applications", "planted.desktop");
  entry(ownData, "ombrex-handler.desktop", handler);
  defaults(ownData + QStringLiteral("/applications/defaults.list"), "Default Applications", "ombrex-handler.desktop");
  qputenv("XDG_DATA_DIRS", QFile::encodeName(data.list(QString(), ownData)));
  qputenv("XDG_CONFIG_DIRS", QFile::encodeName(config.list(QString(), ownData)));
  // The opener's generic way (no desktop of its own), with a display to hand
  // addresses to; a browser it falls back on is the test's recorder.
  for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                           "MATE_DESKTOP_SESSION_ID", "LXQT_SESSION_CONFIG", "XDG_MENU_PREFIX", "WAYLAND_DISPLAY",
                           "DBUS_SESSION_BUS_ADDRESS"})
    qunsetenv(name);
  qputenv("DISPLAY", ":ombrex-none");
  qputenv("BROWSER", QFile::encodeName(own + QStringLiteral("/browser")));
  QString why;
  EXPECT_TRUE(sys::openDesktopUrl(QUrl(QStringLiteral("https://example.org/page")), &why)) << qPrintable(why);
  EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.runs("handler").size() >= 1 || data.ran(); }, 20000));
  EXPECT_EQ(tel::DialWithSystemDialer(QStringLiteral("555 0100"), &why), tel::SystemDial::Dialled) << qPrintable(why);
  EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.runs("handler").size() >= 2 || data.ran(); }, 20000));
  const sys::mail::Result reviewed = sys::mail::send(aMessage(), true, QString());
  EXPECT_TRUE(reviewed.ok) << qPrintable(reviewed.error);
  EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.runs("handler").size() >= 3 || data.ran(); }, 20000));
  EXPECT_FALSE(data.ran()) << readAll(data.marker).constData();
  EXPECT_TRUE(recorder.runs("browser").isEmpty());
  // What the user's entry was handed: the address, the number, the message.
  const QStringList handed = recorder.arguments("handler");
  ASSERT_EQ(handed.size(), 3);
  EXPECT_EQ(handed[0], QStringLiteral("https://example.org/page"));
  EXPECT_EQ(handed[1], QStringLiteral("tel:555%200100"));
  EXPECT_TRUE(handed[2].startsWith(QStringLiteral("mailto:ann@mail.test"))) << qPrintable(handed[2]);
}

// The program's own environment made the user's own, as each program makes
// it before its application object: PATH keeps its own folders in their
// order, each once (a relative one from the start folder, an empty one
// gone), without the folders others may write, sticky or not; an XDG list
// keeps its own absolute folders, and one left with none gets its defaults
// that pass, never an empty value. A program of the program's own found
// only in a folder left out is named as passed over.
TEST(SystemPrograms, TheProgramsOwnEnvironmentKeepsOnlyTheUsersOwnFolders) {
  struct Forget {
    ~Forget() { sys::approval::testing::forgetPathAtStart(); }
  } forget;
  const QString own = makeFolder(QStringLiteral("own"), 0700);
  const QString empty = makeFolder(QStringLiteral("empty"), 0700);
  const OpenFolders others(QStringLiteral("other"), {QStringLiteral("ombrex-opener")});
  const QString home = QDir(sys::approval::startFolder()).absolutePath();
  sys::approval::testing::setSystemFolders({empty});
  qputenv("PATH", QFile::encodeName(others.open + QLatin1Char(':') + own + QStringLiteral("::/usr/bin/:") +
                                    others.sticky + QLatin1Char(':') + own + QStringLiteral(":bin")));
  qputenv("XDG_DATA_DIRS", QFile::encodeName(QStringLiteral("share:") + others.list(own)));
  qputenv("XDG_CONFIG_DIRS", QFile::encodeName(others.list(QString())));
  sys::approval::makeEnvironmentOwn();
  EXPECT_EQ(qEnvironmentVariable("PATH").toStdString(),
            (own + QStringLiteral(":/usr/bin:") + home + QStringLiteral("/bin")).toStdString());
  EXPECT_EQ(qEnvironmentVariable("XDG_DATA_DIRS").toStdString(), own.toStdString());
  EXPECT_EQ(qEnvironmentVariable("XDG_CONFIG_DIRS").toStdString(), "/etc/xdg");
  const sys::approval::SystemProgram opener = sys::approval::systemProgram({QStringLiteral("ombrex-opener")});
  EXPECT_EQ(opener.path, QString());
  const QString passedOver =
      planted(others.open, "ombrex-opener") + QStringLiteral("; ") + planted(others.sticky, "ombrex-opener");
  EXPECT_EQ(opener.notUsed.toStdString(), passedOver.toStdString());
  EXPECT_FALSE(others.ran());
}

// The built programs themselves, started as a desktop starts them but with
// no session bus (su -, sudo -u, remote X): the session bus's start looks
// dbus-launch up on the program's PATH once the machine has none where
// libdbus keeps it. With the other member's dbus-launch in a folder anyone
// may write and in one with the sticky bit at the end of PATH, ombrx and
// obrepair never run it; the user's own, in a private folder after them,
// runs (so the start was reached) and finds PATH, XDG_DATA_DIRS and
// XDG_CONFIG_DIRS without the folders others may write (the XDG_CONFIG_DIRS
// left with nothing: its default that passes).
TEST(SystemPrograms, TheProgramsOwnSessionBusStartFindsNothingOfOthers) {
  const QString build = testenv::buildDir();
  for (const char* name : {"ombrx", "obrepair"})
    if (!QFile::exists(build + QLatin1Char('/') + QLatin1String(name)))
      GTEST_SKIP() << name << " is not built in " << build.toStdString();
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  if (xvfb.isEmpty()) GTEST_SKIP() << "Xvfb is not installed";
  // libdbus runs its own dbus-launch when the machine has one, and needs the
  // machine's id to start any.
  if (QFileInfo::exists(QStringLiteral("/usr/bin/dbus-launch")))
    GTEST_SKIP() << "the machine has /usr/bin/dbus-launch: the session bus's start never looks it up on PATH";
  if (!QFileInfo::exists(QStringLiteral("/etc/machine-id")) &&
      !QFileInfo::exists(QStringLiteral("/var/lib/dbus/machine-id")))
    GTEST_SKIP() << "the machine has no machine id: the session bus is never started";
  const QString home = testenv::scratchDir() + QStringLiteral("/home");
  ASSERT_FALSE(testenv::makeDataFolder(home + QStringLiteral("/data")).isEmpty());
  const OpenFolders bins(QStringLiteral("bin"), {QStringLiteral("dbus-launch")});
  const OpenFolders data(QStringLiteral("data"));
  const OpenFolders config(QStringLiteral("config"));
  const QString own = makeFolder(QStringLiteral("own"), 0700);
  const QString ownData = makeFolder(QStringLiteral("own-data"), 0700);
  const Recorder recorder(own);
  recorder.put("dbus-launch", "exit 1\n");

  // A display of the test's own: Xvfb says its number once it takes clients.
  QProcess server;
  server.setProgram(xvfb);
  server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                       QStringLiteral("tcp")});
  server.setStandardErrorFile(QProcess::nullDevice());
  server.start();
  ASSERT_TRUE(server.waitForStarted(30000));
  QByteArray display;
  while (!display.contains('\n') && server.waitForReadyRead(30000)) display += server.readAllStandardOutput();
  ASSERT_TRUE(display.contains('\n')) << "Xvfb gave no display";
  display = ":" + display.trimmed();

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("OMBREX_HOME"), home);
  env.insert(QStringLiteral("OMBREX_QUIT_AFTER_SHOW"), QStringLiteral("1"));
  env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin:") + bins.list(QString(), own));
  env.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/share:") + data.list(QString(), ownData));
  env.insert(QStringLiteral("XDG_CONFIG_DIRS"), config.list(QString()));
  const QString expected = QStringList{QStringLiteral("/usr/bin:/bin:") + own, QStringLiteral("/usr/share:") + ownData,
                                       QStringLiteral("/etc/xdg")}
                               .join(QLatin1Char('|'));
  int runs = 0;
  for (const char* name : {"ombrx", "obrepair"}) {
    SCOPED_TRACE(name);
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(build + QLatin1Char('/') + QLatin1String(name), {});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().constData();
    // The user's own dbus-launch ran, with the user's own folders of names.
    const QStringList started = recorder.runs("dbus-launch");
    EXPECT_GT(started.size(), runs);
    for (qsizetype i = runs; i < started.size(); ++i)
      EXPECT_EQ(started.at(i).section(QLatin1Char('|'), 0, 2).toStdString(), expected.toStdString());
    runs = static_cast<int>(started.size());
  }
  // Ended as a server is, so that it takes its socket and lock file along.
  server.terminate();
  server.waitForFinished(30000);
  EXPECT_FALSE(bins.ran()) << readAll(bins.marker).constData();
}
