// Sending one message: through the desktop's mail program (xdg-email) or
// unattended through a sendmail-compatible command, against recording
// stand-ins of both.
#include "platform/sys/Mail.h"

#include "MailStubs.h"
#include "TestEnv.h"

#include <QFile>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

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
