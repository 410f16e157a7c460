/*
 * Sends an e-mail either to the main window's current contact or, with All, to each contact of its
 * contact cursor. Each contact's fields are merged into the typed subject and body, the message
 * goes through the mail module, and each sent message is logged as a completed EMAIL letter event
 * while the contact's DateLetter is stamped. EmailAction builds the window from EmailHandoversFor
 * and runs it modally, then restores the saved filter and refreshes totals and the second event
 * table. A group send asks for a filter and an error policy, reads the attachment and settles the
 * mail command once in RunCommand, and fixes its contacts as bookmarks before mailing each. The
 * first send or logging failure stops the run and reports where it stopped; contacts without an
 * address are ignored, asked about, or listed in TfrmEmailNot, as the chosen policy says.
 */
#include "comms/Email.h"

#include "core/ContactScreen.h"
#include "core/MainUtil.h"
#include "contacts/MergeServer.h"
#include "core/Filterrec.h"
#include "core/windows/Popup.h"
#include "core/ScreenFonts.h"
#include "core/Common.h"
#include "core/Copycont.h"
#include "core/Globals.h"
#include "core/Util2.h"
#include "core/Utility.h"
#include "core/windows/Animate.h"
#include "letters/Mmfltr.h"
#include "letters/Mmfields.h"
#include "letters/mmNxtltr.h"
#include "platform/dbe/Dbe.h"
#include "platform/sys/Mail.h"
#include "platform/sys/Paths.h"
#include "platform/sys/TestPoint.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Help.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"
#include "platform/ui/data/FieldLink.h"
#include "platform/ui/print/PrintJob.h"
#include "platform/ui/print/TextPrinter.h"
#include "platform/ui/spell/SpellDialog.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <optional>

// Shared by every e-mail window: FormShow shows it in the Interactive box, each toggle of the box
// writes it back, and a group send turns it off and leaves it off.
bool InteractiveEmail = true;

namespace {

namespace text {
// Strings shown to the user, passed through tr8; each %1 is filled by QString::arg where the
// string is used.
const char* const kCaption = "Send an e-mail message";
const char* const kNoBox = "Select an e-mail address before trying to send.";
const char* const kBlankAddress = "The e-mail address selected is blank.";
const char* const kBothBlank = "Both the subject and the message body are blank.";
const char* const kNoBoxGroup = "Select at least one e-mail address.";
const char* const kReallyAbort = "Really abort email?";
// Filled with the current time when a group send is aborted, and added as the last line of the
// failure list.
const char* const kAborted = "*** E-mail operation aborted at %1 ***";
const char* const kNoAddress = "%1 does not have an e-mail address";
const char* const kAbortRemaining = "Abort any remaining e-mail messages?";
const char* const kNoAttachment = "Attachment : none";
const char* const kAttachment = "Attachment : %1";
const char* const kFileFilter = "All files (*);;Text files (*.txt);;Rich text files (*.rtf)";
const char* const kSpellCheck = "Spell Check";
const char* const kActionCaption = "Action to take while sending e-mail";
const char* const kActionQuestion =
    "If an error occurs while sending e-mail to many contacts what action do you wish to take?";
// kPolicies and kExplanations are indexed alike, by the position of the radio button in
// TfrmEmailAction.
const char* const kPolicies[3] = {"Ignore errors.  Continue with e-mail process.",
                                  "Notify you of the error immediately.", "Summarize any errors at the end"};
const char* const kExplanations[3] = {
    "The error is ignored and processing will continue.  You will not be notified that e-mail was not sent to the "
    "particular contact.",
    "Processing will be interrupted and you will be notified.  You will then be able to abort the procedure.",
    "Processing will continue until all contacts have been mailed.  Any errors will be displayed in a summary note "
    "which can be printed at the end of the procedure."};
const char* const kNotCaption = "Contacts that were not sent an e-mail message";
const char* const kNoErrors = "No errors were found.";
const char* const kHeading = "Contacts that could not be sent e-mail.  Today's date : %1";
// This string and the four after it are assembled only by EmailRunStopText, into the report shown
// when a group send stops at a failure.
const char* const kStoppedAt = "The group e-mail stopped at %1: no message was sent to this contact.";
const char* const kStoppedAtSent =
    "The group e-mail stopped at %1: the message to this contact was sent, but it could not be logged.";
const char* const kStoppedBefore = "The group e-mail stopped before its next contact.";
const char* const kNoneBefore = "No message was sent before it.";
const char* const kOneBefore = "1 message was sent before it and logged as a letter; it need not be sent again.";
const char* const kSomeBefore = "%1 messages were sent before it and logged as letters; they need not be sent again.";
}  // namespace text

using mainutil::tr8;

// Help context numbers handed to HelpService::showContext for this window and for the action
// dialog.
constexpr int kHelpEmail = 5197;
constexpr int kHelpAction = 5198;
// Both the subject box's length limit and the width given to the subject's quick pick list.
constexpr int kSubjectRoom = 80;
// Character limit of the message, enforced by the textChanged handler in build.
constexpr int kMessageRoom = 16384;
// Milliseconds between frames of the envelope animation.
constexpr int kFrameMs = 250;

// The mail command a group send approved before its first message, and the
// attachment it read then, for the window running it: every message of the
// run goes through that command and carries that reading, and a settings
// file or attachment changed during the run changes nothing in its middle.
struct RunCommand {
  // The window running the group send; emailSingleLetter uses the command and attachment only when
  // this matches it, so another window sends as usual.
  const TfrmEmail* window = nullptr;
  QStringList command;
  std::optional<QByteArray> attachment;
};
// A single process-wide record, empty whenever no group send is running.
RunCommand& runCommand() {
  static RunCommand r;
  return r;
}

// Fills the run record on construction and empties it on destruction, so it never outlives
// btManyClick, whether that returns early or by an exception; copying is deleted so the record is
// cleared only once.
class RunCommandScope {
 public:
  RunCommandScope(const TfrmEmail* window, QStringList command, std::optional<QByteArray> attachment) {
    runCommand() = {window, std::move(command), std::move(attachment)};
  }
  ~RunCommandScope() { runCommand() = {}; }
  RunCommandScope(const RunCommandScope&) = delete;
  RunCommandScope& operator=(const RunCommandScope&) = delete;
};

// Returns an empty string when the cursor is null or has no such field, so callers need no checks
// of their own.
std::string fieldText(const dbe::Cursor* c, const char* name) {
  const dbe::Field* f = c ? c->findField(name) : nullptr;
  return f ? f->asString() : std::string();
}

}  // namespace

// ---- the window -----------------------------------------------------------------------------

TfrmEmail::TfrmEmail(const EmailHandovers& handovers, QWidget* parent) : QDialog(parent), h_(handovers) {
  setObjectName(QStringLiteral("frmEmail"));
  setWindowTitle(tr8(text::kCaption));
  // build reads h_.dsContact to bind the address boxes, so h_ must be set first, as the
  // initializer list does.
  build();
}

TfrmEmail::~TfrmEmail() = default;

// Lays out, top to bottom: subject, message, three address and service rows, the animation with
// the Interactive box, the buttons, and the status line.
void TfrmEmail::build() {
  auto* top = new QVBoxLayout(this);
  auto* subjectRow = new QHBoxLayout;
  auto* subjectLabel = new QLabel(QStringLiteral("&Subject:"), this);
  edSubject = new QLineEdit(this);
  edSubject->setObjectName(QStringLiteral("edSubject"));
  edSubject->setMaxLength(kSubjectRoom);
  edSubject->setToolTip(QStringLiteral("Type in the subject of the email here.  Double click for quick pick."));
  subjectLabel->setBuddy(edSubject);
  subjectRow->addWidget(subjectLabel);
  subjectRow->addWidget(edSubject, 1);
  top->addLayout(subjectRow);

  auto* messageLabel = new QLabel(QStringLiteral("&Message"), this);
  memoShow = new QPlainTextEdit(this);
  memoShow->setObjectName(QStringLiteral("memoShow"));
  memoShow->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memoShow->setToolTip(QStringLiteral("Double click for quick pick.  Up to 16000 characters can be entered"));
  messageLabel->setBuddy(memoShow);
  top->addWidget(messageLabel);
  top->addWidget(memoShow, 1);

  auto* addresses = new QGroupBox(QStringLiteral("E-mail addresses"), this);
  auto* services = new QGroupBox(QStringLiteral("Service"), this);
  auto* ag = new QGridLayout(addresses);
  auto* sg = new QVBoxLayout(services);
  // Row i is bound to the fields EmailN and EmailExtN with N = i + 1; only the first address is
  // checked at the start.
  for (int i = 0; i < 3; ++i) {
    const QString n = QString::number(i + 1);
    cbMail[i] = new QCheckBox(QStringLiteral("E-mail&") + n, addresses);
    cbMail[i]->setObjectName(QStringLiteral("cbMail") + n);
    cbMail[i]->setChecked(i == 0);
    edEmail[i] = new ui::data::DbEdit(addresses);
    edEmail[i]->setObjectName(QStringLiteral("edEmail") + n);
    edEmail[i]->setDataSource(h_.dsContact);
    edEmail[i]->setDataField(QStringLiteral("Email") + n);
    // The filter arms the quick pick on focus and shades the box while it is not focused.
    edEmail[i]->installEventFilter(this);
    ag->addWidget(cbMail[i], i, 0);
    ag->addWidget(edEmail[i], i, 1);
    edType[i] = new ui::data::DbEdit(services);
    edType[i]->setObjectName(QStringLiteral("edType") + n);
    edType[i]->setDataSource(h_.dsContact);
    edType[i]->setDataField(QStringLiteral("EmailExt") + n);
    edType[i]->setToolTip(QStringLiteral("Double click for quick pick"));
    edType[i]->installEventFilter(this);
    sg->addWidget(edType[i]);
  }
  auto* boxes = new QHBoxLayout;
  boxes->addWidget(addresses, 3);
  boxes->addWidget(services, 1);
  top->addLayout(boxes);

  auto* options = new QHBoxLayout;
  cbInteractive = new QCheckBox(QStringLiteral("Interactive?"), this);
  cbInteractive->setObjectName(QStringLiteral("cbInteractive"));
  cbInteractive->setToolTip(QStringLiteral("If set, you can edit the email or add more attachments"));
  anEmail = new TAnimated(this);
  anEmail->setBitMap(EnvelopeStrip());
  anEmail->setFrameCount(kEnvelopeFrames);
  anEmail->setInterval(kFrameMs);
  anEmail->setLoop(true);
  anEmail->setFixedSize(32, 32);
  anEmail->setTransparentColor(Qt::white);
  PlayOrStopOnClick(anEmail);
  options->addWidget(anEmail);
  options->addWidget(cbInteractive);
  options->addStretch(1);
  top->addLayout(options);

  auto* buttons = new QHBoxLayout;
  // Buttons are not auto-default, so Enter in a box does not press one; an empty hint gives no
  // tooltip.
  auto button = [&](const char* caption, const char* name, const char* hint) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(QString::fromUtf8(name));
    b->setAutoDefault(false);
    if (*hint) b->setToolTip(QString::fromUtf8(hint));
    buttons->addWidget(b);
    return b;
  };
  btOK = button("&This contact", "btOK", "Send email to one contact");
  btMany = button("&All", "btMany", "Send email to all contacts");
  btAttach = button("Atta&ch", "btAttach", "Attach a file to the email message");
  btCancel = button("Close", "btCancel", "");
  btHelp = button("&Help", "btHelp", "");
  top->addLayout(buttons);

  auto* status = new QHBoxLayout;
  pnlWho = new QLabel(this);
  pnlWho->setObjectName(QStringLiteral("pnlWho"));
  pnlAttach = new QLabel(this);
  pnlAttach->setObjectName(QStringLiteral("pnlAttach"));
  pnlAttach->setToolTip(QStringLiteral("Attached file"));
  for (QLabel* l : {pnlWho, pnlAttach}) {
    l->setFrameShape(QFrame::StyledPanel);
    l->setFrameShadow(QFrame::Sunken);
    status->addWidget(l, 1);
  }
  top->addLayout(status);

  edSubject->installEventFilter(this);
  memoShow->installEventFilter(this);
  // Mouse and context menu events of a plain text edit arrive at its viewport, so double clicks
  // and right clicks are caught there.
  memoShow->viewport()->installEventFilter(this);
  memoShow->setContextMenuPolicy(Qt::NoContextMenu);

  connect(btOK, &QPushButton::clicked, this, &TfrmEmail::btOKClick);
  connect(btMany, &QPushButton::clicked, this, &TfrmEmail::btManyClick);
  connect(btAttach, &QPushButton::clicked, this, &TfrmEmail::btAttachClick);
  connect(btCancel, &QPushButton::clicked, this, &TfrmEmail::btCancelClick);
  connect(btHelp, &QPushButton::clicked, this, &TfrmEmail::btHelpClick);
  // The global follows the box at once, so a single send reads the current choice.
  connect(cbInteractive, &QCheckBox::toggled, this, [](bool on) { InteractiveEmail = on; });
  // The message holds at most kMessageRoom characters: what goes past it is
  // taken off where it was just typed or pasted (before the caret).
  connect(memoShow, &QPlainTextEdit::textChanged, this, [this] {
    // characterCount counts the closing paragraph separator, hence the -1. With 16390 characters
    // the excess is 6.
    const int excess = memoShow->document()->characterCount() - 1 - kMessageRoom;
    if (excess <= 0) return;
    QTextCursor c = memoShow->textCursor();
    // With the caret at 100 after a paste, characters 94 to 100 are removed. With the caret at 3,
    // less than the excess, the last 6 characters of the text go instead. The removal fires
    // textChanged again, which then finds no excess.
    const int end = c.position() >= excess ? c.position() : memoShow->document()->characterCount() - 1;
    c.setPosition(end - excess);
    c.setPosition(end, QTextCursor::KeepAnchor);
    c.removeSelectedText();
  });
  resize(560, 460);
}

// FormShow runs only on the first show, as shown_ records, so a later show keeps the attachment
// and the typed text.
void TfrmEmail::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (shown_) return;
  shown_ = true;
  FormShow();
}

// Starts the window with no attachment and no pending abort, and with the Interactive box
// reflecting the shared setting.
void TfrmEmail::FormShow() {
  if (h_.applyFonts) h_.applyFonts(this);
  anEmail->setPlay(h_.animations);
  attachmentFile.clear();
  abortRequested = false;
  cbInteractive->setChecked(InteractiveEmail);
  pnlWho->setText(whoIsThis());
  pnlAttach->setText(tr8(text::kNoAttachment));
  copycont::PutKeptMemoInMemo(memoShow);
}

// Built from the current row of the contact source; with no source, each part is empty.
QString TfrmEmail::whoIsThis() const {
  const dbe::Cursor* c = h_.dsContact ? h_.dsContact->cursor() : nullptr;
  auto part = [&](const char* name) { return QString::fromStdString(fieldText(c, name)); };
  return common::JoinNameParts(part("FirstName"), part("LastName"), part("Company"));
}

// Only checked boxes with a non-blank trimmed address count, in box order. With box 1 checked but
// blank and box 2 checked holding an address, the list holds that one address; with nothing
// usable, the list is empty.
QStringList TfrmEmail::recipients() const {
  QStringList to;
  for (int i = 0; i < 3; ++i) {
    const QString a = edEmail[i]->text().trimmed();
    if (cbMail[i]->isChecked() && !a.isEmpty()) to << a;
  }
  return to;
}

void TfrmEmail::disableVisibleButtons() { enableVisibleButtons(false); }

void TfrmEmail::enableVisibleButtons(bool on) {
  for (QPushButton* b : {btOK, btMany, btAttach, btHelp}) b->setEnabled(on);
}

// Returns true only when the message was both sent and logged. failed_ is cleared here and set
// only by sayFailure, so a contact without an address returns false without failed_, and a group
// run goes on past it.
bool TfrmEmail::emailSingleLetter(int policy) {
  failed_ = false;
  dbe::Cursor* contact = h_.dsContact ? h_.dsContact->cursor() : nullptr;
  const QStringList to = recipients();
  if (to.isEmpty()) {
    const QString why = tr8(text::kNoAddress).arg(whoIsThis());
    // A Yes sets only the abort request; the run loop asks to confirm it before the next contact.
    if (policy == peNotify) {
      if (ui::messageBox(why + QStringLiteral("\r\r\r") + tr8(text::kAbortRemaining), QString(), ui::Icon::Error,
                         ui::Buttons::YesNo, ui::Sound::Exclamation, this) == ui::IdYes)
        abortRequested = true;
    } else if (policy == peSummarize) {
      // Lines are numbered from 1, by the list's size: the third entry reads "3 - ...".
      lbBad << QStringLiteral("%1 - %2").arg(lbBad.size() + 1).arg(why);
    }
    return false;
  }
  // Each marker is replaced once with the contact's value; a value holding
  // marker text stays as it is. The subject is one line, as it is sent and
  // as the LETTER row records it.
  const QString subject = sys::mail::oneLine(mmfields::ReplaceMergeFields(contact, subjectTemplate));
  QStringList lines;
  for (const QString& line : bodyTemplate) lines << mmfields::ReplaceMergeFields(contact, line);
  // The boxes show the message as merged for this contact while it is sent.
  edSubject->setText(subject);
  memoShow->setPlainText(lines.join(QLatin1Char('\n')));

  sys::mail::Message m;
  m.to = to;
  m.subject = subject;
  m.body = lines.join(QLatin1Char('\n'));
  m.attachment = attachmentFile;
  // During this window's group send the command and attachment settled before the run are used;
  // otherwise send reads the settings file and attachment again on every call.
  const bool inRun = runCommand().window == this && !InteractiveEmail;
  if (inRun) m.attachmentData = runCommand().attachment;
  const sys::mail::Result r = inRun ? sys::mail::sendThrough(m, runCommand().command)
                                    : sys::mail::send(m, InteractiveEmail, h_.settingsFile, this);
  if (!r.ok) {
    sayFailure(r.error, false);
    return false;
  }
  // The message already went out, so a failure from here on is reported as sent. Pending edits on
  // both sources are cancelled so that no half-written row remains.
  try {
    postEmailMessage(subject, lines.join(QStringLiteral("\r\n")));
  } catch (const dbe::Error& e) {
    for (ui::data::DataSource* ds : {h_.dsEvent, h_.dsContact})
      if (ds && ds->cursor() && ds->isEditing()) ds->cursor()->cancel();
    sayFailure(QString::fromStdString(e.what()), true);
    return false;
  }
  // Counts the messages sent and logged over the window's life; EmailAction reads it once the
  // window closes.
  ++messagesLogged;
  testpoint::reach("email.sent");
  return true;
}

// During a group send the error is kept and shown once the run has stopped, together with the
// place it stopped; otherwise it is shown at once.
void TfrmEmail::sayFailure(const QString& error, bool sent) {
  failed_ = true;
  if (running_) {
    // A group send says it once it has stopped, with where and after what.
    runFailure_ = error;
    runFailureSent_ = sent;
  } else {
    utility::ShowErrorBox(error, this);
  }
}

// Needs both data sources set, since it dereferences them. It writes a completed EMAIL letter
// event for the contact's Recno at the current time, with the subject as both its texts and the
// CRLF-joined body. It then stamps today in DateLetter. Any dbe::Error propagates to
// emailSingleLetter.
void TfrmEmail::postEmailMessage(const QString& subject, const QString& body) {
  dbe::Cursor* contact = h_.dsContact->cursor();
  dbe::Cursor* events = h_.dsEvent->cursor();
  const QDateTime now = common::Now();
  mmnxtltr::InsertCompletedLetter(*events, fieldText(contact, "Recno"), now, QStringLiteral("EMAIL"), subject,
                                  subject, &body);
  // An edit already open on the contact, such as a changed address, is posted together with the
  // stamp.
  if (!h_.dsContact->isEditing()) contact->edit();
  contact->fieldByName("DateLetter").setAsDate(dbe::Date{utility::dayOfDate(now.date())});
  contact->post();
}

// Checks in order: at least one address checked, no checked address blank, and not both subject
// and message blank. Only then is the typed text taken as the template.
void TfrmEmail::btOKClick() {
  if (!cbMail[0]->isChecked() && !cbMail[1]->isChecked() && !cbMail[2]->isChecked()) {
    utility::ShowErrorBox(tr8(text::kNoBox), this);
    return;
  }
  for (int i = 0; i < 3; ++i) {
    if (cbMail[i]->isChecked() && utility::IsBlankText(edEmail[i]->text())) {
      utility::ShowErrorBox(tr8(text::kBlankAddress), this);
      return;
    }
  }
  if (utility::IsBlankText(edSubject->text()) && utility::IsBlankMemo(memoShow->toPlainText())) {
    utility::ShowErrorBox(tr8(text::kBothBlank), this);
    return;
  }
  subjectTemplate = edSubject->text();
  bodyTemplate = memoShow->toPlainText().split(QLatin1Char('\n'));
  InteractiveEmail = cbInteractive->isChecked();
  emailSingleLetter(peOneContact);
}

// The blank-message check comes before the address check here, the reverse of btOKClick, and the
// group wording of the address error is used.
void TfrmEmail::btManyClick() {
  if (utility::IsBlankText(edSubject->text()) && utility::IsBlankMemo(memoShow->toPlainText())) {
    utility::ShowErrorBox(tr8(text::kBothBlank), this);
    return;
  }
  if (!cbMail[0]->isChecked() && !cbMail[1]->isChecked() && !cbMail[2]->isChecked()) {
    utility::ShowErrorBox(tr8(text::kNoBoxGroup), this);
    return;
  }
  // A filter dialog that is not accepted cancels the send before anything changes.
  if (h_.askFilter && !h_.askFilter(this)) return;
  int policy = peIgnore;
  {
    // The action dialog is destroyed before the run begins; its errorPolicy is copied out first.
    TfrmEmailAction action(this);
    if (h_.applyFonts) h_.applyFonts(&action);
    if (action.exec() != QDialog::Accepted) return;
    policy = action.errorPolicy;
  }
  dbe::Cursor* contacts = h_.dsContact ? h_.dsContact->cursor() : nullptr;
  // A missing or closed contact cursor ends the send silently.
  if (!contacts || !contacts->isOpen()) return;
  // The attachment is read once and the mail command settled before the
  // first message: an attachment that cannot be read, or a command the
  // shared settings name that this user has not allowed or others can
  // change, stops the run here, with nothing sent.
  sys::mail::Message attached;
  attached.attachment = attachmentFile;
  QStringList command;
  // The mail command is settled only once the attachment has been read; the first error is shown
  // and nothing is sent.
  sys::mail::Result settled = sys::mail::readAttachment(attached);
  if (settled.ok) settled = sys::mail::approvedCommand(h_.settingsFile, &command, this);
  if (!settled.ok) {
    utility::ShowErrorBox(settled.error, this);
    return;
  }
  const RunCommandScope scope(this, command, attached.attachmentData);
  // A group send never stops to ask at each message.
  InteractiveEmail = false;
  cbInteractive->setChecked(false);
  abortRequested = false;
  subjectTemplate = edSubject->text();
  bodyTemplate = memoShow->toPlainText().split(QLatin1Char('\n'));
  disableVisibleButtons();
  running_ = true;
  lbBad.clear();
  // The run's own count is messagesLogged minus this value, used in the failure report.
  const int loggedBefore = messagesLogged;
  runFailure_.clear();
  runFailureSent_ = false;
  QString stoppedAt;   // the contact the run failed at

  // The contacts of the run, fixed before the first message: stamping
  // DateLetter may move a contact in the cursor's order.
  const dbe::Bookmark start = contacts->bookmark();
  std::vector<dbe::Bookmark> run;
  bool stopped = false;
  try {
    contacts->first();
    // The bookmarks are collected first. The loop ends at eof, on an empty cursor, or when next
    // reports it cannot move.
    while (!contacts->eof() && !contacts->isEmpty()) {
      run.push_back(contacts->bookmark());
      if (!contacts->next()) break;
    }
  } catch (const dbe::Error& e) {
    utility::ShowErrorBox(QString::fromStdString(e.what()), this);
    stopped = true;
    run.clear();
  }
  for (const dbe::Bookmark& b : run) {
    // Lets a Close click, which only sets abortRequested during a run, be seen between messages.
    ui::processMessages();
    if (abortRequested) {
      // Answering No keeps the run going and drops the request.
      if (ui::messageBox(tr8(text::kReallyAbort), QString(), ui::Icon::Question, ui::Buttons::YesNo,
                         ui::Sound::Question, this) == ui::IdYes) {
        stopped = true;
        break;
      }
      abortRequested = false;
    }
    try {
      contacts->gotoBookmark(b);
    } catch (const dbe::RecordNotFound&) {
      // A contact deleted since the run began is skipped and is not a failure.
      continue;   // removed since the run began
    } catch (const dbe::Error& e) {
      // Any other error ends the run as a failure; stoppedAt stays empty, so the report says the
      // run stopped before its next contact.
      sayFailure(QString::fromStdString(e.what()), false);
      break;
    }
    pnlWho->setText(whoIsThis());
    emailSingleLetter(policy);
    // A failed send or log stops the whole run, so that the report can say exactly who was
    // reached.
    if (failed_) {   // the run ends at this contact, named by its addresses when it has no name
      stoppedAt = whoIsThis();
      if (stoppedAt.isEmpty()) stoppedAt = recipients().join(QStringLiteral(", "));
      break;
    }
  }
  // Failing to return to the starting contact is ignored; the run's outcome is already settled.
  try {
    contacts->gotoBookmark(start);
  } catch (const dbe::Error&) {
  }
  running_ = false;
  if (failed_) {
    // The window stays for another try: it shows the message as typed again,
    // not as merged for the contact that failed. The failure says where the
    // run stopped and that the messages before it went out, so that the
    // group is not mailed twice.
    edSubject->setText(subjectTemplate);
    memoShow->setPlainText(bodyTemplate.join(QLatin1Char('\n')));
    pnlWho->setText(whoIsThis());
    enableVisibleButtons(true);
    utility::ShowErrorBox(runFailure_ + QStringLiteral("\n\n") +
                              EmailRunStopText(stoppedAt, messagesLogged - loggedBefore, runFailureSent_),
                          this);
    return;
  }
  // The aborted line is added even under other policies, but the list is shown only under the
  // summarize policy.
  if (stopped) lbBad << tr8(text::kAborted).arg(QTime::currentTime().toString(utility::LongTimeFormat()));
  // The summary is shown even when empty; it then says no errors were found.
  if (policy == peSummarize) {
    TfrmEmailNot list(lbBad, this);
    if (h_.applyFonts) h_.applyFonts(&list);
    list.exec();
  }
  // A finished or aborted run closes the window; only a failure keeps it open.
  accept();
}

// One attachment at most: a new choice replaces the old one, and cancelling the file dialog keeps
// it.
void TfrmEmail::btAttachClick() {
  const QString file = ui::getOpenFileName(this, QStringLiteral("Attach a file"), QString(), tr8(text::kFileFilter));
  if (file.isEmpty()) return;
  attachmentFile = file;
  pnlAttach->setText(tr8(text::kAttachment).arg(QFileInfo(file).fileName()));
}

// During a run this only requests an abort, which the run loop confirms; the window stays open.
void TfrmEmail::btCancelClick() {
  abortRequested = true;
  if (running_) return;
  // The address and service boxes edit the main window's contact row, which
  // its Save keeps: closing takes what was typed into them, as leaving a box
  // does (Close reads the box the focus leaves for it; the title bar's close
  // leaves the focus where it was).
  for (ui::data::DbEdit* box : {edEmail[0], edEmail[1], edEmail[2], edType[0], edType[1], edType[2]})
    if (box->link().modified() && !box->link().updateRecord()) return;
  QDialog::reject();
}

// Escape and closing from the title bar go through the same path as the Close button.
void TfrmEmail::reject() { btCancelClick(); }

void TfrmEmail::btHelpClick() {
  ui::HelpService::setHelpFile(utility::ProgramHelpFile());
  ui::HelpService::showContext(kHelpEmail);
}

// ---- quick picks ------------------------------------------------------------------------------

void TfrmEmail::armQuickPick(QObject* o) {
  // Points the shared popup at the focused control. disablePopup first means no earlier target
  // stays armed. The subject and message use their own lists without translation; each address or
  // service box uses the list named by its field and writes through the contact source.
  TfrmPopup* p = frmPopup();
  if (!p) return;
  p->disablePopup();
  if (o == edSubject) {
    p->popupInit(h_.database, QStringLiteral("EmailSubject"), kSubjectRoom, edSubject, nullptr);
    p->turnOffTranslation();
  } else if (o == memoShow) {
    p->popupNoteInit(QStringLiteral("EmailNote"), memoShow, nullptr);
    p->turnOffTranslation();
  } else if (auto* edit = qobject_cast<ui::data::DbEdit*>(o)) {
    p->popupInit(h_.database, PopupListName(edit->dataField()), edit->maxLength(), edit, h_.dsContact);
  }
}

// Boxes take the quick pick on double click or Alt+Enter, but only once focus has armed the popup
// for that very control.
bool TfrmEmail::eventFilter(QObject* o, QEvent* e) {
  const bool isEdit = o == edSubject || qobject_cast<ui::data::DbEdit*>(o);
  if (isEdit) {
    auto* edit = static_cast<QLineEdit*>(o);
    switch (e->type()) {
      case QEvent::FocusIn:
        armQuickPick(o);
        // The address and service boxes take the base colour while focused and the button colour
        // otherwise; the subject is left as it is.
        if (o != edSubject) edit->setStyleSheet(QStringLiteral("background-color: palette(base);"));
        break;
      case QEvent::FocusOut:
        if (o != edSubject) edit->setStyleSheet(QStringLiteral("background-color: palette(button);"));
        break;
      case QEvent::MouseButtonDblClick:
        if (frmPopup() && (frmPopup()->PopupTargetControl == edit)) {
          ShowQuickPick(false, {});
          edit->setFocus();
          // After a pick the caret goes to the end of the box.
          edit->end(false);
          return true;
        }
        break;
      case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(e);
        if ((k->modifiers() & Qt::AltModifier) && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
            frmPopup() && frmPopup()->PopupTargetControl == edit) {
          ShowQuickPick(false, {});
          return true;
        }
        break;
      }
      default: break;
    }
    return false;
  }
  if (o == memoShow) {
    if (e->type() == QEvent::FocusIn) {
      armQuickPick(o);
    } else if (e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
      // While the Alt+Enter that opened the list is held down, its auto-repeated Enters are
      // swallowed; only a real key release clears pickKeyDown_.
      if (pickKeyDown_ && enter) return true;   // the Enter that opened the list adds no line
      if (enter && (k->modifiers() & Qt::AltModifier)) {
        pickKeyDown_ = true;
        ShowQuickPick(false, {});
        return true;
      }
    } else if (e->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(e)->isAutoRepeat()) {
      pickKeyDown_ = false;
    }
    return false;
  }
  if (o == memoShow->viewport()) {
    if (e->type() == QEvent::MouseButtonDblClick) {
      // Double clicking in the message opens its quick pick at the click point.
      ShowMemoQuickPick(memoShow, true, static_cast<QMouseEvent*>(e)->pos());
      return true;
    }
    if (e->type() == QEvent::ContextMenu) {
      // The message's right-click menu offers only the spell check.
      QMenu menu(this);
      QAction* spell = menu.addAction(tr8(text::kSpellCheck));
      if (menu.exec(static_cast<QContextMenuEvent*>(e)->globalPos()) == spell) ui::spell::SpellCheckMemo(memoShow, this);
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

// For example, "Ann Lee", 2 and false give "The group e-mail stopped at Ann Lee: no message was
// sent to this contact." followed by "2 messages were sent before it and logged as letters; they
// need not be sent again." An empty who gives the "stopped before its next contact" text.
QString EmailRunStopText(const QString& who, int sentBefore, bool sentThere) {
  const QString where = who.isEmpty() ? tr8(text::kStoppedBefore)
                                      : tr8(sentThere ? text::kStoppedAtSent : text::kStoppedAt).arg(who);
  const QString before = sentBefore == 0   ? tr8(text::kNoneBefore)
                         : sentBefore == 1 ? tr8(text::kOneBefore)
                                           : tr8(text::kSomeBefore).arg(sentBefore);
  return where + QLatin1Char(' ') + before;
}

// ---- how a group send treats contacts without an address ---------------------------------------

TfrmEmailAction::TfrmEmailAction(QWidget* parent) : QDialog(parent) {
  // The first option is checked at the start, and the explanation follows whichever button is
  // clicked.
  setObjectName(QStringLiteral("frmEmailAction"));
  setWindowTitle(tr8(text::kActionCaption));
  auto* top = new QVBoxLayout(this);
  auto* question = new QLabel(tr8(text::kActionQuestion), this);
  question->setWordWrap(true);
  top->addWidget(question);
  for (int i = 0; i < 3; ++i) {
    rbPolicy[i] = new QRadioButton(tr8(text::kPolicies[i]), this);
    rbPolicy[i]->setObjectName(QStringLiteral("rbPolicy%1").arg(i));
    connect(rbPolicy[i], &QRadioButton::clicked, this, &TfrmEmailAction::showExplanation);
    top->addWidget(rbPolicy[i]);
  }
  rbPolicy[0]->setChecked(true);
  lblExplain = new QLabel(this);
  lblExplain->setWordWrap(true);
  lblExplain->setMinimumHeight(48);
  top->addWidget(lblExplain);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  auto* help = new QPushButton(QStringLiteral("&Help"), this);
  ok->setDefault(true);
  buttons->addStretch(1);
  for (QPushButton* b : {ok, cancel, help}) buttons->addWidget(b);
  top->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &TfrmEmailAction::accept);
  connect(cancel, &QPushButton::clicked, this, &TfrmEmailAction::reject);
  connect(help, &QPushButton::clicked, this, [] {
    ui::HelpService::setHelpFile(utility::ProgramHelpFile());
    ui::HelpService::showContext(kHelpAction);
  });
  showExplanation();
  resize(440, 260);
}

void TfrmEmailAction::showExplanation() {
  for (int i = 0; i < 3; ++i)
    if (rbPolicy[i]->isChecked()) lblExplain->setText(tr8(text::kExplanations[i]));
}

// errorPolicy becomes the position of the checked button, in the order of kPolicies; btManyClick
// reads it after exec.
void TfrmEmailAction::accept() {
  for (int i = 0; i < 3; ++i)
    if (rbPolicy[i]->isChecked()) errorPolicy = i;
  QDialog::accept();
}

// ---- the failure list ---------------------------------------------------------------------------

QString EmailFailureHeading() {
  // Heading of the printed failure list, with today's date in the short date format.
  return tr8(text::kHeading).arg(QDate::currentDate().toString(utility::ShortDateFormat()));
}

// An empty list shows "No errors were found." and hides Print.
TfrmEmailNot::TfrmEmailNot(const QStringList& lines, QWidget* parent) : QDialog(parent), lines_(lines) {
  setObjectName(QStringLiteral("frmEmailNot"));
  setWindowTitle(tr8(text::kNotCaption));
  auto* top = new QVBoxLayout(this);
  memo = new QPlainTextEdit(this);
  memo->setObjectName(QStringLiteral("memo"));
  memo->setReadOnly(true);
  top->addWidget(memo, 1);
  auto* buttons = new QHBoxLayout;
  btPrint = new QPushButton(QStringLiteral("&Print"), this);
  btClose = new QPushButton(QStringLiteral("Close"), this);
  buttons->addStretch(1);
  buttons->addWidget(btPrint);
  buttons->addWidget(btClose);
  top->addLayout(buttons);
  connect(btPrint, &QPushButton::clicked, this, &TfrmEmailNot::btPrintClick);
  connect(btClose, &QPushButton::clicked, this, &TfrmEmailNot::accept);
  if (lines_.isEmpty()) {
    btPrint->hide();
    memo->setPlainText(tr8(text::kNoErrors));
  } else {
    memo->setPlainText(lines_.join(QLatin1Char('\n')));
  }
  resize(480, 320);
}

// Prints the heading, two blank lines, then the list line by line. A print error is shown and does
// not close the dialog.
void TfrmEmailNot::btPrintClick() {
  ui::print::PrintChoice choice;
  if (!ui::print::choosePrint(this, choice)) return;
  try {
    ui::print::TextPrinter printer(choice, memo->font());
    printer.writeLine(EmailFailureHeading());
    printer.writeLine(QString());
    printer.writeLine(QString());
    for (const QString& line : memo->toPlainText().split(QLatin1Char('\n'))) printer.writeLine(line);
    printer.close();
  } catch (const std::exception& e) {
    utility::ShowErrorBox(QString::fromUtf8(e.what()), this);
  }
}

// ---- the entry routine ------------------------------------------------------------------------

EmailHandovers EmailHandoversFor(ContactScreen& main) {
  // The lambdas keep a reference to main, so these handovers must not outlive it; database is
  // CurrentDB as it was when the window was made.
  EmailHandovers h;
  h.dsContact = main.dsContact;
  h.dsEvent = main.dsEvent;
  h.applyFonts = [&main](QWidget* w) { ApplyScreenFonts(w, main.screenFonts, FormShowHint(main.screenWindow())); };
  h.animations = AnimationsEnabled();
  h.settingsFile = utility::SettingsFilePath();
  h.database = globals::CurrentDB;
  // True only when the filter dialog was accepted.
  h.askFilter = [&main](QWidget* parent) {
    TfrmMMFilter ask(main, parent);
    ApplyScreenFonts(&ask, main.screenFonts, FormShowHint(main.screenWindow()));
    return ask.exec() == QDialog::Accepted;
  };
  return h;
}

// The active filter's name, cut to 60 characters, is saved first so that RestoreSavedFilter can
// bring it back after a group send's filter.
bool EmailAction(ContactScreen& main) {
  main.savedFilterName.clear();
  if (main.currentFilter && main.currentFilter->active) main.savedFilterName = main.currentFilter->filterName.left(60);
  int logged = 0;
  {
    TfrmEmail w(EmailHandoversFor(main), main.screenWindow());
    w.exec();
    // The count is read before the window is destroyed at the end of this scope.
    logged = w.messagesLogged;
  }
  mergeserver::RestoreSavedFilter(main);
  main.summaryTotals();
  if (main.tblEvent2 && main.tblEvent2->isOpen()) main.tblEvent2->refresh();
  // True when at least one message was sent and logged.
  return logged > 0;
}
