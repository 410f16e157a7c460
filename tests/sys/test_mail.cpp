// Sending one message: through the desktop's mail program (xdg-email) or
// unattended through a sendmail-compatible command, against recording
// stand-ins of both.
#include "platform/sys/Mail.h"
#include "platform/sys/Approval.h"
#include "platform/ui/MessageBox.h"

#include "platform/sys/OpenFolder.h"
#include "platform/sys/PrivateFolder.h"

#include "AtStep.h"
#include "Child.h"
#include "MailStubs.h"
#include "OtherUser.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

using sys::mail::Message;

namespace {

Message message(QStringList to, QString subject, QString body) {
  Message m;
  m.to = std::move(to);
  m.subject = std::move(subject);
  m.body = std::move(body);
  return m;
}

QString writeFile(const QString& name, const QByteArray& data) {
  const QString path = testenv::scratchDir() + QLatin1Char('/') + name;
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(data);
  return path;
}

mode_t modeOf(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

// A folder in the scratch folder with the mode `mode`, whatever the umask.
QString folderOf(const QString& name, mode_t mode) {
  const QString path = testenv::scratchDir() + QLatin1Char('/') + name;
  QDir().mkpath(path);
  ::chmod(QFile::encodeName(path).constData(), mode);
  return path;
}

// The hand-off folders (of the private copies handed to the mail program)
// in the user's runtime folder.
QStringList copyFolders() {
  QStringList out;
  for (const std::string& name : sys::OpenFolder::open(sys::runtimeFolder()).list())
    if (name.rfind(sys::kHandOffPrefix, 0) == 0) out << QString::fromStdString(name);
  out.sort();
  return out;
}

}  // namespace

TEST(Mail, PlainAddresses) {
  struct Case {
    const char* address;
    bool plain;
  } cases[] = {
      {"a@b.c", true},         {"-x@y.z", true},        {"first.last+tag@example.org", true},
      {"", false},             {"a", false},            {"@b.c", false},
      {"a@", false},           {"a@b@c", false},        {"a@b.c, z@y.x", false},
      {"a@b.c;z@y.x", false},  {"A <a@b.c>", false},    {"a @b.c", false},
      {"a@b.c\n", false},      {"\"a\"@b.c", false},    {"a@b.c\t", false},
  };
  for (const auto& c : cases) EXPECT_EQ(sys::mail::isPlainAddress(QString::fromUtf8(c.address)), c.plain) << c.address;
}

// The reviewed send: xdg-email gets one built mailto: address (and the file to
// attach); no value of the message is an argument of its own.
TEST(Mail, TheMailProgramGetsOneMailtoAddress) {
  testenv::MailStubs stubs;
  Message m = message({QStringLiteral("-x@y.z"), QStringLiteral("second@y.z")},
                      QStringLiteral("Hello & welcome\nBcc: evil@x.y"), QStringLiteral("Line one\n.\nLine ä three"));
  m.attachment = writeFile(QStringLiteral("note.txt"), "attached");
  const sys::mail::Result r = sys::mail::send(m, true, QString());
  ASSERT_TRUE(r.ok) << qPrintable(r.error);
  ASSERT_EQ(stubs.xdgEmailArgs().size(), 1);
  const QStringList args = stubs.xdgEmailArgs().first();
  ASSERT_EQ(args.size(), 3);
  EXPECT_EQ(args[0], QStringLiteral("--attach"));
  EXPECT_NE(args[1], m.attachment);   // a private copy, under the file's name
  EXPECT_EQ(QFileInfo(args[1]).fileName(), QStringLiteral("note.txt"));
  EXPECT_EQ(stubs.xdgEmailAttached(), QList<QByteArray>{"attached"});
  ASSERT_TRUE(args[2].startsWith(QStringLiteral("mailto:-x@y.z,second@y.z?")));
  const QUrlQuery q(QUrl(args[2]).query(QUrl::FullyEncoded));
  EXPECT_EQ(q.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("Hello & welcome Bcc: evil@x.y"));
  EXPECT_EQ(q.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), QStringLiteral("Line one\r\n.\r\nLine ä three"));
  EXPECT_TRUE(stubs.sendmailArgs().isEmpty());
}

// The unattended send: sendmail -t -i reads a MIME message whose only
// recipients are in its To header.
TEST(Mail, TheMailCommandReadsAMimeMessage) {
  testenv::MailStubs stubs;
  Message m = message({QStringLiteral("a@b.c"), QStringLiteral("d@e.f")}, QStringLiteral("Grüße\r\nTo: evil@x.y"),
                      QStringLiteral("Dear Ann,\r\n.\r\nBye"));
  ASSERT_TRUE(sys::mail::send(m, false, QString()).ok);
  ASSERT_EQ(stubs.sendmailArgs().size(), 1);
  EXPECT_EQ(stubs.sendmailArgs().first(), (QStringList{QStringLiteral("-t"), QStringLiteral("-i")}));
  const QByteArray in = stubs.sendmailInput().first();
  const QList<QByteArray> lines = in.split('\n');
  EXPECT_EQ(lines.count("To: a@b.c, d@e.f"), 1);
  int toHeaders = 0;
  for (const QByteArray& l : lines) toHeaders += l.startsWith("To:") ? 1 : 0;
  EXPECT_EQ(toHeaders, 1);   // the subject's line break started no header
  const QByteArray subject = "Subject: =?UTF-8?B?" + QStringLiteral("Grüße  To: evil@x.y").toUtf8().toBase64() + "?=";
  EXPECT_TRUE(lines.contains(subject)) << in.constData();
  EXPECT_TRUE(in.contains("Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: 8bit\n\nDear Ann,\n.\nBye\n"))
      << in.constData();

  // With an attachment: a second part in base64 under the file's name.
  m.attachment = writeFile(QStringLiteral("plan ä.bin"), QByteArray("\x00\x01binary", 8));
  ASSERT_TRUE(sys::mail::send(m, false, QString()).ok);
  const QByteArray withFile = stubs.sendmailInput().at(1);
  EXPECT_TRUE(withFile.contains("Content-Type: multipart/mixed; boundary="));
  EXPECT_TRUE(withFile.contains("filename*=UTF-8''plan%20%C3%A4.bin"));
  EXPECT_TRUE(withFile.contains(QByteArray("\x00\x01binary", 8).toBase64()));
}

TEST(Mail, TheSettingsFileNamesAnotherCommand) {
  testenv::MailStubs stubs;
  const QString ini = writeFile(QStringLiteral("user.ini"),
                                "[Email]\nCommand=" + (stubs.dir() + QStringLiteral("/bin/sendmail")).toUtf8() +
                                    " --from \"Me Here\" -t -oi\n");
  EXPECT_EQ(sys::mail::mailCommand(QString()), (QStringList{QStringLiteral("sendmail"), QStringLiteral("-t"), QStringLiteral("-i")}));
  ASSERT_TRUE(sys::mail::send(message({QStringLiteral("a@b.c")}, QStringLiteral("s"), QString()), false, ini).ok);
  EXPECT_EQ(stubs.sendmailArgs().first(),
            (QStringList{QStringLiteral("--from"), QStringLiteral("Me Here"), QStringLiteral("-t"), QStringLiteral("-oi")}));
}

// Failures: what the user is told, and that nothing was run when a recipient
// is not one plain address or the command is missing.
TEST(Mail, FailuresSayWhyAndSendNothing) {
  testenv::MailStubs stubs;
  const Message two = message({QStringLiteral("a@b.c, z@y.x")}, QStringLiteral("s"), QStringLiteral("b"));
  for (bool reviewed : {true, false}) {
    const sys::mail::Result r = sys::mail::send(two, reviewed, QString());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, QStringLiteral("The e-mail message was not sent (error code 14): unknown recipient \"a@b.c, z@y.x\"."));
  }
  EXPECT_TRUE(stubs.xdgEmailArgs().isEmpty());
  EXPECT_TRUE(stubs.sendmailArgs().isEmpty());

  const Message ok = message({QStringLiteral("a@b.c")}, QStringLiteral("s"), QStringLiteral("b"));
  stubs.fail(QStringLiteral("sendmail"), 1, 75, QStringLiteral("Connection refused."));
  EXPECT_EQ(sys::mail::send(ok, false, QString()).error, QStringLiteral("The e-mail message was not sent (error code 75): Connection refused."));
  stubs.fail(QStringLiteral("xdg-email"), 1, 3, QStringLiteral("grep: /usr/share/applications//: Is a directory"));
  // No mail program for mailto: links: what is missing and how to set it up.
  const QString noProgram = sys::mail::send(ok, true, QString()).error;
  EXPECT_TRUE(noProgram.startsWith(QStringLiteral(
      "The e-mail message was not sent (error code 3): no mail program is set up on this computer to take it.")))
      << qPrintable(noProgram);
  EXPECT_TRUE(noProgram.contains(QStringLiteral("xdg-mime default <program>.desktop x-scheme-handler/mailto")));
  EXPECT_TRUE(noProgram.contains(QStringLiteral("untick \"Interactive?\"")));
  stubs.fail(QStringLiteral("xdg-email"), 1, 9, QString());
  EXPECT_EQ(sys::mail::send(ok, true, QString()).error, QStringLiteral("The e-mail message was not sent (error code 9): xdg-email ended with status 9."));

  stubs.remove(QStringLiteral("sendmail"));
  const sys::mail::Result none = sys::mail::send(ok, false, QString());
  EXPECT_FALSE(none.ok);
  EXPECT_TRUE(none.error.contains(QStringLiteral("the mail command \"sendmail\" was not found"))) << qPrintable(none.error);
  EXPECT_TRUE(stubs.sendmailArgs().isEmpty());
}

// A mail script the user set for a shared settings file (recorded as the
// user's own): in a folder the group may write it is never started, and the
// message names the folder and says what to do; in a folder only the user
// can write it starts as set, unasked, also after the user changed it. The
// same script written there by another member is no program registered for
// sending mail: it never starts, asked or not.
TEST(Mail, AMailScriptOthersCanRewriteNeverRuns) {
  testenv::MailStubs stubs;
  const QString marker = testenv::scratchDir() + QStringLiteral("/ran");
  const auto folder = [](const QString& name, mode_t mode) {
    const QString path = testenv::scratchDir() + QLatin1Char('/') + name;
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), mode);
    return path;
  };
  const auto script = [&](const QString& path, const QByteArray& word) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write("#!/bin/sh\necho " + word + " >> '" + marker.toUtf8() + "'\ncat > /dev/null\n");
    f.close();
    ::chmod(QFile::encodeName(path).constData(), 0755);
  };
  const auto ran = [&] {
    QFile f(marker);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                       : QStringList();
  };
  const QString office = folder(QStringLiteral("office"), 0755);
  otheruser::openToOthers(office);
  const QString mine = folder(QStringLiteral("mine"), 0755);
  const QString ini = office + QStringLiteral("/obwin97.ini");
  const Message m = message({QStringLiteral("a@b.c")}, QStringLiteral("s"), QStringLiteral("b"));
  const auto setOwn = [&](const QString& path) {
    ASSERT_TRUE(otheruser::write(ini, "[Email]\nCommand=/bin/sh " + path.toUtf8() + " -t -i\n"));
    sys::approval::recordOwn(QStringLiteral("Mail command"),
                             {sys::OpenFolder::open(QFile::encodeName(office).toStdString()), QStringLiteral("obwin97.ini")},
                             {QStringLiteral("/bin/sh"), path, QStringLiteral("-t"), QStringLiteral("-i")});
  };

  const QString theirs = office + QStringLiteral("/mailer.sh");
  script(theirs, "theirs");
  setOwn(theirs);
  const sys::mail::Result refused = sys::mail::send(m, false, ini);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error,
            QStringLiteral("The e-mail message was not sent: the mail command /bin/sh %1 -t -i that the settings file "
                           "%2 names was not started, since others can change what it runs: the folder %3 %4. "
                           "Nothing was sent. Such a command starts only when nobody but "
                           "you or the system can change its program and the files it names; to send through your "
                           "own mail program instead, tick \"Interactive?\" and send to one contact at a time.")
                .arg(theirs, ini, office, otheruser::writtenBy()));
  EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());   // nothing asked
  EXPECT_TRUE(ran().isEmpty());

  const QString own = mine + QStringLiteral("/mailer.sh");
  script(own, "one");
  setOwn(own);
  ASSERT_TRUE(sys::mail::send(m, false, ini).ok);
  script(own, "two");
  ASSERT_TRUE(sys::mail::send(m, false, ini).ok);
  EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());
  EXPECT_EQ(ran(), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));

  // Set by another member: not the system's sendmail.
  ASSERT_TRUE(otheruser::write(ini, "[Email]\nCommand=/bin/sh " + own.toUtf8() + " -t -i -f x\n"));
  const sys::mail::Result notRegistered = sys::mail::send(m, false, ini);
  EXPECT_TRUE(notRegistered.error.contains(QStringLiteral(
      "is not a program registered on this computer for sending mail (/bin/sh is not the system's sendmail")))
      << qPrintable(notRegistered.error);
  EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());
  EXPECT_EQ(ran().size(), 2);
}

// The user's own mail command (a settings file only the user can change):
// "~/" is the home folder, as the user's shell reads it; a command whose
// words cannot be checked is refused, and the message says so, not that
// others can change it.
TEST(Mail, TheUsersOwnMailCommandStartsAsSetOrSaysWhatIsWrong) {
  testenv::MailStubs stubs;
  const QString home = folderOf(QStringLiteral("home"), 0755);
  qputenv("HOME", QFile::encodeName(home));
  QDir().mkpath(home + QStringLiteral("/bin"));
  const QString mailer = home + QStringLiteral("/bin/mymailer");
  QFile::copy(stubs.dir() + QStringLiteral("/bin/sendmail"), mailer);
  ::chmod(QFile::encodeName(mailer).constData(), 0755);
  const QString ini = folderOf(QStringLiteral("mine"), 0755) + QStringLiteral("/obwin97.ini");
  const Message m = message({QStringLiteral("a@b.c")}, QStringLiteral("s"), QStringLiteral("b"));
  const auto setCommand = [&](const QByteArray& command) {
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[Email]\nCommand=" + command + "\n");
    f.close();
    ::chmod(QFile::encodeName(ini).constData(), 0644);
  };

  setCommand("~/bin/mymailer -t -i");
  QStringList command;
  ASSERT_TRUE(sys::mail::approvedCommand(ini, &command).ok);
  EXPECT_EQ(command, (QStringList{mailer, QStringLiteral("-t"), QStringLiteral("-i")}));
  ASSERT_TRUE(sys::mail::send(m, false, ini).ok);
  EXPECT_EQ(stubs.sendmailArgs().size(), 1);   // the copy keeps its records beside the stand-in's

  setCommand("/bin/sh -c \"~/bin/mymailer -t\"");
  const sys::mail::Result code = sys::mail::send(m, false, ini);
  EXPECT_EQ(code.error,
            QStringLiteral("The e-mail message was not sent: the mail command /bin/sh -c \"~/bin/mymailer -t\" that "
                           "the settings file %1 names was not started, since it cannot be checked: /bin/sh runs code, "
                           "and the word \"-c\" gives it code or an option that is not checked (only a script file "
                           "named by its path is); to run commands of your own, write them into a script in a folder "
                           "of your own and name that script as the program. Nothing was sent.")
                .arg(ini));
  EXPECT_FALSE(code.error.contains(QStringLiteral("others can change")));
  EXPECT_EQ(stubs.sendmailArgs().size(), 1);
  EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());
}

// The attachment is read once, through the gate: every message made from a
// message read before carries that reading, whatever the name leads to
// later; a link of another user's at the name, or something that is not a
// regular file, is refused and named, with nothing sent or handed over.
TEST(Mail, TheAttachmentIsReadOnceThroughTheGate) {
  testenv::MailStubs stubs;
  const QString secret = writeFile(QStringLiteral("secret.txt"), "the user's own file");
  ::chmod(QFile::encodeName(secret).constData(), 0600);
  Message m = message({QStringLiteral("a@b.c")}, QStringLiteral("s"), QStringLiteral("b"));
  m.attachment = writeFile(QStringLiteral("agenda.txt"), "agenda");
  ASSERT_TRUE(sys::mail::readAttachment(m).ok);
  ASSERT_TRUE(QFile::remove(m.attachment));
  ASSERT_TRUE(QFile::link(secret, m.attachment));
  ASSERT_TRUE(sys::mail::sendThrough(m, {stubs.dir() + QStringLiteral("/bin/sendmail"), QStringLiteral("-t")}).ok);
  ASSERT_EQ(stubs.sendmailInput().size(), 1);
  EXPECT_TRUE(stubs.sendmailInput().first().contains(QByteArray("agenda").toBase64()));
  EXPECT_FALSE(stubs.sendmailInput().first().contains(QByteArray("the user's own file").toBase64()));

  struct Case {
    const char* what;
    QString attachment;
    QString reason;
  };
  std::vector<Case> cases = {{"a folder", testenv::scratchDir(), QStringLiteral("Is a directory")}};
  if (geteuid() == 0) {
    const QString link = testenv::scratchDir() + QStringLiteral("/theirs.txt");
    ASSERT_TRUE(QFile::link(secret, link));
    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), otheruser::kUid, otheruser::kUid), 0);
    cases.push_back({"another user's link", link,
                     QStringLiteral("the link %1 belongs to another user and is not followed").arg(link)});
  }
  for (const Case& c : cases) {
    Message other = message({QStringLiteral("a@b.c")}, QStringLiteral("s"), QStringLiteral("b"));
    other.attachment = c.attachment;
    for (bool reviewed : {true, false}) {
      const sys::mail::Result r = sys::mail::send(other, reviewed, QString());
      EXPECT_FALSE(r.ok) << c.what;
      EXPECT_EQ(r.error, QStringLiteral("The e-mail message was not sent (error code 2): the attachment \"%1\" was "
                                        "not read: %2.")
                             .arg(c.attachment, c.reason))
          << c.what;
    }
  }
  EXPECT_EQ(stubs.sendmailInput().size(), 1);
  EXPECT_TRUE(stubs.xdgEmailArgs().isEmpty());
}

// A reviewed send hands the mail program a private copy of the one reading
// of the attachment: another member who swaps the shared file for a link to
// the user's private file once it was read (an inotify watch times it) gets
// nothing of it, whenever the mail program opens what it was handed. The
// copy is the user's alone, under the attachment's own name.
TEST(Mail, TheMailProgramGetsAPrivateCopyOfTheFirstReading) {
  testenv::MailStubs stubs;
  const QString secret = writeFile(QStringLiteral("secret.txt"), "the user's own file");
  ::chmod(QFile::encodeName(secret).constData(), 0600);
  const QString agenda = folderOf(QStringLiteral("office"), 0777) + QStringLiteral("/agenda.txt");
  QFile f(agenda);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("the agenda");
  f.close();
  Message m = message({QStringLiteral("a@b.c")}, QStringLiteral("s"), QStringLiteral("b"));
  m.attachment = agenda;
  bool swapped = false;
  {
    testenv::AtStep at("mail.attachmentread", [&] {
      swapped = QFile::remove(agenda) && QFile::link(secret, agenda);
      if (swapped && geteuid() == 0)
        swapped = ::lchown(QFile::encodeName(agenda).constData(), otheruser::kUid, otheruser::kUid) == 0;
    });
    const sys::mail::Result r = sys::mail::send(m, true, QString());
    ASSERT_TRUE(r.ok) << qPrintable(r.error);
    EXPECT_TRUE(at.reached());
  }
  ASSERT_TRUE(swapped);
  EXPECT_EQ(stubs.xdgEmailAttached(), QList<QByteArray>{"the agenda"});
  ASSERT_EQ(stubs.xdgEmailArgs().size(), 1);
  const QString handed = stubs.xdgEmailArgs().first().at(1);
  const QString runtime = QFile::decodeName(sys::runtimeFolder().c_str());
  EXPECT_EQ(QFileInfo(handed).fileName(), QStringLiteral("agenda.txt"));
  EXPECT_EQ(QFileInfo(QFileInfo(handed).absolutePath()).absolutePath(), runtime) << qPrintable(handed);
  EXPECT_EQ(sys::privateFolderProblem(QFile::encodeName(QFileInfo(handed).absolutePath()).toStdString()), "");
  EXPECT_EQ(modeOf(handed), mode_t(0600));
  // Kept for the mail program, which may read it after the send returned.
  QFile copy(handed);
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), "the agenda");
}

// The copies earlier sends handed over go at the next start (and at the
// next reviewed send): those of a run that ended, and those older than a
// day; a copy of this run's, which its mail program may still read, stays,
// and so does anything else under such a name.
TEST(Mail, CopiesOfEarlierSendsGo) {
  testenv::MailStubs stubs;
  Message m = message({QStringLiteral("a@b.c")}, QStringLiteral("s"), QStringLiteral("b"));
  m.attachment = writeFile(QStringLiteral("agenda.txt"), "agenda");
  ASSERT_TRUE(sys::mail::send(m, true, QString()).ok);
  ASSERT_TRUE(sys::mail::send(m, true, QString()).ok);
  ASSERT_EQ(stubs.xdgEmailArgs().size(), 2);
  const QString today = QFileInfo(stubs.xdgEmailArgs().at(0).at(1)).absolutePath();
  const QString dayOld = QFileInfo(stubs.xdgEmailArgs().at(1).at(1)).absolutePath();
  const timespec twoDaysAgo[2] = {{::time(nullptr) - 2 * 86400, 0}, {::time(nullptr) - 2 * 86400, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(dayOld).constData(), twoDaysAgo, 0), 0);

  // A run that sent and ended.
  const std::string runtime = sys::runtimeFolder();
  const QStringList before = copyFolders();
  ASSERT_EQ(testenv::runInChild([&] {
              const sys::OpenFolder made = sys::makeHandOffFolder(runtime);
              const int fd = made.createFile("agenda.txt");
              return made.ok() && fd >= 0 && ::close(fd) == 0 ? 0 : 1;
            }),
            0);
  QStringList ended = copyFolders();
  for (const QString& name : before) ended.removeOne(name);
  ASSERT_EQ(ended.size(), 1);
  // Not a folder of the user's alone: not one of ours.
  const QString notOurs = QFile::decodeName(runtime.c_str()) + QLatin1Char('/') + QLatin1String(sys::kHandOffPrefix) +
                          QStringLiteral("File01");
  QFile(notOurs).open(QIODevice::WriteOnly);

  sys::mail::removeEarlierCopies();
  EXPECT_TRUE(QFileInfo::exists(stubs.xdgEmailArgs().at(0).at(1)));
  EXPECT_FALSE(QFileInfo::exists(dayOld));
  QStringList left{QFileInfo(notOurs).fileName(), QFileInfo(today).fileName()};
  left.sort();
  EXPECT_EQ(copyFolders(), left);
}

// The built-in "sendmail -t -i" (no command in the settings, or settings
// that cannot be read) is the system's sendmail: one another user put first
// on PATH never runs. With the system's sendmail it sends through that;
// without one, a sendmail on PATH others can change is passed over and the
// message says which and why; the user's own on PATH after it still sends.
TEST(Mail, ASendmailOthersCanChangeNeverRuns) {
  testenv::MailStubs stubs;
  const QString marker = testenv::scratchDir() + QStringLiteral("/ran");
  const QString planted = folderOf(QStringLiteral("planted"), 0777);
  const QString program = planted + QStringLiteral("/sendmail");
  QFile script(program);
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write("#!/bin/sh\necho ran >> '" + marker.toUtf8() + "'\ncat > /dev/null\n");
  script.close();
  ::chmod(QFile::encodeName(program).constData(), 0755);
  const QString mine = folderOf(QStringLiteral("mine"), 0755);
  const QString noCommand = mine + QStringLiteral("/obwin97.ini");
  ASSERT_TRUE(QFile(noCommand).open(QIODevice::WriteOnly));
  const QString unreadable = folderOf(QStringLiteral("mine/folder.ini"), 0755);
  const QString stubSendmail = stubs.dir() + QStringLiteral("/bin/sendmail");

  struct Holder {
    const char* what;
    mode_t mode;
    uid_t owner;
    QString changeable;
  };
  std::vector<Holder> holders = {{"a folder anyone may write", 0777, geteuid(),
                                  QStringLiteral("the folder %1 may be written by anyone").arg(planted)}};
  if (geteuid() == 0)
    holders.push_back({"another user's folder", 0755, otheruser::kUid,
                       QStringLiteral("the folder %1 belongs to %2").arg(planted, otheruser::ownerName())});
  const QByteArray path = qgetenv("PATH");
  const Message m = message({QStringLiteral("a@b.c")}, QStringLiteral("s"), QStringLiteral("b"));
  for (const Holder& h : holders) {
    SCOPED_TRACE(h.what);
    ASSERT_EQ(::chown(QFile::encodeName(planted).constData(), h.owner, gid_t(-1)), 0);
    ::chmod(QFile::encodeName(planted).constData(), h.mode);
    for (const QString& settings : {QString(), noCommand, unreadable}) {
      SCOPED_TRACE(settings.toStdString());
      // First on PATH: the system's sendmail is used all the same.
      sys::approval::testing::setSystemSendmail({stubSendmail});
      qputenv("PATH", QFile::encodeName(planted) + ':' + path);
      const qsizetype sent = stubs.sendmailArgs().size();
      ASSERT_TRUE(sys::mail::send(m, false, settings).ok);
      EXPECT_EQ(stubs.sendmailArgs().size(), sent + 1);
      // No sendmail of the system: passed over and named.
      sys::approval::testing::setSystemSendmail({mine + QStringLiteral("/no-sendmail")});
      qputenv("PATH", QFile::encodeName(planted));
      const sys::mail::Result r = sys::mail::send(m, false, settings);
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.error,
                QStringLiteral("The e-mail message was not sent: no sendmail could be used: the program %1 was not "
                               "used: %2. Nothing was sent. Such a command starts only when nobody but you or the "
                               "system can change its program and the files it names: a sendmail of the system, or "
                               "one of your own on your PATH; to send through your own mail program instead, tick "
                               "\"Interactive?\" and send to one contact at a time.")
                    .arg(program, h.changeable));
      // The user's own after it on PATH sends.
      qputenv("PATH", QFile::encodeName(planted) + ':' + QFile::encodeName(stubs.dir()) + "/bin");
      ASSERT_TRUE(sys::mail::send(m, false, settings).ok);
      EXPECT_EQ(stubs.sendmailArgs().size(), sent + 2);
    }
  }
  EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());   // nothing asked
  EXPECT_FALSE(QFileInfo::exists(marker));
  qputenv("PATH", path);
}

// The built-in mail command on an account whose PATH has no /usr/sbin (as
// an ordinary Debian account's): the system's sendmail all the same.
TEST(Mail, TheBuiltInCommandIsTheSystemsSendmailWhateverPathSays) {
  testenv::MailStubs stubs;
  qputenv("PATH", "/usr/local/bin:/usr/bin:/bin");
  const Message m = message({QStringLiteral("a@b.c")}, QStringLiteral("s"), QStringLiteral("b"));
  ASSERT_TRUE(sys::mail::send(m, false, QString()).ok);
  ASSERT_EQ(stubs.sendmailArgs().size(), 1);
  EXPECT_EQ(stubs.sendmailArgs().first(), (QStringList{"-t", "-i"}));
  // A command of the user's settings naming sendmail by its bare name too.
  const QString mine = folderOf(QStringLiteral("mine"), 0755);
  const QString ini = mine + QStringLiteral("/obwin97.ini");
  QFile f(ini);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[Email]\nCommand=sendmail -t -i -f me@mail.test\n");
  f.close();
  ASSERT_TRUE(sys::mail::send(m, false, ini).ok);
  ASSERT_EQ(stubs.sendmailArgs().size(), 2);
  EXPECT_EQ(stubs.sendmailArgs().last(), (QStringList{"-t", "-i", "-f", "me@mail.test"}));
}

// Every mail program starts in the user's home folder, never in the current
// folder (a shared one, where what it looks up could be anyone's).
TEST(Mail, EveryMailProgramStartsInTheHomeFolder) {
  testenv::MailStubs stubs;
  const QString home = folderOf(QStringLiteral("home"), 0700);
  qputenv("HOME", QFile::encodeName(home));
  QDir::setCurrent(folderOf(QStringLiteral("office"), 0777));
  const QString ini = folderOf(QStringLiteral("mine"), 0755) + QStringLiteral("/obwin97.ini");
  QFile f(ini);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[Email]\nCommand=" + QFile::encodeName(stubs.dir()) + "/bin/sendmail -t -i -f me\n");
  f.close();
  ::chmod(QFile::encodeName(ini).constData(), 0644);
  const Message m = message({QStringLiteral("a@b.c")}, QStringLiteral("s"), QStringLiteral("b"));
  ASSERT_TRUE(sys::mail::send(m, false, QString()).ok);
  ASSERT_TRUE(sys::mail::send(m, false, ini).ok);
  ASSERT_TRUE(sys::mail::send(m, true, QString()).ok);
  const QString real = QFileInfo(home).canonicalFilePath();
  EXPECT_EQ(stubs.workingFolders(QStringLiteral("sendmail")), (QStringList{real, real}));
  EXPECT_EQ(stubs.workingFolders(QStringLiteral("xdg-email")), QStringList{real});
}
