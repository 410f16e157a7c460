#pragma once
// The exit dialog TfrmGoodbye ("Really exit?") with the exit options it edits,
// the decision whether to show it, and the start of the backup program after
// the main window has closed.
//
// Exit options: section [Exit] of the settings file, keys Always (default 1),
// Never (0), Sometimes (0) and Ndays (0), booleans written as 1 and 0.
//
// Dates are QDate; a blank last-backup date (invalid, or day 0 of the table
// calendar) counts as today, so a database that was never backed up is not
// nagged about under "Sometimes".
#include <QDate>
#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QWidget;

struct ExitOptions {
  bool Always = true;
  bool Never = false;
  bool Sometimes = false;
  int Ndays = 0;

  // Reads [Exit] of the settings file (missing keys take the defaults above).
  static ExitOptions read(const QString& settingsFile);
  // Writes all four keys; raises sys::IniFileError when the file cannot be saved.
  void write(const QString& settingsFile) const;
};

// Whole days from the last backup to today (negative for a backup dated after
// today); 0 for a blank last backup.
int backupAgeInDays(const QDate& lastBackup, const QDate& today);

// Whether the exit dialog is to be shown: not when Never; always when Always;
// otherwise when the backup lies in the future or is at least
// min(Ndays, 30) days old.
bool shouldAskBackupOnExit(const ExitOptions& options, const QDate& lastBackup, const QDate& today);
// The same with the options of the settings file and today's date.
bool shouldAskBackupOnExit(const QDate& lastBackup);

// "Reset backup warning options": writes the default exit options and says so.
void resetExitOptions(QWidget* parent = nullptr);

// Starts the backup program `obbackup` beside the executable without waiting
// for it. When the file is missing, says "The Ombrex backup program <path>
// cannot be located." and starts nothing; a file that cannot be started is
// reported as well. True when the program was started.
bool startBackupProgram(QWidget* parent = nullptr);

class TfrmGoodbye : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmGoodbye(QWidget* parent = nullptr);

  // Inputs, set before the dialog is shown.
  QDate lastBackup;  // blank: no backup was ever made
  QDate today;       // the current date unless set

  // Results.
  bool withBackup = false;  // "Exit with backup" chosen
  bool mayExit = false;     // one of the two exit buttons chosen

  QLabel* Label1;
  QLabel* lblDays;
  QPushButton* btBackup;
  QPushButton* btNoBackup;
  QPushButton* btCancel;
  QPushButton* btOptions;
  QWidget* Panel1;
  QRadioButton* rbAlways;
  QRadioButton* rbNdays;
  QSpinBox* num1;
  QRadioButton* rbNever;

  void FormShow();
  void btBackupClick();
  void btNoBackupClick();
  void btCancelClick();
  void btOptionsClick();

  bool optionsShown() const;

 public slots:
  // Escape and the title bar's close button act as Cancel.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void saveOptions();
};
