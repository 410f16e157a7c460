/*
 * Builds and runs the alarm settings window. Six minute boxes and the alarm-enabled check are
 * bound through a data source to the window's own cursor on the settings table. The continuous
 * flag and the wav file are kept apart, in the [Alarm] section of the settings file. The
 * constructor lays out three groups and wires each spinner and "..." button to spin or pickMinutes
 * by box index. Showing the window opens the cursor and reads the file; OK posts the row, then
 * writes the file, and Cancel or closing cancels the row. The Test button toggles between play and
 * Stop, and hiding always stops the sound.
 */
#include "schedule/Setalarm.h"

#include "core/Common.h"
#include "core/Globals.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/sys/Paths.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Refusal.h"
#include "platform/ui/Sound.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"
#include "platform/ui/data/FieldLink.h"
#include "schedule/Getmin.h"
#include "schedule/PickerControls.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

namespace text {
const char* const kCaption = "Alarm Settings";
const char* const kCallGroup = "Phone Call Defaults";
const char* const kMeetingGroup = "Meeting Defaults";
const char* const kTodoGroup = "To-do Defaults";
const char* const kDurationHint = "Default length of event";
const char* const kLeadHint = "Lead time in minutes the alarm should sound";
const char* const kSpinHint = "Click up/down to change value";
const char* const kPickHint = "Click to set a value";
const char* const kPick = "...";
const char* const kAlarmEnabled = "&Alarms Enabled?";
const char* const kAlarmEnabledHint = "Will alarms be allowed to interrupt main screen?";
const char* const kContinuous = "Continuous alarm?";
const char* const kWavFile = "Wav file:";
const char* const kBrowse = "Browse";
const char* const kTest = "Test";
const char* const kStop = "Stop";
const char* const kOk = "OK";
const char* const kOkHint = "Save changes and exit";
const char* const kCancel = "Cancel";
const char* const kCancelHint = "Cancel any changes and exit";
const char* const kHelp = "&Help";
const char* const kBrowseTitle = "Wav sound file";
const char* const kBrowseFilter = "Wav files|*.wav";
const char* const kNoFile = "No wav file is named: type its name after \"Wav file:\" or pick it with Browse.";
}  // namespace text

// Every caption, tooltip and key name passes through here as UTF-8.
QString tr8(const char* s) { return QString::fromUtf8(s); }

constexpr int kHelpContext = 2270;
// The longest wav file name the box accepts.
constexpr int kWaveNameLimit = 199;
const char* const kSection = "Alarm";

// The six minute boxes: field, caption, whether it is a lead time, group.
struct BoxDef {
  const char* field;
  const char* caption;
  bool lead;
  int group;
};
// The order matches the edDur/edAlarm pointers filled in the constructor and box(); index i ties a
// box to its spinner and picker. In each group, a lead sits on grid row 1 and a duration on row 0.
constexpr BoxDef kBoxes[6] = {
    {"DurationCall", "&Duration:", false, 0},     {"AlarmCall", "A&larm lead time:", true, 0},
    {"DurationMeeting", "D&uration:", false, 1},  {"AlarmMeeting", "Alarm l&ead time:", true, 1},
    {"DurationTodo", "Du&ration:", false, 2},     {"AlarmTodo", "Alarm lead &time:", true, 2},
};

// The largest value of the small integer fields.
constexpr int kMaxMinutes = 32767;

// A minutes field shown as minutes text (a stored negative value too); typed
// text is a whole number of minutes or the length as the box shows it, never
// negative, never blank.
class MinutesEdit : public ui::data::DbEdit {
 public:
  explicit MinutesEdit(QWidget* parent) : DbEdit(parent) {
    // A null field shows an empty box; otherwise the stored minutes are shown through
    // MinutesToText.
    link_->load = [this](dbe::Field* f) {
      showText(f && !f->isNull() ? utility::MinutesToText(static_cast<int>(f->asInteger())) : QString());
    };
    link_->store = [this](dbe::Field& f) {
      int minutes = 0;
      QString message;
      // Text that can't be read throws ConversionError with the reader's message, so the field is
      // not set.
      if (!ReadTypedMinutes(QLineEdit::text(), kMaxMinutes, minutes, message))
        throw dbe::ConversionError(message.toStdString());
      f.setAsInteger(minutes);
    };
  }
};

}  // namespace

TfrmSetAlarm::TfrmSetAlarm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr8(text::kCaption));

  // The window's cursor is separate from the main window's; the data source is attached here and
  // detached in the destructor.
  tblSettings = dbe::Session::instance().database(globals::kAlias).table(tables::kSettings);
  dsSettings = new ui::data::DataSource(this);
  dsSettings->setCursor(tblSettings.get());

  QGroupBox* groups[3] = {new QGroupBox(tr8(text::kCallGroup), this), new QGroupBox(tr8(text::kMeetingGroup), this),
                          new QGroupBox(tr8(text::kTodoGroup), this)};
  QGridLayout* groupLayouts[3];
  for (int g = 0; g < 3; ++g) groupLayouts[g] = new QGridLayout(groups[g]);
  // Pointers to the members, so the loop can fill them in kBoxes order.
  ui::data::DbEdit** boxes[6] = {&edDurCall, &edAlarmCall, &edDurMeeting, &edAlarmMeeting, &edDurTodo, &edAlarmTodo};
  for (int i = 0; i < 6; ++i) {
    const BoxDef& d = kBoxes[i];
    auto* edit = new MinutesEdit(groups[d.group]);
    edit->setDataSource(dsSettings);
    edit->setDataField(tr8(d.field));
    edit->setToolTip(tr8(d.lead ? text::kLeadHint : text::kDurationHint));
    *boxes[i] = edit;
    auto* label = new QLabel(tr8(d.caption), groups[d.group]);
    label->setBuddy(edit);
    spinners[i] = new SpinButton(groups[d.group]);
    spinners[i]->setToolTip(tr8(text::kSpinHint));
    spinners[i]->setFixedSize(18, 24);
    pickers[i] = new QToolButton(groups[d.group]);
    pickers[i]->setText(tr8(text::kPick));
    pickers[i]->setToolTip(tr8(text::kPickHint));
    const int row = d.lead ? 1 : 0;
    groupLayouts[d.group]->addWidget(label, row, 0);
    groupLayouts[d.group]->addWidget(edit, row, 1);
    groupLayouts[d.group]->addWidget(spinners[i], row, 2);
    groupLayouts[d.group]->addWidget(pickers[i], row, 3);
    connect(spinners[i], &SpinButton::clicked, this,
            [this, i](SpinButton::Direction dir) { spin(i, dir == SpinButton::Up); });
    connect(pickers[i], &QToolButton::clicked, this, [this, i] { pickMinutes(i); });
  }

  cbAlarmEnabled = new ui::data::DbCheckBox(this);
  cbAlarmEnabled->setText(tr8(text::kAlarmEnabled));
  cbAlarmEnabled->setToolTip(tr8(text::kAlarmEnabledHint));
  cbAlarmEnabled->setDataSource(dsSettings);
  cbAlarmEnabled->setDataField(QStringLiteral("AlarmEnabled"));

  cbContinuous = new QCheckBox(tr8(text::kContinuous), this);
  auto* waveLabel = new QLabel(tr8(text::kWavFile), this);
  edWave = new QLineEdit(this);
  edWave->setMaxLength(kWaveNameLimit);
  // edWave is a plain QLineEdit, not a data control, so the focus colours are applied to it
  // directly.
  ui::data::applyFocusColours(edWave);
  waveLabel->setBuddy(edWave);
  sbDir = new QToolButton(this);
  sbDir->setText(tr8(text::kBrowse));
  sbTest = new QPushButton(tr8(text::kTest), this);

  OKBtn = new QPushButton(tr8(text::kOk), this);
  OKBtn->setToolTip(tr8(text::kOkHint));
  CancelBtn = new QPushButton(tr8(text::kCancel), this);
  ui::setDropsEdits(CancelBtn);
  CancelBtn->setToolTip(tr8(text::kCancelHint));
  HelpBtn = new QPushButton(tr8(text::kHelp), this);
  // A click on these leaves the focus in the box being typed in, so a value
  // the box refuses is reported once, by the post.
  for (QPushButton* b : {sbTest, OKBtn, CancelBtn, HelpBtn}) {
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::TabFocus);
  }
  // OK is the only default button, so Enter in a box presses OK; autoDefault is off on the others.
  OKBtn->setDefault(true);

  auto* sound = new QGridLayout;
  sound->addWidget(cbContinuous, 0, 0, 1, 3);
  sound->addWidget(waveLabel, 1, 0);
  sound->addWidget(edWave, 1, 1);
  sound->addWidget(sbDir, 1, 2);
  sound->addWidget(sbTest, 1, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  buttons->addWidget(HelpBtn);
  auto* layout = new QVBoxLayout(this);
  for (QGroupBox* g : groups) layout->addWidget(g);
  layout->addWidget(cbAlarmEnabled);
  layout->addLayout(sound);
  layout->addLayout(buttons);

  connect(OKBtn, &QPushButton::clicked, this, &TfrmSetAlarm::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TfrmSetAlarm::CancelBtnClick);
  connect(HelpBtn, &QPushButton::clicked, this, &TfrmSetAlarm::HelpBtnClick);
  connect(sbTest, &QPushButton::clicked, this, &TfrmSetAlarm::playAlarmSound);
  connect(sbDir, &QToolButton::clicked, this, &TfrmSetAlarm::sbDirClick);
}

// The cursor is a member and is destroyed before the child data source, so the data source is
// detached first to avoid holding a freed cursor.
TfrmSetAlarm::~TfrmSetAlarm() { dsSettings->setCursor(nullptr); }

// i must be 0 to 5; there is no bounds check.
ui::data::DbEdit* TfrmSetAlarm::box(int i) const {
  ui::data::DbEdit* const boxes[6] = {edDurCall, edAlarmCall, edDurMeeting, edAlarmMeeting, edDurTodo, edAlarmTodo};
  return boxes[i];
}

void TfrmSetAlarm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous shows come from the window system; only a show by the program reloads the
  // settings.
  if (!event->spontaneous()) FormShow();
}

void TfrmSetAlarm::hideEvent(QHideEvent* event) {
  // Hiding resets the Test caption and stops any sound, so a looping alarm doesn't outlive the
  // window.
  if (sbTest->text() == tr8(text::kStop)) sbTest->setText(tr8(text::kTest));
  ui::soundService()->stop();
  QDialog::hideEvent(event);
}

void TfrmSetAlarm::FormShow() {
  // The folder Browse opens in.
  dataFolder_ = common::AliasPath(QString::fromLatin1(globals::kAlias));
  try {
    if (!tblSettings->isOpen()) tblSettings->open();
    // The file is read again on each show, so file edits dropped by Cancel don't reappear.
    readAlarmSetting();
  } catch (const std::exception& e) {
    ui::showException(e);
    // The reject is queued rather than called, since the window is still in its show; it closes
    // once the event loop runs.
    QTimer::singleShot(0, this, &QDialog::reject);
  }
}

void TfrmSetAlarm::readAlarmSetting() {
  const sys::WinIniFile ini(utility::SettingsFilePath());
  // QCont defaults to true and File to empty when the settings file lacks them.
  cbContinuous->setChecked(ini.readBool(tr8(kSection), QStringLiteral("QCont"), true));
  edWave->setText(ini.readString(tr8(kSection), QStringLiteral("File")));
}

void TfrmSetAlarm::writeAlarmSetting() {
  sys::WinIniFile ini(utility::SettingsFilePath());
  ini.writeBool(tr8(kSection), QStringLiteral("QCont"), cbContinuous->isChecked());
  ini.writeString(tr8(kSection), QStringLiteral("File"), edWave->text());
}

void TfrmSetAlarm::spin(int i, bool up) {
  // If the row can't enter edit mode the click does nothing.
  if (!dsSettings->edit()) return;
  try {
    dbe::Field& f = tblSettings->fieldByName(kBoxes[i].field);
    // A null field counts as 0 and the result never drops below 0: 0 down stays 0, 5 up gives 6.
    const qint64 value = (f.isNull() ? 0 : f.asInteger()) + (up ? 1 : -1);
    f.setAsInteger(qMax<qint64>(0, value));
  } catch (const std::exception& e) {
    ui::showException(e);
  }
}

void TfrmSetAlarm::pickMinutes(int i) {
  box(i)->setFocus();
  if (!tblSettings->isOpen()) return;
  TfrmGetMinutes picker(this);
  const dbe::Field& f = tblSettings->fieldByName(kBoxes[i].field);
  // A null field is offered to the picker as 0.
  const int before = f.isNull() ? 0 : static_cast<int>(f.asInteger());
  picker.minutes = before;
  // The row goes into edit mode only when the picker changed the value.
  if (picker.exec() != QDialog::Accepted || picker.minutes == before) return;
  if (!dsSettings->edit()) return;
  try {
    tblSettings->fieldByName(kBoxes[i].field).setAsInteger(picker.minutes);
  } catch (const std::exception& e) {
    ui::showException(e);
  }
}

void TfrmSetAlarm::playAlarmSound() {
  ui::SoundService* sound = ui::soundService();
  if (sbTest->text() == tr8(text::kStop)) {
    sbTest->setText(tr8(text::kTest));
    sound->stop();
    return;
  }
  // A blank name is refused before any file is looked at.
  if (utility::IsBlankText(edWave->text())) {
    utility::ShowErrorBox(tr8(text::kNoFile), this);
    return;
  }
  // "~/..." is in the home folder, as every file or folder typed. The file
  // is read once through the gate and played from that reading; one that
  // cannot be played is said, and the button stays "Test".
  QString why;
  const QString file = sys::typedFile(edWave->text(), &why);
  const bool loop = cbContinuous->isChecked();
  // An empty path from typedFile or a failed play both report the reason in why.
  if (file.isEmpty() || !sound->playWav(file, loop, &why)) {
    utility::ShowErrorBox(why, this);
    edWave->setFocus();
    return;
  }
  // Only a looping sound turns the button into Stop; a single play leaves it at Test.
  if (loop) sbTest->setText(tr8(text::kStop));
}

void TfrmSetAlarm::sbDirClick() {
  const QString chosen = ui::getOpenFileName(this, tr8(text::kBrowseTitle), dataFolder_, tr8(text::kBrowseFilter));
  if (!chosen.isEmpty()) edWave->setText(chosen);
}

// The row is posted before the settings file is written, so a value the row
// refuses leaves both as they were and the window open.
void TfrmSetAlarm::OKBtnClick() {
  // The file is kept as typed; one that names no full file is refused here,
  // before anything is saved.
  QString notFull;
  // An empty result with no message passes, so a blank name can still be saved.
  if (sys::typedFile(edWave->text(), &notFull).isEmpty() && !notFull.isEmpty()) {
    utility::ShowErrorBox(notFull, this);
    edWave->setFocus();
    return;
  }
  try {
    // Only a row in Edit state is posted; a post that throws returns before the file is written or
    // the window closes.
    if (tblSettings->isOpen() && tblSettings->state() == dbe::State::Edit) tblSettings->post();
    writeAlarmSetting();
  } catch (const std::exception& e) {
    ui::showException(e);
    return;
  }
  accept();
}

void TfrmSetAlarm::CancelBtnClick() { reject(); }

// Cancel, Esc and the close button all come here; any state other than Browse is cancelled, and a
// failed cancel is shown but the window still closes.
void TfrmSetAlarm::reject() {
  try {
    if (tblSettings->isOpen() && tblSettings->state() != dbe::State::Browse) tblSettings->cancel();
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  QDialog::reject();
}

void TfrmSetAlarm::HelpBtnClick() {
  // A cleared showHelp makes Help do nothing.
  if (showHelp) showHelp(kHelpContext);
}
