#pragma once
// The chart chooser (TfrmChart, "Charts") and the entry routines through
// which the main window opens the category, date and event charts. Each
// chart works on cursors of its own; the main window's contact cursor comes
// back to the row it stood on when the chart closes.
#include <QDialog>

class QPushButton;
class ContactScreen;
struct ChartHandovers;

class TfrmChart : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmChart(QWidget* parent = nullptr);

  enum Chart { None = 0, Categories = 1, Dates = 2, Events = 3 };
  int chosenChart = None;

  QPushButton *btCategory, *btDates, *btEvents, *btCancel, *btHelp;

  void FormShow();
  void btHelpClick();

 protected:
  void showEvent(QShowEvent* e) override;
};

// What the charts need of the main window.
ChartHandovers MakeChartHandovers(ContactScreen& main);

// The "Charts" button (F8 of the second bank): the chooser, then the chosen chart.
void ShowChartChooser(ContactScreen& main);
// View > Category chart, Date chart, Event chart.
void ShowCategoryChart(ContactScreen& main);
void ShowDateChart(ContactScreen& main);
void ShowEventChart(ContactScreen& main);
