/*
 * Times a phone call in a small always-on-top window and writes it to the event table as a "CALL"
 * event. ReceiveCallAction and other callers fill `handovers`, then call startTheClockNow,
 * initializeElapsedTimer and show, in that order. A one-second QTimer adds whole clock seconds to
 * ElapsedTotal while the Pause button is enabled, which is the running state. Finish calls
 * closedown, which records the event through recordCall and, for an outgoing call, stamps the
 * contact's dates through stampContact; Cancel asks first and writes nothing. The dial globals
 * CallRecno and CallResultCode, set before and during the call, tell both writers which contact
 * and result the call has.
 */
#include "comms/Elapse.h"

#include "comms/Dial.h"
#include "comms/Phone.h"
#include "core/ContactScreen.h"
#include "core/MainUtil.h"
#include "core/windows/Popup.h"
#include "core/ScreenFonts.h"
#include "core/Common.h"
#include "core/Copycont.h"
#include "core/Globals.h"
#include "core/Tables.h"
#include "core/Util2.h"
#include "core/Utility.h"
#include "core/windows/Animate.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/spell/SpellDialog.h"
#include "schedule/Remind.h"

#include <cassert>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

namespace text {
const char* const kCaption = "Elapsed Timer";
const char* const kStartTime = "Start Time";
const char* const kElapsed = "Elapsed";
const char* const kCurrentTime = "Current Time";
const char* const kCancel = "Cancel";
const char* const kCancelHint = "Cancel phone call.  Do not record history.";
const char* const kReset = "&Reset";
const char* const kNote = "&Note";
const char* const kFinish = "&Finish";
const char* const kFinishHint = "Complete call and record history";
const char* const kPause = "&Pause";
const char* const kStart = "&Start";
const char* const kResume = "&Resume";
const char* const kStartHint = "Start or resume call timing";
const char* const kHide = "&Hide";
const char* const kContact = "&Contact";
const char* const kContactHint = "Go back to contact record";
const char* const kNoteHint = "Double click for quick pick";
const char* const kSpellCheck = "Spell Check";
const char* const kRestore = "Restore";
const char* const kZero = "00:00:00";
const char* const kDatabase = "Database: %1";
const char* const kInProgress = "Phone call already in progress.";
const char* const kResetQuestion = "You are about to reset the timer.  Continue?";
const char* const kCancelQuestion = "Are you sure you want to cancel the call?";
const char* const kCannotGoBack = "Cannot go to original contact \"%1\" while editing current contact on screen.";
const char* const kIncomingWhere = "Incoming call";
}  // namespace text

// Stored as the event's Type and passed to FreeEventTime, so the time chosen is looked up among
// events of this type.
constexpr const char* kCallType = "CALL";
// Name of the quick-pick list the popup offers for the note editor.
constexpr const char* kNoteList = "ElapseNote";
constexpr int kNoteHeight = 170;
// Twelve frames of 30 degrees each make one full turn of the clock hand.
constexpr int kClockFrames = 12;

using mainutil::fieldText;
using mainutil::tr8;

// The one timer window, set by the constructor and cleared by the destructor only when it still
// points at that window.
TfrmElapse* g_elapse = nullptr;

std::string str(const QString& s) { return s.toStdString(); }

void setDate(dbe::Field& f, const QDate& d) { f.setAsDate(dbe::Date{utility::dayOfDate(d)}); }
void setTime(dbe::Field& f, const QTime& t) { f.setAsTime(dbe::Time{t.msecsSinceStartOfDay()}); }

// The summary of a call recorded without one: the result's word and the time.
QString resultSummary(const QString& code, int64_t seconds) {
  // Only the codes "S", "L" and "V" have a word; any other code gives an empty string, and
  // recordCall then leaves Summary unset. Example: "L" and 90 seconds give "LEFT MESSAGE "
  // followed by SecondsToClockText(90).
  const char* format = code == QLatin1String("S")   ? "SUCCESS %1"
                       : code == QLatin1String("L") ? "LEFT MESSAGE %1"
                       : code == QLatin1String("V") ? "VOICE MAIL %1"
                                                    : nullptr;
  return format ? tr8(format).arg(utility::SecondsToClockText(seconds)) : QString();
}

// The frames of the turning clock: a face whose hand moves one twelfth on.
QPixmap clockStrip() {
  // The strip is 12 squares of 32 pixels side by side (384 x 32), one frame per square; TAnimated
  // is told the frame count to split it.
  constexpr int size = 32;
  QPixmap strip(size * kClockFrames, size);
  strip.fill(Qt::white);
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < kClockFrames; ++i) {
    // Frame i is centred at x = 32*i + 16, so frame 3 is centred at x = 112.
    const QPointF centre(i * size + size / 2.0, size / 2.0);
    p.setPen(QPen(QColor(40, 60, 120), 1.5));
    p.setBrush(QColor(235, 240, 250));
    p.drawEllipse(centre, 13.0, 13.0);
    p.save();
    p.translate(centre);
    // Qt rotates clockwise on screen, so the hand drawn straight up points right in frame 3 and
    // down in frame 6.
    p.rotate(i * 30.0);
    p.setPen(QPen(QColor(180, 30, 30), 2));
    p.drawLine(QPointF(0, 0), QPointF(0, -10));
    p.restore();
  }
  return strip;
}

QLabel* timePanel(QWidget* parent) {
  auto* l = new QLabel(tr8(text::kZero), parent);
  l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  l->setAlignment(Qt::AlignCenter);
  l->setMinimumWidth(80);
  return l;
}

// The seconds between two instants as whole seconds of the clock, so the
// ticks' parts add up to the seconds from the first to the last.
int64_t clockSecondsBetween(const QDateTime& from, const QDateTime& to) {
  // Whole epoch seconds are subtracted, not milliseconds. Because tiClockTimer moves callStart to
  // each tick's instant, the differences add up to last minus first, and no fraction is lost
  // between ticks. Example: ticks at 10.9 s and 12.1 s after 10.0 s give 0 + 2 = 2 seconds.
  return to.toSecsSinceEpoch() - from.toSecsSinceEpoch();
}

}  // namespace

TfrmElapse* frmElapse() { return g_elapse; }

TfrmElapse::TfrmElapse(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmElapse"));
  setWindowTitle(tr8(text::kCaption));
  // A tool window with a title but no close controls of its own, kept above other windows.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
  setModal(false);

  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  auto* top = new QHBoxLayout(Panel1);
  Panel3 = new QWidget(Panel1);
  auto* g = new QGridLayout(Panel3);
  g->setContentsMargins(0, 0, 0, 0);
  lblStartTime = new QLabel(tr8(text::kStartTime), Panel3);
  g->addWidget(lblStartTime, 0, 0);
  g->addWidget(new QLabel(tr8(text::kElapsed), Panel3), 0, 1);
  g->addWidget(new QLabel(tr8(text::kCurrentTime), Panel3), 0, 2);
  pnlStarting = timePanel(Panel3);
  pnlClock = timePanel(Panel3);
  pnlCurrentTime = timePanel(Panel3);
  g->addWidget(pnlStarting, 1, 0);
  g->addWidget(pnlClock, 1, 1);
  g->addWidget(pnlCurrentTime, 1, 2);
  lblContact = new QLabel(Panel3);
  lblCompany = new QLabel(Panel3);
  lblDB = new QLabel(Panel3);
  g->addWidget(lblContact, 2, 0, 1, 3);
  g->addWidget(lblCompany, 3, 0, 1, 3);
  g->addWidget(lblDB, 4, 0, 1, 3);
  auto button = [this](const char* caption, const char* hint, const char* name) {
    auto* b = new QPushButton(tr8(caption), Panel3);
    b->setObjectName(QLatin1String(name));
    if (hint) b->setToolTip(tr8(hint));
    b->setAutoDefault(false);
    return b;
  };
  btFinish = button(text::kFinish, text::kFinishHint, "btFinish");
  btFinish->setDefault(true);
  btCancel = button(text::kCancel, text::kCancelHint, "btCancel");
  btReset = button(text::kReset, nullptr, "btReset");
  btNote = button(text::kNote, nullptr, "btNote");
  btPause = button(text::kPause, nullptr, "btPause");
  btStart = button(text::kStart, text::kStartHint, "btStart");
  btShrink = button(text::kHide, nullptr, "btShrink");
  btContact = button(text::kContact, text::kContactHint, "btContact");
  QPushButton* order[] = {btFinish, btCancel, btReset, btNote, btPause, btStart, btShrink, btContact};
  // Buttons fill two rows of four, so row 5 holds Finish, Cancel, Reset and Note, and row 6 holds
  // Pause, Start, Hide and Contact.
  for (int i = 0; i < 8; ++i) g->addWidget(order[i], 5 + i / 4, i % 4 == 3 ? 3 : i % 4);
  top->addWidget(Panel3);
  anClock1 = new TAnimated(Panel1);
  anClock1->setBitMap(clockStrip());
  anClock1->setFrameCount(kClockFrames);
  anClock1->setFixedSize(32, 32);
  // White is the strip's fill colour, so only the clock face and hand show.
  anClock1->setTransparentColor(Qt::white);
  anClock1->setInterval(500);
  anClock1->setLoop(true);
  PlayOrStopOnClick(anClock1);
  top->addWidget(anClock1, 0, Qt::AlignTop);

  memElapse = new QPlainTextEdit(this);
  memElapse->setObjectName(QStringLiteral("memElapse"));
  memElapse->setToolTip(tr8(text::kNoteHint));
  memElapse->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The filter goes on both the editor and its viewport because key presses reach the editor,
  // while double clicks and context-menu events reach the viewport.
  memElapse->setContextMenuPolicy(Qt::NoContextMenu);
  memElapse->installEventFilter(this);
  memElapse->viewport()->installEventFilter(this);
  memElapse->hide();

  pnlShrink = new QWidget(this);
  auto* shrink = new QHBoxLayout(pnlShrink);
  lblClockShrink = new QLabel(tr8(text::kZero), pnlShrink);
  btRestore = new QPushButton(tr8(text::kRestore), pnlShrink);
  btRestore->setAutoDefault(false);
  shrink->addWidget(lblClockShrink);
  shrink->addWidget(btRestore);
  pnlShrink->hide();

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // The window takes its layout's size, so hiding the note or Panel1 shrinks it.
  outer->setSizeConstraint(QLayout::SetFixedSize);
  outer->addWidget(Panel1);
  outer->addWidget(memElapse);
  outer->addWidget(pnlShrink);

  tiClock = new QTimer(this);
  tiClock->setInterval(1000);
  connect(tiClock, &QTimer::timeout, this, &TfrmElapse::tiClockTimer);
  // The timer runs from construction, but tiClockTimer does nothing until FormActivate arms it.
  tiClock->start();

  connect(btStart, &QPushButton::clicked, this, &TfrmElapse::btStartClick);
  connect(btPause, &QPushButton::clicked, this, &TfrmElapse::btPauseClick);
  connect(btReset, &QPushButton::clicked, this, &TfrmElapse::btResetClick);
  connect(btNote, &QPushButton::clicked, this, &TfrmElapse::btNoteClick);
  connect(btShrink, &QPushButton::clicked, this, &TfrmElapse::btShrinkClick);
  connect(btRestore, &QPushButton::clicked, this, &TfrmElapse::btRestoreClick);
  connect(btContact, &QPushButton::clicked, this, &TfrmElapse::btContactClick);
  connect(btCancel, &QPushButton::clicked, this, &TfrmElapse::btCancelClick);
  connect(btFinish, &QPushButton::clicked, this, &TfrmElapse::btFinishClick);

  ElapsedTotal = 0;
  g_elapse = this;
}

TfrmElapse::~TfrmElapse() {
  if (g_elapse == this) g_elapse = nullptr;
}

// ---- what callers use ----

void TfrmElapse::startTheClockNow() {
  // All three start from one instant. callStart is the base each tick measures from and moves on;
  // startTime and startDate keep the call's start for the event row.
  callStart = common::Now();
  startTime = callStart;
  startDate = callStart;
}

void TfrmElapse::initializeElapsedTimer() {
  dbe::Cursor* contact = handovers.markDone.tblContact;
  const bool open = contact && contact->isOpen();
  // With no open contact, the call has an empty Recno and database. Recno is cut to the room of
  // CallRecno, and the database name to 10 characters.
  dial::CallRecno = open ? fieldText(*contact, "Recno").left(dial::kCallRecnoRoom) : QString();
  callDB = open ? fieldText(*contact, "DB").left(10) : QString();
  ElapsedTotal = 0;
  stayOnTop(true);
  btPause->setEnabled(true);
  ElapseNoteVisible = false;
  memElapse->hide();
  resizeForm();
  lblContact->setText(open ? fieldText(*contact, "FirstName") + QLatin1Char(' ') + fieldText(*contact, "LastName")
                           : QString());
  lblCompany->setText(open ? fieldText(*contact, "Company") : QString());
  lblDB->setText(tr8(text::kDatabase).arg(callDB));
  // The three time panels take the label font, which FormShow's applyFonts may set.
  for (QLabel* l : {pnlStarting, pnlCurrentTime, pnlClock}) l->setFont(lblStartTime->font());
}

void TfrmElapse::msgElapsedActive() {
  ui::messageBox(tr8(text::kInProgress), QString(), ui::Icon::Error, ui::Buttons::Ok, ui::Sound::Exclamation, this);
}

void TfrmElapse::resizeForm() {
  // The note shows only when toggled on and the full panel is shown, never in the shrunk form, and
  // it is as wide as Panel1.
  memElapse->setVisible(ElapseNoteVisible && Panel1->isVisible());
  if (memElapse->isVisible()) memElapse->setFixedSize(Panel1->sizeHint().width(), kNoteHeight);
  adjustSize();
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen || !isVisible()) return;
  const QRect area = screen->geometry();
  QRect frame = frameGeometry();
  // A window running past the screen's right or bottom is moved in to leave 3 pixels. Example:
  // screen width 1920 and frame width 400 ending at 2000 give left 1517.
  if (frame.right() > area.width()) frame.moveLeft(area.width() - frame.width() - 3);
  if (frame.bottom() > area.height()) frame.moveTop(area.height() - frame.height() - 3);
  if (frame.topLeft() != frameGeometry().topLeft()) move(frame.topLeft());
}

bool TfrmElapse::queryCloseConfirm() {
  // Dropping on-top keeps the question box from being covered, and stopping the timer freezes the
  // shown time while the user answers.
  stayOnTop(false);
  tiClock->stop();
  bool answer = true;
  // A hidden window is cancelled without asking.
  if (isVisible())
    answer = ui::messageBox(tr8(text::kCancelQuestion), QString(), ui::Icon::Question, ui::Buttons::YesNo,
                            ui::Sound::None, this) == ui::IdYes;
  if (!answer) {
    stayOnTop(true);
    tiClock->start();
  }
  // Remembered so that closeEvent does not ask a second time.
  closeConfirmed = answer;
  return answer;
}

bool TfrmElapse::closedown(bool record, bool closeWindow) {
  ElapseNoteVisible = false;
  resizeForm();
  // Disarming stops ticks from changing ElapsedTotal while it is being written.
  ElapseClockArmed = false;
  if (record) {
    // On a failed write the window stays open and the clock is armed again, so the user can retry
    // Finish.
    if (!recordCall()) {
      // Nothing was written: the call goes on, as it was.
      ElapseClockArmed = true;
      return false;
    }
    // Only outgoing calls stamp the contact's attempt and call dates.
    if (dial::CallResultCode != QLatin1String(dial::kIncoming)) stampContact();
  }
  ElapsedTotal = 0;
  memElapse->clear();
  anClock1->setPlay(false);
  // Runs whether or not a call was recorded.
  if (handovers.refreshEventGrid) handovers.refreshEventGrid();
  if (closeWindow) {
    // Closing forgets a summary handed over for a call that was not recorded.
    callSummary.clear();
    hide();
  }
  return true;
}

bool TfrmElapse::recordCall() {
  dbe::Cursor* events = handovers.tblEvent;
  dbe::Cursor* contacts = handovers.markDone.tblContact;
  dbe::Database& db = events ? events->database() : dbe::Session::instance().database(globals::kAlias);
  const QString recno = dial::CallRecno;
  const QString code = dial::CallResultCode;
  // The main window's event cursor holds the events of its contact; a call
  // of another contact is written through a cursor of its own.
  std::unique_ptr<dbe::Cursor> own;
  // The main cursor is used only when the main window's contact is the call's contact, matched by
  // Recno.
  const bool mainShowsCall = events && events->isOpen() && contacts && contacts->isOpen() &&
                             fieldText(*contacts, "Recno") == recno;
  try {
    const QDateTime now = common::Now();
    // The event time comes from FreeEventTime for this contact, type and start date, given the
    // start and the present time. It also replaces startTime, so the row and the window agree.
    const QTime t =
        common::FreeEventTime(db, recno, QLatin1String(kCallType), startDate.date(), startTime.time(), now.time());
    startTime = QDateTime(startDate.date(), t);
    if (!mainShowsCall) {
      own = db.table(tables::kEvent);
      own->open();
      events = own.get();
    }
    events->insert();
    // DateAdded and TimeAdded are filled only on a row written through the window's own cursor.
    if (own) {
      setDate(events->fieldByName("DateAdded"), now.date());
      setTime(events->fieldByName("TimeAdded"), now.time());
    }
    setDate(events->fieldByName("EventDate"), startDate.date());
    setTime(events->fieldByName("EventTime"), t);
    events->fieldByName("Recno").setAsString(str(recno));
    events->fieldByName("Type").setAsString(kCallType);
    events->fieldByName("ElapsedTime").setAsInteger(ElapsedTotal);
    // Where is the fixed incoming text for a received call; otherwise it is the dialled number and
    // its description.
    events->fieldByName("Where").setAsString(
        str(code == QLatin1String(dial::kIncoming) ? tr8(text::kIncomingWhere)
                                                   : dial::DialedNumber + QLatin1Char(' ') + dial::DialedPhoneDesc));
    events->fieldByName("Status").setAsString(str(code));
    events->fieldByName("Completed").setAsBoolean(true);
    const QString note = memElapse->toPlainText();
    // Summary comes from the first non-empty of these: a summary handed over by a caller, the
    // note's first line when the note is not blank, then the result word with the time.
    QString summary = callSummary;
    if (summary.isEmpty() && !utility::IsBlankMemo(note)) summary = note.section(QLatin1Char('\n'), 0, 0);
    if (summary.isEmpty()) summary = resultSummary(code, ElapsedTotal);
    callSummary.clear();
    if (!summary.isEmpty()) events->fieldByName("Summary").setAsString(str(summary));
    if (!note.isEmpty()) {
      // Lines are stored with CR LF endings, so "a\nb" is saved as "a\r\nb".
      QStringList lines = note.split(QLatin1Char('\n'));
      events->fieldByName("Memo").setAsString(str(lines.join(QStringLiteral("\r\n"))));
    }
    events->post();
    events->flush();
  } catch (const std::exception& e) {
    // The inserted row is cancelled so no partial event is left, and the caller keeps the call
    // open.
    if (events && mainutil::editing(*events)) events->cancel();
    ui::showException(e);
    return false;
  }
  return true;
}

void TfrmElapse::stampContact() {
  const QString recno = dial::CallRecno;
  const bool successful = dial::CallResultCode == QLatin1String("S");
  dbe::Cursor* contacts = handovers.markDone.tblContact;
  std::unique_ptr<dbe::Cursor> own;
  // As in recordCall, the main cursor is used only when it shows the call's contact.
  const bool mainShowsCall = contacts && contacts->isOpen() && fieldText(*contacts, "Recno") == recno;
  dbe::Cursor* row = contacts;
  try {
    if (mainShowsCall) {
      // The row is refreshed so the edit starts from stored values, but not while the user is
      // editing it, since that would drop the user's changes.
      if (!mainutil::editing(*contacts)) contacts->refresh();
    } else {
      dbe::Database& db =
          contacts ? contacts->database() : dbe::Session::instance().database(globals::kAlias);
      own = db.table(tables::kContact);
      own->open();
      // A contact no longer found is skipped silently, since the call itself is already recorded.
      if (!own->locate("Recno", {str(recno)})) return;   // the contact was deleted meanwhile
      row = own.get();
    }
  } catch (const std::exception& e) {
    ui::showException(e);
    return;
  }
  mainutil::ControlsOff off(*row);
  try {
    // An edit the user already has open is joined, and its post also saves the user's changes.
    if (!mainutil::editing(*row)) row->edit();
    const QDate today = common::Now().date();
    setDate(row->fieldByName("DateAttempt"), today);
    // DateCall is set only for the result code "S"; any other result sets DateAttempt alone.
    if (successful) setDate(row->fieldByName("DateCall"), today);
    row->post();
  } catch (const std::exception& e) {
    // The call is recorded; only the contact's dates are missing.
    if (own && mainutil::editing(*row)) row->cancel();
    ui::showException(e);
  }
}

// ---- showing and the clock ----

void TfrmElapse::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // stayOnTop re-shows the window after changing flags; such re-shows must not reset the timer
  // state.
  if (restyling_) return;
  FormShow();
  FormActivate();
}

void TfrmElapse::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && !restyling_) FormActivate();
}

void TfrmElapse::playAnimation() { anClock1->setPlay(handovers.animations); }

// Each show clears closeConfirmed and starts the timer. Start is disabled because the clock is
// running. The immediate tick fills the panels without waiting a second.
void TfrmElapse::FormShow() {
  playAnimation();
  closeConfirmed = false;
  tiClock->start();
  btStart->setEnabled(false);
  if (handovers.applyFonts) handovers.applyFonts(this);
  memElapse->setFont(lblStartTime->font());
  tiClockTimer();
  if (TfrmPopup* p = frmPopup()) p->popupNoteInit(QLatin1String(kNoteList), memElapse, handovers.dsEvent);
  // A memo kept by copycont, if any, is put into the note.
  copycont::PutKeptMemoInMemo(memElapse);
}

void TfrmElapse::FormActivate() {
  if (TfrmPopup* p = frmPopup()) p->popupNoteInit(QLatin1String(kNoteList), memElapse, handovers.dsEvent);
  pnlStarting->setText(startTime.time().toString(utility::LongTimeFormat()));
  // Ticks update the panels only from here on, and also re-arm after closedown disarmed them.
  ElapseClockArmed = true;
}

void TfrmElapse::tiClockTimer() {
  if (!ElapseClockArmed) return;
  const QDateTime now = common::Now();
  pnlCurrentTime->setText(now.time().toString(utility::LongTimeFormat()));
  // With Pause disabled the clock is paused. callStart then stays at the last tick, and
  // btStartClick moves it to the moment of resuming, so the pause is not counted.
  if (!btPause->isEnabled()) return;
  // Example: callStart 10:00:00 and a tick at 10:00:01 add one second, and the next tick measures
  // from 10:00:01.
  ElapsedTotal += clockSecondsBetween(callStart, now);
  callStart = now;
  const QString shown = utility::SecondsToClockText(ElapsedTotal);
  pnlClock->setText(shown);
  lblClockShrink->setText(shown);
}

// ---- buttons ----

void TfrmElapse::btStartClick() {
  btStart->setText(tr8(text::kStart));
  // Restarting measures from now, so the paused time is not counted.
  callStart = common::Now();
  playAnimation();
  btPause->setEnabled(true);
  btStart->setEnabled(false);
}

void TfrmElapse::btPauseClick() {
  btStart->setText(tr8(text::kResume));
  anClock1->setPlay(false);
  // Disabling Pause is what pauses the count in tiClockTimer.
  btPause->setEnabled(false);
  btStart->setEnabled(true);
  btStart->setFocus();
}

void TfrmElapse::btResetClick() {
  stayOnTop(false);
  if (ui::messageBox(tr8(text::kResetQuestion), QString(), ui::Icon::Question, ui::Buttons::YesNo, ui::Sound::None,
                     this) == ui::IdYes) {
    // ElapsedTotal is zeroed and callStart moves to now, so the count restarts from this moment.
    ElapsedTotal = 0;
    btStart->setText(tr8(text::kStart));
    callStart = common::Now();
    btPause->setEnabled(true);
    btStart->setEnabled(true);
    pnlClock->setText(tr8(text::kZero));
    lblClockShrink->setText(tr8(text::kZero));
  }
  stayOnTop(true);
}

void TfrmElapse::btNoteClick() {
  // Toggles the note; resizeForm shows or hides it and resizes the window.
  ElapseNoteVisible = !ElapseNoteVisible;
  resizeForm();
  if (ElapseNoteVisible) memElapse->setFocus();
}

void TfrmElapse::btShrinkClick() {
  stayOnTop(true);
  memElapse->hide();
  anClock1->setPlay(false);
  // The full window's place is saved for btRestoreClick.
  savedBounds = geometry();
  Panel1->hide();
  pnlShrink->show();
  adjustSize();
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QSize area = screen ? screen->geometry().size() : QSize(1024, 768);
  const QSize panel = size();
  const QRect book = handovers.notebookFrame ? handovers.notebookFrame() : QRect();
  // The small panel goes to the screen's bottom-right corner, or to the notebook frame's
  // bottom-right corner if that is higher or further left (5 pixels in from its right). Example:
  // screen 1920x1080, panel 150x40, frame right 1599, bottom 899 give left 1445, top 860.
  int top = area.height() - panel.height();
  int left = area.width() - panel.width();
  if (book.isValid()) {
    top = std::min(top, book.bottom() + 1 - panel.height());
    left = std::min(left, book.right() + 1 - panel.width() - 5);
  }
  move(left, top);
}

void TfrmElapse::btRestoreClick() {
  Panel1->show();
  pnlShrink->hide();
  playAnimation();
  resizeForm();
  if (ElapseNoteVisible) memElapse->setFocus();
  // The saved top-left returns, but the size is the layout's current one, which may now include
  // the note.
  setGeometry(QRect(savedBounds.topLeft(), geometry().size()));
}

void TfrmElapse::btContactClick() {
  const MarkDoneHandovers& h = handovers.markDone;
  dbe::Cursor* contacts = h.tblContact;
  const QString current = contacts && contacts->isOpen() ? fieldText(*contacts, "Recno") : QString();
  const bool editing = handovers.contactBeingEdited && handovers.contactBeingEdited();
  // Nothing happens when the main window already shows the call's contact. While another contact
  // is being edited, an error explains why.
  if (dial::CallRecno == current || editing) {
    if (editing) utility::ShowErrorBox(tr8(text::kCannotGoBack).arg(lblContact->text()), this);
    return;
  }
  const QString remembered = h.currentDB ? h.currentDB() : globals::CurrentDB;
  const QString contactDB = contacts && contacts->isOpen() ? fieldText(*contacts, "DB") : QString();
  // The call's database is opened first when it differs from the shown contact's database.
  if (callDB != contactDB && h.switchDatabase) h.switchDatabase(callDB);
  const bool found = h.gotoRecno && h.gotoRecno(dial::CallRecno, false);
  const QString now = h.currentDB ? h.currentDB() : globals::CurrentDB;
  // If the contact is not found, the database that was current before is restored.
  if (!found && now != remembered && h.switchDatabase) h.switchDatabase(remembered);
}

void TfrmElapse::btCancelClick() {
  if (queryCloseConfirm()) closedown(false, true);
}

void TfrmElapse::btFinishClick() {
  // Finish needs no question, so a later closeEvent will not ask either.
  closeConfirmed = true;
  closedown(true, true);
}

// Escape and other rejects take the Cancel path, with its question.
void TfrmElapse::reject() { btCancelClick(); }

void TfrmElapse::closeEvent(QCloseEvent* event) {
  // A summary handed over for this call is never written when the window is closed this way.
  callSummary.clear();
  if (closeConfirmed || queryCloseConfirm()) {
    // Nothing is recorded, and the close itself hides the window, so closedown does not.
    closedown(false, false);
    QDialog::closeEvent(event);
    return;
  }
  // A "No" keeps the window open and the call running.
  event->ignore();
}

void TfrmElapse::stayOnTop(bool on) {
  // Nothing is done when the flag already has the wanted value.
  if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
  const bool shown = isVisible();
  restyling_ = true;
  // Changing window flags hides a shown window, so it is shown again; restyling_ keeps that show
  // from re-running FormShow.
  setWindowFlag(Qt::WindowStaysOnTopHint, on);
  if (shown) show();
  restyling_ = false;
}

// ---- the note ----

void TfrmElapse::SpellCheck1Click() {
  stayOnTop(false);
  ui::spell::SpellCheckMemo(memElapse, this);
  stayOnTop(true);
}

void TfrmElapse::openQuickPick(bool atClick, QPoint at) {
  ShowMemoQuickPick(memElapse, atClick, at);
}

bool TfrmElapse::eventFilter(QObject* watched, QEvent* event) {
  if (watched == memElapse && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    // The keypad modifier is ignored, so Alt with the keypad's Enter also opens the quick pick.
    const auto mods = k->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::AltModifier && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
      openQuickPick(false, QPoint());
      return true;
    }
  } else if (watched == memElapse->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    // A double click opens the quick pick at the clicked point.
    openQuickPick(true, static_cast<QMouseEvent*>(event)->pos());
    return true;
  } else if (watched == memElapse->viewport() && event->type() == QEvent::ContextMenu) {
    // The editor's own context menu is turned off, and this menu offers spell checking only.
    QMenu menu(this);
    QAction* spell = menu.addAction(tr8(text::kSpellCheck));
    if (menu.exec(static_cast<QContextMenuEvent*>(event)->globalPos()) == spell) SpellCheck1Click();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// ---- entry routines ----

ElapseHandovers ElapseHandoversFor(ContactScreen& main) {
  // The lambdas keep a reference to `main`, so the main window must outlive this timer's use of
  // them. The animation setting is read once, here.
  ElapseHandovers h;
  h.markDone = main.remindHandovers().markDone;
  h.tblEvent = main.tblEvent.get();
  h.dsEvent = main.dsEvent;
  h.refreshEventGrid = [&main] {
    if (main.tblEvent2 && main.tblEvent2->isOpen()) main.tblEvent2->refresh();
  };
  h.contactBeingEdited = [&main] { return main.contactBeingEdited(); };
  h.notebookFrame = [&main] {
    return main.contactPagesRect();
  };
  h.applyFonts = [&main](QWidget* w) { ApplyScreenFonts(w, main.screenFonts, FormShowHint(main.screenWindow())); };
  h.animations = AnimationsEnabled();
  return h;
}

void ReceiveCallAction(ContactScreen& main) {
  // Without a current contact, no call is received.
  if (main.isNullContact()) return;
  TfrmElapse* timer = frmElapse();
  assert(timer);   // the call timer lives from the program's start
  // Only one call is timed at a time; a shown timer means a call is in progress.
  if (timer->isVisible()) {
    timer->msgElapsedActive();
    return;
  }
  // The result code is set before the handovers and the show, because recording and stamping read
  // it to tell an incoming call apart.
  dial::CallResultCode = QLatin1String(dial::kIncoming);
  timer->handovers = ElapseHandoversFor(main);
  // The clock starts before show, because FormActivate shows startTime as the start.
  timer->startTheClockNow();
  timer->initializeElapsedTimer();
  timer->show();
}
