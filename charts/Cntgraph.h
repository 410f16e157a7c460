#pragma once
// The date chart (TfrmCntGraph, "Date chart"): counts contacts by one of
// their date fields (added, changed, the ten user dates, the last call
// attempt, meeting, call and letter) into 18 decades, years, quarters,
// months, weeks or days, by day of the week, or by hour of the day, over all
// contacts, the current logical database with the active contact filter, or
// one named logical database.
//
// The counting rules live in the cntgraph namespace, on a CONTACT.DB cursor
// of its own; nothing is counted until the first refresh.
#include "charts/ChartCommon.h"
#include "charts/Periods.h"

#include <QDate>
#include <QDialog>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace cntgraph {

enum Page { pgDecade, pgYear, pgQuarter, pgMonth, pgWeek, pgDay, pgDayOfWeek, pgHour, kPageCount };
enum Scope { scAll = 0, scFiltered = 1, scFirstNamed = 2 };
inline constexpr int kDateChoices = 16;

// The CONTACT.DB field a date choice charts, and its time field on the Hour
// page (nullptr when the choice has none).
const char* DateFieldName(int choice);
const char* TimeFieldName(int choice);
// The date list; for a named database the user dates carry their labels
// (userLabels: the database's ten date labels, may be empty).
QStringList DateChoiceTexts(bool namedDatabase, const QStringList& userLabels);

struct Counts {
  std::vector<int> counts;   // per bar
  int charted = 0, blank = 0, past = 0, future = 0;
  bool aborted = false;
};
// The walks over the contacts the cursor shows, from its first row.
Counts CountPeriods(dbe::Cursor& contacts, int choice, const periods::Bars& bars, const charts::Step& step);
Counts CountWeekdays(dbe::Cursor& contacts, int choice, const charts::Step& step);   // index 0 = Sunday
Counts CountHours(dbe::Cursor& contacts, int choice, const charts::Step& step);      // index = hour

// "%s contacts" or "Out of %s contacts, %s contacts are blank."
QString OutOfFigures(int charted, int blank);
// "%s chart based on \"%s\" %s".
QString Caption(const QString& pageTitle, const QString& choiceText, int scope, const QString& currentDB,
                const QString& dbName);

}  // namespace cntgraph

class TfrmCntGraph : public charts::ChartDialog {
  Q_OBJECT
 public:
  explicit TfrmCntGraph(const ChartHandovers& handovers, QWidget* parent = nullptr);
  ~TfrmCntGraph() override;

  // ---- fields ----
  QDate anchorDate;
  int chartedCount = 0;
  bool suppressRefresh = true;
  int periodKind = periods::Month;
  int dateFieldChoice = 0;
  periods::Bars bars;
  cntgraph::Counts lastCounts;

  // ---- components ----
  QTabBar* Notebook;
  QStackedWidget* pages;
  QFrame *pnlGraphs, *Pnldaytotals, *Pnlhourtotals;
  charts::MeterRow graphBars, dayBars, hourBars;   // barQ1.., barDay1.., hrBar1..
  QToolButton *sbPast, *sbFuture, *sbNow, *sbPastPast, *sbFutFuture;
  QLabel *imLeft, *imRight;
  QFrame *Panel1, *pnlBackFilter;
  QLabel *Lbltotal, *pnlFilter;
  QComboBox *cbDB, *cbDates;
  QPushButton *btRefresh, *btPrint, *btClose, *btHelp;
  QToolButton* sbFilter;

  // ---- handlers ----
  void FormShow() override;
  bool NotebookPageChange(int page);
  void cbDBClick();
  void cbDatesChange();
  void btRefreshClick();
  void pnlFilterClick() override;
  void sbPastClick(bool eight);
  void sbFutureClick(bool eight);
  void sbNowClick();
  void btPrintClick();
  void btHelpClick();

  // ---- methods ----
  void refreshScreen(int page);
  void initLabels();
  void updateFormCaption();
  void FillComboDB();
  void fillcombodate();
  void toggleFilterGlyph();
  void ColorBars(const QColor& used);
  int scope() const;

 protected:
  void stopWalk() override;

 private:
  void buildWindow();
  void compute(int page);
  void stepAnchor(bool forward, bool eight);
  void whiten(bool white);
  void colourPage(int page);
  QString scopeDatabase() const;
  ChartHandovers h_;
  int previousPage_ = cntgraph::pgMonth;
  int previousChoice_ = 0;
};
