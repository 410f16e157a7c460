/*
 * Asks which kind of event to add for a contact, inserts that event row and opens the event editor
 * on it; it also logs a sent letter. AddEventForContact takes the Recno of the main window's
 * current contact and runs TfrmAddEvent modally. That window keeps its own contact cursor, may
 * switch to another contact through the lookup, and in done() hands back the chosen kind and Recno
 * before closing the cursor. PostNewEvent then finds a free key time through FreeNewEventTime and
 * posts through the main window's event cursor, and a TfrmRemind is opened on that key. Every
 * routine reaches the main window only through the AddEventHandovers callbacks and cursors.
 */
#include "schedule/Addevent.h"

#include "core/Common.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "platform/dbe/Dbe.h"
#include "platform/ui/Help.h"
#include "platform/ui/LookupDialog.h"
#include "platform/ui/data/DbGrid.h"
#include "platform/ui/MessageBox.h"
#include "schedule/Remind.h"

#include <QDateTime>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

namespace text {
const char* const kCaption = "Schedule Event";
const char* const kBrowseCaption = "Browse in ALL databases";
const char* const kDoneCaption = "Add a completed history event to a contact";
const char* const kCall = "Schedule a &Phone call";
const char* const kLetter = "Schedule a &Letter or E-mail";
const char* const kTodo = "Schedule a &To-do";
const char* const kMeeting = "Schedule a &Meeting";
const char* const kDoneCall = "Add completed &Call";
const char* const kDoneLetter = "Add completed &Letter or E-mail";
const char* const kDoneTodo = "Add completed &To-do";
const char* const kDoneMeeting = "Add completed &Meeting";
const char* const kScheduledCall = "Scheduled call";
const char* const kCompletedCall = "Completed call";
}  // namespace text

// The Help button picks the second context when completedMode is set.
constexpr int kHelpContext = 5130, kCompletedHelpContext = 5195;

QString tr8(const char* s) { return QString::fromUtf8(s); }
std::string str(const dbe::Cursor& c, const char* name) { return c.fieldByName(name).asString(); }
dbe::Date dateValue(const QDate& d) { return dbe::Date{utility::dayOfDate(d)}; }
// The key time keeps milliseconds, so two times in one second with different milliseconds are
// different keys.
dbe::Time timeValue(const QTime& t) { return dbe::Time{t.msecsSinceStartOfDay()}; }

}  // namespace

// The first free time for a row not yet posted. The free-time search passes
// over a row that carries the caller's TimeAdded as the caller's own; a new
// row has none yet, so a sibling added in the same millisecond is a taken
// key like any other and the search goes on past it.
QTime FreeNewEventTime(dbe::Database& db, const QString& recno, const QString& kind, const QDate& date,
                       const QTime& time) {
  auto events = db.table(tables::kEvent);
  events->open(dbe::OpenMode::Shared);
  QTime at = time;
  for (;;) {
    // Each round restarts the shared search from the last candidate, and the original `time` is
    // passed as the TimeAdded to pass over, since that is what PostNewEvent writes into the new
    // row.
    at = common::FreeEventTime(db, recno, kind, date, at, time);
    // The exact key is checked because the shared search may return a time held by a sibling with
    // the same TimeAdded. For example, if it returns 10:00:00 and a sibling holds that key, the
    // next round starts one second later.
    if (!events->findKey({dateValue(date), timeValue(at), recno.toStdString(), kind.toStdString()})) return at;
    // Past 23:59:59 one more second would leave the day, so the search gives up here.
    if (at >= QTime(23, 59, 59))
      throw dbe::KeyViolation("The " + kind.toStdString() + " event cannot be given a free time on this day.",
                              tables::kEvent);
    at = common::AddOneSecond(at);
  }
}

// ---- the kind window -------------------------------------------------------------

TfrmAddEvent::TfrmAddEvent(QWidget* parent, dbe::Database* db) : QDialog(parent) {
  setWindowTitle(tr8(text::kCaption));
  // A null `db` falls back to the session's OMBRX database.
  dbe::Database& data = db ? *db : dbe::Session::instance().database("OMBRX");
  // This is the window's own cursor, so browsing here does not move the main window's contact
  // cursor.
  tblContactRaw_ = data.table(tables::kContact);

  auto* root = new QVBoxLayout(this);
  Panel1 = new QLabel(this);
  QFont bold = Panel1->font();
  bold.setBold(true);
  Panel1->setFont(bold);
  Panel1->setToolTip(QStringLiteral("Contact selected for new event"));
  root->addWidget(Panel1);
  btCall = new QPushButton(tr8(text::kCall), this);
  btLetter = new QPushButton(tr8(text::kLetter), this);
  btTodo = new QPushButton(tr8(text::kTodo), this);
  btMeeting = new QPushButton(tr8(text::kMeeting), this);
  btFind = new QPushButton(QStringLiteral("&Browse"), this);
  btFind->setToolTip(QStringLiteral("Click to select a different contact"));
  btCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btCancel->setToolTip(QStringLiteral("Cancel operation and close window"));
  btHelp = new QPushButton(QStringLiteral("&Help"), this);
  for (QPushButton* b : {btCall, btLetter, btTodo, btMeeting, btFind, btCancel, btHelp}) {
    b->setAutoDefault(false);
    root->addWidget(b);
  }
  connect(btFind, &QPushButton::clicked, this, &TfrmAddEvent::btFindClick);
  // Each text is the Type value that PostNewEvent writes into the row.
  connect(btCall, &QPushButton::clicked, this, [this] { choose("CALL"); });
  connect(btLetter, &QPushButton::clicked, this, [this] { choose("LETTER"); });
  connect(btTodo, &QPushButton::clicked, this, [this] { choose("TO-DO"); });
  connect(btMeeting, &QPushButton::clicked, this, [this] { choose("MEETING"); });
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btHelp, &QPushButton::clicked, this,
          [this] { ui::HelpService::showContext(completedMode ? kCompletedHelpContext : kHelpContext); });
}

TfrmAddEvent::~TfrmAddEvent() = default;

void TfrmAddEvent::choose(const char* kind) {
  // accept() ends in done(), which also records the contact shown before the cursor closes.
  eventType = QString::fromLatin1(kind);
  accept();
}

void TfrmAddEvent::showEvent(QShowEvent* event) {
  // Only a show started by the program fills the window. A re-show by the window system does not
  // run FormShow again.
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void TfrmAddEvent::FormShow() {
  QString shown;
  try {
    tblContactRaw_->open(dbe::OpenMode::Shared);
    // The key lookup takes the first 30 characters of the Recno. When nothing is found, the label
    // stays empty.
    if (tblContactRaw_->findKey({contactRecno.left(30).toStdString()})) {
      const auto part = [this](const char* f) { return QString::fromStdString(str(*tblContactRaw_, f)); };
      shown = common::JoinNameParts(part("FirstName"), part("LastName"), part("Company")) + QStringLiteral(" in ") +
              part("DB");
    }
  } catch (const dbe::Error& e) {
    // On an engine error the window still opens, with an empty label.
    utility::ShowErrorBox(QString::fromStdString(e.what()), this);
  }
  Panel1->setText(shown);
  // In completed mode the Browse button is hidden, so the contact cannot be changed.
  if (completedMode) {
    btCall->setText(tr8(text::kDoneCall));
    btLetter->setText(tr8(text::kDoneLetter));
    btTodo->setText(tr8(text::kDoneTodo));
    btMeeting->setText(tr8(text::kDoneMeeting));
    btFind->hide();
    Panel1->setEnabled(false);
    setWindowTitle(tr8(text::kDoneCaption));
  }
}

void TfrmAddEvent::btFindClick() {
  // Browse does nothing when FormShow could not open the cursor.
  if (!tblContactRaw_->isOpen()) return;
  try {
    // The bookmark lets a cancelled lookup go back to the contact that was shown.
    const dbe::Bookmark back = tblContactRaw_->bookmark();
    ui::LookupDialog dlg(*tblContactRaw_, this);
    dlg.setObjectName(QStringLiteral("dlgLookup"));
    dlg.setColumns({{"DB", 8}, {"Company", 25}, {"FirstName", 12}, {"LastName", 12}, {"City", 20}, {"Zip", 9}});
    dlg.setStatusBar(true);
    dlg.onInitDialog = [this](ui::LookupDialog& d) {
      d.setWindowTitle(tr8(text::kBrowseCaption));
      // gridFont must be set before exec; AddEventForContact sets it.
      d.grid->setFont(gridFont);
    };
    // An accepted lookup on an empty table or past its end falls through to the restore branch.
    if (dlg.run() == QDialog::Accepted && !tblContactRaw_->isEmpty() && !tblContactRaw_->eof()) {
      const auto part = [this](const char* f) { return QString::fromStdString(str(*tblContactRaw_, f)); };
      // Unlike FormShow, this label has no database name.
      Panel1->setText(common::JoinNameParts(part("FirstName"), part("LastName"), part("Company")));
    } else if (back.valid()) {
      tblContactRaw_->gotoBookmark(back);
    }
  } catch (const std::exception& e) {
    utility::ShowErrorBox(QString::fromUtf8(e.what()), this);
  }
}

void TfrmAddEvent::done(int result) {
  if (tblContactRaw_->isOpen()) {
    // This runs on every close, including Cancel, but AddEventForContact reads contactRecno back
    // only when a kind was accepted.
    if (!tblContactRaw_->isEmpty() && !tblContactRaw_->eof())
      contactRecno = QString::fromStdString(str(*tblContactRaw_, "Recno"));
    tblContactRaw_->close();
  }
  QDialog::done(result);
}

// ---- posting the new row ---------------------------------------------------------

bool PostNewEvent(const AddEventHandovers& h, const QString& recno, const QString& kind, bool completed,
                  QTime* eventTime, QWidget* parent) {
  // With no open event cursor, it returns false without a message.
  if (!h.tblEvent || !h.tblEvent->isOpen()) return false;
  dbe::Cursor& ev = *h.tblEvent;
  // One `now` gives the date, the start of the free-time search and TimeAdded. This matches
  // FreeNewEventTime's rule that a new row carries the starting time as its TimeAdded.
  const QDateTime now = common::Now();
  const QDate today = now.date();
  try {
    const QTime at = FreeNewEventTime(ev.database(), recno, kind, today, now.time());
    ev.insert();
    ev.fieldByName("Recno").setAsString(recno.toStdString());
    ev.fieldByName("EventDate").setAsDate(dateValue(today));
    ev.fieldByName("EventTime").setAsTime(timeValue(at));
    ev.fieldByName("Type").setAsString(kind.toStdString());
    ev.fieldByName("Completed").setAsBoolean(completed);
    ev.fieldByName("DateAdded").setAsDate(dateValue(today));
    ev.fieldByName("TimeAdded").setAsTime(timeValue(now.time()));
    // A LETTER puts the status text into Where and takes Status "T". Other kinds put it into
    // Summary.
    if (kind == QLatin1String("LETTER")) {
      ev.fieldByName("Where").setAsString(common::EventStatusText(kind, completed).toStdString());
      ev.fieldByName("Status").setAsString("T");
    } else {
      ev.fieldByName("Summary").setAsString(common::EventStatusText(kind, completed).toStdString());
    }
    ev.fieldByName("Alarm").setAsBoolean(false);
    // NOTE and LETTER rows get no duration, and their Alarm stays false. Other kinds take their
    // duration and alarm lead from SETTINGS.DB and an alarm time before `at`.
    if (kind != QLatin1String("NOTE") && kind != QLatin1String("LETTER")) {
      const int lead = common::DefaultAlarmLead(h.tblSettings, kind);
      ev.fieldByName("Duration").setAsInteger(common::DefaultDuration(h.tblSettings, kind));
      ev.fieldByName("AlarmLead").setAsInteger(lead);
      ev.fieldByName("AlarmTime").setAsTime(timeValue(common::AlarmTimeBefore(lead, at)));
      ev.fieldByName("Alarm").setAsBoolean(true);
    }
    // A CALL overrides the Status and Summary set above.
    if (kind == QLatin1String("CALL")) {
      ev.fieldByName("Status").setAsString(completed ? "S" : "H");
      ev.fieldByName("Summary").setAsString(completed ? text::kCompletedCall : text::kScheduledCall);
      ev.fieldByName("ElapsedTime").setAsInteger(0);
      std::string phone;
      // The phone comes from the main window's current contact, not from `recno`. After Browse
      // picked another contact, the two differ. An empty contact cursor leaves Where empty.
      if (h.tblContact && h.tblContact->isOpen() && !h.tblContact->isEmpty())
        phone = str(*h.tblContact, "Phone1") + " " + str(*h.tblContact, "PhExt1");
      ev.fieldByName("Where").setAsString(phone);
    }
    ev.post();
    ev.flush();
    // `at` can be later than now, and the editor needs it to find the new row by its key.
    if (eventTime) *eventTime = at;
    return true;
  } catch (const dbe::Error& e) {
    utility::ShowErrorBox(QString::fromStdString(e.what()), parent);
    return false;
  }
}

bool AddEventForContact(QWidget* mainWindow, const AddEventHandovers& h, bool completedMode) {
  QString recno;
  if (h.tblContact && h.tblContact->isOpen() && !h.tblContact->isEmpty())
    recno = QString::fromStdString(str(*h.tblContact, "Recno"));
  // When the main window supplies isNullContact, that callback decides and shows its own message.
  // Otherwise an empty Recno means there is no contact.
  if (h.isNullContact ? h.isNullContact() : recno.isEmpty()) return false;
  QString kind;
  {
    // The lookup runs on the event cursor's database, or on the default one when there is no event
    // cursor.
    TfrmAddEvent ask(mainWindow, h.tblEvent ? &h.tblEvent->database() : nullptr);
    ask.gridFont = h.gridFont;
    ask.contactRecno = recno;
    ask.completedMode = completedMode;
    if (ask.exec() == QDialog::Accepted) {
      kind = ask.eventType;
      recno = ask.contactRecno;
    }
  }
  // Cancel or closing the window leaves `kind` empty.
  if (kind.isEmpty()) return false;
  QTime at;
  if (!PostNewEvent(h, recno, kind, completedMode, &at, mainWindow)) return false;
  {
    // h.tblEvent is non-null here because PostNewEvent returned true only for an open event
    // cursor.
    TfrmRemind editor(mainWindow, &h.tblEvent->database());
    if (h.prepareEditor) h.prepareEditor(editor);
    // The editor finds the new row by date, time, Recno and kind, the same four parts as the event
    // key.
    editor.eventDate = common::Today();
    editor.eventTime = at;
    editor.eventRecno = recno;
    editor.eventType = kind;
    // The editor's result is ignored, since the row is already posted.
    editor.exec();
  }
  if (h.summaryTotals) h.summaryTotals();
  return true;
}

void LogCompletedLetter(const AddEventHandovers& h, const QString& summary, const QString& where) {
  const QDateTime now = common::Now();
  try {
    // The letter row is written only when both the event cursor and a current contact are
    // available.
    if (h.tblEvent && h.tblEvent->isOpen() && h.tblContact && h.tblContact->isOpen() && !h.tblContact->isEmpty()) {
      dbe::Cursor& ev = *h.tblEvent;
      const QString recno = QString::fromStdString(str(*h.tblContact, "Recno"));
      const QTime at = FreeNewEventTime(ev.database(), recno, QStringLiteral("LETTER"), now.date(), now.time());
      ev.insert();
      ev.fieldByName("Recno").setAsString(recno.toStdString());
      ev.fieldByName("EventDate").setAsDate(dateValue(now.date()));
      ev.fieldByName("EventTime").setAsTime(timeValue(at));
      ev.fieldByName("Type").setAsString("LETTER");
      ev.fieldByName("Status").setAsString("T");
      ev.fieldByName("Summary").setAsString(summary.toStdString());
      ev.fieldByName("Where").setAsString(where.toStdString());
      ev.fieldByName("TemplateName").setAsString(where.toStdString());
      ev.fieldByName("Completed").setAsBoolean(true);
      ev.post();
    }
    // DateLetter is stamped even when the event part was skipped. An error in the event part skips
    // it, because both parts share one try.
    if (h.tblContact && h.tblContact->isOpen() && !h.tblContact->isEmpty()) {
      h.tblContact->edit();
      h.tblContact->fieldByName("DateLetter").setAsDate(dateValue(now.date()));
      h.tblContact->post();
    }
  } catch (const dbe::Error& e) {
    utility::ShowErrorBox(QString::fromStdString(e.what()));
  }
  // The grid is refreshed on every path, including after an error.
  if (h.refreshEventGrid) h.refreshEventGrid();
}
