#pragma once
// The calendar screen: the open events of every contact of every logical
// database on a day page (96 quarter-hour slots), a month page (a month grid
// with a glyph per kind and the list of one day's events) and a year page
// (twelve small month calendars with the days that hold events marked). Four
// boxes choose the kinds shown and show how many there are.
//
// The main window's calendar action creates the window, shows it modally and
// frees it; the window takes no other input and hands nothing back.
#include <QColor>
#include <QDate>
#include <QDialog>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QHash>
#include <QSet>
#include <QTime>

#include "schedule/PickerControls.h"

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTimer;
class QWidget;
class SpinButton;
class TPickList;
class TTwoWaySplitter;
class ContactScreen;
class TfrmTaskGrid;
namespace dbe {
class Cursor;
}
namespace ui::print {
class ReportCanvas;
}

namespace calscr {

// The kinds the screen shows, in the order of its counters.
enum Kind { kCall = 0, kLetter = 1, kMeeting = 2, kTodo = 3, kKinds = 4 };
// CALL, LETTER, MEETING, TO-DO; -1 for any other type.
int KindOf(const QString& type);

using Counts = std::array<int, kKinds>;

// The text of a slot holding more than one event.
QString MultipleEventsText(const Counts& counts);

// "TIMCALL", "TIMLETTER", "TIMMEETING", "TIMTODO" of a kind; "TIMREMIND" for
// a slot of several events.
QString GlyphName(int kind);
inline constexpr const char* kMultipleGlyph = "TIMREMIND";
// The glyph of that name (letter case ignored); a null picture for others.
QPixmap Glyph(const QString& name);
// Blue, purple, green, fuchsia; red for a conflict.
QColor KindColor(int kind);
inline const QColor kConflictColor{0xFF, 0, 0};

// The slots (1-96) an event at `time` lasting `duration` minutes colours.
QList<int> SlotsOf(const QTime& time, int duration);

// The time in the run's time format ("9:00 AM" under en_US, "09:00" under
// en_GB); an invalid time is midnight.
QString ShortTimeText(const QTime& time);

// One event of the day report.
struct DayReportRow {
  QTime time;
  QString type;
  int duration = 0;
  QString firstName, lastName, company, addr, city, state, zip, phone, phone2, fax, db, where;
};

struct DayReportOptions {
  QDate day;
  std::array<bool, kKinds> shown{true, true, true, true};   // by Kind
  QDateTime printedAt;
};

// The day's printout onto `canvas`: a block per row of a ticked kind; a block
// never splits across pages.
void PrintDayReport(ui::print::ReportCanvas& canvas, const QList<DayReportRow>& rows, const DayReportOptions& options);

}  // namespace calscr

// A month calendar of the screen: marked days (drawn bold on yellow), the
// kinds' glyphs in day cells, and a highlighted heading. `fixedMonth`
// calendars (the year page's) ignore clicks on days of other months.
class CalendarCells : public MonthCalendar {
  Q_OBJECT
 public:
  explicit CalendarCells(QWidget* parent = nullptr, bool fixedMonth = false);
  void clearMarks();
  void mark(int day);
  bool marked(int day) const { return marks_.contains(day); }
  void addGlyph(int day, const QString& name);
  QStringList glyphs(int day) const { return glyphs_.value(day); }
  void clearGlyphs();
  void setHighlighted(bool on);
  bool highlighted() const { return highlighted_; }

 signals:
  void clicked();
  void monthChanged();

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void drawDay(QPainter* painter, const QRect& cell, const QDate& day, bool selected, bool inMonth);
  QSet<int> marks_;
  QHash<int, QStringList> glyphs_;
  bool highlighted_ = false;
  bool fixedMonth_ = false;
  int month_ = 0, year_ = 0;
};

// What the calendar screen needs of the main window to schedule and open
// events.
struct CalendarHandovers {
  // The Recno of the main window's current contact (the one a new event
  // starts with).
  std::function<QString()> currentContactRecno;
  // The main window's SETTINGS.DB row: default durations and alarm leads.
  dbe::Cursor* tblSettings = nullptr;
  // Opens the event editor on a key (the date or time left out when invalid).
  std::function<void(QWidget* owner, const QDate& date, const QTime& time, const QString& recno,
                     const QString& type)>
      openEvent;
  // Prepares the add-event dialog (hints, the contact lookup's font).
  std::function<void(QDialog&)> prepareDialog;
};

class TfrmShowCals : public QDialog {
  Q_OBJECT
 public:
  enum View { vDay = 0, vMonth = 1, vYear = 2 };
  enum DragMode { dmNoneDay, dmNoneMonth, dmPrevDay, dmNextDay, dmScrollUp, dmScrollDown, dmPrevMonth, dmNextMonth };
  // Where a drag steps, in screen coordinates: the day's slots from (L, T),
  // `dayWidth` wide and `dayHeight` high, and the month grid from ML to MR.
  struct DragZones {
    int L = 0, T = 0, dayWidth = 281, dayHeight = 333, ML = 0, MR = 0;
  };

  // The events come from EVENT.DB and the names from CONTACT.DB of the alias
  // OMBRX.
  explicit TfrmShowCals(QWidget* parent = nullptr);
  ~TfrmShowCals() override;

  // ---- components ----
  QTabWidget* OvcNotebook1;
  QLabel* KLDay;
  QLabel* KLDate;
  QLabel* KLFull;
  CalendarCells* KingCalendar1;
  QWidget* KingNavigator1;
  QLabel* lblCallColor;
  QLabel* lblLtrColor;
  QLabel* lblMtgColor;
  QLabel* lblTodoColor;
  QLabel* lblConflictColor;
  QLabel* imUp;
  QLabel* imDown;
  TTwoWaySplitter* splitPane;
  QScrollArea* ScrollBox1;
  std::array<QLabel*, 97> Label{};   // 1-96
  std::array<QLabel*, 97> Image{};
  std::array<QLineEdit*, 97> Edit{};
  TPickList* PickListDay;
  QLabel* KingLabel1;
  CalendarCells* KingCalendar2;
  QWidget* KingNavigator2;
  QLabel* LblTtlEvents;
  TPickList* PickList1;
  std::array<CalendarCells*, 13> KingCalendarY{};   // 1-12
  QLabel* KingLabel3;
  SpinButton* SpinYearCal;
  QListWidget* lbYear;
  QCheckBox* cbCall;
  QCheckBox* cbMeeting;
  QCheckBox* cbLetter;
  QCheckBox* cbTodo;
  QPushButton* btSchedule;
  QPushButton* btTasks;
  QPushButton* btPrint;
  QPushButton* BtnClose;
  QPushButton* BitBtn1;
  QTimer* tmrScroll;
  QTimer* Timer1;
  std::unique_ptr<dbe::Cursor> tblEvents;
  std::unique_ptr<dbe::Cursor> tblContacts;

  // ---- hand-overs ----
  CalendarHandovers handovers;
  // Help by context number.
  std::function<void(int context)> showHelp;
  // How long the month page's list stays white after its image is printed.
  int printRestoreMs = 2000;

  // ---- state ----
  QDate shownDate() const { return shown_; }
  View view() const { return view_; }
  QLineEdit* currentSlot() const { return currentSlot_; }
  // The counters of the last redraw: by slot (day page) or day (month page).
  const calscr::Counts& counters(int n) const { return counters_[n]; }
  // Tab-separated: slot or day, date as a day number, "hh:nn:ss", Recno, Type.
  const QStringList& dayLines() const { return dayLines_; }
  const QStringList& monthLines() const { return monthLines_; }
  const QStringList& slotDragLines() const { return slotDragLines_; }
  const QStringList& dayDragLines() const { return dayDragLines_; }
  // The glyph a slot shows ("" when blank), its colour, whether a day of a
  // calendar is marked, and the glyphs a day of the month grid shows.
  QString slotGlyph(int slot) const;
  QColor slotColor(int slot) const;
  QColor slotLabelColor(int slot) const;

  // ---- operations ----
  void RedrawDayCalendar(const QDate& date);
  void RedrawMonthCalendar(const QDate& date);
  void YearSetDate();
  void FillDayPickList(QLineEdit* slotField);
  void KingCalendar2Click();
  bool EventIsOkToShow(const QString& type) const;
  void SyncKingWithGlobal(CalendarCells* calendar);
  QTime FirstScheduledTimeOfDay() const;
  void fillYearListBox(const QDate& date);
  int scrollPosition() const;

  // ---- scheduling, opening and moving ----
  void GoToEvent(QWidget* fieldOrList, bool newEvent);
  QTime insertAnEvent(const QString& recno, const QString& type, const QTime& time, const QDate& date);
  void btScheduleClick();
  void PickListDayDblClick();
  void PickList1DblClick();
  // A drag begins from a slot field (day page) or PickList1 (month page):
  // beginDrag runs it with the mouse; dragBegins only notes its source.
  void beginDrag(QWidget* source);
  void dragBegins(QWidget* source);
  QWidget* dragSource() const { return dragSource_; }
  DragMode dragMode() const { return dragMode_; }
  bool draggedAway() const { return draggedAway_; }
  const DragZones& dragZones() const { return zones_; }
  void computeDragZones();
  // The pointer (screen coordinates) over a control during a drag.
  void Label1DragOver(QWidget* target, const QPoint& screenPos);
  void Edit1DragOver(QLineEdit* target);
  void KingCalendar2DragOver();
  void Timer1Timer();
  // Drops: on a slot field, on a day of the month grid, anywhere else.
  void Edit1DragDrop(QLineEdit* target);
  void KingCalendar2DroppedCell(const QDate& day);
  void Panel1DragDrop(QWidget* target);
  void endDrag();

 public slots:
  void OvcNotebook1PageChange(int page);
  void cbCall2Click();
  void KingCalendar1Click();
  void KingCalendar1MonthChange();
  void KingCalendar2DblClick();
  void KingNavigator2Click();
  void KingCalendarY1Click(int month);
  void KingCalendarY1DblClick(int month);
  void SpinYearCalUpClick();
  void SpinYearCalDownClick();
  void splitPaneBarPosition();
  void btTasksClick();
  void btPrintClick();
  void BitBtn1Click();
  void UpDownArrows(bool forced);
  // A left (or right) press on a slot field; the right button's window
  // opens when the button is released.
  void Edit1MouseDown(QLineEdit* slotField, Qt::MouseButton button);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Drags over and drops on the window itself.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void SetLabels();
  // Blanks the slots' looks and counters of the day page; showSlots puts the
  // looks on the page.
  void BlankEdits();
  void showSlots();
  void ColorKingDay();
  bool AddDayEvent(const QString& type, const QString& text, const QString& recno, int duration, const QTime& time);
  bool AddMonthEvent(const QString& type, const QString& recno, const QTime& time, const QDate& date);
  void setCaptions(const calscr::Counts& counts);
  void setSlotColor(int slot, const QColor& color);
  void setSlotGlyph(int slot, const QString& name);
  void scrollToTime(const QTime& time);
  void setShown(const QDate& date);
  void PrintDayPage();
  void setListWhite(bool white);
  QString contactName(const QString& recno, QString& db, bool& found);
  void showError(const std::exception& e);
  int slotOf(const QObject* field) const;

  QDate shown_;
  View view_ = vDay;
  QLineEdit* currentSlot_ = nullptr;
  QLineEdit* lastListed_ = nullptr;
  std::unique_ptr<dbe::Cursor> tblMonth_;   // the month walk: no look-ups
  std::unique_ptr<dbe::Cursor> tblMarks_;   // the small calendar's marks
  std::array<calscr::Counts, 97> counters_{};
  QStringList dayLines_, monthLines_, slotDragLines_, dayDragLines_;
  std::array<QList<int>, calscr::kKinds> glyphDays_;
  std::array<QString, 97> glyphs_;
  // What each slot of the day page shows, gathered by a redraw.
  struct SlotLook {
    QString text, glyph;
    QColor colour;
  };
  std::array<SlotLook, 97> slots_;
  int lastEditTop_ = -1;
  int highlightedMonth_ = 0;
  struct Busy {
    bool day = false, month = false, slotList = false, dayList = false, arrows = false;
  } busy_;
  bool dragStepping_ = false;   // the month is redrawn by a drag's step
  // Moves the row of a drag line to `date` at a free time from `time`; false
  // when no row has the line's key any more.
  bool moveRow(const QString& line, const QDate& date, const QTime& time, bool newAlarm);
  void reportNotMoved(int count);
  bool dragMessage(QObject* watched, QEvent* event);
  std::unique_ptr<dbe::Cursor> tblWrite_;   // inserts and moves
  QWidget* dragSource_ = nullptr;
  DragMode dragMode_ = dmNoneDay;
  bool draggedAway_ = false;
  DragZones zones_;
  QPoint pressPos_;
  QWidget* pressed_ = nullptr;
  QLineEdit* rightPressed_ = nullptr;   // the slot under a right button still down
  bool busyDrop_ = false, busyStep_ = false, busyOver_ = false;
};

// The calendar action of the main window: the calendar screen, then the main
// window's totals and kinds brought up to date.
void CalendarAction(ContactScreen& main);
