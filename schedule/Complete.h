#pragma once
// Completing an action: the small dialog that asks, when a call or a letter
// is marked as done, whether to follow it up at once (dial again, write a
// letter, send an e-mail), and the marking itself as the event editor runs it.
//
// MarkEventDone works on the editor's event cursor. Where it reaches into the
// main window it calls the hand-overs of MarkDoneHandovers, which the editor
// fills from the main window; each may be left empty.
#include <QDialog>
#include <QString>

#include <functional>

class QPushButton;
class QShowEvent;
namespace dbe {
class Cursor;
}

class TfrmCompleteAction : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmCompleteAction(QWidget* parent = nullptr);

  // ---- inputs ----
  bool letterMode = false;   // false: the event is a call
  QString contactName;       // the contact's name as the editor joins it

  // Modal results, as exec() returns them: a follow-up chosen ("Dial now" in
  // call mode, "Write letter now" in letter mode), "Send e-mail now", or no
  // action (the no-action button, Escape or the close box).
  enum Result { FollowUp = 1, SendEmail = 6, NoAction = 2 };

  QPushButton* btDial;
  QPushButton* btWrite;
  QPushButton* btEmail;
  QPushButton* btCancel;

 public slots:
  void FormShow();
  void reject() override;   // every way out without a follow-up ends as NoAction

 protected:
  void showEvent(QShowEvent* event) override;
};

// What marking an event done needs of the main window and of the editor.
struct MarkDoneHandovers {
  // The main window's contact cursor, refreshed once a meeting has stamped
  // the contact's DateMeet.
  dbe::Cursor* tblContact = nullptr;
  // The current logical database (CurrentDB).
  std::function<QString()> currentDB;
  // Makes `db` the current logical database: leave the current one, set
  // CurrentDB, enter `db`, switch the main window to it.
  std::function<void(const QString& db)> switchDatabase;
  // Makes the contact current in the main window (ContactScreen::gotoRecno).
  std::function<bool(const QString& recno, bool showError)> gotoRecno;
  // The main window's actions "Place call", "Quick letter" and "Send an
  // e-mail message". The letter and the e-mail report whether the letter was
  // written or the message sent (false when the user cancelled).
  std::function<void()> placeCall;
  std::function<bool()> quickLetter;
  std::function<bool()> sendEmail;
  // The call timer's summary of the call about to be dialled.
  std::function<void(const QString& summary)> setCallSummary;
  // The editor's notes box, whose text is kept for the follow-up's log; when
  // none is given, the row's Memo is kept.
  QWidget* memo = nullptr;
};

struct MarkDoneResult {
  // The event was marked (the editor closes); false when the user said No
  // or the row could not be saved (the row then stays in edit mode).
  bool marked = false;
  bool writeLetterNow = false;
  bool sendEmailNow = false;
  bool dialNow = false;
};

// "Mark as done" of the event editor on the row the cursor stands on (open on
// EVENT.DB; browsing or editing): asks "Mark this <Type> as done?", then
//   TO-DO, MEETING: Completed := true and UniquePost; a meeting also stamps
//     the contact's DateMeet with today;
//   CALL, ATTEMPT, LETTER: asks for a follow-up (TfrmCompleteAction, letter
//     mode unless a call) and completes the row. With a follow-up the contact
//     is looked up; its logical database is made current when it is not, the
//     main window goes to it, and then: "Dial now" turns the row into an
//     ATTEMPT and places the call; "Write letter now" and "Send e-mail now"
//     keep the row's notes for the letter or e-mail and delete the completed
//     row only once that step reports success (its own log then holds the
//     notes); a step that did not go through keeps the row, and the notes
//     kept for it are dropped so no other event picks them up.
// Contacts are read and stamped through a cursor on CONTACT.DB of the event
// cursor's data folder.
MarkDoneResult MarkEventDone(QWidget* parent, dbe::Cursor& tblEvent, const MarkDoneHandovers& handovers);

// The event editor's save step for the row in edit or insert mode: EventTime
// := the first free time for its key from EventTime on (the row's own key,
// found with its own TimeAdded, is kept), AlarmTime := AlarmLead minutes
// before it, post, write the table's changes to disk. On an engine error
// (no free second left in the day, a key taken meanwhile, a lock) the error
// box says why, nothing is saved and the row stays in edit mode; false then.
bool UniquePost(dbe::Cursor& table, QWidget* parent = nullptr);
