// Sending one message: through the desktop's mail program (xdg-email) or
// unattended through a sendmail-compatible command, against recording
// stand-ins of both.
#include "platform/sys/Mail.h"
#include "platform/ui/MessageBox.h"

#include "MailStubs.h"
#include "OtherUser.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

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
  EXPECT_EQ(args[1], m.attachment);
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

// A mail script named by a shared settings file: in a folder the group may
// write it is never started, asked or not, and the message names the folder
// and says what to do. In a folder only the user can write it is asked for
// once; a later change of the script by the user asks nothing (nobody else
// could have made it).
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

  const QString theirs = office + QStringLiteral("/mailer.sh");
  script(theirs, "theirs");
  ASSERT_TRUE(otheruser::write(ini, "[Email]\nCommand=/bin/sh " + theirs.toUtf8() + " -t -i\n"));
  const sys::mail::Result refused = sys::mail::send(m, false, ini);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error,
            QStringLiteral("The e-mail message was not sent: the mail command /bin/sh %1 -t -i that the shared settings "
                           "file %2 names was not started, since others can change what it runs: the folder %3 %4. "
                           "Nothing was sent. Such a command starts only when nobody but "
                           "you or the system can change its program and the files it names; to send through your "
                           "own mail program instead, tick \"Interactive?\" and send to one contact at a time.")
                .arg(theirs, ini, office, otheruser::writtenBy()));
  EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());   // nothing asked
  EXPECT_TRUE(ran().isEmpty());

  const QString own = mine + QStringLiteral("/mailer.sh");
  script(own, "one");
  ASSERT_TRUE(otheruser::write(ini, "[Email]\nCommand=/bin/sh " + own.toUtf8() + " -t -i\n"));
  ui::testing::setNextAnswer(ui::IdYes);
  ASSERT_TRUE(sys::mail::send(m, false, ini).ok);
  EXPECT_EQ(ui::testing::shownBoxes().size(), 1);
  script(own, "two");
  ASSERT_TRUE(sys::mail::send(m, false, ini).ok);
  EXPECT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ran(), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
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
