// The dialer window TfrmDial and the main window's call actions.
#include "comms/Dial.h"
#include "comms/Dialsys.h"
#include "comms/Elapse.h"
#include "comms/Phone.h"
#include "core/ContactScreen.h"
#include "core/MainUtil.h"
#include "core/ScreenFonts.h"
#include "core/Common.h"
#include "core/Copycont.h"
#include "core/Globals.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "core/windows/Animate.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/tel/Modem.h"
#include "platform/ui/Help.h"
#include "platform/ui/MessageBox.h"
#include "schedule/Remind.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

using mainutil::fieldText;
using mainutil::tr8;

namespace {

namespace text {
const char* const kCaption = "Dial Phone Number";
const char* const kEditHint = "Phone number to dial";
const char* const kDigits = "Digits to dial:";
const char* const kDialN = "Dial &%1";
const char* const kManual = "Dial &Manual";
const char* const kManualHint = "Dial a number not on list";
const char* const kLocal = "&Local";
const char* const kSpecial = "&Special local";
const char* const kLong = "L&ong Distance";
const char* const kTollFree = "&Toll free";
const char* const kCarrier = "C&arrier:";
const char* const kCarrierN = "Carrier %1";
const char* const kPrefix = "&Prefix:";
const char* const kNumber = "&Number:";
const char* const kSuffix = "S&uffix:";
const char* const kDial = "&Dial";
const char* const kDialHint = "Dial number selected now";
const char* const kCancel = "Cancel";
const char* const kCancelHint = "Cancel dialing";
const char* const kHelp = "&Help";
const char* const kNowDialing = "Now dialing: ";
const char* const kRinging =
    "When you hear the phone ringing or a busy signal, pickup the receiver and select OK.";
const char* const kDialedOKHint = "Press to disconnect modem and begin speaking";
const char* const kOutcome = "Select the outcome of the call:";
const char* const kSuccess = "&Successful";
const char* const kLeftMessage = "&Left Message";
const char* const kVoiceMail = "&Voice mail";
const char* const kNoAnswer = "&No Answer";
const char* const kBusy = "&Busy signal";
const char* const kTimerHint = "Time (HH:MM:SS) spent so far";
const char* const kOutcomeOKHint = "Press to continue to elapsed timer";
const char* const kOutcomeCancelHint = "Cancel call (discarding any history)";
const char* const kElapsed = "Elapsed Time: %1";
const char* const kScheduleAnother = "Schedule another phone call?";
const char* const kReschedule = "Re-schedule the phone call?";
const char* const kLeftMessageAction = "You chose to leave a message.";
const char* const kVoiceMailAction = "You chose to leave a voice-mail message.";
const char* const kNoAnswerAction = "There was no answer.";
const char* const kBusyAction = "There was a busy signal.";
const char* const kFirstAction = "You left a message.";
const char* const kScheduleOKHint = "Press to schedule a new phone call";
const char* const kScheduleCancelHint = "Do not schedule a new call";
// The delay captions in grid order; each entry pairs by index with kDelayMinutes, so the third
// caption means 20 minutes and the last means 120.
const char* const kDelays[] = {"&5 minutes", "&15 minutes", "2&0 minutes", "&30 minutes", "1 &Hour", "&2 Hours"};
const char* const kNoSystemDialer =
    "Could not dial: no telephone program is set up on this computer to take tel: links.\n\n"
    "Make one the default for tel: links in your desktop's settings (or with the command "
    "\"xdg-mime default <program>.desktop x-scheme-handler/tel\"), or choose the modem or "
    "\"Do not dial the phone\" in the dialer settings.";
const char* const kSystemDialerFailed = "Could not dial: the desktop's telephone program did not take the number.";
// The port number is appended to this text, so a failure on port 3 reads "Could not open ComPort =
// 3".
const char* const kCannotOpenPort = "Could not open ComPort = ";
const char* const kPlacing = "Placing a call to %1 in database %2";
const char* const kQuick = "Quick call to %1";
}  // namespace text

// The help context handed to handovers.showHelp when the Help button is pressed.
constexpr int kHelpContext = 5120;
// The tag of the manual radio button; it lies outside the phone slots 1 to 8, so setEditText and
// clearOutPrefixSuffix treat it as no contact number.
constexpr int kManualTag = 9;
// Minutes for each delay button, in the same order as text::kDelays and the rb5min..rb2Hr array;
// index 3 (30 minutes) is the default button and the fallback in btScheduleOKClick.
constexpr int kDelayMinutes[] = {5, 15, 20, 30, 60, 120};
// The most characters of the typed number handed to the desktop's telephone program in dialer mode
// 1.
constexpr int kSystemDialerRoom = 80;
// Used both to cut the phone strip into frames and as the animation's frame count, so the two
// always agree.
constexpr int kRingFrames = 8;

// Auto-default is turned off so that pressing Enter only triggers the button showPanel marks as
// default for the visible panel.
QPushButton* button(const char* caption, const char* hint, QWidget* parent) {
  auto* b = new QPushButton(tr8(caption), parent);
  if (hint) b->setToolTip(tr8(hint));
  b->setAutoDefault(false);
  return b;
}

// The call clock of the outcome and schedule panels.
QLabel* clockLabel(QBoxLayout* layout, QWidget* panel) {
  // The same tooltip and frame are used for both clocks; Timer1Timer writes the same text to both.
  auto* clock = new QLabel(panel);
  clock->setToolTip(tr8(text::kTimerHint));
  clock->setFrameShape(QFrame::Panel);
  layout->addWidget(clock);
  return clock;
}

// A panel's OK and Cancel buttons in a row.
void okCancelRow(QBoxLayout* layout, QWidget* panel, QPushButton*& ok, const char* okHint, QPushButton*& cancel,
                 const char* cancelHint) {
  // The buttons are handed back through the reference parameters so the caller's member pointers
  // are filled for the later connect calls.
  auto* row = new QHBoxLayout;
  ok = button("OK", okHint, panel);
  cancel = button(text::kCancel, cancelHint, panel);
  row->addWidget(ok);
  row->addWidget(cancel);
  layout->addLayout(row);
}

}  // namespace

// ---- the window ---------------------------------------------------------------------------------

TfrmDial::TfrmDial(DialHandovers h, QWidget* parent) : QDialog(parent), handovers(std::move(h)) {
  // The window holds four panels stacked in one vertical layout; showPanel shows exactly one of
  // them, and the fixed size constraint lets adjustSize shrink or grow the window to fit it.
  setObjectName(QStringLiteral("frmDial"));
  setWindowTitle(tr8(text::kCaption));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(2, 2, 2, 2);
  outer->setSizeConstraint(QLayout::SetFixedSize);

  // Choice panel.
  pnlDial = new QWidget(this);
  pnlDial->setObjectName(QStringLiteral("pnlDial"));
  auto* choice = new QHBoxLayout(pnlDial);
  auto* phones = new QVBoxLayout;
  Edit1 = new QLineEdit(pnlDial);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setToolTip(tr8(text::kEditHint));
  phones->addWidget(Edit1);
  // Eight phone slots; each button's "Tag" property holds its slot number 1..8, which the click
  // wiring passes to DialClick.
  for (int n = 1; n <= 8; ++n) {
    QRadioButton* b = rbDial[n - 1] = new QRadioButton(tr8(text::kDialN).arg(n), pnlDial);
    b->setObjectName(QStringLiteral("rbDial%1").arg(n));
    b->setProperty("Tag", n);
    phones->addWidget(b);
  }
  rbDialManual = new QRadioButton(tr8(text::kManual), pnlDial);
  rbDialManual->setObjectName(QStringLiteral("rbDialManual"));
  rbDialManual->setToolTip(tr8(text::kManualHint));
  rbDialManual->setProperty("Tag", kManualTag);
  phones->addWidget(rbDialManual);
  auto* buttons = new QHBoxLayout;
  btDialOK = button(text::kDial, text::kDialHint, pnlDial);
  btDialOK->setDefault(true);
  btDialCancel = button(text::kCancel, text::kCancelHint, pnlDial);
  btHelp = button(text::kHelp, nullptr, pnlDial);
  for (QPushButton* b : {btDialOK, btDialCancel, btHelp}) buttons->addWidget(b);
  phones->addLayout(buttons);
  phones->addStretch();
  choice->addLayout(phones);

  // The digits panel with the call kind, carrier, prefix, number and suffix; prepareChoice hides
  // it when there are no settings or the dialer mode is 1 or lower.
  Panel1 = new QWidget(pnlDial);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  auto* digits = new QGridLayout(Panel1);
  digits->addWidget(new QLabel(tr8(text::kDigits), Panel1), 0, 0, 1, 2);
  rbLocal = new QRadioButton(tr8(text::kLocal), Panel1);
  rbSpecial = new QRadioButton(tr8(text::kSpecial), Panel1);
  rbLong = new QRadioButton(tr8(text::kLong), Panel1);
  rbTollFree = new QRadioButton(tr8(text::kTollFree), Panel1);
  int row = 1;
  for (QRadioButton* b : {rbLocal, rbSpecial, rbLong, rbTollFree}) digits->addWidget(b, row++, 0, 1, 2);
  rbLocal->setChecked(true);
  lblCarrier = new QLabel(tr8(text::kCarrier), Panel1);
  cbCarrier = new QComboBox(Panel1);
  cbCarrier->setObjectName(QStringLiteral("cbCarrier"));
  lblCarrier->setBuddy(cbCarrier);
  digits->addWidget(lblCarrier, row, 0);
  digits->addWidget(cbCarrier, row++, 1);
  // Each pair gives a caption and the address of the member to fill, so one loop creates the three
  // edits with their buddy labels in consecutive grid rows.
  const std::pair<const char*, QLineEdit**> edits[] = {
      {text::kPrefix, &edPrefix}, {text::kNumber, &edNumber}, {text::kSuffix, &edSuffix}};
  for (const auto& [caption, edit] : edits) {
    *edit = new QLineEdit(Panel1);
    auto* label = new QLabel(tr8(caption), Panel1);
    label->setBuddy(*edit);
    digits->addWidget(label, row, 0);
    digits->addWidget(*edit, row++, 1);
  }
  edPrefix->setObjectName(QStringLiteral("edPrefix"));
  edNumber->setObjectName(QStringLiteral("edNumber"));
  edSuffix->setObjectName(QStringLiteral("edSuffix"));
  choice->addWidget(Panel1);
  outer->addWidget(pnlDial);

  // Dialling panel.
  pnlDialing = new QWidget(this);
  pnlDialing->setObjectName(QStringLiteral("pnlDialing"));
  auto* dialing = new QGridLayout(pnlDialing);
  dialing->addWidget(new QLabel(tr8(text::kNowDialing), pnlDialing), 0, 0);
  // The contact name comes from the handovers at construction, not from the contact table at dial
  // time.
  lblName = new QLabel(handovers.contactName, pnlDialing);
  lblName->setObjectName(QStringLiteral("lblName"));
  dialing->addWidget(lblName, 0, 1);
  // A 32 by 32 ringing animation of kRingFrames frames, one every 200 ms; it only plays when
  // btDialOKClick turns it on.
  aniDial = new TAnimated(pnlDialing);
  aniDial->setBitMap(PhoneStrip(kRingFrames));
  aniDial->setFrameCount(kRingFrames);
  aniDial->setInterval(200);
  aniDial->setFixedSize(32, 32);
  aniDial->setTransparentColor(Qt::white);
  dialing->addWidget(aniDial, 0, 2, 2, 1);
  auto* ringing = new QLabel(tr8(text::kRinging), pnlDialing);
  ringing->setWordWrap(true);
  dialing->addWidget(ringing, 1, 0, 1, 2);
  lblNumber = new QLabel(pnlDialing);
  lblNumber->setObjectName(QStringLiteral("lblNumber"));
  dialing->addWidget(lblNumber, 2, 0, 1, 3);
  auto* dialingButtons = new QHBoxLayout;
  btDialedOK = button("OK", text::kDialedOKHint, pnlDialing);
  btDialedCancel = button(text::kCancel, nullptr, pnlDialing);
  dialingButtons->addWidget(btDialedOK);
  dialingButtons->addWidget(btDialedCancel);
  dialing->addLayout(dialingButtons, 3, 0, 1, 3);
  outer->addWidget(pnlDialing);

  // Outcome panel.
  pnlOutcome = new QWidget(this);
  pnlOutcome->setObjectName(QStringLiteral("pnlOutcome"));
  auto* outcome = new QVBoxLayout(pnlOutcome);
  outcome->addWidget(new QLabel(tr8(text::kOutcome), pnlOutcome));
  lblOutWho = new QLabel(pnlOutcome);
  lblOutNum = new QLabel(pnlOutcome);
  outcome->addWidget(lblOutWho);
  outcome->addWidget(lblOutNum);
  rbSuccess = new QRadioButton(tr8(text::kSuccess), pnlOutcome);
  rbLeftMessage = new QRadioButton(tr8(text::kLeftMessage), pnlOutcome);
  rbVoiceMail = new QRadioButton(tr8(text::kVoiceMail), pnlOutcome);
  rbNoAnswer = new QRadioButton(tr8(text::kNoAnswer), pnlOutcome);
  rbBusy = new QRadioButton(tr8(text::kBusy), pnlOutcome);
  for (QRadioButton* b : {rbSuccess, rbLeftMessage, rbVoiceMail, rbNoAnswer, rbBusy}) {
    outcome->addWidget(b);
    // Checking an outcome moves focus to it, so the keyboard follows the selection.
    connect(b, &QRadioButton::toggled, this, [this, b](bool on) {
      if (on) b->setFocus();
    });
  }
  rbSuccess->setChecked(true);
  pnlTimer = clockLabel(outcome, pnlOutcome);
  okCancelRow(outcome, pnlOutcome, btOutcomeOK, text::kOutcomeOKHint, btOutcomeCancel, text::kOutcomeCancelHint);
  outer->addWidget(pnlOutcome);

  // Schedule panel.
  pnlSchedule = new QWidget(this);
  pnlSchedule->setObjectName(QStringLiteral("pnlSchedule"));
  auto* schedule = new QVBoxLayout(pnlSchedule);
  lblSchedule = new QLabel(tr8(text::kScheduleAnother), pnlSchedule);
  lblAction = new QLabel(tr8(text::kFirstAction), pnlSchedule);
  schedule->addWidget(lblAction);
  schedule->addWidget(lblSchedule);
  // Six delay buttons in a 3-by-2 grid: row i % 3 and column i / 3, so i = 4 (1 Hour) goes to row
  // 1, column 1.
  QRadioButton** delays[] = {&rb5min, &rb15min, &rb20min, &rb30min, &rb1Hr, &rb2Hr};
  auto* delayGrid = new QGridLayout;
  for (int i = 0; i < 6; ++i) {
    *delays[i] = new QRadioButton(tr8(text::kDelays[i]), pnlSchedule);
    delayGrid->addWidget(*delays[i], i % 3, i / 3);
  }
  rb30min->setChecked(true);
  schedule->addLayout(delayGrid);
  pnlTimer2 = clockLabel(schedule, pnlSchedule);
  okCancelRow(schedule, pnlSchedule, btScheduleOK, text::kScheduleOKHint, btScheduleCancel,
              text::kScheduleCancelHint);
  outer->addWidget(pnlSchedule);

  // A one-second tick that refreshes the two call clocks; it runs from btDialedOKClick until an
  // outcome or schedule button stops it.
  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);

  // Wiring.
  for (QRadioButton* b : rbDial) {
    // The slot number is read from the Tag property set in the construction loop above.
    connect(b, &QRadioButton::clicked, this, [this, b] { DialClick(b->property("Tag").toInt()); });
  }
  connect(rbDialManual, &QRadioButton::clicked, this, [this] { DialClick(kManualTag); });
  for (QRadioButton* k : {rbLocal, rbSpecial, rbLong, rbTollFree})
    connect(k, &QRadioButton::clicked, this, [this, k] { kindClicked(k); });
  connect(cbCarrier, &QComboBox::activated, this, [this] { carrierChanged(); });
  // Only edits made by the user are copied to edNumber; textEdited is not emitted when Edit1 is
  // set from code, so setEditText does not overwrite the number field this way.
  connect(Edit1, &QLineEdit::textEdited, this, [this](const QString& t) { edNumber->setText(t); });
  connect(btDialOK, &QPushButton::clicked, this, &TfrmDial::btDialOKClick);
  connect(btDialCancel, &QPushButton::clicked, this, &TfrmDial::btDialCancelClick);
  connect(btHelp, &QPushButton::clicked, this, [this] {
    if (handovers.showHelp) handovers.showHelp(kHelpContext);
  });
  connect(btDialedOK, &QPushButton::clicked, this, &TfrmDial::btDialedOKClick);
  connect(btDialedCancel, &QPushButton::clicked, this, &TfrmDial::btDialedCancelClick);
  connect(btOutcomeOK, &QPushButton::clicked, this, &TfrmDial::btOutcomeOKClick);
  connect(btOutcomeCancel, &QPushButton::clicked, this, &TfrmDial::btOutcomeCancelClick);
  connect(btScheduleOK, &QPushButton::clicked, this, &TfrmDial::btScheduleOKClick);
  connect(btScheduleCancel, &QPushButton::clicked, this, &TfrmDial::btScheduleCancelClick);
  connect(Timer1, &QTimer::timeout, this, &TfrmDial::Timer1Timer);

  // Starting on the choice panel matters: prepareChoice and the quick dial in showEvent do nothing
  // unless pnlDial is visible.
  showPanel(pnlDial);
}

// Destroying the window hangs up and releases a modem that is still open.
TfrmDial::~TfrmDial() { hangup(); }

// Besides visibility, the default button is the one whose parent is the shown panel, so Enter
// always acts on the panel in view.
void TfrmDial::showPanel(QWidget* panel) {
  for (QWidget* p : {pnlDial, pnlDialing, pnlOutcome, pnlSchedule}) p->setVisible(p == panel);
  QPushButton* defaults[] = {btDialOK, btDialedOK, btOutcomeOK, btScheduleOK};
  for (QPushButton* b : defaults) b->setDefault(b->parentWidget() == panel);
  adjustSize();
}

// Builds a numbered field name from name and slot, e.g. ("PhDesc", 3) reads "PhDesc3"; without a
// contact table or with a slot outside 1..8 it returns an empty string.
QString TfrmDial::phoneField(const char* name, int n) const {
  if (!handovers.tblContact || n < 1 || n > 8) return {};
  return fieldText(*handovers.tblContact, (std::string(name) + std::to_string(n)).c_str());
}

// The choice panel is filled before the modal loop starts; showEvent also calls prepareChoice, and
// its shown_ guard makes only the first call do the work.
int TfrmDial::exec() {
  prepareChoice();
  return QDialog::exec();
}

// Runs after the base class has shown the window.
void TfrmDial::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  prepareChoice();
  // A quick dial dials at once.
  if (!quickDial || !pnlDial->isVisible()) return;
  // A quick dial selects the handed phone slot and dials it at once, moving straight to the
  // dialling panel; the visibility check keeps a later show from dialling again.
  DialClick(quickDialPhone);
  btDialOKClick();
}

void TfrmDial::prepareChoice() {
  // Runs once per window and only while the choice panel is shown; shown_ is set before the work
  // so an exception does not make it run again.
  if (shown_ || pnlDial->isHidden()) return;
  shown_ = true;
  dbe::Cursor* settings = handovers.tblSettings;
  try {
    // The contact's record number is cut to the room of the global it is kept in.
    dial::CallRecno = handovers.tblContact ? fieldText(*handovers.tblContact, "Recno").left(dial::kCallRecnoRoom)
                                           : QString();
    Edit1->clear();
    // The carriers: the first one in use is chosen.
    cbCarrier->clear();
    // Stays -1 when no carrier is in use, which leaves the combo with no current item and an empty
    // currentText.
    int chosen = -1;
    // Three carrier slots; a blank name is shown as "Carrier n", and the first slot whose
    // UseCarrier flag is set becomes current.
    for (int n = 1; n <= 3; ++n) {
      const QString name = settings ? fieldText(*settings, ("Carrier" + std::to_string(n) + "Name").c_str()) : QString();
      cbCarrier->addItem(utility::IsBlankText(name) ? tr8(text::kCarrierN).arg(n) : name);
      if (chosen < 0 && settings && dialsys::RowFlag(*settings, "UseCarrier" + std::to_string(n))) chosen = n - 1;
    }
    cbCarrier->setCurrentIndex(chosen);
    cbCarrier->setEnabled(rbLong->isChecked());

    // The first slot with a phone number; e.g. with slots 2 and 5 filled, buttons 2 and 5 are
    // shown and slot 2 is checked and dialled into the fields.
    int selected = 0;
    if (!quickDial) {
      for (int n = 1; n <= 8; ++n) {
        QRadioButton* b = rbDial[n - 1];
        b->hide();
        b->setText(tr8(text::kDialN).arg(n));
        const QString number = phoneField("Phone", n);
        if (number.isEmpty()) continue;
        b->setText(tr8(text::kDialN).arg(n) + QStringLiteral("   ") + phoneField("PhDesc", n) + QLatin1Char(' ') +
                   number + QLatin1Char(' ') + phoneField("PhExt", n));
        b->show();
        if (!selected) selected = n;
      }
      if (selected) {
        rbDial[selected - 1]->setChecked(true);
        setEditText(selected);
        DialClick(selected);
      } else {
        // With no numbers on file the manual choice is taken, leaving Edit1 for the user to type.
        rbDialManual->setChecked(true);
        DialClick(kManualTag);
      }
    } else {
      // A quick dial shows no slot buttons; DialClick already uses quickDialPhone whatever tag it
      // gets.
      for (QRadioButton* b : rbDial) b->hide();
    }
    // Re-applies the checked kind so the prefix and suffix match the settings; only one of these
    // buttons can be checked.
    for (QRadioButton* k : {rbLocal, rbTollFree, rbSpecial, rbLong}) {
      if (!k->isChecked()) continue;
      kindClicked(k);
      break;
    }
    // kindClicked has just filled the prefix and suffix, so a slot whose extension asks for the
    // bare number must be cleared again after it.
    if (selected) clearOutPrefixSuffix(selected);
    if (!quickDial) Edit1->setFocus();
    // Both clocks start at zero seconds before any call is timed.
    const QString zero = tr8(text::kElapsed).arg(utility::SecondsToClockText(0));
    pnlTimer->setText(zero);
    pnlTimer2->setText(zero);
    if (!settings || dialsys::DialerMode(*settings) <= 1) Panel1->hide();
    adjustSize();
  } catch (const std::exception& e) {
    ui::showException(e);
  }
}

// Fills Edit1 and the globals that the call history records from the chosen slot; the manual tag
// only marks the description, leaving Edit1 as the user typed it.
void TfrmDial::setEditText(int index) {
  if (index >= 1 && index <= 8) {
    Edit1->setText(phoneField("Phone", index));
    dial::DialedPhoneDesc = phoneField("PhDesc", index).left(dial::kDialedPhoneDescRoom);
    phoneExt = phoneField("PhExt", index);
    clearOutPrefixSuffix(index);
  } else if (index == kManualTag) {
    dial::DialedPhoneDesc = QStringLiteral("ManualDial");
  }
}

void TfrmDial::clearOutPrefixSuffix(int index) {
  // An extension containing '!' means the stored number is dialled alone: prefix and suffix are
  // emptied and the number field gets the phone exactly as stored.
  if (index < 1 || index > 8 || !phoneField("PhExt", index).contains(QLatin1Char('!'))) return;
  edPrefix->clear();
  edSuffix->clear();
  edNumber->setText(phoneField("Phone", index));
}

void TfrmDial::DialClick(int tag) {
  // In a quick dial the handed slot wins over the clicked tag.
  const int index = quickDial ? quickDialPhone : tag;
  try {
    setEditText(index);
    dbe::Cursor* settings = handovers.tblSettings;
    // Without the settings or exchange table no digits can be proposed, so the number is dialled
    // as written in Edit1.
    if (!settings || !handovers.tblExchange) {
      edNumber->setText(Edit1->text());
      return;
    }
    const dialsys::DialTables tables{*settings, *handovers.tblExchange};
    // The proposal classifies the number into a call kind and splits it into prefix, number and
    // suffix, using the current carrier's name.
    const dialsys::DialDigits digits = dialsys::ProposeDigits(tables, Edit1->text(), cbCarrier->currentText());
    const int kind = digits.kind;
    areaCode_ = digits.areaCode;
    exchange_ = digits.exchange;
    QRadioButton* button = kind == dialsys::kLocal          ? rbLocal
                           : kind == dialsys::kSpecialLocal ? rbSpecial
                           : kind == dialsys::kTollFree     ? rbTollFree
                                                            : rbLong;
    // kindClicked is run only when the kind changes, for its carrier visibility and exchange
    // bookkeeping; the proposed prefix and suffix set next replace what it wrote.
    if (!button->isChecked()) {
      button->setChecked(true);
      kindClicked(button);
    }
    edPrefix->setText(digits.prefix);
    edSuffix->setText(digits.suffix);
    edNumber->setText(digits.number);
    // Applied last so a '!' extension overrides the proposed digits.
    clearOutPrefixSuffix(index);
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  if (!quickDial) Edit1->setFocus();
}

// Sets the prefix, suffix and carrier controls for the chosen call kind from the settings; without
// a settings table nothing changes.
void TfrmDial::kindClicked(QRadioButton* kind) {
  dbe::Cursor* settings = handovers.tblSettings;
  if (!settings) return;
  const QString carrier = cbCarrier->currentText();
  try {
    if (kind == rbLocal || kind == rbSpecial) {
      const bool special = kind == rbSpecial;
      const int k = special ? dialsys::kSpecialLocal : dialsys::kLocal;
      edPrefix->setText(dialsys::DialPrefix(*settings, k, carrier));
      edSuffix->setText(dialsys::DialSuffix(*settings, k, carrier));
      cbCarrier->setEnabled(false);
      if (handovers.tblExchange) {
        // The typed number is parsed with the stored area code and exchange before the local check
        // below reads them.
        dialsys::ParseNumber({*settings, *handovers.tblExchange}, Edit1->text(), areaCode_, exchange_);
        if (dialsys::IsLocalAreaCode(*settings, areaCode_)) {
          // For a number in a local area code the number field is rewritten for a local or
          // special-local call, and the exchange is stored with that choice.
          edNumber->setText(dialsys::SpecialNumberText(*settings, Edit1->text(), areaCode_, special));
          dialsys::StoreExchange(*handovers.tblExchange, exchange_, special);
        }
      }
      lblCarrier->hide();
      cbCarrier->hide();
    } else if (kind == rbLong) {
      // Only long distance uses the carrier, so only here is the combo shown and enabled.
      edPrefix->setText(dialsys::DialPrefix(*settings, dialsys::kLongDistance, carrier));
      edSuffix->setText(dialsys::DialSuffix(*settings, dialsys::kLongDistance, carrier));
      lblCarrier->show();
      cbCarrier->show();
      cbCarrier->setEnabled(true);
    } else if (kind == rbTollFree) {
      // Toll-free calls take a prefix with no carrier and no suffix.
      edPrefix->setText(dialsys::DialPrefix(*settings, dialsys::kTollFree, QString()));
      edSuffix->clear();
      lblCarrier->hide();
      cbCarrier->hide();
      cbCarrier->setEnabled(false);
    }
  } catch (const std::exception& e) {
    ui::showException(e);
  }
}

void TfrmDial::carrierChanged() {
  // The carrier only changes the digits for long distance; for other kinds, or without settings,
  // the choice is ignored.
  if (!rbLong->isChecked() || !handovers.tblSettings) return;
  const QString carrier = cbCarrier->currentText();
  edPrefix->setText(dialsys::DialPrefix(*handovers.tblSettings, dialsys::kLongDistance, carrier));
  edSuffix->setText(dialsys::DialSuffix(*handovers.tblSettings, dialsys::kLongDistance, carrier));
}

// ---- dialling -----------------------------------------------------------------------------------

void TfrmDial::btDialOKClick() {
  // The dialling panel is shown first, so dialphone can return to the choice panel when nothing
  // can dial.
  showPanel(pnlDialing);
  aniDial->setPlay(handovers.animations);
  const int mode = handovers.tblSettings ? dialsys::DialerMode(*handovers.tblSettings) : 0;
  const QString outsideLine =
      handovers.tblSettings ? fieldText(*handovers.tblSettings, "OutsideLine") : QString();
  const QString dialString =
      dial::DialString(mode, outsideLine, edPrefix->text(), edNumber->text(), edSuffix->text());
  lblNumber->setText(dialString);
  dialphone(dialString);
  // The number and record kept here are what the call history records if the call ends busy or
  // unanswered.
  dial::DialedNumber = edNumber->text().left(dial::kDialedNumberRoom);
  dial::CallRecno = handovers.tblContact ? fieldText(*handovers.tblContact, "Recno").left(dial::kCallRecnoRoom)
                                         : QString();
}

// Dialer mode 0 or lower leaves dialling to the user, 1 and 2 use the desktop's telephone program,
// and 3 or higher uses the modem; returns false on a blank string or a failed dial.
bool TfrmDial::dialphone(const QString& dialString) {
  if (utility::IsBlankText(dialString)) return false;
  dbe::Cursor* settings = handovers.tblSettings;
  const int mode = settings ? dialsys::DialerMode(*settings) : 0;
  // Set before the mode branches so it reflects the mode even when dialling fails.
  usedModem = mode >= 3;
  // With the autodialer disabled the user dials by hand from the panel.
  if (mode <= 0) return true;
  if (mode <= 2) {
    // The desktop's telephone program: the number as typed, or the dial
    // string; the user is told when the desktop has no such program.
    const QString number = mode == 1 ? edNumber->text().left(kSystemDialerRoom) : dialString;
    QString why;
    const tel::SystemDial dialled = tel::DialWithSystemDialer(number, &why);
    if (dialled == tel::SystemDial::Dialled) return true;
    const QString said = tr8(dialled == tel::SystemDial::NoDialer ? text::kNoSystemDialer : text::kSystemDialerFailed);
    utility::ShowErrorBox(ui::withReason(said, why), this);
    // Without a telephone program nothing dials: the panel that asks to pick
    // up the receiver goes, and the number stays to dial another way.
    if (dialled == tel::SystemDial::NoDialer) {
      aniDial->setPlay(false);
      showPanel(pnlDial);
    }
    return false;
  }
  // The serial port number is read from the "int2" field of the settings.
  const int port = dialsys::RowNumber(*settings, "int2");
  modem_ = std::make_unique<tel::HayesModem>();
  const QString device = dial::ModemDevice(port);
  // A port that maps to no device, or one that does not open, drops the modem object so hangup
  // later does nothing.
  if (device.isEmpty() || !modem_->open(device)) {
    modem_.reset();
    utility::ShowErrorBox(tr8(text::kCannotOpenPort) + QString::number(port), this);
    return false;
  }
  // The modem is initialised and configured before the dial command, which carries the dial string
  // and the terminator.
  modem_->send(QLatin1String(dial::kModemInit), true);
  modem_->send(dial::ModemConfigCommand(dialsys::DialSpeedSetting(*settings)), true);
  modem_->send(dial::ModemDialCommand(dialsys::ToneDialing(*settings)) + dialString +
                   QLatin1String(dial::kDialTerminator),
               false);
  return true;
}

void TfrmDial::hangup() {
  // Only a modem opened by dialphone is hung up; the reset closes the object so a second call does
  // nothing.
  if (!modem_) return;
  modem_->hangup(QLatin1String(dial::kModemHangup));
  modem_.reset();
}

// The user has picked up the receiver: the outcome panel is shown with who and which number was
// called.
void TfrmDial::btDialedOKClick() {
  aniDial->setPlay(false);
  showPanel(pnlOutcome);
  if (handovers.tblContact)
    lblOutWho->setText(fieldText(*handovers.tblContact, "FirstName") + QLatin1Char(' ') +
                       fieldText(*handovers.tblContact, "LastName"));
  lblOutNum->setText(phoneExt.isEmpty() ? Edit1->text() : Edit1->text() + QStringLiteral(" x ") + phoneExt);
  btOutcomeOK->setFocus();
  // The modem is hung up once the handset is in use, and the call clock starts from this moment.
  hangup();
  Timer1->start();
  if (handovers.startClock) handovers.startClock();
}

void TfrmDial::Timer1Timer() {
  // Seconds since the call timer's start, never negative; e.g. a start at 10:00:00 and now
  // 10:01:05 shows 65 seconds as clock text, and without a valid start it shows zero.
  const QDateTime start = handovers.clockStart ? handovers.clockStart() : QDateTime();
  const qint64 seconds = start.isValid() ? std::max<qint64>(0, start.secsTo(common::Now())) : 0;
  const QString shown = tr8(text::kElapsed).arg(utility::SecondsToClockText(seconds));
  pnlTimer->setText(shown);
  pnlTimer2->setText(shown);
}

// ---- cancelling ---------------------------------------------------------------------------------

bool TfrmDial::withEvents(const std::function<void(dbe::Cursor&)>& work) {
  // With no database the work is skipped and the step counts as done.
  if (!handovers.database) return true;
  try {
    auto events = handovers.database->table(tables::kEvent);
    events->open();
    // Opens the event table for this one piece of work; the event views are refreshed whether it
    // succeeds or fails.
    work(*events);
  } catch (const std::exception& e) {
    ui::showException(e);
    if (handovers.refreshEvents) handovers.refreshEvents();
    // On failure the error is shown and false tells the caller to stop where it is.
    return false;
  }
  if (handovers.refreshEvents) handovers.refreshEvents();
  return true;
}

void TfrmDial::btDialCancelClick() {
  // Cancelling before dialling turns the call attempt back into the scheduled call it came from,
  // then closes the window.
  withEvents([](dbe::Cursor& e) { dial::ConvertAttemptToScheduled(e, dial::CallRecno); });
  QDialog::reject();
}

void TfrmDial::btDialedCancelClick() {
  hangup();
  aniDial->setPlay(false);
  // Nothing was said about the call: the scheduled call it came from stays.
  withEvents([](dbe::Cursor& e) { dial::ConvertAttemptToScheduled(e, dial::CallRecno); });
  QDialog::reject();
}

// Escape and closing the window take the cancel path of whichever panel is showing, so each stage
// cleans up its own records.
void TfrmDial::reject() {
  if (pnlDial->isVisible())
    btDialCancelClick();
  else if (pnlDialing->isVisible())
    btDialedCancelClick();
  else if (pnlOutcome->isVisible())
    btOutcomeCancelClick();
  else
    btScheduleCancelClick();
}

// ---- the outcome --------------------------------------------------------------------------------

void TfrmDial::btOutcomeOKClick() {
  // Each outcome button maps to a one-letter result code kept in the global CallResultCode for the
  // later steps.
  const std::pair<QRadioButton*, const char*> codes[] = {
      {rbSuccess, "S"}, {rbLeftMessage, "L"}, {rbVoiceMail, "V"}, {rbNoAnswer, "N"}, {rbBusy, "B"}};
  for (const auto& [b, code] : codes)
    if (b->isChecked()) dial::CallResultCode = QLatin1String(code);
  const QString code = dial::CallResultCode;
  // A successful call deletes the attempt record and goes straight to the elapsed timer; a failed
  // delete keeps the window open.
  if (code == QLatin1String("S")) {
    Timer1->stop();
    if (!withEvents([](dbe::Cursor& e) { dial::DeleteAttempt(e, dial::CallRecno); })) return;
    closeDialWindowOpenElapsed();
    return;
  }
  bool attempt = false;
  // For any other outcome, an existing attempt changes the question to a re-schedule; a failed
  // lookup keeps the window on the outcome panel.
  if (!withEvents([&attempt](dbe::Cursor& e) { attempt = dial::FindAttempt(e, dial::CallRecno); })) return;
  if (attempt) lblSchedule->setText(tr8(text::kReschedule));
  lblAction->setText(tr8(code == QLatin1String("L")   ? text::kLeftMessageAction
                         : code == QLatin1String("V") ? text::kVoiceMailAction
                         : code == QLatin1String("N") ? text::kNoAnswerAction
                                                      : text::kBusyAction));
  showPanel(pnlSchedule);
  btScheduleOK->setFocus();
}

void TfrmDial::btOutcomeCancelClick() {
  // Cancelling the outcome discards the attempt, so the call leaves no history.
  withEvents([](dbe::Cursor& e) { dial::DeleteAttempt(e, dial::CallRecno); });
  Timer1->stop();
  QDialog::reject();
}

void TfrmDial::btScheduleOKClick() {
  // 30 minutes unless another delay button is checked.
  int delay = kDelayMinutes[3];
  const QRadioButton* delays[] = {rb5min, rb15min, rb20min, rb30min, rb1Hr, rb2Hr};
  for (int i = 0; i < 6; ++i)
    if (delays[i]->isChecked()) delay = kDelayMinutes[i];
  const QDateTime now = common::Now();
  QTime t;
  if (!withEvents([&](dbe::Cursor& e) {
        // The follow-up is scheduled delay minutes after now; the time it returns is then offered
        // in the reminder editor for the user to adjust.
        t = dial::ScheduleFollowUp(e, handovers.tblSettings, dial::CallRecno, delay, now);
      }))
    return;
  if (handovers.editFollowUp) handovers.editFollowUp(this, now.date(), t, dial::CallRecno);
  Timer1->stop();
  const QString code = dial::CallResultCode;
  // Busy and unanswered calls also get a history record before the window closes.
  if (code == QLatin1String("N") || code == QLatin1String("B")) recordBusyNoAnswerCall();
  closeDialWindowOpenElapsed();
}

void TfrmDial::btScheduleCancelClick() {
  // Not scheduling still removes the attempt; busy and unanswered calls are recorded and the
  // window is rejected, while left-message and voice-mail calls go on to the elapsed timer.
  withEvents([](dbe::Cursor& e) { dial::DeleteAttempt(e, dial::CallRecno); });
  Timer1->stop();
  const QString code = dial::CallResultCode;
  if (code == QLatin1String("N") || code == QLatin1String("B")) {
    recordBusyNoAnswerCall();
    QDialog::reject();
  } else {
    closeDialWindowOpenElapsed();
  }
}

void TfrmDial::recordBusyNoAnswerCall() {
  const QDateTime now = common::Now();
  // The history record uses the globals filled while dialling; if writing it fails, the contact is
  // not stamped either.
  if (!withEvents([&now](dbe::Cursor& e) {
        dial::RecordBusyNoAnswer(e, dial::CallRecno, dial::CallResultCode, dial::DialedNumber,
                                 dial::DialedPhoneDesc, now);
      }))
    return;
  if (!handovers.tblContact) return;
  try {
    // The contact is stamped with today's date as its last attempt.
    dial::StampDateAttempt(*handovers.tblContact, now.date());
  } catch (const std::exception& e) {
    ui::showException(e);
  }
}

void TfrmDial::closeDialWindowOpenElapsed() {
  // The window is accepted first; only successful, left-message and voice-mail calls then open the
  // call timer.
  accept();
  const QString code = dial::CallResultCode;
  if (code == QLatin1String("S") || code == QLatin1String("L") || code == QLatin1String("V")) {
    if (handovers.openCallTimer) handovers.openCallTimer();
  }
}

// ---- the main window's actions -----------------------------------------------------------------

DialHandovers DialHandoversFor(ContactScreen& main) {
  // The returned callbacks capture main by reference, so main must outlive the dialog that uses
  // them.
  DialHandovers h;
  h.tblContact = main.tblContact.get();
  h.tblSettings = main.tblSettings.get();
  h.tblExchange = main.tblExchange.get();
  h.database = main.tblEvent ? &main.tblEvent->database() : nullptr;
  h.contactName = CurrentContactName();
  // Refreshes both event views that are open, so schedule changes show at once.
  h.refreshEvents = [&main] {
    for (dbe::Cursor* c : {main.tblEvent.get(), main.tblEvent2.get()})
      if (c && c->isOpen()) c->refresh();
  };
  h.editFollowUp = [&main](QWidget* owner, const QDate& date, const QTime& time, const QString& recno) {
    TfrmRemind editor(owner);
    ApplyScreenFonts(&editor, main.screenFonts, FormShowHint(main.screenWindow()));
    editor.hideMarkDone = true;
    editor.eventDate = date;
    editor.eventTime = time;
    // The record number is cut to 30 characters, and the event is marked as a call with the done
    // mark hidden.
    editor.eventRecno = recno.left(30);
    editor.eventType = QStringLiteral("CALL");
    editor.handovers = main.remindHandovers();
    editor.exec();
  };
  // Starts the elapsed window's clock and returns its start; without that window the current time
  // is returned.
  h.startClock = [] {
    TfrmElapse* timer = frmElapse();
    if (!timer) return common::Now();
    timer->startTheClockNow();
    return timer->callStart;
  };
  h.clockStart = [] {
    TfrmElapse* timer = frmElapse();
    return timer ? timer->callStart : QDateTime();
  };
  // Opens the call timer unless it is already showing; the pending call summary is moved into it
  // and cleared so it is used once.
  h.openCallTimer = [&main] {
    TfrmElapse* timer = frmElapse();
    if (!timer) return false;
    if (timer->isVisible()) {
      timer->msgElapsedActive();
      return false;
    }
    timer->handovers = ElapseHandoversFor(main);
    timer->callSummary = dial::PendingCallSummary;
    dial::PendingCallSummary.clear();
    timer->initializeElapsedTimer();
    timer->show();
    return true;
  };
  h.showHelp = ui::HelpService::showContext;
  h.animations = AnimationsEnabled();
  return h;
}

namespace {

// A call handed over by "Dial now" that does not reach the call timer
// leaves nothing behind for the next call.
void forgetHandedOverCall() {
  // Clears the pending summary and hands a null memo to PutKeptMemoInMemo.
  dial::PendingCallSummary.clear();
  copycont::PutKeptMemoInMemo(nullptr);
}

// The checks and the record both call actions share; false when no call
// may be placed.
bool mayPlaceCall(ContactScreen& main) {
  // No call is placed for a null contact or while the elapsed timer is showing; in both cases
  // anything handed over for the call is forgotten.
  if (main.isNullContact()) {
    forgetHandedOverCall();
    return false;
  }
  if (TfrmElapse* timer = frmElapse(); timer && timer->isVisible()) {
    timer->msgElapsedActive();
    forgetHandedOverCall();
    return false;
  }
  // The open database row records this contact's Recno as LastCalled; a failed write is cancelled
  // and shown but does not stop the call.
  if (main.tblDatabase && main.tblDatabase->isOpen()) {
    try {
      dbe::Cursor& row = *main.tblDatabase;
      if (!mainutil::editing(row)) row.edit();
      row.fieldByName("LastCalled").setAsString(fieldText(*main.tblContact, "Recno").toStdString());
      row.post();
    } catch (const std::exception& e) {
      if (mainutil::editing(*main.tblDatabase)) main.tblDatabase->cancel();
      ui::showException(e);
    }
  }
  return true;
}

void runDialer(ContactScreen& main, const QString& caption, int quickPhone) {
  {
    TfrmDial dlg(DialHandoversFor(main), main.screenWindow());
    ApplyScreenFonts(&dlg, main.screenFonts, FormShowHint(main.screenWindow()));
    dlg.setWindowTitle(caption);
    // A non-zero slot makes this a quick dial, and the call clock starts before the window is even
    // shown.
    if (quickPhone) {
      dlg.quickDial = true;
      dlg.quickDialPhone = quickPhone;
      if (dlg.handovers.startClock) dlg.handovers.startClock();
    }
    dlg.exec();
  }
  forgetHandedOverCall();
  for (dbe::Cursor* c : {main.tblEvent.get(), main.tblEvent2.get()})
    if (c && c->isOpen()) c->refresh();
}

// "Ann Lee of Acme".
QString calledName(const dbe::Cursor& c) {
  return common::JoinNameParts(fieldText(c, "FirstName"), fieldText(c, "LastName"), fieldText(c, "Company"));
}

}  // namespace

// Places a call chosen on the dialer's choice panel, captioned with the contact's name and its DB
// field; slot 0 means no quick dial.
void PlaceCallAction(ContactScreen& main) {
  if (!mayPlaceCall(main)) return;
  const dbe::Cursor& c = *main.tblContact;
  runDialer(main, tr8(text::kPlacing).arg(calledName(c), fieldText(c, "DB")), 0);
}

void QuickDialAction(ContactScreen& main, int phone) {
  // The slot must be 1..8 before any check runs, since slot 0 would make runDialer treat the call
  // as an ordinary placement.
  if (phone < 1 || phone > 8 || !mayPlaceCall(main)) return;
  runDialer(main, tr8(text::kQuick).arg(calledName(*main.tblContact)), phone);
}
