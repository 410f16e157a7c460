#pragma once
// The small controls and helpers the date, time and duration pickers are
// built from: an up/down spin button that only says which half was pressed, a
// month calendar whose day cells its owner may draw, key preview for a
// window, and the rule that places a picker next to the control that opened
// it.
#include <QDate>
#include <QLocale>
#include <QWidget>

class QToolButton;

// Two stacked buttons. Each click says up or down; the button keeps no value.
class SpinButton : public QWidget {
  Q_OBJECT
 public:
  enum Direction { Up, Down };

  // Empty captions show arrows.
  explicit SpinButton(QWidget* parent = nullptr, const QString& upCaption = QString(),
                      const QString& downCaption = QString());
  QToolButton* upButton() const { return up_; }
  QToolButton* downButton() const { return down_; }

 signals:
  void clicked(SpinButton::Direction direction);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QToolButton* up_;
  QToolButton* down_;
};

// A month of day cells, six weeks from the Sunday on or before the first of
// the month, under a row of weekday names. A click picks a day (a day of a
// neighbouring month turns the page), a double click reports itself; the
// arrow keys move by a day or a week and Page Up / Page Down by a month.
// When something is connected to drawItem, it draws every day cell.
class MonthCalendar : public QWidget {
  Q_OBJECT
 public:
  explicit MonthCalendar(QWidget* parent = nullptr);  // starts on today

  QDate date() const { return date_; }
  // Shows the date's month with the date selected; emits changed() when the
  // date is another one.
  void setDate(const QDate& date);

  // Weekday names of one letter instead of three (small calendars).
  void setNarrowDayNames(bool on) {
    narrowNames_ = on;
    update();
  }

  QDate firstShownDay() const;
  // The cell of a shown day (an empty rectangle otherwise) and the day under
  // a point (invalid outside the day cells).
  QRect cellRect(const QDate& day) const;
  QDate dateAt(const QPoint& point) const;

 signals:
  void changed();
  void doubleClicked();
  void drawItem(QPainter* painter, const QRect& cell, const QDate& day, bool selected, bool inMonth);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int headerHeight() const;
  QDate date_;
  bool narrowNames_ = false;
};

namespace pickers {

// Makes `form` see key events of all its present descendants before they do
// (its eventFilter is called for them).
void installKeyPreview(QWidget* form);

// Top-left corner of a picker window of `size` next to `control`: left at the
// control's left + 1 (pushed left to end 1 pixel short of the screen's right
// edge when it would pass it) unless `centre` puts it in the middle of the
// screen; top 1 pixel below the control, or just above the control when it
// would pass the screen's bottom.
QPoint placeNextTo(const QWidget* control, const QSize& size, bool centre);

// The heading of a weekday column (Qt's day number, 1 Monday .. 7 Sunday):
// the short name, or with `narrow` one letter (its first letter where the
// locale's narrow names are not letters, as the C locale's digits).
QString WeekdayHeading(const QLocale& locale, int qtDay, bool narrow);

}  // namespace pickers
