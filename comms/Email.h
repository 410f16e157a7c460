#pragma once
// E-mail to the current contact or to every contact a filter lets through.
//
// The window merges its subject and message for each contact (merge markers
// are replaced once, never rescanned), hands the message to the mail layer
// (platform/sys/Mail.h: reviewed in the desktop's mail program while
// "Interactive?" is ticked, else unattended through the mail command) and
// logs every message sent as a completed LETTER event with the template name
// "EMAIL", stamping the contact's DateLetter.
//
// A group send walks the contacts in their primary-key order and finds each
// one again in the main window's contact cursor, so a contact whose order
// changes when DateLetter is stamped is met once. Before its first message
// it reads the attachment once (sys::mail::readAttachment) and settles the
// mail command; every message carries that reading and runs that command.
// A mail failure ends the run at that contact with one error box that gives
// the failure, the contact the run stopped at and how many messages went out
// before it (EmailRunStopText); the contact cursor is put back on the row it
// stood on and the buttons work again.
#include <QDialog>
#include <QStringList>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TAnimated;
class ContactScreen;
namespace ui::data {
class DataSource;
class DbEdit;
}  // namespace ui::data

// The review flag ("Interactive?"): true at start, kept for the run; a group
// send clears it.
extern bool InteractiveEmail;

struct EmailHandovers {
  ui::data::DataSource* dsContact = nullptr;   // the main window's contact cursor
  ui::data::DataSource* dsEvent = nullptr;     // the main window's event cursor
  // The filter question; false on Cancel.
  std::function<bool(QWidget* parent)> askFilter;
  std::function<void(QWidget*)> applyFonts;
  bool animations = false;
  QString settingsFile;   // [Email] Command
  QString database;       // the current logical database (quick-pick lists)
};

class TfrmEmail : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmEmail(const EmailHandovers& handovers, QWidget* parent = nullptr);
  ~TfrmEmail() override;

  // Error policies of a group send (TfrmEmailAction), and the one of a send
  // to the current contact.
  enum Policy { peIgnore = 0, peNotify = 1, peSummarize = 2, peOneContact = 3 };

  QString attachmentFile;
  QString subjectTemplate;
  QStringList bodyTemplate;   // the message's lines as typed
  bool abortRequested = false;
  int messagesLogged = 0;     // messages sent and logged by this window
  QStringList lbBad;          // the failure list of a group send

  QLineEdit* edSubject;
  QPlainTextEdit* memoShow;
  ui::data::DbEdit* edEmail[3];
  ui::data::DbEdit* edType[3];
  QCheckBox* cbMail[3];
  QCheckBox* cbInteractive;
  QPushButton *btOK, *btMany, *btAttach, *btCancel, *btHelp;
  QLabel *pnlWho, *pnlAttach;
  TAnimated* anEmail;

  // Sends the message to the contact at the contact cursor and logs it;
  // true when it was sent and logged. A contact without a usable address is
  // handled by `policy`; a mail or table failure is shown (and ends a group
  // send).
  bool emailSingleLetter(int policy);
  // "first last of company" of the contact, empty parts skipped.
  QString whoIsThis() const;
  // The LETTER row of the message just sent, and the contact's DateLetter.
  void postEmailMessage(const QString& subject, const QString& body);
  void disableVisibleButtons();

  void btOKClick();
  void btManyClick();
  void btAttachClick();
  void btCancelClick();
  void btHelpClick();

 protected:
  void showEvent(QShowEvent* e) override;
  void reject() override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void build();
  void FormShow();
  void enableVisibleButtons(bool on);
  QStringList recipients() const;
  void armQuickPick(QObject* o);
  // A mail or table failure: shown at once, or in a group send kept for the
  // box that says where the run stopped. `sent`: the message went out (its
  // log failed).
  void sayFailure(const QString& error, bool sent);
  EmailHandovers h_;
  QString runFailure_;
  bool runFailureSent_ = false;
  bool failed_ = false;
  bool shown_ = false;
  bool running_ = false;
  bool pickKeyDown_ = false;
};

// "Action to take while sending e-mail": how a group send treats contacts
// without a usable address.
class TfrmEmailAction : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmEmailAction(QWidget* parent = nullptr);
  int errorPolicy = 0;
  QRadioButton* rbPolicy[3];
  QLabel* lblExplain;
  void accept() override;

 private:
  void showExplanation();
};

// "Contacts that were not sent an e-mail message": the failure list, printable.
class TfrmEmailNot : public QDialog {
  Q_OBJECT

 public:
  TfrmEmailNot(const QStringList& lines, QWidget* parent = nullptr);
  QPlainTextEdit* memo;
  QPushButton *btPrint, *btClose;
  void btPrintClick();

 private:
  QStringList lines_;
};

// What a group send that stopped says after the failure itself: the contact
// it stopped at (`who` as whoIsThis names it; empty when the run stopped
// before reaching its next contact), whether the message to that contact
// went out (`sentThere`: sent, but its log failed), and how many messages of
// the run were sent and logged before it, which need not be sent again.
QString EmailRunStopText(const QString& who, int sentBefore, bool sentThere);

// The heading of the failure list's printout.
QString EmailFailureHeading();

// The window's hand-overs from the main window (its filter question included).
EmailHandovers EmailHandoversFor(ContactScreen& main);

// Activities > "Send an &email message", F10 of the second bank and the event
// editor's "Send e-mail now": the window on the main window's cursors, its
// filter restored afterwards. True when at least one message was logged.
bool EmailAction(ContactScreen& main);
