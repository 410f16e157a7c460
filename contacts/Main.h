#pragma once
// TfrmMain: the main window of ombrx and the hub of the program. It shows one
// contact of the current logical database at a time with that contact's
// events, and owns the table cursors every other window reads and writes
// through it (frmMain->tblContact, tblEvent, tblEvent2, tblSettings,
// tblDatabase, tblExchange, ...). Made first of the long-lived windows by the
// program block; its first show finishes the start-up:
//
//   - the tables open in a fixed order (tblEventAlarm, tblDatabase,
//     tblContact, tblEvent2, tblEvent, tblSettings, tblExchange); the first
//     that fails is named in a fatal error box and the window closes without
//     the exit dialog;
//   - the indexes are repaired, the event grid takes its stored layout;
//   - with no logical database every control is disabled except File > New
//     Database, the File menu and Exit; otherwise the last used logical
//     database (SETTINGS.DB LastDB, else the first row) is entered and laid
//     out: category boxes, user pages with ages, address captions, fonts.
//
// Closing asks the exit dialog (as the [Exit] options say), stores the event
// grid's layout and the notebook page, leaves the logical database, closes
// the tables and, on "Exit with backup", hides and starts obbackup. The
// placement is saved when the window is destroyed.
//
// Controls are placed in design pixels of a 639 x 538 client area and scaled
// with the window (never below 512 x 384).
#include <QMainWindow>
#include <QDate>
#include <QHash>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>
#include <memory>

#include "core/ContactScreen.h"
#include "core/ScreenFonts.h"
#include "core/Utility.h"

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolButton;
class SpinButton;
class AlarmCheck;
class QDate;
class QTime;
class TWinPlace;
class TfrmRemind;
struct AddEventHandovers;
struct RemindHandovers;

namespace dbe {
class Cursor;
class Database;
class Field;
class NameHold;
class RowView;
}  // namespace dbe

namespace ui::data {
class DataSource;
class DbDateEdit;
class DbEdit;
class DbGrid;
class DbMemo;
class DbNavigator;
class DbText;
class IncrementalSearch;
}  // namespace ui::data

namespace logutil {
struct DatabaseCursors;
}

namespace ipc {
class ConversationServer;
}

// The contact filter record; built with the filter windows.
struct filterstruct;

class TfrmMain : public QMainWindow, public ContactScreen {
  Q_OBJECT

 public:
  explicit TfrmMain(QWidget* parent = nullptr);
  ~TfrmMain() override;

  // ---- notebook pages ------------------------------------------------------------------
  enum Page { pgCategory, pgPhone, pgEmail, pgDescription, pgAddress, pgUser1, pgUser2, pgUser3, pgSummary,
              pgEvents, kPageCount };

  // ---- tables --------------------------------------------------------------------------
  // tblContact (ranged on CurrentDB), tblEvent and tblEvent2 (details of
  // tblContact), tblDatabase, tblSettings, tblExchange and tblCities are the
  // contact screen's (core/ContactScreen.h).
  std::unique_ptr<dbe::Cursor> tblEventAlarm;   // EVENT.DB iAlarmDateTime: the alarm scan
  std::unique_ptr<dbe::Cursor> tblPopup;        // POPUP.DB, opened by its users
  std::unique_ptr<dbe::Cursor> tblContactRaw;   // CONTACT.DB without range, opened by its users

  ui::data::DataSource* dsEvent2;
  ui::data::DataSource* dsDatabase;
  ui::data::DataSource* dsSettings;

  // Field components of tblContact the other windows use (set once the table
  // is open; every other field through contactField()).
  dbe::Field* tblContactDB = nullptr;
  dbe::Field* tblContactFirstName = nullptr;
  dbe::Field* tblContactLastName = nullptr;
  dbe::Field* tblContactCompany = nullptr;
  dbe::Field* tblContactMailAddr = nullptr;
  dbe::Field* tblContactSecondAddr = nullptr;
  dbe::Field* tblContactZip = nullptr;
  dbe::Field* tblContactCity = nullptr;
  dbe::Field* tblContactState = nullptr;
  dbe::Field* tblContactCountry = nullptr;
  dbe::Field* tblContactAssistant = nullptr;
  dbe::Field* tblContactCategory = nullptr;
  dbe::Field* tblContactMarked = nullptr;
  dbe::Field* tblContactNum[5] = {};   // Num1..Num5
  dbe::Field* tblContactLastLetterNo = nullptr;
  dbe::Field* tblContactDateAttempt = nullptr;
  dbe::Field* tblContactDateCall = nullptr;
  // A field of tblContact by name; nullptr while closed or unknown.
  dbe::Field* contactField(const char* name) const;

  // ---- public fields -------------------------------------------------------------------
  bool filterReady = false;
  // While set, a posted contact's Recno is kept here instead of being written
  // to DATABASE.DB LastChanged at once: a walk that posts many contacts
  // writes the last one there itself at its end.
  QString* deferredLastChanged = nullptr;
  bool alarmsReady = false;
  bool alarmsDisabled = false;
  bool checkingAlarms = false;
  bool tableOpenFailed = false;
  bool backupOnExit = false;
  // The merge macros' conversation service (contacts/MergeServer.h), from
  // the first show until the tables close.
  ipc::ConversationServer* mergeServer = nullptr;
  // False for a start that ends by itself as soon as the window is up: closing
  // never shows the exit dialog and a first start skips Quick Setup (nobody is
  // there to answer either).
  bool exitDialogAllowed = true;

  // The once-a-minute alarm scan, driven by the clock.
  std::unique_ptr<AlarmCheck> alarmCheck;

  TWinPlace* WinPlace1;
  // The data edit of the field that follows DB in the active index.
  QWidget* IndexedEditControl = nullptr;

  // ---- menus ---------------------------------------------------------------------------
  QMenu *FileMenu, *Edit1, *Activities1, *Query1, *Goto1, *Reference1, *View1, *Tabs1, *Setup1, *Help1;
  QAction *OpenDB, *NewDB, *DelDB, *Import1, *Export1, *Resetbackupwarningoptions1, *ExitItem;
  QAction *Undo1, *Cut1, *Copy1, *Paste1, *Addnewcontact1, *Deletecontact1, *Markallcontacts1, *Unmarkallcontacts1;
  QAction *NextRecord1, *PreviousRecord1, *F1, *L1, *Nexttab1, *Previoustab1, *S1;
  QAction *Alarms1, *Visiblebuttons1, *VisibleEventStatus1, *About1;
  // View > Tabs, one per page: Category1, Phone1, Email1, Description1,
  // Addresses1, menUserPg1..3, Totals1, Events1 (Tag = page).
  QAction* tabItems[kPageCount];
  QAction *menUserPg1, *menUserPg2, *menUserPg3;

  // ---- function-key banks --------------------------------------------------------------
  QFrame* pnlButtons;
  QFrame* pnlBut1;   // SpeedButton1..12
  QFrame* pnlBut2;   // SpeedButton13..24
  // SpeedButton1 .. SpeedButton24.
  QToolButton* speedButton(int n) const { return speedButtons_[n - 1]; }

  // ---- contact header ------------------------------------------------------------------
  QFrame* pnlBio;
  ui::data::DbEdit *edCompany, *edHonor, *edFirst, *edLast, *edDear, *edTitle, *edSalut, *edAddr1, *edAddr2,
      *edCity, *edState, *edZip, *edCountry, *edAssis, *edPh1, *edFax;
  QLineEdit* edCategory;
  QLabel *lblCityState, *lblZipCntry, *lblAssistant;
  QFrame* pnlEventStatus;
  QLabel *imMark, *imNote, *imCall, *imMeet, *imLett, *imTodo;
  ui::data::DbMemo* dbmSource;   // the address template being rendered, off screen
  QPlainTextEdit* Memo1;         // scratch memo other windows carry text in, off screen

  // ---- notebook ------------------------------------------------------------------------
  QTabWidget* Notebook1;
  QWidget* page(int index) const { return pages_[index]; }
  QCheckBox* CheckBox[32];       // CheckBox1..CheckBox32 (index 0..31)
  QLabel* lblNoCategories;
  ui::data::DbEdit* phNum[8];    // Phone1..8
  ui::data::DbEdit* phExt[8];    // PhExt1..8
  ui::data::DbEdit* phDesc[8];   // PhDesc1..8
  ui::data::DbEdit* faxNum[2];   // Fax1..2
  ui::data::DbEdit* faxExt[2];   // FaxExt1..2
  ui::data::DbEdit* emailEdit[3];      // Email1..3
  ui::data::DbEdit* emailExtEdit[3];   // EmailExt1..3
  QToolButton* sbWWW[3];               // sbWWW1..3
  ui::data::DbMemo* dbmMemo;           // Memo
  ui::data::DbMemo *DBMemo1, *DBMemo2; // MailAddr, SecondAddr
  QPushButton *btUpdate1, *btUpdate2;
  QLabel* lblSlot[30];                 // lblSlot1..30
  ui::data::DbEdit* dbeUser[10];       // User1..10
  ui::data::DbDateEdit* dbeDate[10];   // Date1..10
  ui::data::DbEdit* dbeNum[5];         // Num1..5
  ui::data::DbEdit* dbeMoney[5];       // Money1..5
  ui::data::DbText* lblAge[10];        // Age1..10
  QLabel *lblLastCall, *lblLastAttempt, *lblLastMeet, *lblLastLetter;
  QLabel *lblCallTot, *lblCallDone, *lblCallNot, *lblCallSch;
  QLabel *lblMtgTot, *lblMtgDone, *lblMtgNot, *lblMtgSch;
  QLabel *lblTodoTot, *lblTodoDone, *lblTodoNot, *lblTodoSch;
  QLabel *lblLtrTot, *lblLtrDone, *lblLtrNot, *lblLtrSch;
  QLabel* lblNoteTot;
  ui::data::DbEdit* DBEdit1;           // LastLetterNo
  SpinButton* spinLetterNo;            // the letter counter's spin button
  ui::data::DbGrid* wwDBGrid1;         // the event grid on dsEvent2
  QMenu* PopupMenu1;

  // ---- bottom panel --------------------------------------------------------------------
  QFrame *pnlBottom, *Panel2, *Panel3;
  QPushButton *btSearch, *btMark, *btPrintForm, *btAdd, *btDelete, *btSave, *btCancel, *btClose;
  ui::data::DbNavigator* Nav1;
  QFrame* pnlSearch;
  ui::data::IncrementalSearch* incSearch;
  QLabel *pnlDate, *pnlDB, *pnlIndex, *pnlClock, *pnlFilter;
  QFrame* pnlBackFilter;

  // ---- handlers ------------------------------------------------------------------------
  void FormCreate();
  void FormShow();
  // canClose false keeps the window open.
  void FormCloseQuery(bool& canClose);
  void FormClose();
  void FormDestroy();
  void FormResize();
  void btCloseClick();
  void ExitItemClick();
  void UpdateClock();

  // ---- methods other windows call ------------------------------------------------------
  bool openAllTables();
  void closeAllTables();
  void wrapup();
  void disableAllScreenControls();
  void enableAllScreenControls();
  bool isNullContact();
  bool isWPDefined() const { return true; }
  void hideNondefinedFields(dbe::Cursor& table);
  bool gotoRecno(const QString& recno, bool showError);

  // ---- editing the contact ---------------------------------------------------------
  // Add (also Edit > Add new contact): a new contact, filled from the shown one
  // when the user accepts the copy offer, else from the entry defaults.
  void btAddClick();
  // Save: the main address rebuilt from the edits, then the contact posted.
  void btSaveClick();
  // Cancel: asks "Cancel changes?" when something was changed.
  void btCancelClick();
  // Delete (also Edit > Delete contact): asks, then deletes the contact with
  // its events and, when chosen, the letter files of its letters
  // (contactdelete::DeleteContact).
  void btDeleteClick();
  // Reads the event cursors again after their rows changed elsewhere.
  void refreshEventCursors();
  // Mark (also a click on the mark picture): inverts Marked and posts.
  void btMarkClick();
  // The format buttons: 1 the main address, 2 the secondary one.
  void btUpdate1Click(int which);
  void spinLetterNoUpClick();
  void spinLetterNoDownClick();
  // Renders the address block into `memo`'s field from the edits; askFormat
  // lets the user choose a format the contact's country and zip do not tell.
  void MakeOneAddress(ui::data::DbMemo* memo, bool askFormat);
  void MakeAddresses(int which);
  int callUpCountryFormat(const QString& city, const QString& state, const QString& zip, const QString& country);
  // The event grid's "Delete" and "Toggle Done Flag".
  void Delete1Click();
  void ToggleDone1Click();
  // The letter folder of the current logical database.
  QString currentLetterPath();
  // LetterPath of the logical database `db` (the current one when empty).
  QString letterPathOf(const QString& db);
  void switchDatabase(const QString& name);
  void turnOffFilter();
  void turnOnFilter(const QString& name);
  void toggleFilterGlyph();
  // The filter button (F11 of bank 1) and a click on pnlFilter.
  void SpeedButton11Click();
  void ChangeContactIndexAndBookmarks();
  void adjustSearchIndex();
  void findEditIndexControl();
  void readCategories(bool showBoxes);
  void markedGlyphs(bool marked);
  void clearAllCategories();
  void summaryTotals();
  void getEventTypes();
  void GotoNextPage(bool forward);
  // The cursors entering and leaving work on.
  logutil::DatabaseCursors databaseCursors();

  // ---- events and alarms --------------------------------------------------------------
  // Activities > Schedule an event, F5: a new scheduled event for the current contact.
  void SpeedButton5Click();
  // Activities > Log completed event, F9 of the second bank.
  void SpeedButton21Click();
  // View > Alarms: the alarm window for the whole of today.
  void Alarms1Click();
  // Setup > Alarm settings.
  void Alarmsettings1Click();
  // View > Planning grid.
  void Planninggrid1Click();
  // Double click, Enter or "Goto Event" on the event grid.
  void wwDBGrid1DblClick();
  // A click on a status image of an event kind: its first open event, or a new one.
  void imEventClick(const QString& kind);
  // Opens the editor of one event (a note in its note window), then refreshes
  // the event cursors and the status images.
  void DisplayTheEvent(const QString& recno, const QString& type, dbe::Cursor& table, const QDate& date,
                       const QTime& time);
  // The event editor, owned by `owner`, on the event's key.
  void openEventEditor(QWidget* owner, const QDate& date, const QTime& time, const QString& recno,
                       const QString& type);
  // File > Open Database, a click on pnlDB: choose the logical database and switch to it.
  void OpenDBClick();
  // Makes `db` the current logical database when it is not, then shows the contact.
  void gotoContactIn(const QString& db, const QString& recno);
  // Leaves the current logical database and enters `db` (when it differs).
  void enterOtherDatabase(const QString& db);
  // File > New Database: creates a logical database; only the first one
  // created becomes current.
  void NewDBClick();
  // File > Delete Database.
  void DelDBClick();
  // Setup > Indexes: the index maintenance window.
  void Indexes1Click();
  // Query > Sort by, F10, a click on pnlIndex: chooses the contacts' order.
  void S1Click();
  // F2 of the second bank: moves or copies the contact into another database.
  void SpeedButton14Click();
  AddEventHandovers addEventHandovers();
  RemindHandovers remindHandovers();

  // The long-lived windows whose fonts follow the logical database (this
  // window, the call timer, the quick-pick window).
  QList<QWidget*> longLivedWindows();

  // The rest of the contact screen other windows use.
  QWidget* screenWindow() override { return this; }
  QString filterCaption() const override;
  bool contactBeingEdited() const override;
  QRect contactPagesRect() const override;
  QAction* setupMenuItem(const QString& text) const override;
  void showCategoryBoxes() override;
  void layOutUserPages() override;
  void setAddressLabelCaptions() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Enter that no control took: the next field when SETTINGS.DB UseEnter
  // says so, else Save while the contact is edited.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  friend struct MainBuilder;
  void buildMenus();
  void buildWindow();
  void connectHandlers();
  void createTables();
  void setUpContactFields();
  // The age beside user date `index` (0-9), from the date as its box shows it.
  void showAge(int index);
  void setUpEventGrid();
  void loadPictures();
  void setRangeOnCurrentDB();
  // True while the current logical database exists. When another program
  // has deleted it: says so, moves to the database DATABASE.DB now starts
  // with (a new contact being typed goes along, unsaved) or, with none left,
  // disables the window, and gives false.
  bool checkCurrentDatabase();
  void rangeAndReturn(bool onlyWhenRows);
  void dsContactDataChange();
  void dsContactStateChange();
  void CheckBox1Click(int bit);
  void edCategoryChange();
  void Notebook1PageChange(int index);
  void tblContactBeforePost(dbe::Cursor& row);
  // The capitalisation setters, the insert and cancel rules, the filter test.
  void setUpContactEditing();
  void wireEditCommands();
  bool copyFlag_ = false;
  // The logical database of a new contact, held for writing from the start
  // of its post to its end (or the cancel of a post that failed).
  std::unique_ptr<dbe::NameHold> postHold_;
  std::unique_ptr<filterstruct> filterRecord_;
  void functionKey(int key);
  void ShowCompletedEvents1Click();
  void swapBanks(bool toSecond);
  void paintIndexedEdit();

  QToolButton* speedButtons_[24];
  QWidget* pages_[kPageCount];
  QTimer* clockTrigger_;
  QPixmap markOn_, markOff_;
  bool shown_ = false;
  // Quick Setup was cancelled in this run: the settings file is not created by
  // closing, so the wizard comes again at the next start.
  bool quickSetupCancelled_ = false;
  void runQuickSetup();
  void wireEventCommands();
  void wireDatabaseCommands();
  // Re-reads the contact and event cursors after another window changed their tables.
  void refreshContactCursors();
  bool wrappedUp_ = false;
  bool gridLayoutApplied_ = false;
  bool eventGridArranged_ = false;
  QHash<QString, QPixmap> eventPictures_;   // by event kind, from BITMAPS.DB
  bool clearingCategories_ = false;
  bool updatingCategoryEdit_ = false;
  int lastHeight_ = 0;
  int lastWidth_ = 0;
};

// The main window while it exists.
extern TfrmMain* frmMain;

// A contact's event totals as the Summary page shows them: per kind (calls,
// meetings, to-do's, letters) the done and not-done counts and the first
// not-done event's date and time; and the notes.
struct EventTotals {
  int done[4] = {}, due[4] = {}, notes = 0;
  QDate firstDate[4];
  QTime firstTime[4];
  // Total, done, not done and the scheduled text of kind k.
  QStringList row(int k) const;
};
EventTotals CountEventTotals(dbe::Database& db, const QString& recno);

// True when the main window's first show could not open its tables (the
// program then ends with a failure status).
bool MainWindowOpenFailed();
