#pragma once
// The time-zones window: every entry of the world time-zone table with its
// time now (the PC clock's instant in the entry's zone), jumps through the
// countries by initial letter, and sets the local area, the entry the status
// line names as "here". Settings file section [timezone]: `Local` (the local
// area) and `LastIndex` (the top row when the window closed).
#include <QDateTime>
#include <QDialog>

class QCloseEvent;
class QLabel;
class QPushButton;
class QStatusBar;
class QTabBar;
class QTableWidget;
class QTimer;
class QToolButton;
class QWidget;
class TWinPlace;

class TfrmTimeZones : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmTimeZones(QWidget* parent = nullptr);
  ~TfrmTimeZones() override;

  QTableWidget* grid = nullptr;
  QWidget* Panel2 = nullptr;
  QLabel* Label2 = nullptr;
  QTabBar* TabSet1 = nullptr;
  QToolButton* sbSet = nullptr;
  QPushButton* btClose = nullptr;
  QStatusBar* bar = nullptr;
  QTimer* Timer1 = nullptr;
  TWinPlace* WinPlace1 = nullptr;

  int LocalIndex = 0;
  bool gridRedrawBusy = false;

  // The clock the window reads (an instant); the PC's clock unless a test
  // pins it.
  QDateTime (*clock)() = &QDateTime::currentDateTime;

  void RedrawTheGrid();
  void DrawAreaCaption();
  void TabSet1Click(int tab);
  void sbSetClick();

  // The table entry of the grid's top row and of the selected row.
  int topIndex() const;
  int selectedIndex() const;
  void setTopAndSelected(int index);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool FormKeyPress(int key);
  void FormClose();
  bool closed_ = false;
  int initialTop_ = 0;   // the top row to show once the grid has its size
};
