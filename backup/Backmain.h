#pragma once
// Tfrmbackmain: the backup program's window. It backs up or restores the data
// folder of alias OMBRX and the form and letter folders of every logical
// database, all or in parts, to or from a target folder (kept in OBBACKUP.INI
// in the program folder), and stamps the time of the last backup into
// SETTINGS.DB.
//
// A run holds every table of the data folder exclusively from start to end;
// it is refused when another program has one open. After a forms-and-letters
// restore the contact table stays held until the window is gone, so the main
// program opens its tables only once the backup program has ended.
#include <QDialog>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class Tfrmprogress;

class Tfrmbackmain : public QDialog {
  Q_OBJECT

 public:
  enum class Mode { Backup, Restore };

  explicit Tfrmbackmain(QWidget* parent = nullptr);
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
  QRadioButton* RBRestoreAll;
  QRadioButton* Restoreallradio;
  QGroupBox* GroupBox1;
  QCheckBox* CBrdata;
  QCheckBox* CBrforms;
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

  // The settings file of the target folder: OBBACKUP.INI in the program folder.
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
  bool CheckExclusiveAccess();
  // OK: runs the ticked steps.
  void btOKClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void setMode(Mode mode, bool tickAll);
  void keepContactTable();
  bool shown_ = false;
  bool contactHeld_ = false;
};
