/*
 * Drives the date chart. It counts the contacts of a scope (all databases, the current database's
 * filtered contacts, or one named database) by one of sixteen date fields, into the period panel's
 * 18 bars, seven weekday bars or 24 hour bars. A refresh opens a fresh contact cursor and walks it
 * with a paced step that feeds the abort window. It then stores the counts in lastCounts and
 * scales them onto the page's meters. Page, scope, date field, filter and the period buttons all
 * end in refreshScreen, which runs one walk at a time through ChartDialog's beginWalk and endWalk.
 */
#include "charts/Cntgraph.h"

#include "core/Common.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "core/windows/pabort.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/WalkFields.h"
#include "platform/ui/Application.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/MeterBar.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

QString tr8(const char* s) { return QString::fromUtf8(s); }

constexpr const char* kCaption = "Date chart";
// The period pages come first in tab order, so page indexes up to pgDay double as period kinds
// (refreshScreen stores the page in periodKind).
constexpr const char* kPageTitles[cntgraph::kPageCount] = {"D&ecade", "&Year", "&Quarter",  "&Month",
                                                           "&Week",   "&Day",  "D&ayofWeek", "H&our"};
constexpr const char* kFirstTime = "Click the refresh button the first time to view graphs";
constexpr const char* kNoTime = "The date field \"%1\" does not have a time component to graph";
constexpr int kHelpContext = 5193;

// Indexed by the date choice, in the same order as DateChoiceTexts: combo index 0 is DateAdded, 2
// is Date1 and 12 is DateAttempt.
const char* const kDateFields[cntgraph::kDateChoices] = {
    "DateAdded", "DateChanged", "Date1",       "Date2",    "Date3",    "Date4",    "Date5",     "Date6",
    "Date7",     "Date8",       "Date9",       "Date10",   "DateAttempt", "DateMeet", "DateCall", "DateLetter"};

// A date of 0 is an empty field.
bool blankDate(const dbe::Field& f) { return f.isNull() || f.asDate().day == 0; }

template <class Visit>
// Walks every contact reading `field` alone (the cursor's record filter may
// read others).
bool walkContacts(dbe::Cursor& c, const char* field, const charts::Step& step, Visit visit) {
  // step is called before visit with the running row count, so its first call sees 1. When it
  // returns false, the current row is not counted and the partial counts gathered so far are kept.
  const dbe::WalkFieldsScope walk(c, {field});
  int64_t rows = 0;
  for (c.first(); !c.eof(); c.next()) {
    if (step && !step(++rows)) return false;
    visit();
  }
  return true;
}

}  // namespace

namespace cntgraph {

// An out-of-range choice yields an empty name rather than reading past the table.
const char* DateFieldName(int choice) { return choice >= 0 && choice < kDateChoices ? kDateFields[choice] : ""; }

// Only Date added and Date changed have time fields; every other choice gives null, which
// CountHours treats as nothing to chart.
const char* TimeFieldName(int choice) { return choice == 0 ? "TimeAdded" : choice == 1 ? "TimeChanged" : nullptr; }

// Produces the 16 combo texts in kDateFields order. A user label is appended only for a named
// database, and only when it is non-empty after trimming. For example, label " Birthday " for n =
// 3 gives "Date3 (Birthday)"; missing labels leave the plain name.
QStringList DateChoiceTexts(bool namedDatabase, const QStringList& userLabels) {
  QStringList items{QStringLiteral("Date added"), QStringLiteral("Date changed")};
  for (int n = 1; n <= 10; ++n) {
    QString item = QStringLiteral("Date%1").arg(n);
    const QString label = n - 1 < userLabels.size() ? userLabels[n - 1].trimmed() : QString();
    if (namedDatabase && !label.isEmpty()) item += QStringLiteral(" (%1)").arg(label);
    items << item;
  }
  items << QStringLiteral("Last call attempt") << QStringLiteral("Last meeting") << QStringLiteral("Last call")
        << QStringLiteral("Last letter");
  return items;
}

Counts CountPeriods(dbe::Cursor& contacts, int choice, const periods::Bars& bars, const charts::Step& step) {
  Counts r;
  r.counts.assign(periods::kBars, 0);
  // The field reference is fetched once and read on each row as the cursor moves.
  const dbe::Field& date = contacts.fieldByName(DateFieldName(choice));
  r.aborted = !walkContacts(contacts, DateFieldName(choice), step, [&] {
    if (blankDate(date)) {
      ++r.blank;
      return;
    }
    // Non-blank dates outside the bars get no count and do not add to charted, so charted plus
    // blank can be less than the rows walked. past and future are handed to DateToBar and later
    // drive the more-events marks.
    const int bar = periods::DateToBar(bars, date.asDate().day, r.past, r.future);
    // Bar numbers are 1-based: bar 1 fills counts[0].
    if (bar > 0) ++r.counts[size_t(bar - 1)], ++r.charted;
  });
  return r;
}

Counts CountWeekdays(dbe::Cursor& contacts, int choice, const charts::Step& step) {
  Counts r;
  r.counts.assign(7, 0);
  const dbe::Field& date = contacts.fieldByName(DateFieldName(choice));
  r.aborted = !walkContacts(contacts, DateFieldName(choice), step, [&] {
    if (blankDate(date)) {
      ++r.blank;
      return;
    }
    // Day 0 (30 December 1899) was a Saturday.
    ++r.counts[size_t(((date.asDate().day + 6) % 7 + 7) % 7)];
    ++r.charted;
  });
  return r;
}

Counts CountHours(dbe::Cursor& contacts, int choice, const charts::Step& step) {
  Counts r;
  r.counts.assign(24, 0);
  const char* timeName = TimeFieldName(choice);
  // A date choice without a time field returns all-zero counts with aborted false, without
  // walking.
  if (!timeName) return r;
  const dbe::Field& time = contacts.fieldByName(timeName);
  r.aborted = !walkContacts(contacts, timeName, step, [&] {
    // A null time and a time of exactly midnight both count as blank.
    const int ms = time.isNull() ? 0 : time.asTime().ms;
    if (ms == 0) {
      ++r.blank;
      return;
    }
    // Hours come from whole milliseconds: 13:30 is 48,600,000 ms, giving bar 13. The bound puts
    // any larger value into the last bar.
    ++r.counts[size_t(qBound(0, ms / 3600000, 23))];
    ++r.charted;
  });
  return r;
}

QString OutOfFigures(int charted, int blank) {
  // Example: 40 charted and 0 blank gives "40 contacts"; 40 and 3 give "Out of 40 contacts, 3
  // contacts are blank."
  if (blank == 0) return QStringLiteral("%1 contacts").arg(charted);
  return QStringLiteral("Out of %1 contacts, %2 contacts are blank.").arg(charted).arg(blank);
}

QString Caption(const QString& pageTitle, const QString& choiceText, int scope, const QString& currentDB,
                const QString& dbName) {
  QString where;
  // The scope index picks the phrase: scAll gives all databases, scFiltered names the current
  // database, and any other index names the chosen database.
  if (scope == scAll) where = QStringLiteral("in all databases");
  else if (scope == scFiltered) where = QStringLiteral("for database (%1)").arg(currentDB);
  else where = QStringLiteral("in the %1 database").arg(dbName);
  return QStringLiteral("%1 chart based on \"%2\" %3").arg(periods::StripAccelerator(pageTitle), choiceText, where);
}

}  // namespace cntgraph

// ---- the window ------------------------------------------------------------------------------

TfrmCntGraph::TfrmCntGraph(const ChartHandovers& handovers, QWidget* parent)
    : ChartDialog(parent), h_(handovers) {
  setObjectName(QStringLiteral("frmCntGraph"));
  anchorDate = common::Today();
  // Stays true until FormShow has finished, so page changes made while the window is being built
  // do not start a walk.
  suppressRefresh = true;
  buildWindow();
}

TfrmCntGraph::~TfrmCntGraph() = default;

void TfrmCntGraph::buildWindow() {
  setWindowTitle(tr8(kCaption));
  Notebook = new QTabBar(this);
  for (const char* t : kPageTitles) Notebook->addTab(tr8(t));
  pages = new QStackedWidget(this);

  const charts::PeriodPanel period = charts::MakePeriodPanel(this, "Previous month", "This month", "Next month");
  pnlGraphs = period.panel;
  graphBars = period.bars;
  sbPast = period.sbPast, sbFuture = period.sbFuture, sbNow = period.sbNow;
  sbPastPast = period.sbPastPast, sbFutFuture = period.sbFutFuture;
  imLeft = period.imLeft, imRight = period.imRight;
  Pnldaytotals = charts::MakeWeekdayPanel(this, dayBars);
  Pnlhourtotals = charts::MakeHourPanel(this, QStringLiteral("Time of day"), hourBars);
  // The stack order matters: NotebookPageChange maps the eight tabs onto these three widgets.
  for (QFrame* f : {pnlGraphs, Pnldaytotals, Pnlhourtotals}) pages->addWidget(f);
  const QColor aqua(0, 255, 255);
  charts::ColorMeters(dayBars.bars, QColor(128, 128, 192), aqua);
  charts::ColorMeters(hourBars.bars, QColor(128, 128, 192), aqua);

  Panel1 = new QFrame(this);
  Lbltotal = new QLabel(tr8(kFirstTime), Panel1);
  cbDB = new QComboBox(Panel1);
  cbDB->setToolTip(QStringLiteral("Database to select"));
  cbDates = new QComboBox(Panel1);
  cbDates->setToolTip(QStringLiteral("Dates to graph"));
  btRefresh = new QPushButton(QStringLiteral("&Refresh"), Panel1);
  btRefresh->setToolTip(QStringLiteral("Refresh the screen (first time only)"));
  btRefresh->setDefault(true);
  btPrint = new QPushButton(QStringLiteral("&Print"), Panel1);
  btPrint->setToolTip(QStringLiteral("Print this page"));
  btClose = new QPushButton(QStringLiteral("Close"), Panel1);
  btHelp = new QPushButton(QStringLiteral("&Help"), Panel1);
  pnlBackFilter = new QFrame(Panel1);
  pnlBackFilter->setFrameShape(QFrame::Panel);
  pnlFilter = new QLabel(pnlBackFilter);
  pnlFilter->setToolTip(tr8(charts::kFilterHint));
  (new QHBoxLayout(pnlBackFilter))->addWidget(pnlFilter);
  sbFilter = new QToolButton(Panel1);
  sbFilter->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  sbFilter->setToolTip(QStringLiteral("Click to select filter"));

  auto* left = new QGridLayout;
  left->addWidget(Lbltotal, 0, 0, 1, 3);
  left->addWidget(cbDB, 1, 0);
  left->addWidget(cbDates, 1, 1);
  left->addWidget(pnlBackFilter, 2, 0);
  left->addWidget(sbFilter, 2, 1, Qt::AlignLeft);
  auto* right = new QGridLayout;
  right->addWidget(btRefresh, 0, 0);
  right->addWidget(btPrint, 0, 1);
  right->addWidget(btClose, 1, 0);
  right->addWidget(btHelp, 1, 1);
  auto* controls = new QHBoxLayout(Panel1);
  controls->addLayout(left, 1);
  controls->addLayout(right);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Notebook);
  layout->addWidget(pages, 1);
  layout->addWidget(Panel1);
  resize(760, 420);

  // A refused change snaps the tab back with signals blocked, so restoring the old tab does not
  // call NotebookPageChange again.
  connect(Notebook, &QTabBar::currentChanged, this, [this](int page) {
    if (!NotebookPageChange(page)) {
      Notebook->blockSignals(true);
      Notebook->setCurrentIndex(previousPage_);
      Notebook->blockSignals(false);
    }
  });
  // activated fires only on user picks, not when the combos are refilled in code.
  connect(cbDB, &QComboBox::activated, this, &TfrmCntGraph::cbDBClick);
  connect(cbDates, &QComboBox::activated, this, &TfrmCntGraph::cbDatesChange);
  connect(btRefresh, &QPushButton::clicked, this, &TfrmCntGraph::btRefreshClick);
  connect(btPrint, &QPushButton::clicked, this, &TfrmCntGraph::btPrintClick);
  connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(btHelp, &QPushButton::clicked, this, &TfrmCntGraph::btHelpClick);
  connect(sbFilter, &QToolButton::clicked, this, &TfrmCntGraph::pnlFilterClick);
  // Clicks on the filter label and on the filter button both reach pnlFilterClick.
  watchFilterPanel(pnlFilter);
  connect(sbPast, &QToolButton::clicked, this, [this] { sbPastClick(false); });
  connect(sbPastPast, &QToolButton::clicked, this, [this] { sbPastClick(true); });
  connect(sbFuture, &QToolButton::clicked, this, [this] { sbFutureClick(false); });
  connect(sbFutFuture, &QToolButton::clicked, this, [this] { sbFutureClick(true); });
  connect(sbNow, &QToolButton::clicked, this, &TfrmCntGraph::sbNowClick);
}

void TfrmCntGraph::FormShow() {
  // FillComboDB runs before fillcombodate because the latter reads the scope chosen there. The tab
  // is set with signals blocked and previousPage_ is set by hand, so showing the window draws
  // empty month bars without a walk.
  toggleFilterGlyph();
  FillComboDB();
  fillcombodate();
  Notebook->blockSignals(true);
  Notebook->setCurrentIndex(cntgraph::pgMonth);
  Notebook->blockSignals(false);
  previousPage_ = cntgraph::pgMonth;
  pages->setCurrentWidget(pnlGraphs);
  periodKind = periods::Month;
  colourPage(cntgraph::pgMonth);
  initLabels();
  // The bars start at zero with blank counts until the first refresh.
  for (size_t k = 0; k < graphBars.bars.size(); ++k) {
    graphBars.bars[k]->setValue(0);
    graphBars.counts[k]->clear();
  }
  // The filter panel and its button show only for the filtered-contacts scope.
  const bool scope1 = scope() == cntgraph::scFiltered;
  pnlBackFilter->setVisible(scope1);
  sbFilter->setVisible(scope1);
  updateFormCaption();
  suppressRefresh = false;
}

// An empty combo (index -1) is read as the all-databases scope.
int TfrmCntGraph::scope() const { return qMax(0, cbDB->currentIndex()); }

QString TfrmCntGraph::scopeDatabase() const {
  switch (scope()) {
    case cntgraph::scAll: return QString();
    case cntgraph::scFiltered: return h_.currentDB;
    default: return cbDB->currentText();
  }
}

void TfrmCntGraph::FillComboDB() {
  cbDB->clear();
  cbDB->addItem(QStringLiteral("All databases"));
  cbDB->addItem(QStringLiteral("Filtered contacts for current database"));
  if (h_.db) {
    // A failure reading the names is shown and leaves just the two fixed scopes.
    try {
      cbDB->addItems(charts::DatabaseNames(*h_.db));
    } catch (const std::exception& ex) {
      ui::showException(ex);
    }
  }
  // The match ignores case. If the current database is not among the named entries, the
  // filtered-contacts scope is chosen.
  const int at = cbDB->findText(h_.currentDB, Qt::MatchFixedString);
  cbDB->setCurrentIndex(at >= cntgraph::scFirstNamed ? at : cntgraph::scFiltered);
}

void TfrmCntGraph::fillcombodate() {
  // The current date choice survives the refill; a negative choice falls back to the first entry.
  const int keep = qMax(0, dateFieldChoice);
  QStringList labels;
  const bool named = scope() >= cntgraph::scFirstNamed;
  if (named && h_.db) {
    try {
      auto t = h_.db->table(tables::kDatabase);
      t->setReadOnly(true);
      t->open();
      // Labels are read only when the named database's row is found by key; otherwise the plain
      // names are used.
      if (t->findKey({dbe::Value(cbDB->currentText().toStdString())}))
        for (int n = 1; n <= 10; ++n)
          labels << QString::fromStdString(t->fieldByName("Date" + std::to_string(n)).asString());
    } catch (const std::exception& ex) {
      ui::showException(ex);
    }
  }
  cbDates->clear();
  cbDates->addItems(cntgraph::DateChoiceTexts(named, labels));
  cbDates->setCurrentIndex(keep);
  previousChoice_ = keep;
}

void TfrmCntGraph::toggleFilterGlyph() {
  charts::ShowFilterName(pnlBackFilter, pnlFilter, h_.filterText ? h_.filterText() : QString());
}

void TfrmCntGraph::colourPage(int page) {
  // Blue, green, red bytes of the stored colours.
  static const QColor used[] = {QColor(0x00, 0x80, 0xFF), QColor(0x00, 0x80, 0xC0), QColor(0x80, 0x80, 0xFF),
                                QColor(0x80, 0x80, 0xC0), QColor(0xFF, 0x80, 0x40), QColor(0xFF, 0x80, 0xFF)};
  // Only period pages have a colour of their own; the weekday and hour meters keep the colours set
  // in buildWindow.
  if (page >= 0 && page <= cntgraph::pgDay) ColorBars(used[page]);
}

void TfrmCntGraph::ColorBars(const QColor& used) { charts::ColorMeters(graphBars.bars, used, QColor(0, 255, 255)); }

bool TfrmCntGraph::NotebookPageChange(int page) {
  // Refuses the change during a walk, and on the hour page for a date field without a time; false
  // makes the tab snap back.
  if (walking()) return false;
  if (page == cntgraph::pgHour && dateFieldChoice > 1) {
    utility::ShowErrorBox(tr8(kNoTime).arg(cbDates->currentText()), this);
    return false;
  }
  previousPage_ = page;
  pages->setCurrentWidget(page <= cntgraph::pgDay ? pnlGraphs : page == cntgraph::pgDayOfWeek ? Pnldaytotals
                                                                                               : Pnlhourtotals);
  colourPage(page);
  // The decade page has no navigation, so its buttons are hidden.
  for (QToolButton* b : {sbPast, sbFuture, sbNow, sbPastPast, sbFutFuture}) b->setVisible(page != cntgraph::pgDecade);
  if (!suppressRefresh) refreshScreen(page);
  updateFormCaption();
  return true;
}

void TfrmCntGraph::cbDatesChange() {
  if (Notebook->currentIndex() == cntgraph::pgHour && cbDates->currentIndex() > 1) {
    utility::ShowErrorBox(tr8(kNoTime).arg(cbDates->currentText()), this);
    // Restores the combo to the last accepted choice. dateFieldChoice itself is unchanged, so no
    // walk starts.
    cbDates->setCurrentIndex(previousChoice_);
    return;
  }
  dateFieldChoice = cbDates->currentIndex();
  previousChoice_ = dateFieldChoice;
  refreshScreen(Notebook->currentIndex());
}

void TfrmCntGraph::cbDBClick() {
  const bool scope1 = scope() == cntgraph::scFiltered;
  pnlBackFilter->setVisible(scope1);
  sbFilter->setVisible(scope1);
  // Refreshes before refilling the date list; the walk uses dateFieldChoice, which the refill
  // keeps.
  refreshScreen(Notebook->currentIndex());
  fillcombodate();
}

void TfrmCntGraph::btRefreshClick() { refreshScreen(Notebook->currentIndex()); }

void TfrmCntGraph::pnlFilterClick() {
  // Nothing happens during a walk, without a picker, or when the picker reports no choice;
  // otherwise the panel is redrawn and the chart recounted.
  if (walking() || !h_.pickFilter || !h_.pickFilter(this)) return;
  toggleFilterGlyph();
  cbDBClick();
}

void TfrmCntGraph::initLabels() {
  // Rebuilds the bar boundaries from the current period kind and anchor date; CountPeriods uses
  // them, so this must run before a period walk.
  bars = periods::MakeBars(periods::Kind(periodKind), anchorDate);
  for (int k = 0; k < periods::kBars; ++k) {
    graphBars.upper[size_t(k)]->setText(bars.upper[size_t(k)]);
    graphBars.lower[size_t(k)]->setText(bars.lower[size_t(k)]);
  }
}

void TfrmCntGraph::refreshScreen(int page) {
  // Guards against a second walk, such as a click handled while the step lets messages run.
  if (walking()) return;
  beginWalk();
  {
    // The hourglass ends with the block, before endWalk may close the window.
    ui::HourGlass wait;
    if (page <= cntgraph::pgDay) {
      // On a period page the page index becomes the period kind, so the labels and bars follow the
      // tab.
      periodKind = page;
      initLabels();
    }
    try {
      compute(page);
    } catch (const std::exception& ex) {
      ui::showException(ex);
    }
    updateFormCaption();
  }
  // The refresh button is hidden after the first refresh; later changes recount on their own.
  btRefresh->hide();
  // When a close was asked for during the walk, endWalk closes the window here, as the last step.
  endWalk();
}

void TfrmCntGraph::compute(int page) {
  if (!h_.db) return;
  // Each refresh gets a new cursor of its own, narrowed to the scope and the main window's filter;
  // it is released when compute returns.
  auto contacts = charts::OpenContacts(*h_.db, scopeDatabase(), h_.contactFilter);
  TfrmAbort* abort = AbortWindow(this);
  abort->Panel1->setText(QStringLiteral("0"));
  abort->show();
  // The step writes the running row count into the abort window as the walk paces itself.
  const charts::Step step =
      charts::PacedStep([abort](int64_t rows) { abort->Panel1->setText(QString::number(rows)); });
  const int choice = dateFieldChoice;
  const charts::MeterRow* row = &graphBars;
  if (page <= cntgraph::pgDay) {
    lastCounts = cntgraph::CountPeriods(*contacts, choice, bars, step);
  } else if (page == cntgraph::pgDayOfWeek) {
    lastCounts = cntgraph::CountWeekdays(*contacts, choice, step);
    row = &dayBars;
  } else {
    lastCounts = cntgraph::CountHours(*contacts, choice, step);
    row = &hourBars;
  }
  abort->hide();
  chartedCount = lastCounts.charted;
  // Bars are scaled against the charted total, not the rows walked, so blank and out-of-range rows
  // carry no weight.
  const std::vector<double> values = periods::ScaleBars(lastCounts.counts, chartedCount);
  // Stops at the shorter of the meter row and the scaled values.
  for (size_t k = 0; k < row->bars.size() && k < values.size(); ++k) {
    row->counts[k]->setText(QString::number(lastCounts.counts[k]));
    row->bars[k]->setValue(values[k]);
  }
  if (page <= cntgraph::pgDay) {
    // The marks are set only on period pages; elsewhere they keep their last state.
    imLeft->setVisible(lastCounts.past > 0);
    imRight->setVisible(lastCounts.future > 0);
  }
  Lbltotal->setText(cntgraph::OutOfFigures(chartedCount, lastCounts.blank));
}

void TfrmCntGraph::updateFormCaption() {
  // The index is bounded so that an unselected tab (-1) still yields a title.
  const int page = qBound(0, Notebook->currentIndex(), cntgraph::kPageCount - 1);
  setWindowTitle(cntgraph::Caption(tr8(kPageTitles[page]), cbDates->currentText(), scope(), h_.currentDB,
                                   cbDB->currentText()));
}

void TfrmCntGraph::stepAnchor(bool forward, bool eight) {
  const int page = Notebook->currentIndex();
  // Period stepping applies only to period pages and never during a walk.
  if (page > cntgraph::pgDay || walking()) return;
  anchorDate = periods::StepAnchor(periods::Kind(page), anchorDate, forward, eight);
  initLabels();
  refreshScreen(page);
}

void TfrmCntGraph::sbPastClick(bool eight) { stepAnchor(false, eight); }

void TfrmCntGraph::sbFutureClick(bool eight) { stepAnchor(true, eight); }

void TfrmCntGraph::sbNowClick() {
  // The anchor resets even on the weekday and hour pages, so the next period page shown starts
  // from today.
  anchorDate = common::Today();
  const int page = Notebook->currentIndex();
  if (page > cntgraph::pgDay) return;
  initLabels();
  refreshScreen(page);
}

void TfrmCntGraph::whiten(bool white) {
  charts::WhitenWidgets({this, Panel1, pnlGraphs, Pnldaytotals, Pnlhourtotals, Notebook, pages, cbDB, cbDates}, white);
  std::vector<MeterBar*> meters = graphBars.bars;
  meters.insert(meters.end(), dayBars.bars.begin(), dayBars.bars.end());
  meters.insert(meters.end(), hourBars.bars.begin(), hourBars.bars.end());
  charts::WhitenMeters(meters, white);
  if (white) return;
  const int page = Notebook->currentIndex();
  // When restoring on the weekday or hour page, the period bars get the colour of the last period
  // kind. The day and hour shadows and the filter panel's colours are then set again after the
  // palette reset.
  colourPage(page <= cntgraph::pgDay ? page : periodKind);
  const QColor aqua(0, 255, 255);
  for (MeterBar* m : dayBars.bars) m->setShadowColor(aqua);
  for (MeterBar* m : hourBars.bars) m->setShadowColor(aqua);
  toggleFilterGlyph();
}

void TfrmCntGraph::btPrintClick() {
  // The window's own whiten is handed over, so printing can whiten the window and then restore it.
  charts::PrintWindow(this, [this](bool white) { whiten(white); });
}

void TfrmCntGraph::btHelpClick() {
  if (h_.showHelp) h_.showHelp(kHelpContext);
}

// Asks the running walk to stop through TfrmAbort's request flag; ChartDialog calls this when a
// close arrives during a walk.
void TfrmCntGraph::stopWalk() { TfrmAbort::setAbortRequested(true); }
