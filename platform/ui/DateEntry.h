#pragma once
// Date and time boxes the user types into as text.
//
// DateEntry holds a date shown in a date format (by default the short date
// format of the run, the session's); TimeEntry a time of day shown in a time
// format ("h:mm AP" and the like). The user types the value as the format
// shows it: one or two digits for the month, day and hour (leading zeros or
// not), the separators typed, a year of four digits or of two (one of 1950
// to 2049, as the date pickers take them), AM or PM where the format has
// them (a time in the other clock's form is read where it cannot be
// mistaken: see TimeEntry). Typing never changes the
// held value; the box takes what it shows when it is left, or when its window
// asks (commit(), for an OK button):
// - a complete, possible value within the box's range becomes the value and
//   is shown again in the format;
// - an empty box holds no value (blank) where the box may be blank;
// - anything else (2/31/2022, 13/1/2022, 3/15, 25:00) is refused: a message
//   names what was typed and what is expected, the value stays as it was, the
//   text stays as typed and the focus stays in (or goes back to) the box.
// Leaving the box for a button of its window that drops the window's edits
// (its Cancel) takes nothing and says nothing: the window is being dismissed
// (see ui::putOffLeaving).
#include <QDate>
#include <QLineEdit>
#include <QTime>

#include <functional>

class QToolButton;

namespace ui {

// What a typed text reads as.
struct EntryReading {
  enum State { Blank, Valid, Invalid };
  State state = Blank;
  QString message;  // Invalid: what was typed and what is expected
};

class DateEntry : public QLineEdit {
  Q_OBJECT
 public:
  explicit DateEntry(QWidget* parent = nullptr);

  // The format shown and read: d, dd, M, MM, MMM, yy, yyyy and separators.
  // A box given none follows the short date format of the run (the
  // session's), whenever that is set.
  void setDisplayFormat(const QString& format);
  QString displayFormat() const;
  // The date a text stands for, read as a box in `format` reads what is
  // typed (1 January 100 to 31 December 9999); invalid when it is none.
  static QDate dateOf(const QString& text, const QString& format);
  // " Type the date as day/month/year, for example 15/3/2026." for a format.
  static QString expectedText(const QString& format);
  // A box that may be blank (the default): an empty box holds no date.
  void setBlankAllowed(bool on) { blankAllowed_ = on; }
  bool blankAllowed() const { return blankAllowed_; }
  // The dates the box takes (default 1/1/100 to 12/31/9999).
  void setDateRange(const QDate& min, const QDate& max);
  void setMinimumDate(const QDate& d) { setDateRange(d, max_); }
  void setMaximumDate(const QDate& d) { setDateRange(min_, d); }
  // A button at the right end opens a calendar (so do Alt+Down and F4).
  void setCalendarPopup(bool on);
  bool calendarPopup() const;
  // Replaces the built-in calendar: called with the box and the date to
  // start on (the typed date, else the value; invalid when blank); returns
  // the date chosen, or an invalid date when cancelled.
  using Picker = std::function<QDate(QWidget* box, const QDate& start)>;
  void setPicker(Picker picker) { picker_ = std::move(picker); }

  // The value: the last date set, picked or taken from the text; invalid
  // when blank.
  QDate date() const { return date_; }
  bool isBlank() const { return !date_.isValid(); }
  // Sets the value and shows it (an invalid date: blank). Emits dateChanged
  // when the value changes.
  void setDate(const QDate& date);
  void clearDate() { setDate(QDate()); }
  QString textOf(const QDate& date) const;

  // Reads the text as it stands; a Valid reading puts the date in `out`.
  EntryReading read(QDate* out = nullptr) const;
  // The date the box shows as typed, for what a window computes from it
  // while the user types (connect textEdited): the text's date where it reads
  // as one, none for an empty box that may be blank, and the value while the
  // text is half typed or no date (what the box keeps should it be left so).
  QDate typedDate() const;
  static EntryReading read(const QString& text, const QString& format, const QDate& min, const QDate& max,
                           bool blankAllowed, QDate* out);
  // Takes the text: true when it held a date (or a blank where allowed), which
  // is now the value, shown in the format; otherwise the message box, the
  // focus back in the box with its text selected, and false.
  bool commit();
  // The text differs from the value shown.
  bool pending() const { return text() != shown_; }
  // Opens the calendar (the picker when one is set) on the typed date, else
  // the value, else today; a chosen date becomes the value as typed would.
  void pickDate();
  // Leaving the box takes its text (the default); off where the owner takes
  // it itself.
  void setCommitOnLeave(bool on) { commitOnLeave_ = on; }
  bool commitsOnLeave() const { return commitOnLeave_; }
  // The message of a refused text, with the focus put back in the box.
  void refuse(const QString& message);

 signals:
  // The value changed (set, picked or taken from the text).
  void dateChanged(const QDate& date);
  // The user changed the value (a taken text or a picked date).
  void dateEdited(const QDate& date);

 protected:
  void focusOutEvent(QFocusEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  // A date chosen from the calendar; the default makes it the value.
  virtual void takePicked(const QDate& date);
  void showValue();

 private:
  QString format_;
  QDate date_;
  QDate min_{100, 1, 1}, max_{9999, 12, 31};
  QString shown_;
  bool blankAllowed_ = true;
  bool commitOnLeave_ = true;
  QAction* calendarAction_ = nullptr;
  Picker picker_;
};

class TimeEntry : public QLineEdit {
  Q_OBJECT
 public:
  explicit TimeEntry(QWidget* parent = nullptr);

  // h, hh (12-hour with AP, else 24-hour), H, HH, m, mm, s, ss, AP / ap.
  // The text is read by the engine's one reading of times (dbe::readTime:
  // seconds only where the format shows them, the other clock's form where
  // it cannot be mistaken). A box given none follows the time format of the
  // run (the session's), whenever that is set.
  void setDisplayFormat(const QString& format);
  QString displayFormat() const;
  void setBlankAllowed(bool on) { blankAllowed_ = on; }
  bool blankAllowed() const { return blankAllowed_; }

  QTime time() const { return time_; }
  bool isBlank() const { return !time_.isValid(); }
  void setTime(const QTime& time);
  void clearTime() { setTime(QTime()); }
  QString textOf(const QTime& time) const;

  EntryReading read(QTime* out = nullptr) const;
  static EntryReading read(const QString& text, const QString& format, bool blankAllowed, QTime* out);
  bool commit();
  bool pending() const { return text() != shown_; }
  void setCommitOnLeave(bool on) { commitOnLeave_ = on; }
  bool commitsOnLeave() const { return commitOnLeave_; }
  void refuse(const QString& message);

 signals:
  void timeChanged(const QTime& time);
  void timeEdited(const QTime& time);
  // The text typed reads as a time (for owners that follow the typing).
  void typedTime(const QTime& time);

 protected:
  void focusOutEvent(QFocusEvent* e) override;
  void showValue();

 private:
  QString format_;
  QTime time_;
  QString shown_;
  bool blankAllowed_ = true;
  bool commitOnLeave_ = true;
};

}  // namespace ui
