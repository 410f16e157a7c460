#pragma once
// A Hayes-compatible modem on a serial port, and the hand-off of a number to
// the desktop's telephone program.
//
// Modem commands are written as the dialer settings keep them: "^M" stands
// for a carriage return and "~" for a half-second pause ("+++~~~ATH0^M").
// The port is opened at 9600 baud, 8 data bits, no parity, one stop bit; a
// port that refuses DTR (a pseudo-terminal) is used all the same.
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QSerialPort;

namespace tel {

// "Com1".."Com4": `configured` when it names a device, else /dev/ttyS0 ..
// /dev/ttyS3. Other numbers give an empty name.
QString ComPortDevice(int comNumber, const QString& configured);

class HayesModem {
 public:
  HayesModem();
  ~HayesModem();
  HayesModem(const HayesModem&) = delete;
  HayesModem& operator=(const HayesModem&) = delete;

  // Opens the device; false when it cannot be opened (nothing is held then).
  bool open(const QString& device);
  bool isOpen() const;
  // Sends `command` ("~" pauses, "^M" carriage returns). With `awaitReply`
  // it then waits a while for the modem's answer line ("OK", "ERROR", ...)
  // and gives it; empty when none came.
  QString send(const QString& command, bool awaitReply);
  // Sends the hang-up command and closes the port.
  void hangup(const QString& hangupCommand);
  void close();

 private:
  std::unique_ptr<QSerialPort> port_;
  QByteArray pending_;
};

// The tel: address of a number as typed: letters kept, everything a tel:
// address cannot hold percent-encoded.
QUrl TelAddress(const QString& number);
// Whether the desktop names a program for tel: addresses (its default
// handler of the x-scheme-handler/tel type, as xdg-mime, the system's,
// reports it). Without an xdg-mime that may run, `why` says which was not
// used and why.
bool HasSystemDialer(QString* why = nullptr);
// Hands the number to the desktop's telephone program (through the desktop
// opener and its test hook): dialled, no such program set up on this
// machine (nothing is handed on), or handed on and refused; `why` gets what
// HasSystemDialer or the desktop opener said.
enum class SystemDial { Dialled, NoDialer, Refused };
SystemDial DialWithSystemDialer(const QString& number, QString* why = nullptr);

namespace testing {
// The length of one "~" pause and the wait for a modem's answer, in
// milliseconds (500 and 3000 unless set); a negative value restores them.
void setPauseMs(int ms);
void setReplyTimeoutMs(int ms);
// Whether the desktop has a telephone program, in place of asking it;
// std::nullopt asks the desktop again.
void setSystemDialerPresent(std::optional<bool> present);
}  // namespace testing

}  // namespace tel
