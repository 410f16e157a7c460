#pragma once
// The planning grid: one month of events as a grid with one column per day
// and one row per 15, 30 or 60 minutes of the day. Each cell is coloured by
// the kind of event occupying it; overlaps show as conflicts. Clicking a
// coloured cell lists the events behind it in a small floating list.
//
// The opener creates the window, sets the public fields, shows it modally and
// frees it.
#include "platform/ui/Help.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QDate>
#include <QDialog>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QShowEvent;
class QTime;
class QToolButton;
class QWidget;
class TWinPlace;
namespace dbe {
class Cursor;
}

// A grid of text cells drawn by itself: fixed rows at the top and a fixed
// column at the left that stay in view, the other rows scrolled vertically.
// The owner draws over the cells (drawCell) and decides which cells can be
// selected (selectCell).
class TaskGridView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit TaskGridView(QWidget* parent = nullptr);

  static constexpr int kFixedRows = 2, kFixedCols = 1, kCellSize = 15;

  void setGridSize(int cols, int rows);   // every cell empty, every column kCellSize wide
  int colCount() const { return cols_; }
  int rowCount() const { return rows_; }
  QString cell(int col, int row) const;
  void setCell(int col, int row, const QString& text);
  int colWidth(int col) const;
  void setColWidth(int col, int width);
  // Background of the fixed cells and of the others.
  void setColors(const QColor& fixed, const QColor& normal);

  // The first scrolled row shown below the fixed rows.
  int topRow() const;
  void setTopRow(int row);
  // A cell's rectangle in the viewport; empty when it is scrolled out of view.
  QRect cellRect(int col, int row) const;
  // The total width the grid needs to show every column.
  int fullWidth() const;

  // The selected cell (row -1: none), and where the last mouse press was, in
  // screen coordinates.
  int selectedCol = -1, selectedRow = -1;
  QPoint pressPoint;

  std::function<void(QPainter& painter, const QRect& rect, int col, int row)> drawCell;
  std::function<bool(int col, int row)> selectCell;

 signals:
  void clicked();
  void scrolled();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void updateScrollBar();
  int visibleRows() const;
  bool cellAt(const QPoint& pos, int& col, int& row) const;
  int cols_ = 0, rows_ = 0;
  QStringList cells_;
  QList<int> widths_;
  QColor fixed_, normal_;
};

class TfrmTaskGrid : public QDialog {
  Q_OBJECT
 public:
  // The window's cursor is on EVENT.DB of the alias OMBRX. Reads the
  // interval and the kind boxes from the settings file's [frmTaskGrid].
  explicit TfrmTaskGrid(QWidget* parent = nullptr);
  // Writes [frmTaskGrid] and saves the window's placement.
  ~TfrmTaskGrid() override;

  // ---- inputs ----
  bool allEvents = false;       // completed and open events
  bool completedOnly = false;   // completed events only; with neither flag open events only
  bool showCalls = true;
  bool showLetters = true;
  bool showMeetings = true;
  bool showTodos = true;
  QDate gridMonth;              // a day of the month to show (today when not set)
  // Help: the help topic of a context number.
  std::function<void(int context)> showHelp = ui::HelpService::showContext;

  // ---- components ----
  TaskGridView* grid;
  QListWidget* lbFloat;
  QWidget* pnlLegend;
  QLabel* lblCallColor;
  QLabel* lblLtrColor;
  QLabel* lblMtgColor;
  QLabel* lblTodoColor;
  QLabel* lblConflictColor;
  QLabel* lblConflict;
  QLabel* lblTodayColor;
  QCheckBox* cbCall;
  QCheckBox* cbLetter;
  QCheckBox* cbMeeting;
  QCheckBox* cbTodo;
  QToolButton* sbPrev;
  QToolButton* sbNext;
  QToolButton* sbNow;
  QComboBox* cbInterval;
  QPushButton* btClose;
  QPushButton* btHelp;
  QPushButton* btPrint;
  std::unique_ptr<dbe::Cursor> tbl;
  TWinPlace* WinPlace1;

  // Minutes per slot row and slot rows per day (15/96, 30/48, 60/24).
  int rowMinutes = 30;
  int rowsPerDay = 48;

  // ---- steps ----
  void initGlobals();
  void showNewGrid();
  void initGrid(const QDate& date);
  void fillGrid();
  void putOnGrid(int duration, const QString& kind, const QTime& time, const QDate& date);
  void dayTime2RowCol(const QDate& day, const QTime& time, int& row, int& col) const;
  void rowCol2DayTime(int row, int col, QTime& time, int& day) const;
  int duration2rows(int minutes) const;
  void doFilter();
  // Lists the events behind the selected cell; the number of lines.
  int fillFloatingListBox();

  // The text and the fill colour of a cell (an invalid colour: not filled).
  QString cells(int col, int row) const;
  QColor cellColor(int col, int row) const;
  // The month shown.
  int shownMonth() const { return month_; }
  int shownYear() const { return year_; }

 public slots:
  void FormShow();
  void cbIntervalClick();
  void cbCallClick();
  void sbPrevClick();
  void sbNextClick();
  void sbNowClick();
  bool gridSelectCell(int col, int row);
  void gridClick();
  void gridDrawCell(QPainter& painter, const QRect& rect, int col, int row);
  void btPrintClick();
  void btHelpClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void setWhite(bool white);
  int month_ = 0, year_ = 0, days_ = 0;
};
