#pragma once
// The recurrence window: copies one event to many dates. The user picks a
// start and an end date and one of four patterns (daily, weekly, days of the
// month, weekdays of the month), previews the dates, may remove some, and
// confirms; one EVENT.DB row is then inserted per listed date, each at a time
// made free for its key.
//
// The event editor creates the window, sets startDate, hands the row over as
// the template with init(), shows it modally and frees it.
#include "platform/ui/DateEntry.h"
#include "platform/ui/Help.h"

#include <QDate>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QTime>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QShowEvent;
class QSpinBox;
class QToolButton;
class QWidget;
class TTabListBox;
namespace dbe {
class Cursor;
}

// The day grid of "Days of Month": 7 columns by 5 rows of day numbers, the
// first 31 cells the days 1 to 31. A click on a cell, or moving onto it with
// the arrow keys, selects it (Space selects the current cell again); the
// owner decides what a selection means. Selected days are drawn inverted.
class TDayGrid : public QWidget {
  Q_OBJECT
 public:
  explicit TDayGrid(QWidget* parent = nullptr);

  static constexpr int kCols = 7, kRows = 5, kCellWidth = 37, kCellHeight = 22;

  QString cellText(int col, int row) const;
  void setCellText(int col, int row, const QString& text);
  QRect cellRect(int col, int row) const;
  // Draws a cell inverted when this says so.
  std::function<bool(int col, int row)> isMarked;

 signals:
  // A cell holding a text was selected.
  void selectCell(int col, int row);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool moveTo(int col, int row);
  QString texts_[kCols * kRows];
  int col_ = 0, row_ = 0;
};

class TfrmRecur : public QDialog {
  Q_OBJECT
 public:
  // The window's cursor is on EVENT.DB of the alias OMBRX.
  explicit TfrmRecur(QWidget* parent = nullptr);
  ~TfrmRecur() override;

  // ---- inputs ----
  // The event's date: both date boxes start with it.
  QDate startDate;
  // The template every new row starts from.
  void init(const QString& type, const QString& where, const QString& status, int alarmLead, const QTime& alarmTime,
            bool alarm, const QString& recno, int duration, const QStringList& notes, const QTime& eventTime,
            const QString& summary);
  // Help: the help topic of a context number.
  std::function<void(int context)> showHelp = ui::HelpService::showContext;

  // The most lines the preview holds; further dates are not listed.
  static constexpr int kMaxPreviewLines = 10000;

  // ---- components ----
  QRadioButton* rbWofM;
  QRadioButton* rbDofM;
  QRadioButton* rbWeekly;
  QRadioButton* rbDaily;
  QWidget* pnlDaily;
  QSpinBox* cntDaily;
  QCheckBox* cbDailyAvoidSat;
  QCheckBox* cbDailyAvoidSun;
  QWidget* pnlWeekly;
  QSpinBox* cntWeekly;
  QCheckBox* cbWMon;
  QCheckBox* cbWTue;
  QCheckBox* cbWWed;
  QCheckBox* cbWThu;
  QCheckBox* cbWFri;
  QCheckBox* cbWSat;
  QCheckBox* cbWSun;
  QWidget* pnlDofM;
  QSpinBox* cntDofM;
  TDayGrid* sgMonth;
  QCheckBox* cbDofMAvoidSat;
  QCheckBox* cbDofMAvoidSun;
  QWidget* pnlWofM;
  QSpinBox* cntWofM;
  QCheckBox* cb1st;
  QCheckBox* cb2nd;
  QCheckBox* cb3rd;
  QCheckBox* cb4th;
  QCheckBox* cbLast;
  QCheckBox* cbSun;
  QCheckBox* cbMon;
  QCheckBox* cbTue;
  QCheckBox* cbWed;
  QCheckBox* cbThu;
  QCheckBox* cbFri;
  QCheckBox* cbSat;
  ui::DateEntry* Date1;
  ui::DateEntry* Date2;
  QToolButton* popStartDate;
  QToolButton* popEndDate;
  TTabListBox* ListBox1;
  QLabel* Label12;
  QPushButton* btPreview;
  QPushButton* btOK;
  QPushButton* btDelete;
  QPushButton* btReset;
  QPushButton* btCancel;
  QPushButton* btHelp;
  QPlainTextEdit* Memo1;   // hidden: the template's notes
  std::unique_ptr<dbe::Cursor> tblEvent;

  // ---- steps ----
  // Generates the preview from the boxes.
  void goforit();
  void doDaily(int n, const QDate& end, const QDate& start);
  void doWeekly(int n, const QDate& end, const QDate& start);
  void doDayofMonth(int n, const QDate& end, const QDate& start);
  void doWeekOfMonth(int n, const QDate& end, const QDate& start);
  // The n-th (1-4) or, for n = 5, the last day of that weekday (1 = Sunday)
  // in the month of monthStart.
  QDate nthToDate(int n, int weekday, const QDate& monthStart);
  // For a ticked ordinal: the n-th day of each ticked weekday, Sunday first.
  void insertNth(bool ticked, int n, const QDate& end, const QDate& start, const QDate& monthStart);
  // Lists the date when it lies between start and end and the list is open.
  void insertDate(const QDate& end, const QDate& start, const QDate& date);
  // Inserts the template on that date (the cursor open). A post the engine
  // refuses on the key passes the date over. False when the insertion must
  // stop (no free time left in the day, another engine failure); the reason
  // is then in insertError().
  bool insertOneEvent(const QDate& date);
  QString insertError() const { return insertError_; }
  static void incrementMonth(int& month, int& year, int n);
  static bool IsLeapYear(int year);
  static int LastDayOfMonth(int year, int month);
  void initMiniCalendar();
  static int rcIndex(int row, int col) { return row * 7 + col; }

  // The short date format with a four-digit year, in which the date boxes
  // and the preview lines show dates.
  QString dateFormat() const { return dateFormat_; }

 public slots:
  void FormShow();
  void rbWofMClick();
  void sgMonthSelectCell(int col, int row);
  void cb4thClick();
  void cbLastClick();
  void popStartDateClick();
  void popEndDateClick();
  void btPreviewClick();
  void ListBox1Click();
  void btDeleteClick();
  void btOKClick();
  void btResetClick();
  void btHelpClick();
  // A box (date, count, pattern, day) changed: a preview made before is
  // cleared, and OK makes the dates again.
  void boxesChanged();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setButtons();
  void showCount();
  bool readDateBox(QLineEdit* box, QDate& date);
  QDate dateBoxOr(QLineEdit* box, const QDate& fallback) const;

  // Template.
  QString type_, where_, status_, recno_, summary_;
  QTime eventTime_, alarmTime_;
  int duration_ = 0, alarmLead_ = 0;
  bool alarm_ = false;

  std::array<bool, 36> daySelection_{};
  bool listOpen_ = true;
  // The list holds the dates of the boxes as they are now.
  bool previewed_ = false;
  QString dateFormat_;
  QString insertError_;
};
