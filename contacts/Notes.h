#pragma once
// A contact's notes: EVENT.DB rows of type NOTE, shown and edited one at a
// time in the note window, opened for the current contact (F7, Activities >
// Take a note, the note icon) or on one note of the event grid.
#include <QDate>
#include <QDialog>
#include <QTime>

#include <memory>

class QDateTime;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class TfrmMain;
class TWinPlace;

namespace dbe {
class Cursor;
}
namespace ui::data {
class DataSource;
class DbEdit;
class DbGrid;
class DbMemo;
class DbNavigator;
}  // namespace ui::data

// ---- rules ----
inline constexpr int kNoteSummaryRoom = 80;
// A new note of contact `recno` added at `now`: completed, dated and stamped now.
void SetUpNewNote(dbe::Cursor& note, const QString& recno, const QDateTime& now);
// Stamps the change time; true when the note's date and time lie after now.
bool StampNoteChange(dbe::Cursor& note, const QDateTime& now);
// True when `search` occurs in `memo`, the letters a to z compared without
// regard to case, wherever it stands and however long it is.
bool NoteMatches(const QString& memo, const QString& search);
// Moves `notes` to the first note from its first row (fromFirst) or from the
// row after the current one whose memo holds `search`; when none does, it
// goes back to the row it stood on and gives false.
bool FindNote(dbe::Cursor& notes, const QString& search, bool fromFirst);
// The first line of the memo as it shows it (wrapped at its width), at most
// 80 characters.
QString FirstDisplayedLine(const QPlainTextEdit* memo);

class TfrmNote : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmNote(QWidget* parent = nullptr);
  ~TfrmNote() override;

  // Inputs.
  QString noteRecno;
  QDate noteDate;   // valid: single-note mode on (noteDate, noteTime, noteRecno, noteType)
  QTime noteTime;
  QString noteType = QStringLiteral("NOTE");
  bool singleNote = false;
  // The current logical database's DATABASE.DB row, which receives LastNote.
  dbe::Cursor* databaseRow = nullptr;

  std::unique_ptr<dbe::Cursor> tblNote;
  ui::data::DataSource* dsNote;
  ui::data::DbNavigator* Nav1;
  QPushButton *btAdd, *btDelete, *btSave, *btCancel, *btBrowse, *btPrint, *btClose, *btHelp;
  ui::data::DbEdit *cdDate, *cdTime;
  QLabel *lblDow, *lblWhen, *Panel4, *Panel5;
  QWidget* Panel3;
  ui::data::DbMemo* DBMemo1;
  TWinPlace* WinPlace1;

  void btAddClick();
  void btSaveClick();
  bool btCancelClick();   // false when the user keeps the edit
  void btDeleteClick();
  void btCloseClick();
  int SpellCheck1Click();   // the spell dialog's result
  void btPrintClick();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void FormShow();
  void adjustButtons();
  void showPosition();
  void openQuickPick(bool clickFirst, QPoint at);
  bool rangeEmpty();
  bool editing() const;
  QString firstName_, lastName_, contactName_;
  bool quietCancel_ = false;
  bool shown_ = false;
  bool skipRenew_ = false;
};

// The browser of a note window's notes: a grid of their dates, times and
// texts on the note window's cursor, with a text search.
class TfrmNoteBrowse : public QDialog {
  Q_OBJECT
 public:
  TfrmNoteBrowse(ui::data::DataSource* notes, QWidget* parent = nullptr);
  ~TfrmNoteBrowse() override;
  QLineEdit* edSearch;
  QPushButton *btSearch, *btClose;
  ui::data::DbGrid* grid;
  TWinPlace* WinPlace1;
  void btSearchClick();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  ui::data::DataSource* notes_;
  bool fromFirst_ = true;
};

// Opens the note window for the main window's current contact; afterwards
// the contact's event totals are counted again.
void NoteAction(TfrmMain& main);
// Opens the note window on one note (the event grid's NOTE rows).
void ShowSingleNote(TfrmMain& main, const QString& recno, const QDate& date, const QTime& time);
