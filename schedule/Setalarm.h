#pragma once
// The alarm settings: the default duration and alarm lead of calls, meetings
// and to-dos and whether alarms may interrupt the main screen (the single row
// of SETTINGS.DB, through the window's own cursor on the alias OMBRX), and
// the alarm sound (section [Alarm] of the settings file).
//
// OK posts the row and writes the settings file; Cancel (or closing the
// window) cancels the row's edits and writes nothing. The opener then
// refreshes the main window's settings cursor.
#include "platform/ui/Help.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QHideEvent;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QToolButton;
class SpinButton;
namespace dbe {
class Cursor;
}
namespace ui::data {
class DataSource;
class DbCheckBox;
class DbEdit;
}  // namespace ui::data

class TfrmSetAlarm : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmSetAlarm(QWidget* parent = nullptr);
  ~TfrmSetAlarm() override;

  std::unique_ptr<dbe::Cursor> tblSettings;
  ui::data::DataSource* dsSettings;

  // The six minute boxes show their field as minutes text ("1 hr 30 min");
  // typed text is read as a whole number of minutes.
  ui::data::DbEdit* edDurCall;
  ui::data::DbEdit* edAlarmCall;
  ui::data::DbEdit* edDurMeeting;
  ui::data::DbEdit* edAlarmMeeting;
  ui::data::DbEdit* edDurTodo;
  ui::data::DbEdit* edAlarmTodo;
  // Per box, in the order above: its spinner and its "..." button.
  SpinButton* spinners[6];
  QToolButton* pickers[6];
  ui::data::DbCheckBox* cbAlarmEnabled;
  QCheckBox* cbContinuous;
  QLineEdit* edWave;
  QToolButton* sbDir;
  QPushButton* sbTest;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QPushButton* HelpBtn;

  // Help: the help topic of a context number.
  std::function<void(int context)> showHelp = ui::HelpService::showContext;

 public slots:
  void FormShow();
  void readAlarmSetting();
  void writeAlarmSetting();
  void playAlarmSound();   // sbTest: plays, or stops when it reads "Stop"
  void OKBtnClick();
  void CancelBtnClick();
  void sbDirClick();
  void HelpBtnClick();
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void spin(int box, bool up);
  void pickMinutes(int box);
  ui::data::DbEdit* box(int i) const;
  QString dataFolder_;
};
