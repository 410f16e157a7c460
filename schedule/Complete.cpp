/*
 * Marks an event row done for the event editor and offers an immediate follow-up. MarkEventDone
 * confirms with the user, then completes TO-DO and MEETING rows directly; a meeting also stamps
 * the contact's DateMeet. Calls, attempts and every other type go through TfrmCompleteAction
 * first. Each completion runs completeRow, which sets Completed with the cursor's controls off and
 * saves through UniquePost; UniquePost moves EventTime to a free time and recomputes AlarmTime
 * before posting and flushing. After a follow-up is chosen, the contact is looked up, the main
 * window is steered through the MarkDoneHandovers callbacks, and the call, letter or e-mail step
 * runs.
 */
#include "schedule/Complete.h"

#include "core/Common.h"
#include "core/Copycont.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "platform/dbe/Dbe.h"
#include "platform/ui/MessageBox.h"

#include <QDate>
#include <QDateTime>
#include <QPushButton>
#include <QShowEvent>
#include <QTime>

#include <memory>
#include <vector>

namespace {

// Texts of the dialog and of marking an event done.
namespace text {
const char* const kCaption = "Completed action";
const char* const kDial = "Dial now";
const char* const kDialHint = "Dial the phone right now";
const char* const kWrite = "Write letter now";
const char* const kWriteHint = "Select a form letter and start the Word Processor";
const char* const kEmail = "Send e-mail now";
const char* const kEmailHint = "Send an e-mail message";
const char* const kNo = "&No";
const char* const kNoHint = "Mark event as completed but don't take action now";
// The %1 here and in kCallCaption receives the contact's joined name in FormShow; an unreadable
// contact leaves it empty.
const char* const kLetterCaption = "Write a letter/e-mail to %1";
const char* const kLetterNo = "Don't write/e-mail now";
const char* const kCallCaption = "Place a call to %1";
const char* const kCallNo = "Don't dial now";
// The %1 receives the event's Type, e.g. "Mark this CALL as done?".
const char* const kMarkDone = "Mark this %1 as done?";
const char* const kNoContact = "Could not locate contact!";
}  // namespace text

QString tr8(const char* s) { return QString::fromUtf8(s); }

// Pixel gap between the buttons and between the buttons and the dialog's edges.
constexpr int kGap = 10;

// The engine stores a date as a day number, which utility::dateOfDay turns into a QDate.
QDate dateOf(const dbe::Field& f) { return utility::dateOfDay(f.asDate().day); }
// The engine stores a time as milliseconds since midnight.
QTime timeOf(const dbe::Field& f) { return QTime::fromMSecsSinceStartOfDay(f.asTime().ms); }
// An invalid QTime is written as 0 ms, i.e. midnight.
dbe::Time timeValue(const QTime& t) { return dbe::Time{t.isValid() ? t.msecsSinceStartOfDay() : 0}; }
QString textOf(const dbe::Cursor& c, const char* name) {
  return QString::fromStdString(c.fieldByName(name).asString());
}

// Calls edit() only from other states, so a row the editor already has in edit or insert mode
// keeps that mode and its pending changes.
void editUnlessEditing(dbe::Cursor& c) {
  if (c.state() != dbe::State::Edit && c.state() != dbe::State::Insert) c.edit();
}

// Disables a cursor's controls for the length of a scope.
class ControlsOff {
 public:
  // Controls are enabled again by the destructor, also when an exception leaves the scope.
  explicit ControlsOff(dbe::Cursor& c) : c_(c) { c_.disableControls(); }
  ~ControlsOff() { c_.enableControls(); }
  // Not copyable, since each copy's destructor would call enableControls again.
  ControlsOff(const ControlsOff&) = delete;
  ControlsOff& operator=(const ControlsOff&) = delete;

 private:
  dbe::Cursor& c_;
};

// A cursor on CONTACT.DB of the event cursor's data folder, standing on the
// contact `recno`; nullptr when there is no such contact.
std::unique_ptr<dbe::Cursor> openContact(dbe::Cursor& events, const QString& recno) {
  // The contact table is taken from the same database as the event cursor.
  auto contact = events.database().table(tables::kContact);
  contact->open(dbe::OpenMode::Shared);
  // An empty recno skips the lookup, and a key that is not found also yields nullptr; the opened
  // cursor is then destroyed here.
  if (recno.isEmpty() || !contact->findKey({recno.toStdString()})) return nullptr;
  return contact;
}

// Completed := true and the editor's save step.
bool completeRow(dbe::Cursor& event, QWidget* parent) {
  // `off` lives until the function returns, so controls stay disabled through UniquePost too.
  ControlsOff off(event);
  try {
    editUnlessEditing(event);
    event.fieldByName("Completed").setAsBoolean(true);
  } catch (const dbe::Error& e) {
    utility::ShowErrorBox(QString::fromStdString(e.what()), parent);
    // Nothing is posted on this path; the row may be left in edit mode.
    return false;
  }
  // UniquePost shows its own error box, so no second report is made here.
  return UniquePost(event, parent);
}

// The contact's DateMeet := the meeting's own date (today for a meeting
// without one), whenever it is marked done; the main window's contact cursor
// shows it.
void stampMeeting(dbe::Cursor& event, const QString& recno, const MarkDoneHandovers& h, QWidget* parent) {
  try {
    // findField may return null when the row has no EventDate field; a missing field or a null
    // value both fall back to today.
    const dbe::Field* held = event.findField("EventDate");
    const dbe::Date day = held && !held->isNull() ? held->asDate() : dbe::Date{utility::dayOfDate(common::Today())};
    // With no matching contact, nothing is stamped and no message is shown.
    if (auto contact = openContact(event, recno)) {
      contact->edit();
      contact->fieldByName("DateMeet").setAsDate(day);
      contact->post();
    }
  } catch (const dbe::Error& e) {
    // The error is shown but not passed on; the meeting stays completed.
    utility::ShowErrorBox(QString::fromStdString(e.what()), parent);
  }
  // The refresh runs even after an error, so the main window shows whatever the contact table now
  // holds.
  if (h.tblContact && h.tblContact->isOpen()) h.tblContact->refresh();
}

// The editor's notes widget wins over the row's Memo field when one is handed over.
void keepNotes(dbe::Cursor& event, const MarkDoneHandovers& h) {
  if (h.memo) {
    copycont::KeepMemo(h.memo);
  } else {
    copycont::KeepMemo(textOf(event, "Memo"));
  }
}

}  // namespace

// ---- the follow-up dialog ---------------------------------------------------

TfrmCompleteAction::TfrmCompleteAction(QWidget* parent) : QDialog(parent) {
  // btDial and btWrite share one position because FormShow shows only one of them. btEmail sits
  // one row lower and btCancel in a second column. Initial size: width 10+200+10+200+10 = 430;
  // height is btEmail's bottom 83, plus 1, plus 10 = 94.
  setWindowTitle(tr8(text::kCaption));
  constexpr int w = 200, h = 32;

  btDial = new QPushButton(tr8(text::kDial), this);
  btDial->setToolTip(tr8(text::kDialHint));
  btDial->setGeometry(kGap, kGap, w, h);
  btWrite = new QPushButton(tr8(text::kWrite), this);
  btWrite->setToolTip(tr8(text::kWriteHint));
  btWrite->setGeometry(kGap, kGap, w, h);
  btEmail = new QPushButton(tr8(text::kEmail), this);
  btEmail->setToolTip(tr8(text::kEmailHint));
  btEmail->setGeometry(kGap, kGap + h + kGap, w, h);
  btCancel = new QPushButton(tr8(text::kNo), this);
  btCancel->setToolTip(tr8(text::kNoHint));
  btCancel->setGeometry(kGap + w + kGap, kGap, w, h);
  // With auto-default off, a focused No button never becomes the default, so Enter keeps choosing
  // the follow-up set in FormShow.
  btCancel->setAutoDefault(false);
  resize(kGap + w + kGap + w + kGap, btEmail->geometry().bottom() + 1 + kGap);

  connect(btDial, &QPushButton::clicked, this, [this] { done(FollowUp); });
  // Dial and Write both answer FollowUp; MarkEventDone tells them apart by its own call or letter
  // test.
  connect(btWrite, &QPushButton::clicked, this, [this] { done(FollowUp); });
  connect(btEmail, &QPushButton::clicked, this, [this] { done(SendEmail); });
  connect(btCancel, &QPushButton::clicked, this, [this] { done(NoAction); });
}

// Only non-spontaneous shows, which come from exec() or show() rather than the window system,
// rerun FormShow. The layout and caption are therefore set before the first paint of each showing.
void TfrmCompleteAction::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

// Escape and the close box end with NoAction (2) instead of QDialog's Rejected (0), which
// MarkEventDone would not recognize as a choice.
void TfrmCompleteAction::reject() { done(NoAction); }

void TfrmCompleteAction::FormShow() {
  btWrite->move(btWrite->x(), btDial->y());
  btEmail->move(btEmail->x(), btWrite->geometry().bottom() + 1 + kGap);
  btDial->setVisible(!letterMode);
  btWrite->setVisible(letterMode);
  btEmail->setVisible(letterMode);
  // Enter chooses the follow-up, Escape none.
  QPushButton* followUp = letterMode ? btWrite : btDial;
  for (QPushButton* b : {btDial, btWrite, btEmail}) b->setDefault(b == followUp);
  followUp->setFocus();
  QPushButton* lowest = letterMode ? btEmail : btDial;
  if (letterMode) {
    setWindowTitle(tr8(text::kLetterCaption).arg(contactName));
    btCancel->setText(tr8(text::kLetterNo));
  } else {
    setWindowTitle(tr8(text::kCallCaption).arg(contactName));
    btCancel->setText(tr8(text::kCallNo));
  }
  // Height is cut to the lowest visible button. In call mode this is btDial's bottom 41 + 1 + 10 =
  // 52; in letter mode, btEmail's 83 + 1 + 10 = 94. The fixed size also stops resizing.
  setFixedSize(width(), lowest->geometry().bottom() + 1 + kGap);
}

// ---- marking an event done --------------------------------------------------

bool UniquePost(dbe::Cursor& table, QWidget* parent) {
  try {
    dbe::Field& eventTime = table.fieldByName("EventTime");
    const QTime added = timeOf(table.fieldByName("TimeAdded"));
    // FreeEventTime searches from the row's current EventTime, using the row's own TimeAdded to
    // recognize its own key.
    const QTime free = common::FreeEventTime(table.database(), textOf(table, "Recno"), textOf(table, "Type"),
                                             dateOf(table.fieldByName("EventDate")), timeOf(eventTime), added);
    eventTime.setAsTime(timeValue(free));
    const int lead = static_cast<int>(table.fieldByName("AlarmLead").asInteger());
    // The alarm is derived from the moved time, not the old one, so it keeps AlarmLead minutes
    // before the event as saved.
    table.fieldByName("AlarmTime").setAsTime(timeValue(common::AlarmTimeBefore(lead, free)));
    table.post();
    // post() alone leaves the change pending; flush() writes the table's changes to disk before
    // true is returned.
    table.flush();
    return true;
  } catch (const dbe::Error& e) {
    utility::ShowErrorBox(QString::fromStdString(e.what()), parent);
    return false;
  }
}

MarkDoneResult MarkEventDone(QWidget* parent, dbe::Cursor& tblEvent, const MarkDoneHandovers& h) {
  MarkDoneResult result;
  const QString type = textOf(tblEvent, "Type");
  const int answer = ui::messageBox(tr8(text::kMarkDone).arg(type), QString(), ui::Icon::Question,
                                    ui::Buttons::YesNo, ui::Sound::None, parent);
  // Any answer but Yes returns a result with every flag false and leaves the row untouched.
  if (answer != ui::IdYes) return result;
  const QString recno = textOf(tblEvent, "Recno");

  if (type == QLatin1String("TO-DO") || type == QLatin1String("MEETING")) {
    if (!completeRow(tblEvent, parent)) return result;
    // DateMeet is stamped only after the meeting row itself was saved.
    if (type == QLatin1String("MEETING")) stampMeeting(tblEvent, recno, h, parent);
    result.marked = true;
    return result;
  }

  // Any type other than TO-DO, MEETING, CALL or ATTEMPT opens the dialog in letter mode.
  const bool isCall = type == QLatin1String("CALL") || type == QLatin1String("ATTEMPT");
  QString name;
  try {
    if (auto contact = openContact(tblEvent, recno)) {
      name = common::JoinNameParts(textOf(*contact, "FirstName"), textOf(*contact, "LastName"),
                                   textOf(*contact, "Company"));
    }
  } catch (const dbe::Error&) {
    // The name only captions the dialog; a contact that cannot be read is
    // reported below when a follow-up needs it.
  }
  // Stays NoAction if exec() returns any value other than the dialog's three results.
  int choice = TfrmCompleteAction::NoAction;
  {
    // The dialog lives in its own scope, so it is gone before any follow-up starts.
    TfrmCompleteAction dialog(parent);
    dialog.letterMode = !isCall;
    dialog.contactName = name;
    choice = dialog.exec();
  }
  // Without a follow-up, the row is simply completed; `marked` reports whether the save worked.
  if (choice != TfrmCompleteAction::FollowUp && choice != TfrmCompleteAction::SendEmail) {
    result.marked = completeRow(tblEvent, parent);
    return result;
  }

  // In call mode the e-mail button is hidden, so FollowUp is the only follow-up and it means
  // dialling.
  if (isCall) {
    result.dialNow = true;
  } else if (choice == TfrmCompleteAction::SendEmail) {
    result.sendEmailNow = true;
  } else {
    result.writeLetterNow = true;
  }
  // A failed save clears every flag, so the caller neither closes the editor nor starts a
  // follow-up.
  if (!completeRow(tblEvent, parent)) return MarkDoneResult{};
  result.marked = true;

  // A second lookup; unlike the caption's lookup, its failures are reported, because the follow-up
  // needs the contact.
  QString db;
  bool found = false;
  try {
    if (auto contact = openContact(tblEvent, recno)) {
      found = true;
      db = textOf(*contact, "DB");
    }
  } catch (const dbe::Error& e) {
    utility::ShowErrorBox(QString::fromStdString(e.what()), parent);
    return result;
  }
  if (!found) {
    utility::ShowErrorBox(tr8(text::kNoContact), parent);
    return result;
  }
  // The switch happens only when both callbacks are given and the contact's DB text differs from
  // the current one.
  if (h.currentDB && h.switchDatabase && db != h.currentDB()) h.switchDatabase(db);
  if (h.gotoRecno) h.gotoRecno(recno, true);

  try {
    if (result.dialNow) {
      {
        ControlsOff off(tblEvent);
        keepNotes(tblEvent, h);
        if (h.setCallSummary) h.setCallSummary(textOf(tblEvent, "Summary"));
        tblEvent.edit();
        // The completed row is turned into an ATTEMPT, within the ControlsOff scope.
        tblEvent.fieldByName("Type").setAsString("ATTEMPT");
        // A plain post, not UniquePost, so EventTime and AlarmTime stay as just saved.
        tblEvent.post();
      }
      // Runs after ControlsOff has ended, so the cursor's controls are back on when the call
      // starts.
      if (h.placeCall) h.placeCall();
    } else {
      // The completed row goes only once its letter or e-mail went through:
      // a cancelled step must not lose the event.
      const std::vector<dbe::Value> key = {tblEvent.fieldByName("EventDate").value(),
                                           tblEvent.fieldByName("EventTime").value(),
                                           tblEvent.fieldByName("Recno").value(), tblEvent.fieldByName("Type").value()};
      keepNotes(tblEvent, h);
      // An empty handover counts as not sent, so the row is kept.
      const std::function<bool()>& step = result.writeLetterNow ? h.quickLetter : h.sendEmail;
      bool sent = false;
      try {
        sent = step && step();
      } catch (...) {
        // Kept notes are dropped before the exception goes on. A dbe::Error then lands in the
        // outer catch; any other exception leaves this function.
        copycont::PutKeptMemoInMemo(nullptr);
        throw;
      }
      // Notes the step did not take must not wait for some later event.
      copycont::PutKeptMemoInMemo(nullptr);
      // The row is deleted only when the step reported success and the row is still found;
      // otherwise it stays, completed.
      if (sent && tblEvent.findKey(key)) {
        tblEvent.deleteRecord();
        tblEvent.flush();
      }
    }
  } catch (const dbe::Error& e) {
    // The row is completed already; the follow-up did not start.
    if (tblEvent.state() == dbe::State::Edit) tblEvent.cancel();
    // The result keeps `marked` and its follow-up flag, since the row was completed before this
    // block.
    utility::ShowErrorBox(QString::fromStdString(e.what()), parent);
  }
  return result;
}
