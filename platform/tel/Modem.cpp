/*
 * Drives a serial modem with text commands and hands phone numbers to the desktop's tel: handler.
 * HayesModem holds at most one open QSerialPort; send writes a command in chunks split at pause
 * marks and, when asked, gathers read bytes into pending_ until a final answer line arrives or the
 * reply time runs out. Bytes read after a returned answer stay in pending_ for the next send,
 * while open and close clear them. The pause length, the reply wait and a preset dialer answer are
 * file-level state that the testing functions set.
 */
#include "platform/tel/Modem.h"

#include "platform/sys/Approval.h"
#include "platform/sys/Launch.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QSerialPort>
#include <QThread>

namespace tel {

namespace {

constexpr int kDefaultPauseMs = 500;
constexpr int kDefaultReplyMs = 3000;
int g_pauseMs = kDefaultPauseMs;
int g_replyMs = kDefaultReplyMs;
// Empty means the desktop is asked on every call; only the testing hook sets it, as
// HasSystemDialer never stores its result.
std::optional<bool> g_dialerPresent;

// The answers a modem ends a command with.
bool isFinalAnswer(const QByteArray& line) {
  // Matched as prefixes, so "CONNECT 9600" ends the wait as "CONNECT" does; "RING" ends it too.
  static const char* const answers[] = {"OK", "CONNECT", "BUSY", "VOICE", "NO CARRIER", "NO DIALTONE", "ERROR", "RING"};
  for (const char* a : answers)
    if (line.startsWith(a)) return true;
  return false;
}

}  // namespace

// Only Com1 to Com4 map to a device; a blank configured name falls back to /dev/ttyS numbered one
// lower, so 2 gives /dev/ttyS1.
QString ComPortDevice(int comNumber, const QString& configured) {
  if (comNumber < 1 || comNumber > 4) return {};
  const QString named = configured.trimmed();
  if (!named.isEmpty()) return named;
  return QStringLiteral("/dev/ttyS%1").arg(comNumber - 1);
}

HayesModem::HayesModem() = default;

HayesModem::~HayesModem() { close(); }

bool HayesModem::open(const QString& device) {
  // A port held before is closed first, so a failed open leaves none held.
  close();
  auto port = std::make_unique<QSerialPort>();
  port->setPortName(device);
  if (!port->open(QIODevice::ReadWrite)) return false;
  // Settings a device (a pseudo-terminal) does not support are no reason
  // to give up the port.
  port->setBaudRate(QSerialPort::Baud9600);
  port->setDataBits(QSerialPort::Data8);
  port->setParity(QSerialPort::NoParity);
  port->setStopBits(QSerialPort::OneStop);
  port->setFlowControl(QSerialPort::NoFlowControl);
  port->setDataTerminalReady(true);
  // Errors left by settings the device rejected are cleared so that the port starts without an
  // error state.
  port->clearError();
  port_ = std::move(port);
  pending_.clear();
  return true;
}

bool HayesModem::isOpen() const { return port_ && port_->isOpen(); }

QString HayesModem::send(const QString& command, bool awaitReply) {
  if (!isOpen()) return {};
  QString text = command;
  // Example: "+++~ATH0^M" writes "+++", sleeps g_pauseMs, then writes "ATH0" followed by a
  // carriage return.
  text.replace(QLatin1String("^M"), QLatin1String("\r"));
  QByteArray chunk;
  auto flush = [this, &chunk] {
    if (chunk.isEmpty()) return;
    port_->write(chunk);
    port_->waitForBytesWritten(g_replyMs);
    chunk.clear();
  };
  for (const QChar c : text) {
    if (c == QLatin1Char('~')) {
      flush();
      QThread::msleep(static_cast<unsigned long>(g_pauseMs));
    } else {
      // toLatin1 gives 0 for a character beyond Latin-1, so such a character is sent as a zero
      // byte.
      chunk.append(static_cast<char>(c.toLatin1()));
    }
  }
  flush();
  if (!awaitReply) return {};
  QDeadlineTimer deadline(g_replyMs);
  while (!deadline.hasExpired()) {
    // The answer's lines; an echoed command is skipped.
    int end;
    // A line ends at LF or, when no LF is buffered, at CR; lines that are not final answers, such
    // as the echoed command, are dropped.
    while ((end = pending_.indexOf('\n')) >= 0 || (end = pending_.indexOf('\r')) >= 0) {
      const QByteArray line = pending_.left(end).trimmed();
      pending_.remove(0, end + 1);
      if (isFinalAnswer(line)) return QString::fromLatin1(line);
    }
    // Waits only for the time left on the deadline, so the whole wait stays within g_replyMs; no
    // data in that time gives an empty answer.
    if (!port_->waitForReadyRead(static_cast<int>(deadline.remainingTime()))) break;
    pending_.append(port_->readAll());
  }
  return {};
}

void HayesModem::hangup(const QString& hangupCommand) {
  if (!isOpen()) return;
  // The hang-up command is sent without waiting for an answer, since the port is closed right
  // after.
  send(hangupCommand, false);
  close();
}

void HayesModem::close() {
  if (!port_) return;
  if (port_->isOpen()) port_->close();
  port_.reset();
  pending_.clear();
}

QUrl TelAddress(const QString& number) {
  // Visual separators and the dial characters stay readable; "#" is encoded,
  // since a bare one would start the address's fragment and drop the digits
  // after it.
  const QByteArray kept = QUrl::toPercentEncoding(number.trimmed(), "+-.()*,");
  return QUrl(QStringLiteral("tel:") + QString::fromLatin1(kept), QUrl::StrictMode);
}

// `why` is cleared first so a message from an earlier call never goes with this result.
bool HasSystemDialer(QString* why) {
  if (why) why->clear();
  if (g_dialerPresent) return *g_dialerPresent;
  // The desktop is asked through its own program, the system's.
  const sys::approval::SystemProgram mime = sys::approval::systemProgram({QStringLiteral("xdg-mime")});
  if (mime.path.isEmpty()) {
    if (why && !mime.notUsed.isEmpty())
      *why = QStringLiteral("The desktop was not asked for its telephone program: %1.").arg(mime.notUsed);
    return false;
  }
  QProcess query;
  sys::approval::prepareStart(query);
  query.start(mime.path, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/tel")});
  // A query that does not finish within five seconds is killed and counts as no dialer.
  if (!query.waitForFinished(5000)) {
    query.kill();
    query.waitForFinished(1000);
    return false;
  }
  // A handler counts only when xdg-mime exited normally with status 0 and printed a non-empty
  // name.
  return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
         !query.readAllStandardOutput().trimmed().isEmpty();
}

// An address that is not valid counts as refused, not as a missing dialer.
SystemDial DialWithSystemDialer(const QString& number, QString* why) {
  if (!HasSystemDialer(why)) return SystemDial::NoDialer;
  const QUrl address = TelAddress(number);
  return address.isValid() && sys::openDesktopUrl(address, why) ? SystemDial::Dialled : SystemDial::Refused;
}

namespace testing {
// Zero is kept as given: no pause, or an answer wait that ends at once.
void setPauseMs(int ms) { g_pauseMs = ms < 0 ? kDefaultPauseMs : ms; }
void setReplyTimeoutMs(int ms) { g_replyMs = ms < 0 ? kDefaultReplyMs : ms; }
void setSystemDialerPresent(std::optional<bool> present) { g_dialerPresent = present; }
}  // namespace testing

}  // namespace tel
