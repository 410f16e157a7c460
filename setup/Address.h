#pragma once
// TfrmAddress ("Address Formats"): the default address format and the
// rendering switches of the main window's SETTINGS.DB row, a sample block,
// the format editor (TfrmEditFormat), and the re-making of the mailing
// address blocks (MailAddr, SecondAddr) of every contact of the current
// logical database. While address blocks are re-made the window cannot be
// closed and the apply panel's Cancel is disabled; the abort window stops
// the run, and contacts already re-made stay so.
#include "core/Address.h"
#include "core/windows/SetRows.h"

#include <functional>
#include <memory>

class QCheckBox;
class QFrame;
class QPlainTextEdit;
class QRadioButton;
class ContactScreen;
namespace dbe {
class Cursor;
}
namespace ui::data {
class DbCheckBox;
class DbMemo;
}  // namespace ui::data

namespace addrfmt {

// One re-making run.
struct RemakeRun {
  bool primary = true;      // MailAddr
  bool secondary = false;   // SecondAddr
  QString database;         // the logical database whose contacts are re-made
  // Asked for a contact whose format cannot be told (at most once per
  // contact); empty: never asked.
  common::AskAddressFormat ask;
  // Called before each contact with its count (from 1); false stops the run.
  std::function<bool(int count)> step;
};

struct RemakeResult {
  int remade = 0;          // contacts posted
  bool stopped = false;    // `step` stopped the run
  QString error;           // the engine's reason when a contact could not be re-made; the run ended there
};

// Re-makes the address blocks of the contacts of run.database on the open
// CONTACT.DB cursor: on the "LastFirst" index ranged on the database, or,
// without that index, on the primary index with every row tested. The rows
// are written in groups (a bulk scope). An engine error cancels the row's
// edit and ends the run with its message; the rows before it stay re-made.
RemakeResult RemakeAddresses(dbe::Cursor& contacts, const common::AddressSettings& settings, const RemakeRun& run);

}  // namespace addrfmt

class TfrmAddress : public TSettingsDialog {
  Q_OBJECT
 public:
  explicit TfrmAddress(ContactScreen& main, QWidget* parent = nullptr);
  ~TfrmAddress() override;

  ui::data::DataSource* dsSettings;   // on the main window's tblSettings
  QRadioButton *rbUSA, *rbCanada, *rbUK, *rbLatin, *rbEurope, *rbSpecial;
  ui::data::DbCheckBox *cbUseSalutation, *cbUseHonor, *cbAsk, *cbUpper;
  ui::data::DbMemo* Memo1;   // the chosen template
  QPlainTextEdit* Memo2;     // sample
  QPushButton *btEdit, *btApply;
  QFrame* pnlApply;
  QCheckBox *cbPrimary, *cbSecondary;
  QPushButton *btGoApply, *Button1;
  std::unique_ptr<dbe::Cursor> tblContact;   // the window's own CONTACT.DB cursor
  bool applying = false;

  void rbClick(int format);
  void btEditClick();
  void btApplyClick();
  void Button1Click();
  void btGoApplyClick();
  void btOKClick() override;
  void btCancelClick() override;
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void internalInitSample();
  void showSample();
  int formatWhich() const;
  void setFormat(int format);
  ContactScreen& main_;
};
