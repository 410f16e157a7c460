#pragma once
// The event editor: one row of EVENT.DB (CALL, ATTEMPT, LETTER, MEETING,
// TO-DO), handed over by its key, edited through a cursor of the window's own.
//
// The opener sets eventDate, eventTime, eventRecno and eventType, fills the
// hand-overs it can give from the main window, exec()s the window and frees
// it. The window reads and writes only its own cursor; the main window is
// reached through the hand-overs alone. A hand-over left empty does nothing,
// except the three follow-ups (place call, quick letter, e-mail), whose
// stand-ins say the feature is not available yet.
#include <QDate>
#include <QDialog>
#include <QString>
#include <QTime>

#include <functional>
#include <memory>

#include "schedule/Complete.h"

class QComboBox;
class QLabel;
class QPushButton;
class QShowEvent;
class QWidget;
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

// What the editor takes from the main window.
struct RemindHandovers {
  // Marking done: CurrentDB, switching database, going to a contact, the
  // main window's contact cursor, the call timer's summary and the three
  // follow-up actions. The follow-ups report whether they went through; when
  // one is left empty the editor's stand-in says it is not available yet.
  MarkDoneHandovers markDone;
  // The main window's event grid cursor is refreshed (Close).
  std::function<void()> refreshEventGrid;
  // LetterPath of the current logical database's DATABASE.DB row.
  std::function<QString()> letterPath;
  // Opens a letter document for editing in the word processor.
  std::function<void(const QString& fileName)> launchWordProcessor;
  // Closes every window but the main window, the call timer, the quick-pick
  // window and event editors ("Go to contact").
  std::function<void()> closeOtherWindows;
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
  ui::data::DbEdit* edSubjectCallDone;
  ui::data::DbEdit* edElapsed;
  ui::data::DbEdit* edNumDialed;
  QComboBox* cbStat2;
  ui::data::DbEdit* edSubjectMtg;
  ui::data::DbEdit* edDurMtg;
  ui::data::DbEdit* edWhere;
  ui::data::DbEdit* edSubjectTodo;
  ui::data::DbEdit* edDurTodo;
  ui::data::DbEdit* edSubjectLtr;
  ui::data::DbRadioGroup* DBRadioGroup1;
  QLabel* lblWhen;
  QLabel* lblDow;
  ui::data::DbEdit* cdDate;
  ui::data::DbEdit* cdTime;
  ui::data::DbCheckBox* dbAlarm;
  QLabel* lblAlarm;
  QLabel* edLead;
  QPushButton* spnLeadUp;
  QPushButton* spnLeadDown;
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

  // Tells whether a letter file exists; a name that is not found as given is
  // joined to the current database's letter folder (kept either way).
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
  void spnLeadUpClick();
  void spnLeadDownClick();
  void cbStat2Change(int index);

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;

 private:
  bool locateRow();
  void dsEventDataChange();
  void dsEventStateChange();
  void AdjustCaption();
  void hideAlarmStuff();
  void showAlarmStuff();
  void stepLead(int delta);
  QString text(const char* field) const;
  bool completed() const;
  bool isCall() const;

  dbe::Database* db_;
  std::unique_ptr<dbe::Cursor> tblEvent_;
  bool located_ = false;
};
