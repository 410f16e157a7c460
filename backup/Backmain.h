#pragma once
// Tfrmbackmain: the window of both backup programs. It backs up or restores
// the data folder of alias OMBRX and the form and letter folders of every
// logical database, all or in parts, to or from a target folder (kept in
// OBBACKUP.INI), and stamps the time of the last backup into SETTINGS.DB.
// What differs between the two programs (steps, captions, where the settings
// file lives, when the tables are held) is a BackupProgram.
//
// A restore, and for obbackup a backup too, holds every table of the data
// folder exclusively from start to end; it is refused when another program
// has one open. After obbackup's forms-and-letters restore the contact table
// stays held until the window is gone, so the main program opens its tables
// only once the backup program has ended.
#include "backup/Backgen.h"

#include <QDialog>
#include <QList>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class Tfrmprogress;

// One tick box a side and what it runs.
struct BackupStep {
  const char* backupBox;     // caption of the backup side's box
  const char* restoreBox;
  const char* backupName;    // StepName while it runs
  const char* restoreName;
  const char* restoreWhat;   // what its restore puts in place, as a sentence names it
  std::function<backgen::StepResult(dbe::Database&, const QString& folder, bool wholeFolder,
                                    const backgen::StepUi&)> backup;
  std::function<backgen::StepResult(dbe::Database&, const QString& folder, const backgen::StepUi&)> restore;
  bool stampsWhenDone = false;       // a successful backup of this step stamps at once
  bool keepsContactTable = false;    // after its restore the contact table stays held
};

struct BackupProgram {
  const char* title;
  QString iniPath;
  std::vector<BackupStep> steps;
  bool probeAtShow;          // the exclusive probe when the window is shown
  bool exclusiveBackups;     // backups hold the tables as restores do
  const char* exclusiveMessage;
  // A backup stamps when an archive was written and no ticked step failed
  // (unless a step stamps itself).
  bool stampAfterRun;
  // Shown when a run had nothing to do; none shows nothing.
  const char* nothingToDo;
  // The archives its backup writes, as they are named in the folder.
  QStringList archives;
};

// obbackup: data and forms-and-letters archives, settings beside the program.
BackupProgram ObbackupProgram();

// A backup program's start and run: the table passwords, the start-up check
// (when given; false ends the program with status 1), the window, the
// message loop. With OMBREX_QUIT_AFTER_SHOW set to 1 it ends as soon as the
// window has been shown: status 0 when a run could be started (OK enabled),
// 3 when not; a smoke start for the programs that launch it.
int RunBackupProgram(const BackupProgram& program, const std::function<bool()>& startupCheck = {});

class Tfrmbackmain : public QDialog {
  Q_OBJECT

 public:
  enum class Mode { Backup, Restore };

  explicit Tfrmbackmain(QWidget* parent = nullptr);
  explicit Tfrmbackmain(BackupProgram program, QWidget* parent = nullptr);
  ~Tfrmbackmain() override;

  // Run state.
  Mode RunMode = Mode::Backup;
  QString DataPath;     // folder of alias OMBRX (empty when the alias is missing)
  QString StepName;     // "data files" or "letters/forms" while a step runs

  QLabel* lblTitle;
  QRadioButton* RBBackupAll;
  QRadioButton* BackallRadio;
  QGroupBox* GroupBox2;
  QCheckBox* CBSdata;
  QCheckBox* CBSforms;
  QCheckBox* CBSLetters = nullptr;   // three-archive program only
  QRadioButton* RBRestoreAll;
  QRadioButton* Restoreallradio;
  QGroupBox* GroupBox1;
  QCheckBox* CBrdata;
  QCheckBox* CBrforms;
  QCheckBox* CBRletters = nullptr;
  QLabel* Label2;
  QLineEdit* edFolder;      // the target or source folder
  QToolButton* btBrowse;
  QLabel* lblDataPath;
  QCheckBox* cbPartial;
  QPushButton* btOK;
  QPushButton* btClose;
  QPushButton* btHistory;
  QPushButton* btHelp;
  std::unique_ptr<Tfrmprogress> frmprogress;

  // The settings file of obbackup's target folder: OBBACKUP.INI in the program folder.
  static QString iniPath();

  void FormShow();
  void FormClose();
  void RBBackupAllClick();
  void BackallRadioClick();
  void RBRestoreAllClick();
  void RestoreallradioClick();
  void CBSdataClick();
  void CBrdataClick();
  void btBrowseClick();
  // True when the contact table can be had exclusively; otherwise says why.
  // The three-archive program calls it TestExclusiveAccess.
  bool CheckExclusiveAccess();
  // OK: runs the ticked steps.
  void btOKClick();
  // True when OK is on and the probe at show found the tables free.
  bool canRun() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void setMode(Mode mode, bool tickAll);
  BackupProgram program_;
  QList<QCheckBox*> backupBoxes_;
  QList<QCheckBox*> restoreBoxes_;
  void keepContactTable();
  // Removes what killed runs of the backup programs left in `folder` and
  // tells the user what that was.
  void removeLeftoversOf(const QString& folder);
  bool shown_ = false;
  bool accessFree_ = true;
  bool contactHeld_ = false;
};
