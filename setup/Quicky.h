#pragma once
// The Quick Setup wizard TfrmQuick of the first start: eight pages that ask
// for the return address, the dialling method, the location, the local area
// code or international prefix and zip code, and the word processor. "Apply
// Settings" (and "E&xit", from any page) writes the answers into the
// settings row and the settings file, puts the sample form letters in
// place, moves the delivered sample events around today and rebuilds the
// data folder's tables from their own structure. "&Cancel" stores nothing,
// so the wizard comes again at the next start.
//
// Applying keeps a record in the data folder (core/OpRecord.h), written
// before anything is changed and removed once every step is done. A step
// that could not be done (a table another program holds, a full disk) is
// named, the record stays and the wizard is not called applied; when the
// program was stopped midway the record stays too. Either way the next
// start says what was done and what was not, and the wizard opens again
// to finish (skipping the sample dates when they were moved already).
#include "core/Interrupted.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QButtonGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace dbe {
class Cursor;
class Database;
}  // namespace dbe

namespace quicky {

// What the wizard needs of its opener.
struct QuickSetupHooks {
  // Called just before the data folder's tables are rebuilt: close every
  // table cursor the caller holds open (the settings cursor included). A
  // table that a cursor of this program still holds is left as it is (and
  // named as not rebuilt).
  std::function<void()> closeTables;
  // Called once the rebuild is over (also when it stopped early): open the
  // cursors closed above again, so they read the rebuilt files.
  std::function<void()> reopenTables;
  // A random whole number from 0 to n - 1 for the sample event dates;
  // default: a generator seeded from the clock.
  std::function<int(int n)> random;
};

// Shows the wizard modally over `parent` and frees it. `tblSettings` is the
// caller's cursor on SETTINGS.DB (opened shared when it is closed); Apply
// posts the row it stands on. True when the settings were applied ("Apply
// Settings" or "E&xit"), false when the user cancelled (nothing stored).
// Never raises: engine errors are shown in message boxes.
bool RunQuickSetup(QWidget* parent, dbe::Cursor& tblSettings, const QuickSetupHooks& hooks = {});

// The start's routine for the record of a Quick Setup that did not finish:
// it says what was done and what was not, and leaves the record, so that
// the wizard opens again (virgin::IsFirstRun) and finishes the work.
interrupted::Outcome DescribeUnfinished(const oprecord::Record& record, const QString& dataDir);

}  // namespace quicky

class TfrmQuick : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kPageCount = 8;

  TfrmQuick(dbe::Cursor& tblSettings, QWidget* parent = nullptr);
  ~TfrmQuick() override;

  // Set by the creator before exec().
  quicky::QuickSetupHooks hooks;

  QFrame* Panel1;
  QStackedWidget* Notebook1;
  QPushButton* BtnBack;
  QPushButton* BtnForward;
  QWidget* Panel3;
  QPushButton* btApply;
  QPushButton* BtnCancel;
  QPushButton* BtnClose;

  QPlainTextEdit* DBMemo1;
  QButtonGroup* RGComPort;    // item ids 0..2
  QButtonGroup* RGLoco;       // item ids 0..5
  QLabel* Label18;
  QLineEdit* EdAreaCode;
  QLineEdit* edZip;
  QButtonGroup* rgWordProc;   // item ids 0..6
  QLabel* Label23;

  // The page shown (0 to 7).
  int page() const { return page_; }

  void FormCreate();
  void FormShow();
  void BtnForwardClick();
  void BtnBackClick();
  void BtnCancelClick();
  void BtnCloseClick();
  void btApplyClick();
  // Closes without applying; refused while the settings are being applied.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void SetPage();
  void TheButtons();
  // Applies the settings and closes the wizard; stays open when the
  // settings row could not be written.
  void applySettings();
  // Undoes the look of applySettings() when it stops before changing anything.
  void stayOpen();
  bool storeSettings();
  // Each step below returns what it could not do (empty when all went well).
  QString saveZipCodeINI();
  QStringList TransferFormletters(bool builtIn, bool word, bool samplesPlacedBefore);
  QString ResetEventDates();
  QStringList doConvert(const QString& dataFolder);

  dbe::Cursor& tblSettings_;
  dbe::Database* db_ = nullptr;   // the data folder of the alias, while applying
  int page_ = 0;
  bool shown_ = false;
  bool applying_ = false;
};
