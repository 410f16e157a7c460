#pragma once
// The date search window: finds the contacts whose chosen date fields (the
// change, creation, last call, last attempt, last meeting and last letter
// dates and the ten user dates) fall in a range of dates, in a range of days
// of the year (birthdays, anniversaries) or are blank, in one logical
// database or in all, and lists them with one column per chosen field. From
// the list it goes to a contact, marks the contacts found or prints the list.
#include "contacts/Foundlist.h"

#include <QDate>
#include <QString>
#include <QStringList>

class QCheckBox;
class QLineEdit;
namespace ui {
class DateEntry;
}
class QMenu;
class QAction;
class QRadioButton;
class QToolButton;
class TfrmMain;

// ---- rules ---------------------------------------------------------------------------

enum class DateSearchMode { FullDate, MonthDay, Blank };

// A date value against the range: "Blank" matches a blank value only; the
// others never match a blank value; "MonthDay" compares the value's month and
// day in the year 1996 (so 29 February stays a day), the range being given in
// 1996 too; first <= value <= last.
bool DateValueMatches(const QDate& value, DateSearchMode mode, const QDate& first, const QDate& last);

struct DateSearch {
  DateSearchMode mode = DateSearchMode::FullDate;
  QDate first, last;
  QStringList fields;   // CONTACT.DB date fields, in column order
  QString database;     // empty: every logical database
};

// Walks `contacts` (CONTACT.DB, index LastFirst) over the chosen logical
// database or all. For each contact with at least one matching field,
// `found` gets its key and its cells: the logical database, the name (at most
// 40 characters), then per field its date in the short date format when that
// field matched, else empty. `step(visited, total)` after each row; false
// stops. Gives the number of matches.
int SearchDates(dbe::Cursor& contacts, const DateSearch& search,
                const std::function<void(const QString& recno, const QStringList& cells)>& found,
                const std::function<bool(int visited, int total)>& step);

// The user-date captions of a logical database (DATABASE.DB Date1..Date10);
// "Date1".."Date10" for all databases (an empty name) or an unknown one.
// A chosen database's empty label stays empty (its box is hidden).
QStringList UserDateLabels(dbe::Database& db, const QString& database);

// ---- window --------------------------------------------------------------------------

class TfrmBirth : public TfrmFoundList {
  Q_OBJECT

 public:
  explicit TfrmBirth(QWidget* parent = nullptr);
  ~TfrmBirth() override;

  QRadioButton *rbAbsolute, *rbRelative, *rbBlank;
  QWidget *pnlAbsolute, *pnlRelative;
  ui::DateEntry *Date1, *Date2;
  QToolButton *popStartDate, *popEndDate;
  QComboBox *cbMonStart, *cbDayStart, *cbMonEnd, *cbDayEnd;
  QCheckBox *cbChange, *cbAdded, *cbCall, *cbAttempt, *cbMeet, *cbLetter;
  QCheckBox* cbDate[10];   // cbDate1..cbDate10
  QPushButton *sbAll, *sbClear;
  QPushButton *btSearch, *btGotoContact, *btMarkAll, *btPrint, *btExit, *btHelp;
  QMenu* PopupMenu1;

  void btSearchClick();
  void btPrintClick();
  void initUserDates();
  void popStartDateClick();
  void popEndDateClick();

 protected:
  void busyChanged(bool busy) override;

 private:
  void FormShow() override;
  void monthChanged(QComboBox* month, QComboBox* day);
  void showRangePanels();
  QList<QCheckBox*> dateBoxes() const;
  bool anyVisibleBoxTicked() const;
};

// Query > Date Search: the date search window for the main window, unless
// its contact is empty; the contact cursor is refreshed after.
void ShowDateSearch(TfrmMain& main);
