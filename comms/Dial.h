#pragma once
// Placing a call: the call state shared with the call timer, the rules of
// the dialer (what is dialled, what the modem is sent, which event rows a
// call leaves) and the dialer window TfrmDial.
//
// The call state: whose call it is, its one-letter result and the number
// dialled. The dialer (and "Answer call", which sets the result "I") writes
// it; the call timer reads it when it records the call.
//
// The dialer window places a call to the main window's current contact: the
// user picks one of the contact's eight phones or types a number, checks the
// prefix, number and suffix the dialing rules propose, dials through the
// configured device (the desktop's telephone program when no modem is set
// up or the system dialer is chosen, the telephony hand-off, a modem on a
// serial port) and presses OK when the
// phone rings. The device then lets go of the line, the call clock starts
// and the window asks for the outcome: a successful call, a message left or
// a voice mail goes on to the call timer; busy and no answer are recorded at
// once as completed calls. Every outcome but success offers a follow-up call.
//
// A call started by the event editor's "Dial now" has a row of Type
// "ATTEMPT" (the scheduled call it came from): cancelling before an outcome
// gives the scheduled call back as it was, a successful call or a declined
// follow-up deletes it, and an accepted follow-up reuses it.
#include <QDateTime>
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QWidget;
class TAnimated;
class ContactScreen;
namespace dbe {
class Cursor;
class Database;
}  // namespace dbe
namespace tel {
class HayesModem;
}

namespace dial {

// Widths the values are cut to when they are set.
inline constexpr int kCallRecnoRoom = 25;
inline constexpr int kDialedNumberRoom = 20;
inline constexpr int kDialedPhoneDescRoom = 10;

// The Recno of the call's contact.
extern QString CallRecno;
// "S" successful, "L" left message, "V" voice mail, "N" no answer, "B" busy,
// "I" incoming.
extern QString CallResultCode;
// The number as dialled, and the description of the phone dialled
// ("ManualDial" for a typed number).
extern QString DialedNumber;
extern QString DialedPhoneDesc;
// The Summary "Dial now" hands over for the call it starts. It reaches the
// call timer only when that call is timed; the dialer forgets it on every
// other way out, so it never labels another call.
extern QString PendingCallSummary;

// The result of an incoming call.
inline constexpr const char* kIncoming = "I";
inline constexpr const char* kAttemptType = "ATTEMPT";

// ---- what is dialled --------------------------------------------------------------------------
// The dial characters of a number part: digits, "*", "#", ",", blanks, "-",
// "(" and ")"; anything else (a line break or ";" from an imported field)
// is dropped, so it can never end the modem's dial command.
QString DialCharacters(const QString& number);
// The dial string: below mode 2 the number as it stands; else the prefix, a
// blank, the number's keypad digits (dial characters only, its own trunk "1"
// dropped when the prefix after the outside line already dials one), a blank
// and the suffix.
QString DialString(int mode, const QString& outsideLine, const QString& prefix, const QString& number,
                   const QString& suffix);
// The modem commands: initialisation, the configuration for a DialSpeed
// (4 and 3 "ATS11=60^M", 2 90, 1 120, 0 160; negative "ATE1Q0X1V1^M"), the
// dial command (tone "ATDT", pulse "ATDP"), its terminator and the hang-up.
inline constexpr const char* kModemInit = "ATZ^M";
inline constexpr const char* kDialTerminator = "^M";
inline constexpr const char* kModemHangup = "+++~~~ATH0^M";
QString ModemConfigCommand(int dialSpeed);
QString ModemDialCommand(bool tone);
// The device of "Com"n: [ComPorts] Comn of the settings file, else
// /dev/ttyS(n-1).
QString ModemDevice(int comNumber);

// ---- the event rows of a call ---------------------------------------------------------------
// Each works on an EVENT.DB cursor of the caller's (its index is switched to
// "iRecnoType"); engine errors reach the caller.
// True when the contact has an ATTEMPT row; the cursor stands on it.
bool FindAttempt(dbe::Cursor& events, const QString& recno);
// The ATTEMPT row becomes the scheduled call again: Type "CALL", Status "H",
// not completed, its date and time unchanged. Nothing when there is none.
void ConvertAttemptToScheduled(dbe::Cursor& events, const QString& recno);
// Deletes the ATTEMPT row when there is one.
void DeleteAttempt(dbe::Cursor& events, const QString& recno);
// The completed CALL row of a busy ("B") or unanswered ("N") call at `now`
// (the first free second from it): ElapsedTime 0, Where the number and the
// phone's description, Summary "BUSY" or "NO ANSWER".
void RecordBusyNoAnswer(dbe::Cursor& events, const QString& recno, const QString& code, const QString& number,
                        const QString& phoneDesc, const QDateTime& now);
// The follow-up call `delayMinutes` after now (capped at 23:59, the first
// free second from there): the ATTEMPT row moved there when there is one
// (its Summary, Where and Memo kept), else a new "Scheduled phone call";
// Status "H", not completed, the default duration and alarm lead of a CALL
// from `settings`, alarm on. Gives the time it got.
QTime ScheduleFollowUp(dbe::Cursor& events, dbe::Cursor* settings, const QString& recno, int delayMinutes,
                       const QDateTime& now);
// The contact's DateAttempt := `day` (the cursor's controls held meanwhile).
void StampDateAttempt(dbe::Cursor& contact, const QDate& day);

}  // namespace dial

// What the dialer takes from the main window.
struct DialHandovers {
  dbe::Cursor* tblContact = nullptr;    // on the contact called
  dbe::Cursor* tblSettings = nullptr;   // the settings row the dialing rules read
  dbe::Cursor* tblExchange = nullptr;   // the exchange list
  dbe::Database* database = nullptr;    // where EVENT.DB is
  QString contactName;                  // "FirstName LastName"
  // Refreshes the main window's event cursors after a row was written.
  std::function<void()> refreshEvents;
  // The event editor on the follow-up call, "Mark as done" hidden, modal.
  std::function<void(QWidget* owner, const QDate&, const QTime&, const QString& recno)> editFollowUp;
  // Starts the call clock now; gives the start.
  std::function<QDateTime()> startClock;
  // The start of the call clock.
  std::function<QDateTime()> clockStart;
  // Times the connected call (S, L, V) in the call timer; false when a call
  // is already timed ("Phone call already in progress." was shown).
  std::function<bool()> openCallTimer;
  std::function<void(int context)> showHelp;
  bool animations = false;
};

class TfrmDial : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmDial(DialHandovers handovers, QWidget* parent = nullptr);
  ~TfrmDial() override;

  DialHandovers handovers;
  bool quickDial = false;
  int quickDialPhone = 0;   // 1-8
  QString phoneExt;         // the extension of the phone chosen
  bool usedModem = false;   // the last dial opened the serial port

  // ---- choice panel ----
  QWidget* pnlDial;
  QLineEdit* Edit1;
  QWidget* Panel1;   // the digits
  QRadioButton* rbDial[8];
  QRadioButton* rbDialManual;
  QRadioButton *rbLocal, *rbSpecial, *rbLong, *rbTollFree;
  QLabel* lblCarrier;
  QComboBox* cbCarrier;
  QLineEdit *edPrefix, *edNumber, *edSuffix;
  QPushButton *btDialOK, *btDialCancel, *btHelp;
  // ---- dialling panel ----
  QWidget* pnlDialing;
  QLabel *lblName, *lblNumber;
  TAnimated* aniDial;
  QPushButton *btDialedOK, *btDialedCancel;
  // ---- outcome panel ----
  QWidget* pnlOutcome;
  QLabel *lblOutWho, *lblOutNum, *pnlTimer;
  QRadioButton *rbSuccess, *rbLeftMessage, *rbVoiceMail, *rbNoAnswer, *rbBusy;
  QPushButton *btOutcomeOK, *btOutcomeCancel;
  // ---- schedule panel ----
  QWidget* pnlSchedule;
  QLabel *lblSchedule, *lblAction, *pnlTimer2;
  QRadioButton *rb5min, *rb15min, *rb20min, *rb30min, *rb1Hr, *rb2Hr;
  QPushButton *btScheduleOK, *btScheduleCancel;
  QTimer* Timer1;

  // Runs the first-show logic before the window appears.
  int exec() override;

  // ---- the choice logic ----
  void setEditText(int index);
  void clearOutPrefixSuffix(int index);
  void DialClick(int tag);
  // ---- devices ----
  bool dialphone(const QString& dialString);
  void hangup();
  // ---- handlers ----
  void btDialOKClick();
  void btDialCancelClick();
  void btDialedOKClick();
  void btDialedCancelClick();
  void btOutcomeOKClick();
  void btOutcomeCancelClick();
  void btScheduleOKClick();
  void btScheduleCancelClick();
  void Timer1Timer();

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;

 private:
  void showPanel(QWidget* panel);
  void prepareChoice();
  void kindClicked(QRadioButton* kind);
  void carrierChanged();
  void recordBusyNoAnswerCall();
  void closeDialWindowOpenElapsed();
  // The dialer's own work on EVENT.DB; false after the error box.
  bool withEvents(const std::function<void(dbe::Cursor&)>& work);
  QString phoneField(const char* name, int n) const;
  QString areaCode_, exchange_;
  bool shown_ = false;
  std::unique_ptr<tel::HayesModem> modem_;
};

// The dialer's hand-overs from the main window.
DialHandovers DialHandoversFor(ContactScreen& main);
