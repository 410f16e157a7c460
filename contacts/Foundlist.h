#pragma once
// The shape the windows that search contacts share (the text search and the
// date search): a grid of matches whose first column names the logical
// database, a hidden list of the matching contacts' keys parallel to its rows,
// a progress panel with "&Abort" shown while a long loop runs, going to the
// highlighted contact, marking every contact found and printing the grid.
//
// The windows search through cursors of their own (tblSearch on CONTACT.DB),
// independently of the main window's cursor and filter. What they need of the
// main window comes through FoundContactHandovers, so the windows run (and
// are tested) without one.
#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QBoxLayout;
class QComboBox;
class QDate;
class QMenu;
class QTime;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class TWinPlace;
class TfrmMain;

namespace dbe {
class Cursor;
class Database;
class Field;
}  // namespace dbe

struct FoundContactHandovers {
  // Makes `db` the current logical database when it is not (leaving the old
  // one, entering the new one, switching the main window), then goes to the
  // contact `recno`, saying so when it is not there.
  std::function<void(const QString& db, const QString& recno)> gotoContact;
  // Opens the event editor, or the note window on one note, owned by `owner`.
  std::function<void(QWidget* owner, const QDate& date, const QTime& time, const QString& recno,
                     const QString& type)>
      openEvent;
  std::function<void(QWidget* owner, const QDate& date, const QTime& time, const QString& recno)> openNote;
  // Gives a window made here the opener's screen fonts and hint setting.
  std::function<void(QWidget* window)> prepareWindow;
};

// ---- rules -------------------------------------------------------------------------

// The names of the logical databases in DATABASE.DB order.
QStringList LogicalDatabaseNames(dbe::Database& db);

// Puts `contacts` (a cursor on CONTACT.DB) on its index LastFirst, limited
// to the logical database `name` by a range on the value (an empty name
// covers every row), on its first row; gives the rows it covers.
int LimitToDatabase(dbe::Cursor& contacts, const QString& name);

// The key, logical database and name of the row a cursor on CONTACT.DB
// stands on.
class ContactIdentity {
 public:
  explicit ContactIdentity(const dbe::Cursor& contacts);
  QString recno() const;
  QString database() const;
  // First name, last name and company joined ("Ann Lee of Acme").
  QString who() const;
  // The fields read, those of them the table has.
  std::vector<std::string> fieldNames() const;

 private:
  const dbe::Field *recno_, *db_, *first_, *last_, *company_;
};

// Marks the contacts `recnos` of `contacts` (a cursor on CONTACT.DB). With
// clearMarks, every marked contact of the logical database `database` (of
// every one when empty) is unmarked first; `unmarking(visited, total)` is
// asked after every row of that pass and stops it (and the marking) when it
// gives false. `marking(index, count)` is asked before each key and stops the
// marking when it gives false. Keys no longer in the table are passed over.
// The cursor ends on index LastFirst without a range.
struct MarkProgress {
  std::function<bool(int visited, int total)> unmarking;
  std::function<bool(int index, int count)> marking;
};
void MarkFoundContacts(dbe::Cursor& contacts, const QString& database, const QStringList& recnos, bool clearMarks,
                       const MarkProgress& progress = {});

// ---- window --------------------------------------------------------------------------

class TfrmFoundList : public QDialog {
  Q_OBJECT

 public:
  FoundContactHandovers handovers;

  QTableWidget* grid;
  QComboBox* cbDB;          // "All databases", then each logical database
  QComboBox* cbWho;         // hidden
  QLabel* lblCount;
  QFrame* pnlProgress;
  QProgressBar* Gauge1;
  QLabel* lblBatch;
  QPushButton* btAbort;
  TWinPlace* WinPlace1;
  // The Recno of each match, item i for grid row i.
  QStringList lbRecno;

  // The logical database chosen in cbDB; empty for "All databases".
  QString chosenDatabase() const;
  bool abortRequested() const { return abort_; }

  void btAbortClick();
  // Goes to the highlighted match's contact and closes with OK.
  void gotoContactRow();
  // Marks every contact found, after the mark-all choice.
  void markAllFound();
  // The print dialog, then the grid as text under `title`.
  void printGrid(const QString& title);

 protected:
  TfrmFoundList(const char* name, QWidget* parent);
  ~TfrmFoundList() override;

  // A control of the window with its name and hint.
  template <class Control>
  Control* named(Control* control, const char* name, const char* hint = nullptr) {
    control->setObjectName(QLatin1String(name));
    if (hint) control->setToolTip(QString::fromUtf8(hint));
    return control;
  }
  // A button of the window's button row.
  QPushButton* addButton(QBoxLayout* row, const char* caption, const char* name, const char* hint = nullptr);
  // The commands every search window has: going to the contact (button,
  // grid menu item, double click), marking, printing (`print`), help and
  // closing, and the grid's menu on a right click. An item may be null.
  void wireCommonCommands(QPushButton* gotoButton, QAction* gotoItem, QPushButton* markButton, QAction* markItem,
                          QPushButton* printButton, QAction* printItem, const std::function<void()>& print,
                          QPushButton* help, int helpContext, QPushButton* close, QMenu* gridMenu);

  // Closing stops a loop that runs.
  void done(int result) override;
  // The first showing calls FormShow.
  void showEvent(QShowEvent* event) override;
  virtual void FormShow() = 0;
  bool wasShown() const { return shown_; }

  std::unique_ptr<dbe::Cursor> tblSearch;   // CONTACT.DB, index LastFirst
  dbe::Database& database();
  void openSearchTable();
  void fillDatabaseList();

  // The panel the progress panel covers while a loop runs, with the progress
  // panel stacked over it.
  QStackedWidget* coverWithProgress(QWidget* panel);
  // Progress panel on (abort flag cleared) or off; the windows enable and
  // disable their controls in busyChanged.
  void showProgressPanel(bool on);
  virtual void busyChanged(bool busy) = 0;

  // Empties the results before a search.
  void startResults();
  // Appends a match: its key and its cells.
  void addResult(const QString& recno, const QStringList& cells);
  // After the loop: the count, the warning when none was found, the first row.
  void endResults();
  // After a visited row: every tenth row the batch label and the gauge, and
  // the pending messages; false once "&Abort" was pressed.
  bool stepProgress(int visited, int total);

 private:
  bool shown_ = false;
  bool abort_ = false;
  int matches_ = 0;
};

// Shows a search window for the main window: its hand-overs and screen
// fonts, modal; afterwards the main window's contact cursor is read again so
// that new marks show.
void RunFoundWindow(TfrmMain& main, TfrmFoundList& window);
