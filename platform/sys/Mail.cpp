#include "platform/sys/Mail.h"

#include "platform/sys/Approval.h"
#include "platform/sys/OpenFolder.h"
#include "platform/sys/PrivateFolder.h"
#include "platform/sys/SaveFile.h"
#include "platform/sys/TestPoint.h"
#include "platform/sys/WinIniFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <QUuid>

#include <unistd.h>

#include <cerrno>

namespace sys::mail {

namespace {

constexpr int kWaitMs = 120000;   // a mail command that takes longer is given up

bool isAscii(const QString& s) {
  for (QChar c : s)
    if (c.unicode() > 0x7e) return false;
  return true;
}

// A header value, encoded words when it is not plain ASCII.
QByteArray headerText(const QString& value) {
  const QString line = oneLine(value);
  if (isAscii(line)) return line.toLatin1();
  QByteArray out, chunk;
  auto flush = [&] {
    if (chunk.isEmpty()) return;
    if (!out.isEmpty()) out += "\n ";
    out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
    chunk.clear();
  };
  for (int i = 0; i < line.size(); ++i) {
    // A surrogate pair stays in one word.
    const int n = line.at(i).isHighSurrogate() && i + 1 < line.size() ? 2 : 1;
    const QByteArray bytes = line.mid(i, n).toUtf8();
    if (chunk.size() + bytes.size() > 45) flush();
    chunk += bytes;
    i += n - 1;
  }
  flush();
  return out;
}

QByteArray base64Lines(const QByteArray& data) {
  const QByteArray b = data.toBase64();
  QByteArray out;
  for (qsizetype i = 0; i < b.size(); i += 76) out += b.mid(i, 76) + '\n';
  return out;
}

QString normalLines(const QString& body) {
  QString s = body;
  s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

// The text part's headers and content.
QByteArray textPart(const QString& body) {
  QByteArray text = normalLines(body).toUtf8();
  if (!text.endsWith('\n')) text += '\n';
  bool plain = !text.contains('\0');
  for (const QByteArray& line : text.split('\n'))
    if (line.size() > 900) plain = false;
  QByteArray out = "Content-Type: text/plain; charset=UTF-8\n";
  if (plain) return out + "Content-Transfer-Encoding: 8bit\n\n" + text;
  return out + "Content-Transfer-Encoding: base64\n\n" + base64Lines(text);
}

QByteArray fileNameParameter(const QString& name) {
  bool simple = isAscii(name);
  for (QChar c : name)
    if (c == u'"' || c == u'\\' || c.unicode() < 0x20) simple = false;
  if (simple) return "filename=\"" + name.toLatin1() + "\"";
  return "filename*=UTF-8''" + QUrl::toPercentEncoding(name);
}

QString firstLine(const QByteArray& text) {
  for (const QByteArray& line : text.split('\n')) {
    const QString t = QString::fromLocal8Bit(line).trimmed();
    if (!t.isEmpty()) return t;
  }
  return QString();
}

Result failed(const QString& text) { return Result{false, text}; }

Result checkRecipients(const Message& m) {
  if (m.to.isEmpty()) return failed(sendError(QStringLiteral("no recipient"), kUnknownRecipient));
  for (const QString& a : m.to)
    if (!isPlainAddress(a)) return failed(sendError(QStringLiteral("unknown recipient \"%1\"").arg(oneLine(a)), kUnknownRecipient));
  return Result{true, QString()};
}

// The attachment of `m` opened through the gate (another user's link not
// followed, only a regular file); -1 with the message for the user in
// `error` otherwise.
int openAttachment(const Message& m, Result* error) {
  const int fd = openSavedFile(m.attachment);
  if (fd >= 0) return fd;
  const int err = errno;
  *error = failed(sendError(err == ENOENT ? QStringLiteral("attachment not found \"%1\"").arg(m.attachment)
                                          : QStringLiteral("the attachment \"%1\" was not read: %2")
                                                .arg(m.attachment, whyNotRead(m.attachment, err)),
                            kFailure));
  return -1;
}

// What the desktop's mail hand-off says by its exit status (its own error
// output names the shell tools it tripped over, which helps nobody).
QString handOffReason(int status) {
  switch (status) {
    case 1: return QStringLiteral("the mail program was called wrongly");
    case 2: return QStringLiteral("the attachment does not exist");
    case 3:
      return QStringLiteral(
          "no mail program is set up on this computer to take it. Make one the default for mailto: links in "
          "your desktop's settings (or with the command \"xdg-mime default <program>.desktop "
          "x-scheme-handler/mailto\"), or untick \"Interactive?\" to send it through the local mail command");
    case 4: return QStringLiteral("the mail program could not take the message");
    case 5: return QStringLiteral("no permission to read the attachment");
    default: return QString();
  }
}

// Runs `program` (no shell) with `input` on its standard input. `reasonOf`
// words a failing exit status; without it (or when it has no words for the
// status) the command's first line of error output is the reason.
Result run(const QString& program, const QStringList& args, const QByteArray& input,
           QString (*reasonOf)(int) = nullptr) {
  QProcess p;
  p.setProgram(program);
  p.setArguments(args);
  // It starts in the user's home, never in the current folder (a shared
  // program or data folder, where a name it looks up could be anyone's),
  // and finds nothing of others' on PATH.
  approval::prepareStart(p);
  p.start();
  const QString name = QFileInfo(program).fileName();
  if (!p.waitForStarted(kWaitMs))
    return failed(sendError(QStringLiteral("%1 could not be started: %2").arg(name, p.errorString()), kFailure));
  if (!input.isEmpty()) p.write(input);
  p.closeWriteChannel();
  if (!p.waitForFinished(kWaitMs)) {
    p.kill();
    p.waitForFinished(2000);
    return failed(sendError(QStringLiteral("%1 did not finish").arg(name), kFailure));
  }
  if (p.exitStatus() != QProcess::NormalExit)
    return failed(sendError(QStringLiteral("%1 ended abnormally").arg(name), kFailure));
  if (p.exitCode() != 0) {
    QString reason = reasonOf ? reasonOf(p.exitCode()) : QString();
    if (reason.isEmpty()) reason = firstLine(p.readAllStandardError());
    if (reason.isEmpty()) reason = firstLine(p.readAllStandardOutput());
    if (reason.isEmpty()) reason = QStringLiteral("%1 ended with status %2").arg(name).arg(p.exitCode());
    while (reason.endsWith(QLatin1Char('.'))) reason.chop(1);
    return failed(sendError(reason, p.exitCode()));
  }
  return Result{true, QString()};
}

// The command sent through when the settings file names none: the system's
// sendmail (systemProgram).
QStringList builtInCommand() { return {QStringLiteral("sendmail"), QStringLiteral("-t"), QStringLiteral("-i")}; }

// The sentences a refused mail command's message closes with: the first
// (the caller ends it) and the last.
QString refusedCommandAdvice() {
  return QStringLiteral("Nothing was sent. Such a command starts only when nobody but you or the system can change its "
                        "program and the files it names");
}
QString ownMailProgramAdvice() {
  return QStringLiteral("to send through your own mail program instead, tick \"Interactive?\" and send to one contact at "
                        "a time.");
}

// Why the mail command `shown` that the settings file `file` names did not
// start, and what to do.
QString refusedMessage(const QString& shown, const QString& file, const approval::Refusal& refusal) {
  using Kind = approval::Refusal::Kind;
  switch (refusal.kind) {
    case Kind::NotRegistered:
      return QStringLiteral("The e-mail message was not sent: the mail command %1 that the setting Command under "
                            "[Email] of the shared settings file %2 names is not a program registered on this "
                            "computer for sending mail%3. From a settings file others can change, only the system's "
                            "sendmail starts, with no options but -t, -i, -oi, -f ADDRESS and -F NAME. Nothing was "
                            "sent. To send through a mail program of your own, tick \"Interactive?\" and send to one "
                            "contact at a time, or start Ombrex from a program folder of your own whose settings file "
                            "names your mail command.")
          .arg(shown, file, refusal.why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(refusal.why));
    case Kind::Changeable:
      return QStringLiteral("The e-mail message was not sent: the mail command %1 that the settings file %2 names "
                            "was not started, since others can change what it runs: %3. %4; %5")
          .arg(shown, file, refusal.why, refusedCommandAdvice(), ownMailProgramAdvice());
    case Kind::Unreadable:
      return QStringLiteral("The e-mail message was not sent: the mail command %1 that the settings file %2 names "
                            "was not started, since it cannot be checked: %3. Nothing was sent.")
          .arg(shown, file, refusal.why);
    case Kind::Declined:
    case Kind::None:
      break;
  }
  return QStringLiteral("The e-mail message was not sent: the mail command %1 that the shared settings file %2 "
                        "names was not started, since you did not allow it. Nothing was sent. To use it, send again "
                        "and answer Yes; %3")
      .arg(shown, file, ownMailProgramAdvice());
}

// A system's words for a message: its last full stop goes (the message puts
// its own).
QString clause(const std::string& text) {
  QString t = QString::fromLocal8Bit(text.c_str());
  while (t.endsWith(QLatin1Char('.'))) t.chop(1);
  return t;
}

// A copy of the attachment's one reading (`m.attachmentData`) for the mail
// program, which opens what it is handed on its own time, maybe after the
// send returned: under the attachment's own file name in a new hand-off
// folder of the user's private runtime folder, 0600. Its path in `copy`.
Result privateCopy(const Message& m, QString* copy) {
  const auto refused = [&](const QString& why) {
    return failed(sendError(
        QStringLiteral("the attachment \"%1\" could not be copied for the mail program: %2").arg(m.attachment, why),
        kFailure));
  };
  std::string why;
  const std::string runtime = runtimeFolder(&why);
  if (runtime.empty()) return refused(clause(why));
  const std::string name = QFile::encodeName(QFileInfo(m.attachment).fileName()).toStdString();
  const OpenFolder folder = makeHandOffCopy(runtime, name, m.attachmentData->toStdString(), &why);
  if (!folder.ok()) return refused(clause(why));
  *copy = QFile::decodeName(folder.pathOf(name).c_str());
  return Result{true, QString()};
}

// The [Email] Command of the settings file `name` in the open folder `folder`.
QStringList commandIn(const OpenFolder& folder, const QString& name) {
  QString text;
  // Read through the folder as it is open, never by its name again.
  if (folder.ok() && !name.isEmpty())
    text = WinIniFile(QStringLiteral("/proc/self/fd/%1/%2").arg(folder.fd()).arg(name))
               .readString(QStringLiteral("Email"), QStringLiteral("Command"))
               .trimmed();
  QStringList words = QProcess::splitCommand(text);
  if (words.isEmpty()) words = builtInCommand();
  return words;
}

// The folder of the settings file `settingsFile`, opened once.
OpenFolder settingsFolder(const QString& settingsFile) {
  if (settingsFile.isEmpty()) return OpenFolder();
  std::string folder, name;
  splitPath(QFile::encodeName(settingsFile).toStdString(), folder, name);
  OpenFolder open = OpenFolder::openFollowing(folder);
  return open.ok() ? std::move(open) : OpenFolder::adopt(-1, folder);
}

}  // namespace

QString oneLine(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (QChar c : s) out += (c.unicode() < 0x20 || c.unicode() == 0x7f) ? QChar(u' ') : c;
  return out;
}

bool isPlainAddress(const QString& address) {
  const qsizetype at = address.indexOf(QLatin1Char('@'));
  if (at <= 0 || at != address.lastIndexOf(QLatin1Char('@')) || at == address.size() - 1) return false;
  for (QChar c : address) {
    const char16_t u = c.unicode();
    if (u <= 0x20 || u == 0x7f || c.isSpace()) return false;
    switch (u) {
      case u',': case u';': case u'<': case u'>': case u'"': case u'(': case u')': case u'[': case u']':
      case u'\\':
        return false;
      default:
        break;
    }
  }
  return true;
}

QString sendError(const QString& reason, int code) {
  return QStringLiteral("The e-mail message was not sent (error code %1): %2.").arg(code).arg(reason);
}

QString mailtoAddress(const Message& m) {
  QStringList to;
  for (const QString& a : m.to) to << QString::fromLatin1(QUrl::toPercentEncoding(a, "@"));
  QString body = normalLines(m.body);
  body.replace(QLatin1String("\n"), QLatin1String("\r\n"));
  return QStringLiteral("mailto:") + to.join(QLatin1Char(',')) + QStringLiteral("?subject=") +
         QString::fromLatin1(QUrl::toPercentEncoding(oneLine(m.subject))) + QStringLiteral("&body=") +
         QString::fromLatin1(QUrl::toPercentEncoding(body));
}

QByteArray mimeMessage(const Message& m, QString* error) {
  QByteArray head;
  QStringList to;
  for (const QString& a : m.to) to << oneLine(a);
  head += "To: " + headerText(to.join(QStringLiteral(", "))) + '\n';
  head += "Subject: " + headerText(m.subject) + '\n';
  head += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + '\n';
  head += "MIME-Version: 1.0\n";
  if (m.attachment.isEmpty()) return head + textPart(m.body);

  Message read = m;
  if (!read.attachmentData) {
    if (const Result r = readAttachment(read); !r.ok) {
      if (error) *error = r.error;
      return QByteArray();
    }
  }
  const QByteArray& data = *read.attachmentData;
  const QByteArray boundary = "=_" + QUuid::createUuid().toByteArray(QUuid::Id128);
  QByteArray out = head + "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\n\n";
  out += "--" + boundary + '\n' + textPart(m.body);
  out += "--" + boundary + "\nContent-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n";
  out += "Content-Disposition: attachment; " + fileNameParameter(QFileInfo(m.attachment).fileName()) + "\n\n";
  out += base64Lines(data);
  out += "--" + boundary + "--\n";
  return out;
}

Result readAttachment(Message& m) {
  if (m.attachment.isEmpty() || m.attachmentData) return Result{true, QString()};
  Result error;
  const int fd = openAttachment(m, &error);
  if (fd < 0) return error;
  QFile f;
  const bool opened = f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
  if (!opened) ::close(fd);
  QByteArray data = opened ? f.readAll() : QByteArray();
  if (!opened || f.error() != QFileDevice::NoError)
    return failed(sendError(QStringLiteral("the attachment \"%1\" was not read: %2").arg(m.attachment, f.errorString()),
                            kFailure));
  m.attachmentData = std::move(data);
  return Result{true, QString()};
}

QStringList mailCommand(const QString& settingsFile) {
  const OpenFolder folder = settingsFolder(settingsFile);
  return commandIn(folder, QFileInfo(settingsFile).fileName());
}

Result approvedCommand(const QString& settingsFile, QStringList* command, QWidget* parent) {
  // The folder is opened once: the command is read from it and the approval
  // judges it, whatever its name leads to meanwhile.
  OpenFolder folder = settingsFolder(settingsFile);
  const QString fileName = QFileInfo(settingsFile).fileName();
  const QStringList words = commandIn(folder, fileName);
  // The bare name "sendmail" is the system's (found where the system keeps
  // it, whatever PATH says, and judged); any other program as named.
  const bool sendmail = words.first() == builtInCommand().first();
  const approval::SystemProgram system =
      sendmail ? approval::systemProgram({words.first()}) : approval::SystemProgram{};
  const QString program = sendmail ? system.path : approval::resolveProgram(words.first());
  if (program.isEmpty() && !system.notUsed.isEmpty())
    return failed(QStringLiteral("The e-mail message was not sent: no sendmail could be used: %1. %2: a sendmail "
                                 "of the system, or one of your own on your PATH; %3")
                      .arg(system.notUsed, refusedCommandAdvice(), ownMailProgramAdvice()));
  if (program.isEmpty())
    return failed(QStringLiteral("E-mail cannot be sent unattended: the mail command \"%1\" was not found on this "
                                 "computer. A local mailer (a sendmail-compatible program) is needed for this. "
                                 "Nothing was sent.")
                      .arg(words.first()));
  QStringList resolved = words;
  resolved[0] = program;
  // The built-in command is the system's sendmail by its fixed name: not a
  // setting, so nothing is asked; systemProgram judged what it runs.
  if (words != builtInCommand()) {
    const QString shownFile = QDir::cleanPath(QFileInfo(settingsFile).absoluteFilePath());
    const approval::Request request{QStringLiteral("Mail command"), QStringLiteral("send e-mail"),
                                    approval::Job::MailCommand, approval::Source{std::move(folder), fileName},
                                    resolved};
    approval::Launch launch;
    approval::Refusal refusal;
    if (!approval::mayRun(request, parent, &launch, &refusal))
      return failed(refusedMessage(approval::shownCommand(resolved), shownFile, refusal));
    resolved = launch.command();
  }
  if (command) *command = resolved;
  return Result{true, QString()};
}

Result sendThrough(const Message& m, const QStringList& command) {
  if (Result r = checkRecipients(m); !r.ok) return r;
  if (command.isEmpty()) return failed(sendError(QStringLiteral("no mail command"), kFailure));
  QString error;
  const QByteArray message = mimeMessage(m, &error);
  if (!error.isEmpty()) return failed(error);
  return run(command.first(), command.mid(1), message);
}

Result send(const Message& m, bool reviewed, const QString& settingsFile, QWidget* parent) {
  if (Result r = checkRecipients(m); !r.ok) return r;
  if (reviewed) {
    const approval::SystemProgram handOff = approval::systemProgram({QStringLiteral("xdg-email")});
    const QString& program = handOff.path;
    if (program.isEmpty() && !handOff.notUsed.isEmpty())
      return failed(QStringLiteral("The message cannot be handed to your mail program: %1. %2: the system's "
                                   "xdg-email, or one of your own on your PATH.")
                        .arg(handOff.notUsed, refusedCommandAdvice()));
    if (program.isEmpty())
      return failed(QStringLiteral("The message cannot be handed to your mail program: the command \"xdg-email\" "
                                   "(package xdg-utils) was not found on this computer. Nothing was sent."));
    QStringList args;
    if (!m.attachment.isEmpty()) {
      // The mail program opens what it is handed when it likes: it gets the
      // program's private copy of the one reading through the gate, never
      // the file's own name, which another user may point elsewhere before
      // the mail program opens it.
      Message read = m;
      if (Result r = readAttachment(read); !r.ok) return r;
      testpoint::reach("mail.attachmentread");
      QString copy;
      if (Result r = privateCopy(read, &copy); !r.ok) return r;
      args << QStringLiteral("--attach") << copy;
    }
    args << mailtoAddress(m);
    return run(program, args, QByteArray(), handOffReason);
  }
  // The attachment is read before anything is asked: a file that cannot be
  // sent asks nothing.
  Message read = m;
  if (Result r = readAttachment(read); !r.ok) return r;
  QStringList command;
  if (Result r = approvedCommand(settingsFile, &command, parent); !r.ok) return r;
  return sendThrough(read, command);
}

void removeEarlierCopies() {
  const std::string runtime = runtimeFolder();
  if (!runtime.empty()) removeHandOffFolders(runtime);
}

}  // namespace sys::mail
