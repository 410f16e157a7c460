#pragma once
// The event chart (TfrmEventGraph, "Chart of events"): how many events of
// EVENT.DB fall into each of 18 years, quarters, months, weeks or days, how
// they spread over the days of the week and the hours of the day, and how
// the completed calls ended, with their talk times. The events are those of
// the main window's current contact, of all logical databases, of the
// current logical database's contacts passing the active contact filter, or
// of one named logical database; boxes, a status and a date choice narrow
// them.
//
// The counting rules live in the evgraph namespace, on a cursor of their own
// over EVENT.DB; the dates are bound values of its range.
#include "charts/ChartCommon.h"
#include "charts/Periods.h"

#include <QDate>
#include <QDialog>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace evgraph {

enum Page { pgYear, pgQuarter, pgMonth, pgWeek, pgDay, pgDayTotals, pgHourTotals, pgCalls, kPageCount };
enum Scope { scContact = 0, scAll = 1, scFiltered = 2, scFirstNamed = 3 };
enum DateChoice { dcAll, dcToday, dcTomorrow, dcPast, dcFuture, dcRange };
enum Status { stAll, stCompleted, stNotCompleted };
// The call results of the Calls page, in the order of their counts.
enum CallResult { crSuccess, crVoiceMail, crLeftMsg, crIncoming, crBusy, crNoAnswer, kCallResults };

// Which events a page counts.
struct Selection {
  int scope = scAll;
  QString recno;                  // scope 0: the contact
  const charts::RecnoSet* contacts = nullptr;   // scope 2 and named: the chosen contacts
  bool calls = true, meetings = true, letters = true, todos = true;
  int status = stAll;
  int date = dcAll;
  QDate today, dateFrom, dateTo;
};

struct Counts {
  std::vector<int> counts;   // per bar
  int total = 0, past = 0, future = 0;
  bool aborted = false;
};
// The period pages: the bars of `bars`.
Counts CountPeriods(dbe::Database& db, const Selection& sel, const periods::Bars& bars, const charts::Step& step);
// The day totals (index 0 = Sunday) and the hour totals (index = hour).
Counts CountWeekdays(dbe::Database& db, const Selection& sel, const charts::Step& step);
Counts CountHours(dbe::Database& db, const Selection& sel, const charts::Step& step);

struct CallCounts {
  std::array<int, kCallResults> count{};
  std::array<int64_t, kCallResults> seconds{};   // talk time (none for busy and no answer)
  int total = 0;
  bool aborted = false;
};
// The Calls page: completed CALL rows by their result; boxes and status do not apply.
CallCounts CountCalls(dbe::Database& db, const Selection& sel, const charts::Step& step);
// The six gauges' values, in CallResult order.
std::array<double, kCallResults> CallGauges(const CallCounts& c);

// "%s event chart for %s %s".
QString Caption(const QString& pageTitle, int scope, const QString& contactWho, const QString& currentDB,
                const QString& filterText, const QString& dbName, const Selection& sel);

}  // namespace evgraph

class TfrmEventGraph : public charts::ChartDialog {
  Q_OBJECT
 public:
  explicit TfrmEventGraph(const ChartHandovers& handovers, QWidget* parent = nullptr);
  ~TfrmEventGraph() override;

  // ---- fields ----
  QDate anchorDate, dateFrom, dateTo;
  int periodKind = 1;   // 0 year .. 4 day
  periods::Bars bars;
  evgraph::Counts lastCounts;
  evgraph::CallCounts lastCalls;

  // ---- components ----
  QTabBar* notebook;
  QStackedWidget* pages;
  QFrame *pnlMonth, *pnlDayTotals, *pnlHourTotals, *pnlCalls;
  charts::MeterRow monthBars, dayBars, hourBars;   // bar1.., barDay1.., hrBar1..
  QToolButton *sbPast, *sbFuture, *sbPastPast, *sbFutFuture, *sbNow;
  QLabel *imLeft, *imRight;
  MeterBar *barSuccess, *barVoiceMail, *barLeftMsg, *barBusy, *barNoAns, *barIncoming;
  QLabel *lblSuccess, *lblVoiceMail, *lblLeftMsg, *lblBusy, *lblNoAns, *lblIncoming, *lblTotalCalls;
  QLabel *lblElaSucc, *lblElaVoice, *lblElaLeft, *lblElaIncoming, *lblElaTotal;
  QLabel *lblAvgSucc, *lblAvgVoice, *lblAvgLeftMsg, *lblAvgIncoming;
  QFrame *Panel1, *pnlWhich, *pnlBackFilter, *nav;
  QCheckBox *cbCalls, *cbMeetings, *cbLetters, *cbTodos;
  QRadioButton *rbAll, *rbToday, *rbTomorrow, *rbPast, *rbFuture, *rbRange;
  QGroupBox* rgStatus;
  QRadioButton* rgStatusItems[3];
  QComboBox* cbDB;
  QLabel *pnlFilter, *pnlCount;
  QToolButton* sbFilter;
  QToolButton* navButtons[4];   // first, prior, next, last
  QPushButton *btClose, *btHelp, *btPrint, *btGrid;

  // ---- handlers ----
  void FormShow() override;
  void notebookPageChange(int page);
  void cbCallsClick();
  void rbRangeClick();
  void rgStatusClick();
  void cbDBClick();
  void pnlFilterClick() override;
  void sbPastClick(bool eight);
  void sbFutureClick(bool eight);
  void sbNowClick();
  void btPrintClick();
  void btGridClick();
  void btHelpClick();
  void dsContactDataChange();

  // ---- methods ----
  void refreshScreen(int page);
  void initMonthLabels();
  void computeMonthPage();
  void computeDayPage();
  void computeHourPage();
  void computeCallPage();
  void updateFormCaption();
  void FillComboDB();
  void toggleFilterGlyph();
  void ColorBars(const QColor& used, const QColor& shadow);
  int scope() const;
  evgraph::Selection selection();

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void buildWindow();
  charts::Step walkStep();
  void stepAnchor(bool forward, bool eight);
  void whiten(bool white);
  void colourPage(int page);
  ChartHandovers h_;
  charts::RecnoSet keys_;
  // The date choice in force (a range cancelled goes back to it).
  QRadioButton* dateChoice_ = nullptr;
};
