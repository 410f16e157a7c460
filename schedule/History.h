#pragma once
// The history window (TfrmHistory, "History"): the events of EVENT.DB on five
// pages (all kinds but notes, calls, letters, meetings, to-dos), chosen by
// scope ("&Who:"), dates ("&Date:") and completion ("&Status:"), with adding,
// deleting, opening, counting, marking the contacts of, and printing the
// displayed events, and opening a letter's file.
//
// The rules live in the history namespace below, on plain EVENT.DB and
// CONTACT.DB cursors, so they run without the window. Every condition that
// carries a value from data or the user (a contact key, a date, a database
// name) is a bound, typed value of a range or a row test, never filter text.
//
// The window reaches the main window only through HistoryHandovers; the main
// window fills them (ShowHistory).
#include "core/Interrupted.h"

#include <QDate>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QAbstractItemDelegate;
class QAction;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QToolButton;
class ContactScreen;
class TWinPlace;

namespace dbe {
class Cursor;
class Database;
class RowView;
struct Bookmark;
}  // namespace dbe
namespace ui::data {
class DataSource;
class DbGrid;
}  // namespace ui::data

namespace history {

enum Page { pgAll, pgCalls, pgLetters, pgMeetings, pgTodos, kPageCount };
enum Who { whoContact = 0, whoAll = 1, whoDatabase = 2 };
enum DateChoice { dtAll, dtPast, dtYesterday, dtToday, dtTomorrow, dtFuture, dtRange };
enum StatusChoice { stAll, stDone, stNotDone };

// A walk over a page's rows: while it lives the cursor's controls are off;
// at its end the cursor returns to the row it stood on (when that still is).
class WalkScope {
 public:
  explicit WalkScope(dbe::Cursor& cursor);
  ~WalkScope();
  WalkScope(const WalkScope&) = delete;
  WalkScope& operator=(const WalkScope&) = delete;

 private:
  dbe::Cursor& c_;
  std::unique_ptr<dbe::Bookmark> mark_;
};

// The event kind of a page; empty for the All page.
QString PageKind(int page);

// The three choices and the date range.
struct Choices {
  int who = whoAll;
  int date = dtAll;
  int status = stAll;
  QDate dateFrom, dateTo;
};
// The last choices of this run of the program: all contacts, all dates, all
// states and today's date until a window closes with others.
Choices& LastChoices();

// The first and the last day a date choice stands for.
void FromAndThruDates(int dateChoice, const QDate& today, const QDate& dateFrom, const QDate& dateTo, QDate& from,
                      QDate& thru);

// What one page shows.
struct PageQuery {
  int page = pgAll;
  Choices choices;
  QString contactRecno;   // scope 0
  QDate today;
  // Scope 2: whether the contact of that Recno belongs to the current
  // logical database and passes the active contact filter.
  std::function<bool(const QString& recno)> inScope;
};
// Puts index, range and row test of the page on an EVENT.DB cursor. Scope 0:
// the contact's events, dated from..thru (on the kind pages "Past" ends the
// day before today and "Future" starts tomorrow); other scopes: the dates
// from..thru (no bounds for "All") in date and time order. The All page never
// shows notes.
void ApplyPageQuery(dbe::Cursor& events, const PageQuery& query);

// A cursor of its own on EVENT.DB of `db` with the page's rows, for the long
// walks (counting, marking, deleting): no calculated fields, and of the
// looked-up ones only DB when withDB (the letter folder of a row).
std::unique_ptr<dbe::Cursor> OpenWalkCursor(dbe::Database& db, const PageQuery& query, bool withDB);

// Adds the looked-up and calculated fields the pages show: First, Last,
// Company, DB, sWhen, Elapse, StatusEnglish, DurationStr, Bmp.
void AddHistoryFields(dbe::Cursor& events, int page);

// status + " " + kind + " for " + who + " " + when (no trailing blank).
// contactWho is the scope-0 text, filterText the filter panel's text.
QString Caption(int page, const Choices& choices, const QString& contactWho, const QString& currentDB,
                const QString& filterText);

// Called after each row of a long loop with the rows handled so far; false
// stops the loop (Abort, the window closing, the program ending).
using Step = std::function<bool(int64_t rows)>;

struct CountResult {
  int64_t count = 0;
  int64_t seconds = 0;   // ElapsedTime total
  bool aborted = false;
};
// Counts the rows of the cursor from its first; with seconds, ElapsedTime is
// summed too. The cursor returns to its row.
CountResult CountEvents(dbe::Cursor& events, bool withSeconds, const Step& step);

struct MarkResult {
  int marked = 0;        // contacts whose mark was set now
  int databases = 0;     // logical databases they belong to
  bool aborted = false;  // an abort while clearing: nothing was marked
};
// With clearMarks first unmarks every contact of CONTACT.DB (unmarkStep is
// called every row); then marks the contact of each displayed event that is
// not marked yet. `contacts` is an open CONTACT.DB cursor of its own.
MarkResult MarkContacts(dbe::Cursor& events, dbe::Cursor& contacts, bool clearMarks, const Step& unmarkStep,
                        const Step& markStep);
// "There were %s different contacts marked in %s database(s)."
QString MarkedText(const MarkResult& result);

// The letter folder of a logical database (DATABASE.DB LetterPath of its row).
using LetterFolderOf = std::function<QString(const QString& db)>;

// The letter file of a LETTER row (Summary), looked up only in the letter
// folder of the row's own logical database (its looked-up DB) and, while a
// move of its contact has not taken all its letters (it runs, or stopped
// short until the next start finishes it), in the folder of the database it
// is moved from (xfercont::LetterFoldersOf): an existing file inside one
// gives true and its path. `refused` is set when the name leads outside
// them.
bool LetterFileOfRow(dbe::Cursor& events, const LetterFolderOf& folderOf, QString& path, bool* refused = nullptr);

struct DeleteResult {
  int deleted = 0;           // rows this deletion removed (not those another program removed first)
  int skipped = 0;           // rows whose deletion failed (kept, with their files)
  int busy = 0;              // of those, letter rows whose contact another program was moving or copying
  int held = 0;              // of those, rows another program had locked
  // What kept them, when another program's long operation held every row
  // ("A database is being deleted by ..."); empty for rows being edited.
  QString heldBy;
  int changed = 0;           // of those, a row whose letter file another program changed since it was shown
  QStringList refusedFiles;  // letter files named outside their letter folder
  QStringList deletedWhileOpen;   // letter files a word processor had open when they went
  bool aborted = false;
  QString error;             // the walk could not start (its record could not be written)
};
// Deletes the cursor's current row; with letterFiles and a LETTER row, then
// its letter file. A row that cannot be deleted stays, and so does its file.
// A LETTER row's contact is held while its row and file go (a move or copy
// of the contact in another program keeps the row: `busy`); with letterFiles
// the row is read again under that hold (a row whose Summary differs from
// the one shown stays: `changed`), and its letter file is looked for in the folder of the
// database the contact is in at that moment (read again under the hold;
// `folderOf` gives the folder of a database).
DeleteResult DeleteOneEvent(dbe::Cursor& events, bool letterFiles, const LetterFolderOf& folderOf);
// Deletes every row the cursor shows, from the first; a row that cannot be
// deleted is skipped. step gets the rows handled so far. Rows go in groups;
// each group's letter files are removed right after its commit. Each LETTER
// row is read again under its contact's hold, which lasts until the
// contact's last row of the walk and its file are gone. A record of
// the walk (with the letter files it may remove) lives in the data folder
// while it runs.

DeleteResult DeleteAllEvents(dbe::Cursor& events, bool letterFiles, const LetterFolderOf& folderOf, const Step& step);
inline constexpr const char* kDeleteRecordKind = "historydelete";
// The next start's routine for a walk a crash interrupted: the recorded
// letter files that no event names any more are removed, and the start says
// how far the walk got.
interrupted::Outcome FinishInterruptedDelete(const oprecord::Record& record, const QString& dataDir);
// The packing advice follows a delete-all of this many rows or more.
inline constexpr int kPackingAdviceRows = 249;

}  // namespace history

// What the history window needs of the main window; each may be left empty.
struct HistoryHandovers {
  dbe::Cursor* tblSettings = nullptr;   // the settings row: the five grid layouts
  QString currentDB;
  QString contactRecno;                 // the current contact (scope 0)
  QString contactWho;                   // its name and company + " of database " + its DB
  // The active contact filter's row test; empty while no filter is active.
  std::function<bool(const dbe::RowView&)> contactFilter;
  // The filter panel's text: the active filter's name or "No filter selected".
  std::function<QString()> filterText;
  // The filter picker; true when a filter was chosen (contactFilter and
  // filterText then tell the new one).
  std::function<bool(QWidget* owner)> pickFilter;
  // "Add new event": true when a row was added.
  std::function<bool(bool completed)> addEvent;
  std::function<void(QWidget* owner, const QDate& date, const QTime& time, const QString& recno,
                     const QString& type)>
      openEvent;
  // "Goto contact": makes `db` current when it differs and shows the
  // contact; false (after switching back) when the contact is not found.
  std::function<bool(const QString& db, const QString& recno)> gotoContact;
  // Opens an existing letter file in the word processor.
  std::function<void(QWidget* owner, const QString& path)> editLetter;
  std::function<void(int context)> showHelp;
  // Screen fonts for the window's grids and its dialogs.
  std::function<void(QWidget*)> applyFonts;
  // The dialogs' animations play (the main window's setting).
  bool animations = false;
};

class TfrmHistory : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmHistory(const HistoryHandovers& handovers, QWidget* parent = nullptr);
  ~TfrmHistory() override;

  // ---- fields ----
  QString contactRecno;
  bool addCompleted = true;
  bool thisContactOnly = true;
  QDate dateFrom, dateTo;
  bool abortRequested = false;

  // ---- components ----
  QTabWidget* notebook;
  std::unique_ptr<dbe::Cursor> tables[history::kPageCount];   // tblAll .. tblTodos
  ui::data::DataSource* sources[history::kPageCount];
  ui::data::DbGrid* grids[history::kPageCount];                // gridAll .. gridTodo
  std::unique_ptr<dbe::Cursor> tblContact;                     // CONTACT.DB: scope 2 and marking
  QComboBox *cbWho, *cbDate, *cbStatus;
  QFrame *Panel2, *pnlBackFilter, *pnlCount;
  QLabel* pnlFilter;
  QToolButton* sbFilter;
  QPushButton *btClose, *btHelp, *btAbort;
  QStatusBar* StatBar;
  QLabel *statPanel0, *statPanel1;
  QMenu* PopupMenu1;
  QAction *miAdd, *miDelete, *miGotoContact, *miModify, *miCount, *miMarkAll, *miPrint, *miEdit;
  TWinPlace* WinPlace1;

  // ---- handlers ----
  void FormShow();
  void FormClose();
  void notebookPageChange(int page);
  void cbWhoClick();
  void cbDateClick();
  void cbStatusClick();
  void btAddClick();
  void btDeleteClick();
  void btModifyClick();
  void btGotoContactClick();
  void btCountClick();
  void btMarkAllClick();
  void btPrintClick();
  void btEditClick();
  void btAbortClick();
  void pnlFilterClick();

  // ---- methods ----
  int currentPage() const;
  dbe::Cursor& pageToTable();
  void turnFilterOnAll(int page);
  void refreshAllTables(int page);
  void changeFormCaption();
  QString nothingSelected();
  void toggleFilterGlyph();
  bool inContactDB(const QString& recno);
  QString letterFolderOf(const QString& db);
  // The last count (for tests and the status bar).
  history::CountResult lastCount;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void done(int r) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void buildWindow();
  bool openPage(int page, bool* opened = nullptr);
  void applyChoices();
  void showChoices();
  history::Choices choices() const;
  history::Step loopStep(const char* label);
  history::PageQuery pageQuery(int page);
  int previousPage_ = 0;
  // The date choice in force (a range cancelled goes back to it).
  int dateChoice_ = history::dtAll;
  void showCount(bool on);
  void updateEditItem();
  HistoryHandovers h_;
  std::unique_ptr<dbe::Cursor> tblDatabase_;
  QAbstractItemDelegate* pictures_ = nullptr;   // the kinds' pictures of the All page
  bool shown_ = false, closed_ = false, looping_ = false;
};

// View > Event list, F4: the history window for the main window's contact.
void ShowHistory(ContactScreen& main);
