#pragma once
// The repair program's one window: the tables of the data folder with their
// facts, Verify, Rebuild, Pack and Normalize on one or all tables, Abort, and
// the detail log page.
#include "repair/Repair.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QGroupBox;
class TBDEUtil;
class TGradientBack;

namespace repair {

class TfrmMain : public QDialog, public RepairRun {
 public:
  explicit TfrmMain(QWidget* parent = nullptr);
  ~TfrmMain() override;

  // Components.
  TGradientBack* GradientBack1 = nullptr;
  QWidget* Panel1 = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QLabel* lblAlias = nullptr;
  QComboBox* tableCombo = nullptr;
  QLineEdit* TableLocEdit = nullptr;
  QLabel* FieldsLB = nullptr;
  QLabel* RecSizeLB = nullptr;
  QLabel* CodePageLB = nullptr;
  QLabel* BlockSizeLB = nullptr;
  QLabel* TabLvlLB = nullptr;
  QLabel* lblFileSize = nullptr;
  QLabel* lblName = nullptr;
  QLabel* lblAllSize = nullptr;
  QPushButton* VerifyBtn = nullptr;
  QPushButton* RebuildBtn = nullptr;
  QPushButton* btPack = nullptr;
  QPushButton* btNormalize = nullptr;
  QCheckBox* cbAll = nullptr;
  QProgressBar* PBHeader = nullptr;
  QProgressBar* PBIndexes = nullptr;
  QProgressBar* PBData = nullptr;
  QProgressBar* PBRebuild = nullptr;
  QLabel* Label28 = nullptr;
  QLabel* MessageLB = nullptr;
  QWidget* Panel2 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* btClipBoard = nullptr;
  QPushButton* btPrint = nullptr;
  QPushButton* btAbort = nullptr;
  QPushButton* btDetails = nullptr;
  QPushButton* ExitBtn = nullptr;
  QPushButton* btClearMarks = nullptr;

  std::unique_ptr<TBDEUtil> BDEUtil;
  bool AbortRequested = false;

  // Handlers.
  void TableComboChange();
  void VerifyBtnClick();
  void RebuildBtnClick();
  void btPackClick();
  void btNormalizeClick();
  void btAbortClick();
  void btDetailsClick();
  void btClipBoardClick();
  void btPrintClick();
  void Label28Click();
  void ExitBtnClick();

  void ShowSelectedTable();
  void ClearTableFacts();
  // The log's lines.
  QStringList logLines() const;
  // True while an operation runs.
  bool running() const { return running_; }

  // RepairRun
  void log(const QString& line) override;
  void setStatus(const QString& text) override;
  QString status() const override;
  void clearStatus() override;
  void progress(int phase, int percent) override;
  bool abortRequested() const override { return AbortRequested; }
  ChosenTable showTableAgain() override;
  void notVerified(const QString& table) override { notVerified_ << table; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
  void ShowTableFiles(const QString& path);
  void ShowTableFacts();
  ChosenTable chosen() const;
  // Runs the operation on the chosen table, or on every table when "ALL
  // tables?" is checked; the controls that start or change a run are off
  // meanwhile.
  void runOperation(void (*operation)(RepairRun&, const ChosenTable&));
  void updateEnabled();
  // Makes the status line tall enough for its whole text, the window with it.
  void fitStatus();

  bool shown_ = false;
  bool running_ = false;
  // Which actions the table choice and the start-up probe allow.
  bool allowVerify_ = false, allowRebuild_ = false, allowPack_ = false, allowNormalize_ = false;
  bool allowDetails_ = true;
  // The tables of the current run that could not be verified.
  QStringList notVerified_;
};

// The program: registers the table passwords, shows the window and runs
// until it closes. Returns the exit status.
int RunRepairProgram();

}  // namespace repair
