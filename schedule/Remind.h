#pragma once
// The event editor: one row of EVENT.DB (CALL, ATTEMPT, LETTER, MEETING,
// TO-DO), handed over by its key, edited through a cursor of the window's own.
//
// The opener sets eventDate, eventTime, eventRecno and eventType, fills the
// hand-overs it can give from the main window, exec()s the window and frees
// it. The window reads and writes only its own cursor; the main window is
// reached through the hand-overs alone. A hand-over left empty does nothing,
// except the quick letter and e-mail follow-ups, the word processor and help:
// the opener gives those when it makes the window (a missing one is a
// programming error). Help opens the help service's topic unless the opener
// hands over another.
#include <QDate>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTime>

#include <functional>
#include <memory>

#include "platform/ui/Help.h"
#include "schedule/Complete.h"

class QComboBox;
class QEvent;
class QLabel;
class QPushButton;
class QShowEvent;
class QToolButton;
class QWidget;
class SpinButton;
namespace ui::data {
class DataSource;
class DbEdit;
class DbMemo;
class DbCheckBox;
class DbRadioGroup;
class DbText;
}  // namespace ui::data
namespace dbe {
class Cursor;
class Database;
}  // namespace dbe
namespace common {
enum class LetterFile;
}

// What the editor takes from the main window.
struct RemindHandovers {
  // Marking done: CurrentDB, switching database, going to a contact, the
  // main window's contact cursor, the call timer's summary and the three
  // follow-up actions. The follow-ups report whether they went through; the
  // opener gives the quick letter and the e-mail follow-ups.
  MarkDoneHandovers markDone;
  // The main window's event grid cursor is refreshed (Close).
  std::function<void()> refreshEventGrid;
  // LetterPath of a logical database's DATABASE.DB row: the database of the
  // event's contact (empty when the contact is gone: the current database).
  std::function<QString(const QString& db)> letterPath;
  // Opens a letter document for editing in the word processor.
  std::function<void(const QString& fileName)> launchWordProcessor;
  // Closes every window but the main window, the call timer, the quick-pick
  // window and event editors ("Go to contact").
  std::function<void()> closeOtherWindows;
  // Shows the help topic of a context number.
  std::function<void(int context)> showHelp = ui::HelpService::showContext;
  // QAnimation of SETTINGS.DB.
  bool animations = false;
};

class TfrmRemind : public QDialog {
  Q_OBJECT
 public:
  // `db`: the data folder holding EVENT.DB and CONTACT.DB; by default the
  // one of alias OMBRX.
  explicit TfrmRemind(QWidget* parent = nullptr, dbe::Database* db = nullptr);
  ~TfrmRemind() override;

  // ---- inputs: the key of the row to edit ----
  QDate eventDate;
  QTime eventTime;
  QString eventRecno;   // at most 30 characters
  QString eventType;    // at most 20 characters
  RemindHandovers handovers;
  // "&Mark as done" stays hidden (the dialer's follow-up call).
  bool hideMarkDone = false;

  // ---- results, set only by "Mark as done" ----
  bool writeLetterNow = false;
  bool sendEmailNow = false;
  bool dialNow = false;

  // Finds the row; when its key no longer exists the window says so and
  // ends at once with Rejected.
  int exec() override;

  dbe::Cursor& tblEvent() const { return *tblEvent_; }

  // ---- components ----
  QWidget* pnlCall;
  QWidget* pnlDoneCall;
  QWidget* pnlMeeting;
  QWidget* pnlTodo;
  QWidget* pnlLetter;
  QWidget* pnlStatic;
  ui::data::DbEdit* edSubjectCall;
  ui::data::DbEdit* edDurCall;
  SpinButton* OvcSpinner1;
  QToolButton* sbDurCall;
  ui::data::DbEdit* edSubjectCallDone;
  ui::data::DbEdit* edElapsed;   // typed and shown as hh:mm:ss
  SpinButton* spinElapseMin;
  SpinButton* spinElapseSec;
  ui::data::DbEdit* edNumDialed;
  QComboBox* cbStat2;
  ui::data::DbEdit* edSubjectMtg;
  ui::data::DbEdit* edDurMtg;
  SpinButton* OvcSpinner3;
  QToolButton* sbDurMtg;
  ui::data::DbEdit* edWhere;
  ui::data::DbEdit* edSubjectTodo;
  ui::data::DbEdit* edDurTodo;
  SpinButton* spnDurTodo;
  QToolButton* sbDurTodo;
  ui::data::DbEdit* edSubjectLtr;
  ui::data::DbRadioGroup* DBRadioGroup1;
  QLabel* lblWhen;
  QLabel* lblDow;
  // The date and time combos: a box, and a dialog button that (like a
  // double click, Alt+Down or F4 in the box) opens the date or time picker.
  ui::data::DbEdit* cdDate = nullptr;
  QToolButton* cdDateButton;
  ui::data::DbEdit* cdTime = nullptr;
  QToolButton* cdTimeButton;
  ui::data::DbCheckBox* dbAlarm;
  QLabel* lblAlarm;
  QLabel* edLead;
  SpinButton* spnLead;
  QToolButton* sbLeadAlarm;
  ui::data::DbText* DBText3;
  ui::data::DbMemo* memo;
  QPushButton* btRecur;
  QPushButton* btClose;
  QPushButton* btReEdit;
  QPushButton* btComplete;
  QPushButton* btHelp;
  QPushButton* btDelete;
  QPushButton* btCancel;
  QPushButton* btSave;
  QPushButton* btGotoContact;
  QPushButton* btTasks;
  QWidget* pnlLetterName;
  QLabel* lblTemplateName;
  QLabel* lblLetterFile;
  ui::data::DataSource* dsEvent;

  // Tells whether a letter file exists inside the current database's letter
  // folder; a bare name is looked up there. `name` becomes the file's path.
  bool letterFileExists(QString& name) const;

 public slots:
  void FormShow();
  void btSaveClick();
  void btCancelClick();
  void btCloseClick();
  void btDelClick();
  void btCompleteClick();
  void btReEditClick();
  void btGotoContactClick();
  void btRecurClick();
  void btTasksClick();
  void btHelpClick();
  void cbStat2Change(int index);
  // The date combo's and the time combo's dialog.
  void cdDateCustomDlg();
  void cdTimeCustomDlg();
  // AlarmTime := the alarm lead before EventTime (a pending snooze is dropped).
  void alarmFollowsTheEventTime();
  // A "..." button: the duration picker for the box it belongs to.
  void sbDurationClick(QToolButton* button);

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool locateRow();
  common::LetterFile findLetter(QString& name) const;
  void dsEventDataChange();
  void dsEventStateChange();
  // The event's day and time as their boxes hold them: the text typed where
  // it reads as one, else the row's. The labels beside them follow these.
  QDate shownDay() const;
  QTime shownTime() const;
  void AdjustCaption();
  void hideAlarmStuff();
  void showAlarmStuff();
  QList<QWidget*> alarmControls() const;
  void stepLead(int delta);
  void stepDuration(ui::data::DbEdit* box, int delta);
  void stepElapsed(int seconds);
  // Writes what was typed into `box` to its field first; false (the error
  // shown, the text kept) when the field refuses it.
  bool takeTyped(ui::data::DbEdit* box);
  bool showHints() const;
  QString text(const char* field) const;
  bool completed() const;
  bool isCall() const;

  dbe::Database* db_;
  std::unique_ptr<dbe::Cursor> tblEvent_;
  bool located_ = false;
  // Whether the row was being edited at the last change of state, the
  // control the edit started from and the box the window opens in: an edit
  // ended by Save or Cancel gives the focus back to one of them.
  bool wasEditing_ = false;
  QPointer<QWidget> editFocus_;
  QPointer<QWidget> firstBox_;
};
