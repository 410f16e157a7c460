#pragma once
// The date picker: a small borderless month calendar that opens next to the
// date combo or edit that asked for it.
#include <QDate>
#include <QDialog>

#include "schedule/PickerControls.h"

class QFrame;
class QLabel;
class QPushButton;
class QToolButton;
class PickerCombo;

class TfrmPickDate : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmPickDate(QWidget* parent = nullptr);

  // Inputs: the date shown when the window opens, and whether hints are shown
  // (the main window's hint setting).
  QDate initialDate;
  bool showHints = true;

  // Refreshes the month, year and relative-date panels from the calendar.
  void updatePanels();

  QFrame* Panel1;
  MonthCalendar* Calendar;
  QLabel* pnlMonth;
  SpinButton* MonthSpinner;
  QLabel* pnlYear;
  SpinButton* YearSpinner;
  QLabel* pnlWhen;
  QToolButton* sbNow;
  QPushButton* btnOk;
  QPushButton* btnCancel;

 public slots:
  void FormShow();
  void CalendarChange();
  void CalendarDrawItem(QPainter* painter, const QRect& cell, const QDate& day, bool selected, bool inMonth);
  void CalendarDblClick();
  void MonthSpinnerClick(SpinButton::Direction direction);
  void YearSpinnerClick(SpinButton::Direction direction);
  void sbNowClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool FormKeyPress(QKeyEvent* event);
  bool FormKeyUp(QKeyEvent* event);
};

// Opens the calendar below the combo on the field's date (or the date its
// text holds, or today) and stores the accepted date into the field (only when
// it differs from the date the field held) or else into the text, in the short
// date format. True when a date was accepted.
bool PickDateForCombo(PickerCombo& combo, bool showHints = true);

// Opens the calendar below `edit` on `date` (today when `date` is blank or
// not after 30 December 1899) and returns the accepted date, or `date` unchanged
// when cancelled. The caller writes the result into the edit.
QDate PickDateForEdit(QWidget* edit, const QDate& date, bool showHints = true);
