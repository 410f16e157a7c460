/*
 * Edits one event row of the event table in a dialog: a panel per kind (call, finished call,
 * meeting, to-do, letter) and a shared panel for date, time, alarm, notes and buttons, all bound
 * through one DataSource to the event cursor. exec first finds the row by its key (date, time,
 * Recno, Type), then FormShow picks the kind panel and the alarm controls from Type and Completed.
 * Typing flows through the bound boxes into the cursor, and the DataSource's dataChanged and
 * stateChanged signals rerun dsEventDataChange and dsEventStateChange, which redraw the labels,
 * the alarm display and which buttons are enabled. Deleting, marking done, reopening letters and
 * jumping to the contact go through the callbacks the opener puts in handovers.
 */
#include "schedule/Remind.h"

#include "core/Common.h"
#include "core/Copycont.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "platform/dbe/Dbe.h"
#include "platform/dbe/FilterExpr.h"
#include "platform/dbe/TimeText.h"
#include "platform/ui/AccessKeys.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Refusal.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"
#include "platform/ui/data/FieldLink.h"
#include "schedule/Getmin.h"
#include "schedule/Grtask.h"
#include "schedule/Pickdate.h"
#include "schedule/PickerCombo.h"
#include "schedule/RemindPick.h"
#include "schedule/PickerControls.h"
#include "schedule/Recur.h"
#include "schedule/Timebar.h"

#include <cassert>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

using namespace ui::data;

namespace {

namespace text {
const char* const kCaption = "Schedule an event";
const char* const kFuture = "A completed historical event was scheduled for the future!";
const char* const kPast = "A scheduled event was scheduled in the PAST!";
const char* const kNoEvents = "No events to schedule";
const char* const kNoFile = "Could not load the file \"%1\".  Perhaps the file has been deleted or moved.";
const char* const kDeleteFile = "Delete the letter file %1?";
const char* const kDeleteRow = "Delete this %1?";
const char* const kCancelChanges = "Cancel changes?";
const char* const kGone = "This event no longer exists.  It may have been deleted by another program.";
const char* const kSnoozed = "(snoozed)";
const char* const kLeadCaption = "Alarm lead time";
const char* const kLetterOutside = "The letter file %1 lies outside the database's letter folder and is left alone.";
const char* const kLetterNotRemoved = "The letter file %1 could not be deleted.";
const char* const kBadElapsed = "'%1' is not a valid elapsed time.  Type it as hh:mm:ss.";
const char* const kMinutesHint = "Minutes";
const char* const kSecondsHint = "Seconds";
const char* const kLeadHint = "Change alarm time";
}  // namespace text

// Turns a UTF-8 literal into a QString for captions and messages.
QString tr8(const char* s) { return QString::fromUtf8(s); }

// Long words of the call results in the order the status box lists them.
const char kCallCodes[] = {'S', 'L', 'V', 'B', 'N', 'I'};

// Passed to handovers.showHelp by btHelpClick.
constexpr int kHelpContext = 4300;
// The elapsed time of a call stays within one day.
constexpr int kMaxElapsedSeconds = 86400;

// Seconds as "hh:mm:ss".
QString clockText(int64_t s) { return utility::SecondsToClockText(s); }

// Duration typed into its box: a whole number of minutes, or the length as
// the box and the duration picker write it ("1 hr 30 min", "2 hrs"). A blank
// box leaves the duration blank; anything else, a negative length included,
// is refused with a message saying what was typed and what is expected.
void setMinutesText(dbe::Field& f, const QString& typed) {
  const QString t = typed.trimmed();
  if (t.isEmpty()) {
    f.clear();
    return;
  }
  // ReadTypedMinutes caps the value at the int32 maximum and fills message on refusal; the thrown
  // ConversionError carries that message to whoever stores the box.
  int minutes = 0;
  QString message;
  if (!ReadTypedMinutes(t, std::numeric_limits<int32_t>::max(), minutes, message))
    throw dbe::ConversionError(message.toStdString());
  f.setAsInteger(minutes);
}

// The elapsed time typed as hours, minutes and seconds ("hh:mm:ss").
void setElapsedText(dbe::Field& f, const QString& typed) {
  const QString t = typed.trimmed();
  if (t.isEmpty()) {
    f.clear();
    return;
  }
  // Each part takes one or two digits, so "1:5:9" reads as 1 h 5 min 9 s, stored as 3600 + 300 + 9
  // = 3909 seconds.
  static const QRegularExpression form(QStringLiteral("^(\\d{1,2}):(\\d{1,2}):(\\d{1,2})$"));
  const QRegularExpressionMatch m = form.match(t);
  const int minutes = m.hasMatch() ? m.captured(2).toInt() : 0;
  const int seconds = m.hasMatch() ? m.captured(3).toInt() : 0;
  // Minutes or seconds above 59 are refused along with text that does not match, so "0:75:00"
  // throws rather than becoming 4500 seconds.
  if (!m.hasMatch() || minutes > 59 || seconds > 59)
    throw dbe::ConversionError(QString::fromUtf8(text::kBadElapsed).arg(t).toStdString());
  f.setAsInteger(m.captured(1).toInt() * 3600 + minutes * 60 + seconds);
}

// An edit on an integer field that shows the value through `show` and reads
// typed text back through `read`.
void formatBox(DbEdit* box, QString (*show)(int64_t), void (*read)(dbe::Field&, const QString&)) {
  // A missing or null field shows an empty box instead of a formatted zero.
  box->link().load = [box, show](dbe::Field* f) {
    box->showText(f && !f->isNull() ? show(f->asInteger()) : QString());
  };
  box->link().store = [box, read](dbe::Field& f) { read(f, box->text()); };
  box->link().reset();
}

// MinutesToText takes an int, so the field's 64-bit value is narrowed here.
QString minutesText(int64_t m) { return utility::MinutesToText(static_cast<int>(m)); }

// An up/down spinner sized for a box's row.
SpinButton* spinner(QWidget* parent) {
  auto* s = new SpinButton(parent);
  // Fixed at 16 by 24 pixels so the spinner lines up beside a box.
  s->setFixedSize(16, 24);
  return s;
}

QToolButton* dialogButton(QWidget* parent, const QString& hint = QString()) {
  auto* b = new QToolButton(parent);
  b->setText(QStringLiteral("..."));
  if (!hint.isEmpty()) b->setToolTip(hint);
  return b;
}

// The field holds a day number; dateOfDay turns it into a QDate.
QDate dateOf(const dbe::Field& f) { return utility::dateOfDay(f.asDate().day); }
// The field's time is milliseconds since midnight.
QTime timeOf(const dbe::Field& f) { return QTime::fromMSecsSinceStartOfDay(f.asTime().ms); }

// Both editing an existing row and inserting a new one count as editing throughout the dialog.
bool editing(const dbe::Cursor& c) { return c.state() == dbe::State::Edit || c.state() == dbe::State::Insert; }

QPushButton* button(const char* caption, QWidget* parent) { return new QPushButton(tr8(caption), parent); }

// The subject's caption; Alt+U moves to the box.
QLabel* subjectCaption(QWidget* subject, QWidget* parent) {
  auto* l = new QLabel(QStringLiteral("S&ubject:"), parent);
  l->setBuddy(subject);
  return l;
}

// The edit reads and writes the named field of whatever row the data source's cursor is on.
DbEdit* boundEdit(DataSource* ds, const char* field, QWidget* parent) {
  auto* e = new DbEdit(parent);
  e->setDataSource(ds);
  e->setDataField(QString::fromLatin1(field));
  return e;
}

}  // namespace

// A null db falls back to the session's database of that name.
TfrmRemind::TfrmRemind(QWidget* parent, dbe::Database* db)
    : QDialog(parent), db_(db ? db : &dbe::Session::instance().database("OMBRX")) {
  setWindowTitle(tr8(text::kCaption));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  tblEvent_ = db_->table(tables::kEvent);
  dbe::Cursor& ev = *tblEvent_;
  // Contact columns matched on Recno; AdjustCaption builds the window title from them.
  ev.addLookupField("DB", tables::kContact, "Recno", "Recno", "DB", 8);
  ev.addLookupField("Firstname", tables::kContact, "Recno", "Recno", "FirstName", 12);
  ev.addLookupField("Lastname", tables::kContact, "Recno", "Recno", "LastName", 15);
  ev.addLookupField("Company", tables::kContact, "Recno", "Recno", "Company", 30);
  ev.addCalculatedField("ElapseString", dbe::FieldType::Alpha, 10);
  // ElapseString is recalculated from ElapsedTime as "hh:mm:ss" whenever the cursor calculates its
  // fields.
  ev.onCalcFields = [](dbe::Cursor& c) {
    c.fieldByName("ElapseString").setAsString(clockText(c.fieldByName("ElapsedTime").asInteger()).toStdString());
  };
  // Every post stamps DateChanged and TimeChanged with the current date and time.
  ev.beforePost = [](dbe::Cursor& c) {
    const QDateTime now = common::Now();
    c.fieldByName("DateChanged").setAsDate(dbe::Date{utility::dayOfDate(now.date())});
    c.fieldByName("TimeChanged").setAsTime(dbe::Time{now.time().msecsSinceStartOfDay()});
  };
  // An unmodified row cancels without asking; otherwise only the answer Yes lets the cancel go on.
  ev.beforeCancel = [this](dbe::Cursor& c) {
    if (!c.modified()) return true;
    return ui::messageBox(tr8(text::kCancelChanges), QString(), ui::Icon::Question, ui::Buttons::YesNo,
                          ui::Sound::None, this) == ui::IdYes;
  };
  ev.open(dbe::OpenMode::Shared);

  dsEvent = new DataSource(this);
  dsEvent->setCursor(&ev);

  auto* root = new QVBoxLayout(this);
  // Kind panels.
  auto panel = [&](QWidget*& p) {
    p = new QWidget(this);
    p->hide();
    root->addWidget(p);
    return new QGridLayout(p);
  };
  // Subject and duration rows of the call, meeting and to-do panels: the
  // duration box with its spin button and its "..." picker button.
  auto subjectAndDuration = [&](QGridLayout* g, QWidget* p, DbEdit*& subject, DbEdit*& duration, SpinButton*& spin,
                                QToolButton*& picker) {
    g->addWidget(subject = boundEdit(dsEvent, "Summary", p), 0, 1);
    g->addWidget(subjectCaption(subject, p), 0, 0);
    g->addWidget(new QLabel(QStringLiteral("Duration:"), p), 1, 0);
    g->addWidget(duration = boundEdit(dsEvent, "Duration", p), 1, 1);
    g->addWidget(spin = spinner(p), 1, 2);
    g->addWidget(picker = dialogButton(p), 1, 3);
  };
  {
    auto* g = panel(pnlCall);
    subjectAndDuration(g, pnlCall, edSubjectCall, edDurCall, OvcSpinner1, sbDurCall);
  }
  {
    auto* g = panel(pnlDoneCall);
    g->addWidget(edSubjectCallDone = boundEdit(dsEvent, "Summary", pnlDoneCall), 0, 1);
    g->addWidget(subjectCaption(edSubjectCallDone, pnlDoneCall), 0, 0);
    g->addWidget(new QLabel(QStringLiteral("Elapsed:"), pnlDoneCall), 1, 0);
    // The box shows ElapsedTime the way ElapseString does and takes the
    // time typed back in the same form.
    g->addWidget(edElapsed = boundEdit(dsEvent, "ElapsedTime", pnlDoneCall), 1, 1);
    formatBox(edElapsed, clockText, setElapsedText);
    // Eight characters fit "hh:mm:ss".
    edElapsed->setMaxLength(8);
    // The two spinners step the elapsed time by 60 seconds and by 1 second (wired below).
    auto* spins = new QHBoxLayout;
    spins->addWidget(spinElapseMin = spinner(pnlDoneCall));
    spins->addWidget(spinElapseSec = spinner(pnlDoneCall));
    spinElapseMin->setToolTip(tr8(text::kMinutesHint));
    spinElapseSec->setToolTip(tr8(text::kSecondsHint));
    g->addLayout(spins, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Num dialed:"), pnlDoneCall), 2, 0);
    // Stored in Where, the same field the meeting's Where box and the letter's subject box use.
    g->addWidget(edNumDialed = boundEdit(dsEvent, "Where", pnlDoneCall), 2, 1);
    g->addWidget(new QLabel(QStringLiteral("Status:"), pnlDoneCall), 3, 0);
    g->addWidget(cbStat2 = new QComboBox(pnlDoneCall), 3, 1);
    cbStat2->setToolTip(QStringLiteral("Phone call status"));
  }
  {
    auto* g = panel(pnlMeeting);
    subjectAndDuration(g, pnlMeeting, edSubjectMtg, edDurMtg, OvcSpinner3, sbDurMtg);
    g->addWidget(new QLabel(QStringLiteral("Where:"), pnlMeeting), 2, 0);
    g->addWidget(edWhere = boundEdit(dsEvent, "Where", pnlMeeting), 2, 1);
  }
  {
    auto* g = panel(pnlTodo);
    subjectAndDuration(g, pnlTodo, edSubjectTodo, edDurTodo, spnDurTodo, sbDurTodo);
  }
  {
    auto* g = panel(pnlLetter);
    // The letter's subject lives in Where; Summary holds the letter file's name, which FormShow,
    // Delete and Re-edit read.
    g->addWidget(edSubjectLtr = boundEdit(dsEvent, "Where", pnlLetter), 0, 1);
    g->addWidget(subjectCaption(edSubjectLtr, pnlLetter), 0, 0);
    DBRadioGroup1 = new DbRadioGroup(pnlLetter);
    DBRadioGroup1->setItems({QStringLiteral("Sent"), QStringLiteral("Received")});
    // Sent is stored as "T" and Received as "R" in Status.
    DBRadioGroup1->setValues({QStringLiteral("T"), QStringLiteral("R")});
    DBRadioGroup1->setDataSource(dsEvent);
    DBRadioGroup1->setDataField(QStringLiteral("Status"));
    g->addWidget(DBRadioGroup1, 1, 0, 1, 2);
  }
  for (DbEdit* e : {edSubjectCall, edSubjectCallDone, edSubjectMtg, edSubjectTodo, edSubjectLtr, edWhere, edNumDialed})
    e->setToolTip(QStringLiteral("Double click for quick pick"));
  // The three duration boxes show minutes through MinutesToText and read typed text through
  // setMinutesText.
  for (DbEdit* e : {edDurCall, edDurMtg, edDurTodo}) formatBox(e, minutesText, setMinutesText);

  // The shared panel.
  pnlStatic = new QWidget(this);
  root->addWidget(pnlStatic);
  auto* g = new QGridLayout(pnlStatic);
  g->addWidget(new QLabel(QStringLiteral("When:"), pnlStatic), 0, 0);
  g->addWidget(lblWhen = new QLabel(pnlStatic), 0, 1);
  g->addWidget(lblDow = new QLabel(pnlStatic), 0, 2);
  // Each date or time box gets a "..." button, and the dialog filters its events so eventFilter
  // can open the picker on a double click or a drop-down key.
  const auto combo = [&](DbEdit*& box, QToolButton*& button, const char* field, const char* hint) {
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(box = boundEdit(dsEvent, field, pnlStatic));
    row->addWidget(button = dialogButton(pnlStatic));
    box->setToolTip(QString::fromLatin1(hint));
    box->installEventFilter(this);
    return row;
  };
  g->addLayout(combo(cdDate, cdDateButton, "EventDate", "Date of event"), 1, 1);
  g->addLayout(combo(cdTime, cdTimeButton, "EventTime", "Time of event"), 1, 2);
  dbAlarm = new DbCheckBox(pnlStatic);
  dbAlarm->setText(QStringLiteral("Alarm?"));
  dbAlarm->setDataSource(dsEvent);
  dbAlarm->setDataField(QStringLiteral("Alarm"));
  g->addWidget(dbAlarm, 2, 0);
  g->addWidget(lblAlarm = new QLabel(QStringLiteral("Lead Time:"), pnlStatic), 2, 1);
  // A plain label, not bound: dsEventDataChange writes either the lead in minutes or "(snoozed)"
  // into it.
  g->addWidget(edLead = new QLabel(pnlStatic), 2, 2);
  edLead->setToolTip(QStringLiteral("When alarm should sound"));
  auto* leadSteps = new QHBoxLayout;
  leadSteps->addWidget(spnLead = spinner(pnlStatic));
  leadSteps->addWidget(sbLeadAlarm = dialogButton(pnlStatic, tr8(text::kLeadHint)));
  spnLead->setToolTip(tr8(text::kLeadHint));
  g->addLayout(leadSteps, 2, 3, 1, 2);
  // Bound to AlarmTime, but while a new date or time is being typed dsEventDataChange writes the
  // alarm moved with it over the bound text.
  DBText3 = new DbText(pnlStatic);
  DBText3->setDataSource(dsEvent);
  DBText3->setDataField(QStringLiteral("AlarmTime"));
  g->addWidget(DBText3, 2, 5);
  g->addWidget(new QLabel(QStringLiteral("Notes:"), pnlStatic), 3, 0);
  memo = new DbMemo(pnlStatic);
  memo->setDataSource(dsEvent);
  memo->setDataField(QStringLiteral("Memo"));
  memo->setToolTip(QStringLiteral("Double click for quick pick, right click for spell check"));
  g->addWidget(memo, 4, 0, 1, 6);

  // Shown by FormShow only for a finished letter whose file is found inside the letter folder.
  pnlLetterName = new QWidget(pnlStatic);
  auto* ln = new QHBoxLayout(pnlLetterName);
  ln->addWidget(lblTemplateName = new QLabel(pnlLetterName));
  ln->addWidget(lblLetterFile = new QLabel(pnlLetterName));
  g->addWidget(pnlLetterName, 5, 0, 1, 6);

  auto* bar = new QGridLayout;
  btRecur = button("&Recurring event", pnlStatic);
  btClose = button("Close", pnlStatic);
  btReEdit = button("Re-&edit letter", pnlStatic);
  btComplete = button("&Mark as done", pnlStatic);
  btHelp = button("&Help", pnlStatic);
  btDelete = button("&Delete", pnlStatic);
  btCancel = button("Cancel", pnlStatic);
  ui::setDropsEdits(btCancel);
  btSave = button("&Save", pnlStatic);
  btGotoContact = button("&Goto contact", pnlStatic);
  btTasks = button("Planning &grid", pnlStatic);
  ui::yieldAccessKey(btTasks);   // Alt+G stays with "Goto contact"
  int col = 0;
  for (QPushButton* b : {btRecur, btReEdit, btComplete, btTasks, btGotoContact}) bar->addWidget(b, 0, col++);
  col = 0;
  for (QPushButton* b : {btSave, btCancel, btDelete, btClose, btHelp}) bar->addWidget(b, 1, col++);
  // No button turns into the dialog's default, so Enter in a box never presses the focused button.
  for (QPushButton* b : {btRecur, btClose, btReEdit, btComplete, btHelp, btDelete, btCancel, btSave, btGotoContact,
                         btTasks})
    b->setAutoDefault(false);
  g->addLayout(bar, 6, 0, 1, 6);

  connect(btSave, &QPushButton::clicked, this, &TfrmRemind::btSaveClick);
  connect(btCancel, &QPushButton::clicked, this, &TfrmRemind::btCancelClick);
  connect(btClose, &QPushButton::clicked, this, &TfrmRemind::btCloseClick);
  connect(btDelete, &QPushButton::clicked, this, &TfrmRemind::btDelClick);
  connect(btComplete, &QPushButton::clicked, this, &TfrmRemind::btCompleteClick);
  connect(btReEdit, &QPushButton::clicked, this, &TfrmRemind::btReEditClick);
  connect(btGotoContact, &QPushButton::clicked, this, &TfrmRemind::btGotoContactClick);
  connect(btRecur, &QPushButton::clicked, this, &TfrmRemind::btRecurClick);
  connect(btTasks, &QPushButton::clicked, this, &TfrmRemind::btTasksClick);
  connect(btHelp, &QPushButton::clicked, this, &TfrmRemind::btHelpClick);
  // Turns a spinner direction into a signed step of size by.
  const auto step = [](SpinButton::Direction d, int by) { return d == SpinButton::Up ? by : -by; };
  connect(spnLead, &SpinButton::clicked, this, [this, step](SpinButton::Direction d) { stepLead(step(d, 1)); });
  // Each duration spinner steps its own box's duration by one minute.
  for (auto [spin, box] : {std::pair{OvcSpinner1, edDurCall}, {OvcSpinner3, edDurMtg}, {spnDurTodo, edDurTodo}}) {
    connect(spin, &SpinButton::clicked, this,
            [this, step, box = box](SpinButton::Direction d) { stepDuration(box, step(d, 1)); });
  }
  connect(spinElapseMin, &SpinButton::clicked, this,
          [this, step](SpinButton::Direction d) { stepElapsed(step(d, 60)); });
  connect(spinElapseSec, &SpinButton::clicked, this,
          [this, step](SpinButton::Direction d) { stepElapsed(step(d, 1)); });
  // All four "..." buttons share one handler, which tells them apart by the button passed.
  for (QToolButton* b : {sbDurCall, sbDurMtg, sbDurTodo, sbLeadAlarm})
    connect(b, &QToolButton::clicked, this, [this, b] { sbDurationClick(b); });
  connect(cdDateButton, &QToolButton::clicked, this, &TfrmRemind::cdDateCustomDlg);
  connect(cdTimeButton, &QToolButton::clicked, this, &TfrmRemind::cdTimeCustomDlg);
  // activated fires only on the user's choice, so setCurrentIndex in dsEventDataChange never
  // writes Status back.
  connect(cbStat2, &QComboBox::activated, this, &TfrmRemind::cbStat2Change);
  connect(dsEvent, &DataSource::dataChanged, this, [this](dbe::Field* field) {
    // A new date or time of an open event moves its alarm with it (as Save
    // does), so the lead and the alarm time shown never belong to the old
    // date, nor read "(snoozed)" for a snooze the move has dropped.
    if (field && editing(*tblEvent_) && !completed() &&
        (field->name() == "EventDate" || field->name() == "EventTime"))
      alarmFollowsTheEventTime();
    dsEventDataChange();
  });
  connect(dsEvent, &DataSource::stateChanged, this, [this] { dsEventStateChange(); });
  // The When and weekday labels follow each keystroke in the date and time boxes, not only a
  // finished edit.
  for (DbEdit* box : {cdDate, cdTime}) connect(box, &QLineEdit::textEdited, this, [this] { dsEventDataChange(); });
  WireRemindQuickPicks(*this);
}

TfrmRemind::~TfrmRemind() {
  // Controls let go of the cursor before it closes; unsaved edits are dropped.
  dsEvent->setCursor(nullptr);
  if (tblEvent_ && editing(*tblEvent_)) {
    // Cleared so the cancel here does not ask the user whether to drop changes.
    tblEvent_->beforeCancel = nullptr;
    tblEvent_->cancel();
  }
}

QString TfrmRemind::text(const char* field) const {
  return QString::fromStdString(tblEvent_->fieldByName(field).asString());
}
bool TfrmRemind::completed() const { return tblEvent_->fieldByName("Completed").asBoolean(); }
// An attempted call counts as a call, so it gets the call status list.
bool TfrmRemind::isCall() const {
  const QString t = text("Type");
  return t == QLatin1String("CALL") || t == QLatin1String("ATTEMPT");
}

bool TfrmRemind::locateRow() {
  // The empty name selects the primary index, whose key findKey is given here.
  tblEvent_->setIndexName("");
  // The key comes from eventDate, eventTime, eventRecno and eventType, with Recno cut to 30 and
  // Type to 20 characters; an invalid time searches for midnight. The result is kept in located_
  // so FormShow need not search again.
  located_ = tblEvent_->findKey({dbe::Date{utility::dayOfDate(eventDate)},
                                 dbe::Time{eventTime.isValid() ? eventTime.msecsSinceStartOfDay() : 0},
                                 eventRecno.left(30).toStdString(), eventType.left(20).toStdString()});
  return located_;
}

int TfrmRemind::exec() {
  // The row is handed over by its key. When another program deleted it
  // meanwhile, the editor must not open on whichever row follows it.
  if (!locateRow()) {
    utility::ShowErrorBox(tr8(text::kGone), parentWidget());
    return QDialog::Rejected;
  }
  return QDialog::exec();
}

void TfrmRemind::showEvent(QShowEvent* event) {
  // Only a show the program asks for rebuilds the form; a spontaneous show from the window system
  // keeps the current state.
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void TfrmRemind::reject() {
  // Escape belongs to Cancel while editing, to Close otherwise; the close box
  // drops unsaved edits with the cursor.
  if (editing(*tblEvent_)) {
    btCancelClick();
    return;
  }
  QDialog::reject();
}

void TfrmRemind::FormShow() {
  // When the row cannot be found, the form is left as it was.
  if (!located_ && !locateRow()) return;
  // The follow-up flags are cleared on each show; btCompleteClick sets them before closing.
  writeLetterNow = sendEmailNow = dialNow = false;
  const QString type = text("Type");
  const bool done = completed();
  for (QWidget* p : {pnlCall, pnlDoneCall, pnlMeeting, pnlTodo, pnlLetter}) p->hide();
  // LETTER, TO-DO and MEETING pick their panels by type whatever the Completed flag; any other
  // type gets the call panel, or the finished-call panel once completed.
  QWidget* kind = pnlCall;
  QWidget* focus = edSubjectCall;
  if (type == QLatin1String("LETTER")) {
    kind = pnlLetter;
    focus = edSubjectLtr;
  } else if (type == QLatin1String("TO-DO")) {
    kind = pnlTodo;
    focus = edSubjectTodo;
  } else if (type == QLatin1String("MEETING")) {
    kind = pnlMeeting;
    focus = edSubjectMtg;
  } else if (done) {
    kind = pnlDoneCall;
    focus = edSubjectCallDone;
  }
  kind->show();
  // Finished events and letters have no alarm to set.
  if (done || type == QLatin1String("LETTER")) {
    hideAlarmStuff();
  } else {
    showAlarmStuff();
  }
  if (done && isCall()) {
    cbStat2->clear();
    // Filled in kCallCodes order so a combo index maps straight to a code in cbStat2Change.
    for (char c : kCallCodes) cbStat2->addItem(common::CallResultWord(QString(QLatin1Char(c)), false));
  }
  AdjustCaption();

  pnlLetterName->hide();
  btReEdit->setVisible(false);
  btRecur->setVisible(!done);
  // hideMarkDone lets the opener hide Mark as done on events that are still open.
  btComplete->setVisible(!done && !hideMarkDone);
  if (done && type == QLatin1String("LETTER")) {
    QString name = text("Summary");
    // letterFileExists takes the name by reference and may change name; the labels read Summary
    // from the row.
    if (!name.isEmpty() && letterFileExists(name)) {
      btReEdit->setVisible(true);
      lblTemplateName->setText(text("TemplateName"));
      lblLetterFile->setText(text("Summary"));
      pnlLetterName->show();
    }
  }
  // Remembered as the place focus returns to after a save or cancel when the control that had it
  // is gone.
  firstBox_ = focus;
  dsEventStateChange();
  focus->setFocus();
}

QList<QWidget*> TfrmRemind::alarmControls() const {
  return {lblAlarm, edLead, spnLead, sbLeadAlarm, dbAlarm, DBText3};
}

void TfrmRemind::hideAlarmStuff() {
  for (QWidget* w : alarmControls()) w->hide();
}

void TfrmRemind::showAlarmStuff() {
  for (QWidget* w : alarmControls()) w->show();
}

void TfrmRemind::AdjustCaption() {
  const QString type = text("Type");
  // The verb differs for finished and open events; the title is the verb, the contact's joined
  // name parts, then the DB in parentheses.
  const QString verb = completed() ? common::EventDoneVerb(type) : common::EventToDoVerb(type);
  setWindowTitle(verb + QLatin1Char(' ') +
                 common::JoinNameParts(text("Firstname"), text("Lastname"), text("Company")) +
                 QStringLiteral(" (") + text("DB") + QLatin1Char(')'));
}

void TfrmRemind::dsEventDataChange() {
  // Nothing to show on a closed or empty table.
  if (!tblEvent_->isOpen() || tblEvent_->isEmpty()) return;
  if (completed() && isCall()) {
    // findText returns -1 for a status not in the list, which leaves the combo without a
    // selection.
    cbStat2->setCurrentIndex(cbStat2->findText(common::CallResultWord(text("Status"), false)));
  }
  // The labels follow the date and time as typed, before the boxes are left.
  const QDate day = shownDay();
  lblWhen->setText(utility::RelativeDateText(day));
  lblDow->setText(utility::NamesLocale().toString(day, QStringLiteral("ddd")));
  const QTime at = shownTime();
  const int lead = static_cast<int>(tblEvent_->fieldByName("AlarmLead").asInteger());
  const dbe::Field& alarmField = tblEvent_->fieldByName("AlarmTime");
  // A new date or time typed moves the alarm with it once it is taken
  // (alarmFollowsTheEventTime); the alarm shown moves with the typing.
  const bool moving = editing(*tblEvent_) && !completed() &&
                      (day != dateOf(tblEvent_->fieldByName("EventDate")) ||
                       at != timeOf(tblEvent_->fieldByName("EventTime")));
  const QTime alarm = moving ? common::AlarmTimeBefore(lead, at) : timeOf(alarmField);
  if (moving)
    DBText3->setText(QLocale::c().toString(alarm, utility::LongTimeFormat()));
  else
    DBText3->link().reset();
  // An alarm later than the event time is read as snoozed: an event at 9:00 with AlarmTime 9:10
  // shows "(snoozed)" instead of the lead.
  if ((moving || !alarmField.isNull()) && alarm > at) {
    edLead->setText(tr8(text::kSnoozed));
  } else {
    edLead->setText(utility::MinutesToText(lead));
  }
}

QDate TfrmRemind::shownDay() const {
  const QString typed = cdDate->text().trimmed();
  // Only a box the user changed is read, and text that does not parse yet falls back to the row's
  // date.
  if (cdDate->link().modified() && !typed.isEmpty()) {
    try {
      return utility::dateOfDay(
          dbe::parseDateTime(typed.toStdString(), dbe::Session::instance().dateFormats()).date.day);
    } catch (const dbe::Error&) {
      // Not a date (yet): the row's is shown.
    }
  }
  return dateOf(tblEvent_->fieldByName("EventDate"));
}

QTime TfrmRemind::shownTime() const {
  const QString typed = cdTime->text().trimmed();
  if (cdTime->link().modified() && !typed.isEmpty()) {
    // A time that does not read as the long time format falls back to the row's time.
    const dbe::TimeReading r = dbe::readTime(typed.toStdString(), dbe::Session::instance().dateFormats().longTime);
    if (r.ok) return QTime::fromMSecsSinceStartOfDay(r.time.ms);
  }
  return timeOf(tblEvent_->fieldByName("EventTime"));
}

void TfrmRemind::dsEventStateChange() {
  const bool ed = editing(*tblEvent_);
  QWidget* had = focusWidget();
  // The focus at the moment an edit begins is kept for the return described below.
  if (ed && !wasEditing_) editFocus_ = had;
  // Save or Cancel clicked goes grey with the edit it ended, and the focus
  // would move on to the next button (Goto contact, Close), which the next
  // Space would press. It goes back where it was when the edit began, as
  // the buttons were then; to the window's first box when that control is
  // gone or greyed.
  if (!ed && wasEditing_ && had && (had == btSave || had == btCancel)) {
    const auto takes = [](const QWidget* w) {
      return w && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
    };
    // The control focused when the edit began is preferred, then the first box of the kind panel,
    // and otherwise focus stays put.
    QWidget* back = takes(editFocus_) ? editFocus_.data() : takes(firstBox_) ? firstBox_.data() : nullptr;
    if (back) back->setFocus(Qt::OtherFocusReason);
  }
  wasEditing_ = ed;
  // Delete, Goto contact and Close are enabled only outside an edit, Save and Cancel only inside
  // one.
  btDelete->setEnabled(!ed);
  btGotoContact->setEnabled(!ed);
  btClose->setEnabled(!ed);
  btSave->setEnabled(ed);
  btCancel->setEnabled(ed);
  // Recurring and Mark as done are toggled only for an open row; FormShow hides both on finished
  // events.
  if (tblEvent_->isOpen() && !tblEvent_->isEmpty() && !completed()) {
    btRecur->setEnabled(!ed);
    btComplete->setEnabled(!ed);
  }
  dsEventDataChange();
}

// name goes in as the Summary and comes back as the name FindLetterFile resolved; with no
// letterPath callback the folder is empty.
common::LetterFile TfrmRemind::findLetter(QString& name) const {
  const QString summary = name;
  return common::FindLetterFile(summary, handovers.letterPath ? handovers.letterPath(text("DB")) : QString(), name);
}

bool TfrmRemind::letterFileExists(QString& name) const { return findLetter(name) == common::LetterFile::Inside; }

bool TfrmRemind::showHints() const {
  const QVariant on = property("showHint");
  // With no showHint property hints are on.
  return !on.isValid() || on.toBool();
}

// ---- editing aids ---------------------------------------------------------------

void TfrmRemind::stepLead(int delta) {
  // When the row cannot enter edit mode the step is dropped.
  if (!dsEvent->edit()) return;
  dbe::Cursor& ev = *tblEvent_;
  // Clamped at zero, so stepping down from a lead of 0 stays at 0.
  const int lead = std::max<int>(0, static_cast<int>(ev.fieldByName("AlarmLead").asInteger()) + delta);
  ev.fieldByName("AlarmLead").setAsInteger(lead);
  // A new lead moves AlarmTime to match, so the alarm shown follows at once.
  alarmFollowsTheEventTime();
  dsEventDataChange();
}

// Writes the box's text to its field first; false means the text was refused, and callers stop
// there.
bool TfrmRemind::takeTyped(DbEdit* box) { return box->link().updateRecord(); }

void TfrmRemind::stepDuration(DbEdit* box, int delta) {
  // Taking the typed text first makes the step act on what is in the box: typing "90" then
  // clicking up gives 91.
  if (!takeTyped(box) || !dsEvent->edit()) return;
  dbe::Field& f = tblEvent_->fieldByName("Duration");
  f.setAsInteger(std::max<int64_t>(0, f.asInteger() + delta));
}

void TfrmRemind::stepElapsed(int seconds) {
  if (!takeTyped(edElapsed) || !dsEvent->edit()) return;
  dbe::Field& f = tblEvent_->fieldByName("ElapsedTime");
  // Kept within 0 to one day: 23:59:30 (86370 s) plus one minute gives 86430, clamped to 86400.
  f.setAsInteger(std::clamp<int64_t>(f.asInteger() + seconds, 0, kMaxElapsedSeconds));
}

void TfrmRemind::sbDurationClick(QToolButton* button) {
  const bool lead = button == sbLeadAlarm;
  // The lead button maps to no box; its value is AlarmLead rather than Duration.
  DbEdit* box = button == sbDurCall ? edDurCall : button == sbDurMtg ? edDurMtg : button == sbDurTodo ? edDurTodo
                                                                                                      : nullptr;
  if (box) {
    box->setFocus();
    // The duration's typed text is taken first so the picker starts from it; refused text stops
    // here.
    if (!takeTyped(box)) return;
  }
  const char* field = lead ? "AlarmLead" : "Duration";
  TfrmGetMinutes picker(this);
  if (lead) picker.setWindowTitle(tr8(text::kLeadCaption));
  const int before = static_cast<int>(tblEvent_->fieldByName(field).asInteger());
  picker.minutes = before;
  // The row goes into edit mode only when the picker changed the value.
  if (picker.exec() != QDialog::Accepted || picker.minutes == before) return;
  if (!dsEvent->edit()) return;
  tblEvent_->fieldByName(field).setAsInteger(picker.minutes);
  // A new lead time moves the alarm time shown beside it at once.
  if (lead) alarmFollowsTheEventTime();
  dsEventDataChange();
}

void TfrmRemind::cdDateCustomDlg() {
  // Typed text is taken first so the picker opens on the date in the box; any exception from the
  // picker is shown, not passed on.
  if (!takeTyped(cdDate)) return;
  DbEditPickerCombo combo(cdDate);
  try {
    PickDateForCombo(combo, showHints());
  } catch (const std::exception& e) {
    ui::showException(e);
  }
}

void TfrmRemind::alarmFollowsTheEventTime() {
  dbe::Cursor& ev = *tblEvent_;
  // AlarmTimeBefore works the alarm out from the lead and the row's event time.
  const QTime alarm = common::AlarmTimeBefore(static_cast<int>(ev.fieldByName("AlarmLead").asInteger()),
                                              timeOf(ev.fieldByName("EventTime")));
  const dbe::Time value{alarm.msecsSinceStartOfDay()};
  dbe::Field& f = ev.fieldByName("AlarmTime");
  // Writing only on a difference keeps an unchanged alarm from marking the field; the AlarmTime
  // change this fires does not come back here, since the dataChanged handler reacts only to
  // EventDate and EventTime.
  if (f.isNull() || f.asTime().ms != value.ms) f.setAsTime(value);
}

void TfrmRemind::cdTimeCustomDlg() {
  if (!takeTyped(cdTime)) return;
  DbEditPickerCombo combo(cdTime);
  try {
    // Only a time actually picked, on a row that can be edited, moves the alarm.
    if (!PickTimeForCombo(combo) || !dsEvent->edit()) return;
    alarmFollowsTheEventTime();
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  dsEventDataChange();
}

bool TfrmRemind::eventFilter(QObject* watched, QEvent* event) {
  if (watched != cdDate && watched != cdTime) return QDialog::eventFilter(watched, event);
  // A double click or F4, or Alt with Down, Return or Enter, opens the picker; returning true
  // keeps the event from the box.
  bool open = event->type() == QEvent::MouseButtonDblClick;
  if (event->type() == QEvent::KeyPress) {
    // The keys that drop a combo down.
    const auto* key = static_cast<QKeyEvent*>(event);
    open = key->key() == Qt::Key_F4 ||
           ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & Qt::AltModifier));
  }
  if (!open) return QDialog::eventFilter(watched, event);
  watched == cdDate ? cdDateCustomDlg() : cdTimeCustomDlg();
  return true;
}

void TfrmRemind::cbStat2Change(int index) {
  // A negative index (no selection) or one past kCallCodes changes nothing.
  if (index < 0 || index >= static_cast<int>(sizeof kCallCodes) || !dsEvent->edit()) return;
  // Status is stored as the single-character code at that index.
  tblEvent_->fieldByName("Status").setAsString(std::string(1, kCallCodes[index]));
}

// ---- buttons --------------------------------------------------------------------

void TfrmRemind::btSaveClick() {
  dbe::Cursor& ev = *tblEvent_;
  if (!editing(ev)) return;
  // What the boxes hold first: the time the save settles on would drop a
  // time still typed in its box.
  if (!dsEvent->takePendingChanges()) return;
  const QDate day = dateOf(ev.fieldByName("EventDate"));
  const QDate today = common::Today();
  // Both checks only warn; the row is posted either way.
  if (completed() && day > today) utility::ShowErrorBox(tr8(text::kFuture), this);
  if (!completed() && day < today) utility::ShowErrorBox(tr8(text::kPast), this);
  // UniquePost does the posting for this row.
  UniquePost(ev, this);
}

void TfrmRemind::btCancelClick() {
  // The beforeCancel hook may still ask before changes are dropped.
  if (editing(*tblEvent_)) tblEvent_->cancel();
}

void TfrmRemind::btCloseClick() {
  // The opener's grid is refreshed before the dialog closes as rejected.
  if (handovers.refreshEventGrid) handovers.refreshEventGrid();
  done(QDialog::Rejected);
}

void TfrmRemind::btDelClick() {
  dbe::Cursor& ev = *tblEvent_;
  // An empty table has nothing to delete; the dialog still closes as accepted.
  if (ev.isEmpty()) {
    done(QDialog::Accepted);
    return;
  }
  const QString type = text("Type");
  try {
    if (type == QLatin1String("LETTER")) {
      // Only a file inside the database's letter folder is ever deleted.
      QString name = text("Summary");
      // Inside may remove the file after a question, Outside only reports, Missing goes on to the
      // row.
      switch (findLetter(name)) {
        case common::LetterFile::Inside:
          // Removed through the letter folder opened once, never through a
          // link put below it since the look above.
          if (ui::messageBox(tr8(text::kDeleteFile).arg(name), QString(), ui::Icon::Question, ui::Buttons::YesNo,
                             ui::Sound::None, this) == ui::IdYes) {
            bool wasOpen = false;
            if (!common::RemoveLetterFile(name, handovers.letterPath ? handovers.letterPath(text("DB")) : QString(),
                                          nullptr, &wasOpen))
              utility::ShowErrorBox(tr8(text::kLetterNotRemoved).arg(name), this);
            else if (wasOpen)
              utility::ShowWarningBox(common::DeletedWhileOpenText({name}), this);
          }
          break;
        case common::LetterFile::Outside: utility::ShowErrorBox(tr8(text::kLetterOutside).arg(name), this); break;
        case common::LetterFile::Missing: break;
      }
    }
    // The row is offered for deletion whatever happened to its letter file.
    if (ui::messageBox(tr8(text::kDeleteRow).arg(type), QString(), ui::Icon::Question, ui::Buttons::YesNo,
                       ui::Sound::None, this) == ui::IdYes) {
      ev.deleteRecord();
      ev.flush();
    }
  } catch (const dbe::Error& e) {
    // A database error is shown and the dialog still closes as accepted.
    utility::ShowErrorBox(QString::fromStdString(e.what()), this);
  }
  done(QDialog::Accepted);
}

void TfrmRemind::btCompleteClick() {
  dbe::Cursor& ev = *tblEvent_;
  if (ev.isEmpty()) return;
  // A copy of the opener's callbacks, with the notes memo added for MarkEventDone.
  MarkDoneHandovers h = handovers.markDone;
  h.memo = memo;
  // The opener gives every follow-up when it makes the editor.
  assert(h.quickLetter && h.sendEmail);
  const MarkDoneResult r = MarkEventDone(this, ev, h);
  // When the row was not marked the dialog stays open.
  if (!r.marked) return;
  // The follow-up flags are for the opener to read after the dialog returns Accepted.
  writeLetterNow = r.writeLetterNow;
  sendEmailNow = r.sendEmailNow;
  dialNow = r.dialNow;
  done(QDialog::Accepted);
}

void TfrmRemind::btReEditClick() {
  QString name = text("Summary");
  switch (findLetter(name)) {
    case common::LetterFile::Inside:
      // Only a file found inside the letter folder is opened in the word processor.
      assert(handovers.launchWordProcessor);
      handovers.launchWordProcessor(name);
      break;
    case common::LetterFile::Outside: utility::ShowErrorBox(tr8(text::kLetterOutside).arg(name), this); break;
    case common::LetterFile::Missing: utility::ShowErrorBox(tr8(text::kNoFile).arg(name), this); break;
  }
}

void TfrmRemind::btHelpClick() {
  assert(handovers.showHelp);
  handovers.showHelp(kHelpContext);
}

void TfrmRemind::btGotoContactClick() {
  const QString recno = text("Recno").left(30);
  const QString db = text("DB");
  // Without a record number or database there is nothing to jump to.
  if (recno.isEmpty() || db.isEmpty()) return;
  const MarkDoneHandovers& h = handovers.markDone;
  const QString before = h.currentDB ? h.currentDB() : QString();
  // The database is switched only when it differs from the current one.
  if (h.switchDatabase && db != before) h.switchDatabase(db);
  const bool found = h.gotoRecno ? h.gotoRecno(recno, true) : false;
  // When the contact is not found, the database is switched back to the one current before.
  if (!found && h.currentDB && h.switchDatabase && h.currentDB() != before) h.switchDatabase(before);
  if (handovers.closeOtherWindows) handovers.closeOtherWindows();
  // The dialog closes whether or not the contact was found.
  done(QDialog::Rejected);
}

void TfrmRemind::btRecurClick() {
  dbe::Cursor& ev = *tblEvent_;
  if (ev.isEmpty()) {
    utility::ShowErrorBox(tr8(text::kNoEvents), this);
    return;
  }
  TfrmRecur recur(this);
  recur.startDate = dateOf(ev.fieldByName("EventDate"));
  // The memo goes in as lines split on CRLF, along with the row's other fields.
  recur.init(text("Type"), text("Where"), text("Status"), static_cast<int>(ev.fieldByName("AlarmLead").asInteger()),
             timeOf(ev.fieldByName("AlarmTime")), ev.fieldByName("Alarm").asBoolean(), text("Recno"),
             static_cast<int>(ev.fieldByName("Duration").asInteger()),
             text("Memo").split(QStringLiteral("\r\n")), timeOf(ev.fieldByName("EventTime")), text("Summary"));
  recur.exec();
}

void TfrmRemind::btTasksClick() {
  TfrmTaskGrid grid(this);
  grid.allEvents = false;
  grid.completedOnly = false;
  // The planning grid opens on open events of all four kinds for the current month.
  grid.showCalls = grid.showMeetings = grid.showLetters = grid.showTodos = true;
  grid.gridMonth = common::Today();
  grid.exec();
}
