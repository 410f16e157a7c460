#pragma once
// The dialer settings ("Phone Dialer"): how the phone is dialled (not at all,
// the desktop's telephone program, the telephony device, a modem on a serial
// port), the long-distance carriers, the local area and the exchange list
// that the dialing rules read. The dialog edits the settings row its data
// source `datasource1` is bound to (the main window's tblSettings) and the
// exchange list through a cursor of its own on EXCHANGE.DB.
//
// OK writes the mode, port, speed, default carrier and special-exchange
// method and posts the row. Cancel asks "Cancel changes?" while the row is
// being edited (Yes drops the edits, No keeps the dialog); the mode, port,
// speed and method live only in their controls until OK.
#include "platform/ui/Help.h"

#include <QDialog>

#include <functional>
#include <memory>

class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QShowEvent;
class QTabWidget;
class QWidget;
namespace dbe {
class Cursor;
class Database;
}  // namespace dbe
namespace ui::data {
class DataSource;
class DbCheckBox;
class DbEdit;
class DbGrid;
}  // namespace ui::data

class TfrmDialSet : public QDialog {
  Q_OBJECT
 public:
  // `db`: the data folder whose EXCHANGE.DB is listed; by default the one of
  // alias OMBRX.
  explicit TfrmDialSet(QWidget* parent = nullptr, dbe::Database* db = nullptr);
  ~TfrmDialSet() override;

  // The settings row; the caller binds it before showing the dialog.
  ui::data::DataSource* datasource1;
  std::unique_ptr<dbe::Cursor> tblExchange;
  ui::data::DataSource* dsExchange;

  QTabWidget* Notebook1;
  // "&Modem"
  QRadioButton *rbDontDial, *rbWin95, *rbUseTapi, *rbUseAPD;
  QPlainTextEdit *memWin95, *memTapi;
  QWidget* pnlPort;
  QComboBox *cbComPort, *cbSpeed;
  ui::data::DbCheckBox* cbTone;
  // "&Long dist carriers"
  QRadioButton* rbUse[3];
  ui::data::DbEdit *edName[3], *edPrefix[3], *edSuffix[3];
  // "Local &Area"
  ui::data::DbEdit *edOutside, *edAreaCode, *edLocalPrefix, *edLocalSuffix;
  // "&Exchanges"
  ui::data::DbGrid* gridExchange;
  QPushButton *btNew, *btDelete, *btEdit;
  // "&Special"
  QRadioButton* rbMethod[3];
  QPushButton *btOK, *btCancel, *btHelp;

  std::function<void(int context)> showHelp = ui::HelpService::showContext;

  void FormShow();
  // A click on the default-carrier button n (1-3).
  void rbUseClick(int n);
  void saveDialerSettings();
  void btOKClick();
  void btCancelClick();
  void btNewClick();
  void btEditClick();
  void btDeleteClick();
  void btHelpClick();
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showModeText();
  void runExchangeDialog(bool adding);
  dbe::Cursor* settings() const;
};

// Setup > "&Phone Dialer" and the settings hub's "&Phone dialer": the dialog
// on the main window's settings row, modal.
void OpenDialerSettings(QWidget* parent);
