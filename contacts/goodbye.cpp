/*
 * The exit dialog asks whether to back up before leaving and lets the user choose when that
 * question is asked; the free functions keep those choices in the settings file's [Exit] section
 * and decide, from them and the last backup date, whether to ask at all. ExitOptions::read feeds
 * both shouldAskBackupOnExit and the dialog's FormShow, and the two exit buttons write the radio
 * buttons and day count back through saveOptions before closing. After the dialog ends, withBackup
 * and mayExit tell what the user chose; lastBackup is read each time the dialog is shown.
 */
#include "contacts/goodbye.h"

#include "core/Common.h"
#include "core/Companions.h"
#include "core/Utility.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/NumberEntry.h"
#include "platform/ui/Refusal.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Texts of the exit dialog and its routines.
const char* const kCaption = "Really exit?";
const char* const kLastBackup = "Last backup: ";
const char* const kNever = "NEVER";
const char* const kDaysAgo = "%1 days ago";
const char* const kExitWithBackup = "Exit with backup";
const char* const kExitNoBackup = "Exit, no backup";
const char* const kCancel = "Cancel";
const char* const kOptions = "Options";
const char* const kAlwaysAsk = "Always ask to backup on exit.";
const char* const kPromptAfter = "Prompt to backup after ";
const char* const kDays = "days";
const char* const kNeverAsk = "Never ask to backup on exit.";
const char* const kResetDone = "Backup parameters reset to default";

const char* const kSection = "Exit";
constexpr int kMostDays = 30;

QString tr8(const char* text) { return QString::fromUtf8(text); }

}  // namespace

// ---- exit options and the decision ---------------------------------------------

ExitOptions ExitOptions::read(const QString& settingsFile) {
  const sys::WinIniFile ini(settingsFile);
  const QString section = tr8(kSection);
  ExitOptions options;
  // A missing section or key gives Always on, Never and Sometimes off, and 0 days.
  options.Always = ini.readBool(section, QStringLiteral("Always"), true);
  options.Never = ini.readBool(section, QStringLiteral("Never"), false);
  options.Sometimes = ini.readBool(section, QStringLiteral("Sometimes"), false);
  options.Ndays = ini.readInteger(section, QStringLiteral("Ndays"), 0);
  return options;
}

void ExitOptions::write(const QString& settingsFile) const {
  sys::WinIniFile ini(settingsFile);
  const QString section = tr8(kSection);
  ini.writeBool(section, QStringLiteral("Always"), Always);
  ini.writeBool(section, QStringLiteral("Never"), Never);
  ini.writeBool(section, QStringLiteral("Sometimes"), Sometimes);
  ini.writeInteger(section, QStringLiteral("Ndays"), Ndays);
}

// dayOfDate gives 0 for a blank date, so no backup counts as age 0. Otherwise the age is a plain
// day difference: a backup on day N checked on day N+5 gives 5, and a backup dated after today
// gives a negative age.
int backupAgeInDays(const QDate& lastBackup, const QDate& today) {
  const int backupDay = utility::dayOfDate(lastBackup);
  if (backupDay == 0) return 0;  // blank: counts as now
  return utility::dayOfDate(today) - backupDay;
}

bool shouldAskBackupOnExit(const ExitOptions& options, const QDate& lastBackup, const QDate& today) {
  // Never is tested first, so it wins when both flags are set in the file.
  if (options.Never) return false;
  if (options.Always) return true;
  const int days = backupAgeInDays(lastBackup, today);
  // Ndays is capped at 30: with Ndays 45 and a backup 30 days old, the user is asked. Ndays 0 asks
  // on every exit, and a negative age (backup dated in the future) always asks.
  return days < 0 || days >= std::min(options.Ndays, kMostDays);
}

bool shouldAskBackupOnExit(const QDate& lastBackup) {
  // The settings file is read again on every call.
  return shouldAskBackupOnExit(ExitOptions::read(utility::SettingsFilePath()), lastBackup, common::Today());
}

void resetExitOptions(QWidget* parent) {
  ExitOptions().write(utility::SettingsFilePath());
  ui::messageBox(tr8(kResetDone), QString(), ui::Icon::None, ui::Buttons::Ok, ui::Sound::None, parent);
}

bool startBackupProgram(QWidget* parent) {
  return companions::Start(companions::kBackupProgramFile, companions::kBackupProgram, parent);
}

// ---- the dialog -------------------------------------------------------------------

TfrmGoodbye::TfrmGoodbye(QWidget* parent) : QDialog(parent), today(common::Today()) {
  setObjectName(QStringLiteral("frmGoodbye"));
  setWindowTitle(tr8(kCaption));

  Label1 = new QLabel(tr8(kLastBackup), this);
  lblDays = new QLabel(this);
  lblDays->setObjectName(QStringLiteral("lblDays"));

  btBackup = new QPushButton(tr8(kExitWithBackup), this);
  btBackup->setDefault(true);
  btNoBackup = new QPushButton(tr8(kExitNoBackup), this);
  btCancel = new QPushButton(tr8(kCancel), this);
  ui::setDropsEdits(btCancel);
  btOptions = new QPushButton(tr8(kOptions), this);
  // Only btBackup keeps auto-default, so Enter chooses exit with backup whichever button has
  // focus.
  for (QPushButton* button : {btBackup, btNoBackup, btCancel, btOptions}) button->setAutoDefault(false);
  btBackup->setAutoDefault(true);

  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  rbAlways = new QRadioButton(tr8(kAlwaysAsk), Panel1);
  rbAlways->setChecked(true);
  rbNdays = new QRadioButton(tr8(kPromptAfter), Panel1);
  num1 = new ui::NumberEntry(Panel1);
  // This is the same 30-day cap that shouldAskBackupOnExit applies.
  num1->setRange(0, kMostDays);
  num1->setSingleStep(1);
  auto* lblDaysUnit = new QLabel(tr8(kDays), Panel1);
  rbNever = new QRadioButton(tr8(kNeverAsk), Panel1);

  auto* ndaysRow = new QHBoxLayout;
  ndaysRow->addWidget(rbNdays);
  ndaysRow->addWidget(num1);
  ndaysRow->addWidget(lblDaysUnit);
  ndaysRow->addStretch();
  auto* panelLayout = new QVBoxLayout(Panel1);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->addWidget(rbAlways);
  panelLayout->addLayout(ndaysRow);
  panelLayout->addWidget(rbNever);

  auto* dateRow = new QHBoxLayout;
  dateRow->addWidget(Label1);
  dateRow->addWidget(lblDays);
  dateRow->addStretch();
  auto* buttons = new QVBoxLayout;
  for (QPushButton* button : {btBackup, btNoBackup, btCancel, btOptions}) buttons->addWidget(button);
  auto* top = new QHBoxLayout;
  top->addLayout(dateRow, 1);
  top->addLayout(buttons);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(Panel1);
  // With a fixed size, hiding or showing Panel1 shrinks or grows the dialog to fit.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(btBackup, &QPushButton::clicked, this, &TfrmGoodbye::btBackupClick);
  connect(btNoBackup, &QPushButton::clicked, this, &TfrmGoodbye::btNoBackupClick);
  connect(btCancel, &QPushButton::clicked, this, &TfrmGoodbye::btCancelClick);
  connect(btOptions, &QPushButton::clicked, this, &TfrmGoodbye::btOptionsClick);
}

void TfrmGoodbye::showEvent(QShowEvent* event) {
  // Spontaneous shows, such as a restore from minimized, skip FormShow, so options the user
  // changed but did not save stay as they are.
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void TfrmGoodbye::FormShow() {
  const ExitOptions options = ExitOptions::read(utility::SettingsFilePath());
  // When several flags are set, the last one wins: Sometimes over Never over Always. When none is
  // set, the button checked before stays checked.
  if (options.Always) rbAlways->setChecked(true);
  if (options.Never) rbNever->setChecked(true);
  if (options.Sometimes) rbNdays->setChecked(true);
  num1->setValue(std::min(options.Ndays, kMostDays));

  // A blank date: no backup was ever made.
  const int days = backupAgeInDays(lastBackup, today);
  // Gives "NEVER" for a blank date or a backup dated after today, and otherwise, for example, "5
  // days ago".
  lblDays->setText(utility::dayOfDate(lastBackup) == 0 || days < 0 ? tr8(kNever) : tr8(kDaysAgo).arg(days));

  // The options panel starts hidden on each show and is toggled by btOptions.
  Panel1->hide();
}

bool TfrmGoodbye::optionsShown() const { return !Panel1->isHidden(); }

void TfrmGoodbye::btOptionsClick() { Panel1->setVisible(!optionsShown()); }

void TfrmGoodbye::btBackupClick() {
  // When the typed number cannot be committed, nothing is saved and the dialog stays open.
  if (!ui::commitNumberEntries(this)) return;
  withBackup = true;
  mayExit = true;
  saveOptions();
  // Both exit buttons set mayExit; the result code alone tells whether to back up.
  done(QDialog::Accepted);
}

void TfrmGoodbye::btNoBackupClick() {
  if (!ui::commitNumberEntries(this)) return;
  withBackup = false;
  mayExit = true;
  saveOptions();
  // Calling done directly bypasses the reject override below, so mayExit stays true here.
  done(QDialog::Rejected);
}

void TfrmGoodbye::btCancelClick() { reject(); }

// Cancel, Escape and the close box all end here, and the exit is called off.
void TfrmGoodbye::reject() {
  mayExit = false;
  withBackup = false;
  QDialog::reject();
}

// The exit goes ahead even when the options cannot be saved: the user is told,
// and is not kept from leaving by a settings file that cannot be written.
void TfrmGoodbye::saveOptions() {
  ExitOptions options;
  options.Always = rbAlways->isChecked();
  options.Never = rbNever->isChecked();
  options.Sometimes = rbNdays->isChecked();
  // The day count is saved even when another radio button is chosen, so it returns when Sometimes
  // is picked again.
  options.Ndays = num1->value();
  // With no settings file the defaults are what the file would say anyway;
  // writing them would create the file, and its absence is what brings the
  // first-start setup back after the user cancelled it.
  const ExitOptions defaults;
  // The exit is skipped only when there is no settings file and every value equals the
  // default-constructed options.
  if (!QFileInfo::exists(utility::SettingsFilePath()) && options.Always == defaults.Always &&
      options.Never == defaults.Never && options.Sometimes == defaults.Sometimes && options.Ndays == defaults.Ndays) {
    return;
  }
  try {
    options.write(utility::SettingsFilePath());
  } catch (const sys::IniFileError& e) {
    utility::ShowErrorBox(QString::fromUtf8(e.what()), this);
  }
}
