/*
 * Charts events from the event table: per period bar, per weekday, per hour, and as call results
 * with talk time. The scope is the current contact, all databases, the filtered current database
 * or one named database, narrowed by event type, completion and a date choice. Each count opens
 * its own read-only cursor through openEvents, ranged on recno or date, and walkQualified applies
 * the status, contact-set and type rules before a visitor tallies the row. TfrmEventGraph builds
 * the selection from its controls, fills keys_ for the filtered or named scopes, and runs the
 * current page's count between beginWalk and endWalk. A step callback shows progress every 500
 * rows and stops the walk once the window is asked to close.
 */
#include "charts/Evgraph.h"

#include "core/Common.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/WalkFields.h"
#include "platform/ui/Application.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/MeterBar.h"
#include "schedule/Datrange.h"
#include "schedule/Grtask.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>
#include <exception>

namespace {

// Turns a UTF-8 literal into a QString for titles, captions and hints.
QString tr8(const char* s) { return QString::fromUtf8(s); }

constexpr const char* kCaption = "Chart of events";
// One title per notebook tab, in tab order; the tab index doubles as the page number, and the tabs
// up to Day all share the period panel.
constexpr const char* kPageTitles[evgraph::kPageCount] = {"&Year",       "&Quarter",      "&Month",  "&Week",
                                                          "Day",         "&Day totals",   "&Hour totals", "&Calls"};
constexpr int kHelpContext = 4355;
// Day numbers used as the open ends of the date range when a date choice bounds only one side, or
// neither.
constexpr int kLowestDay = -700000, kHighestDay = 1000000;
// The last millisecond of a day, 86,400,000 - 1 = 86,399,999, so a range ending at (thru,
// kDayEndMs) takes in every event time on its last day.
constexpr int kDayEndMs = 24 * 3600 * 1000 - 1;

// Wraps a day number as a date key value for the range bounds.
dbe::Value dayValue(int day) { return dbe::Value(dbe::Date{day}); }

// A cursor of its own over the events of the selection's scope and dates.
std::unique_ptr<dbe::Cursor> openEvents(dbe::Database& db, const evgraph::Selection& sel) {
  // Read-only, with 500 rows read ahead, since the walks only read forward from the first row.
  auto t = db.table(tables::kEvent);
  t->setReadOnly(true);
  t->open();
  t->setReadAhead(500);
  const int today = utility::dayOfDate(sel.today);
  int from = kLowestDay, thru = kHighestDay;
  // Example: with today as day 45000, dcPast gives -700000 thru 44999, dcTomorrow gives 45001 thru
  // 45001, and dcAll leaves both ends open.
  switch (sel.date) {
    case evgraph::dcToday: from = thru = today; break;
    case evgraph::dcTomorrow: from = thru = today + 1; break;
    case evgraph::dcPast: thru = today - 1; break;
    case evgraph::dcFuture: from = today + 1; break;
    case evgraph::dcRange:
      from = utility::dayOfDate(sel.dateFrom);
      thru = utility::dayOfDate(sel.dateTo);
      break;
    default: break;
  }
  const dbe::Value t0(dbe::Time{0}), t1(dbe::Time{kDayEndMs});
  // The contact scope ranges iRecno on (recno, date, time), so it always sets a range, open ends
  // included; the other scopes range iDateTime on (date, time) only when a date choice applies,
  // and otherwise read every event.
  if (sel.scope == evgraph::scContact) {
    const dbe::Value recno(sel.recno.toStdString());
    t->setIndexName("iRecno");
    t->setRange({recno, dayValue(from), t0}, {recno, dayValue(thru), t1});
  } else {
    t->setIndexName("iDateTime");
    if (sel.date != evgraph::dcAll) t->setRange({dayValue(from), t0}, {dayValue(thru), t1});
  }
  // The walks read EventFields alone.
  dbe::setWalkFields(*t, {"EventDate", "EventTime", "Recno", "Type", "Completed", "Status", "ElapsedTime"});
  return t;
}

// The fields a walk reads, found once.
struct EventFields {
  // References into the cursor's fields, valid while the cursor lives; after each move they read
  // the current row.
  const dbe::Field &date, &time, &recno, &type, &completed, &status, &elapsed;
  explicit EventFields(dbe::Cursor& t)
      : date(t.fieldByName("EventDate")),
        time(t.fieldByName("EventTime")),
        recno(t.fieldByName("Recno")),
        type(t.fieldByName("Type")),
        completed(t.fieldByName("Completed")),
        status(t.fieldByName("Status")),
        elapsed(t.fieldByName("ElapsedTime")) {}
};

bool outsideContacts(const evgraph::Selection& sel, const EventFields& f) {
  // Only the filtered and named scopes test membership, and only when a contact set is given; an
  // event whose Recno is not a key in the set is left out.
  return sel.scope >= evgraph::scFiltered && sel.contacts && !sel.contacts->count(f.recno.asString());
}

// True when the row is not counted on the period, day and hour pages.
bool isEventDisqualified(const evgraph::Selection& sel, const EventFields& f) {
  // Status comes first: Completed keeps only completed rows, Not Completed only open ones, and All
  // keeps both.
  const bool completed = f.completed.asBoolean();
  if ((sel.status == evgraph::stCompleted && !completed) || (sel.status == evgraph::stNotCompleted && completed))
    return true;
  if (outsideContacts(sel, f)) return true;
  const std::string type = f.type.asString();
  // Notes are never charted; the four named types follow their check boxes, and any other type is
  // counted.
  if (type == "NOTE") return true;
  if (type == "CALL") return !sel.calls;
  if (type == "LETTER") return !sel.letters;
  if (type == "MEETING") return !sel.meetings;
  if (type == "TO-DO") return !sel.todos;
  return false;
}

// Walks the selection's events; visit gets each qualified row.
template <class Visit>
bool walkQualified(dbe::Database& db, const evgraph::Selection& sel, const charts::Step& step, Visit visit) {
  auto t = openEvents(db, sel);
  const EventFields f(*t);
  // Rows are numbered before the qualifying test, so progress counts rows read, not rows charted.
  int64_t rows = 0;
  for (t->first(); !t->eof(); t->next()) {
    // A false step ends the walk at once; the caller marks its counts aborted and keeps whatever
    // was tallied so far.
    if (step && !step(++rows)) return false;
    if (isEventDisqualified(sel, f)) continue;
    visit(f);
  }
  return true;
}

}  // namespace

namespace evgraph {

Counts CountPeriods(dbe::Database& db, const Selection& sel, const periods::Bars& bars, const charts::Step& step) {
  Counts c;
  c.counts.assign(periods::kBars, 0);
  c.aborted = !walkQualified(db, sel, step, [&](const EventFields& f) {
    // DateToBar numbers bars from 1, and a result of zero or less leaves the row uncharted; it
    // also gets c.past and c.future, which the window uses to show the arrows for rows before and
    // after the bars.
    const int bar = periods::DateToBar(bars, f.date.asDate().day, c.past, c.future);
    if (bar > 0) ++c.counts[size_t(bar - 1)], ++c.total;
  });
  return c;
}

Counts CountWeekdays(dbe::Database& db, const Selection& sel, const charts::Step& step) {
  Counts c;
  c.counts.assign(7, 0);
  c.aborted = !walkQualified(db, sel, step, [&](const EventFields& f) {
    // Day 0 (30 December 1899) was a Saturday.
    const int day = f.date.asDate().day;
    // Sets Sunday as 0, so day 0 maps to 6 and day 1 gives 7 % 7 = 0. The outer +7 and % 7 handle
    // negative days, since C++ keeps the sign: day -8 gives -2, then 5, a Friday.
    ++c.counts[size_t(((day + 6) % 7 + 7) % 7)];
    ++c.total;
  });
  return c;
}

Counts CountHours(dbe::Database& db, const Selection& sel, const charts::Step& step) {
  Counts c;
  c.counts.assign(24, 0);
  c.aborted = !walkQualified(db, sel, step, [&](const EventFields& f) {
    // A null time counts in hour 0. At 3,600,000 ms an hour, 13:30 (48,600,000 ms) lands in bar
    // 13, and qBound keeps any out-of-range time inside the 24 bars.
    const int hour = f.time.isNull() ? 0 : f.time.asTime().ms / 3600000;
    ++c.counts[size_t(qBound(0, hour, 23))];
    ++c.total;
  });
  return c;
}

CallCounts CountCalls(dbe::Database& db, const Selection& sel, const charts::Step& step) {
  // A status letter's position in this string is its result index, and computeCallPage lists its
  // labels in the same order. strchr finds the terminator when the status character is NUL, which
  // the !*at test rejects.
  static const char kLetters[kCallResults + 1] = "SVLIBN";
  CallCounts c;
  auto t = openEvents(db, sel);
  const EventFields f(*t);
  int64_t rows = 0;
  for (t->first(); !t->eof(); t->next()) {
    if (step && !step(++rows)) {
      c.aborted = true;
      break;
    }
    // Here only the contact set and the cursor's date range apply: just completed CALL rows count,
    // whatever the type boxes and status radio say.
    if (outsideContacts(sel, f)) continue;
    if (!f.completed.asBoolean() || f.type.asString() != "CALL") continue;
    const std::string status = f.status.asString();
    // A status that is not exactly one character is skipped, as is one that is not in kLetters.
    if (status.size() != 1) continue;
    const char* at = std::strchr(kLetters, status[0]);
    if (!at || !*at) continue;
    const int r = int(at - kLetters);
    ++c.count[size_t(r)];
    // Elapsed seconds are summed only for results up to crIncoming, and a null elapsed time adds
    // nothing.
    if (r <= crIncoming && !f.elapsed.isNull()) c.seconds[size_t(r)] += f.elapsed.asInteger();
  }
  // The total is the sum of the counts, taken after the loop, so an aborted walk totals only what
  // it counted.
  for (int n : c.count) c.total += n;
  return c;
}

std::array<double, kCallResults> CallGauges(const CallCounts& c) {
  std::array<double, kCallResults> g{};
  // With no calls every gauge stays at zero, and ScaleBars is never asked to scale against a zero
  // total.
  if (c.total <= 0) return g;
  const std::vector<int> counts(c.count.begin(), c.count.end());
  const std::vector<double> v = periods::ScaleBars(counts, c.total, false);
  std::copy(v.begin(), v.end(), g.begin());
  return g;
}

QString Caption(const QString& pageTitle, int scope, const QString& contactWho, const QString& currentDB,
                const QString& filterText, const QString& dbName, const Selection& sel) {
  QString who;
  switch (scope) {
    case scContact: who = contactWho; break;
    case scAll: who = QStringLiteral("ALL contacts in ALL databases"); break;
    case scFiltered: who = QStringLiteral("database %1 (%2)").arg(currentDB, filterText); break;
    // Every scope past the three named cases reads as a named database.
    default: who = QStringLiteral("ALL contacts in the %1 database").arg(dbName); break;
  }
  QString when;
  switch (sel.date) {
    case dcFuture: when = QStringLiteral("in the future"); break;
    case dcToday: when = QStringLiteral("for today"); break;
    case dcPast: when = QStringLiteral("in the past"); break;
    case dcTomorrow: when = QStringLiteral("for tomorrow"); break;
    case dcRange:
      when = QStringLiteral("from %1 thru %2")
                 .arg(sel.dateFrom.toString(utility::ShortDateFormat()), sel.dateTo.toString(utility::ShortDateFormat()));
      break;
    default: break;
  }
  // trimmed() drops the trailing space left when the All date choice leaves the date part empty;
  // StripAccelerator removes the tab title's & marker.
  return QStringLiteral("%1 event chart for %2 %3").arg(periods::StripAccelerator(pageTitle), who, when).trimmed();
}

}  // namespace evgraph

// ---- the window ------------------------------------------------------------------------------

TfrmEventGraph::TfrmEventGraph(const ChartHandovers& handovers, QWidget* parent)
    : ChartDialog(parent), h_(handovers) {
  setObjectName(QStringLiteral("frmEventGraph"));
  // The period anchor and both ends of the date range start at today.
  anchorDate = dateFrom = dateTo = common::Today();
  buildWindow();
}

TfrmEventGraph::~TfrmEventGraph() = default;

void TfrmEventGraph::buildWindow() {
  setWindowTitle(tr8(kCaption));
  notebook = new QTabBar(this);
  notebook->setObjectName(QStringLiteral("notebook"));
  // Eight tabs over four stacked pages; notebookPageChange chooses which page shows for a tab.
  for (const char* t : kPageTitles) notebook->addTab(tr8(t));
  pages = new QStackedWidget(this);

  // The period pages.
  const charts::PeriodPanel period =
      charts::MakePeriodPanel(this, "Previous time period", "Goto today", "Next time period");
  pnlMonth = period.panel;
  monthBars = period.bars;
  sbPast = period.sbPast, sbFuture = period.sbFuture, sbNow = period.sbNow;
  sbPastPast = period.sbPastPast, sbFutFuture = period.sbFutFuture;
  imLeft = period.imLeft, imRight = period.imRight;
  pnlDayTotals = charts::MakeWeekdayPanel(this, dayBars);
  pnlHourTotals = charts::MakeHourPanel(this, QStringLiteral("Time in hours"), hourBars);

  pnlCalls = new QFrame(this);
  auto* cg = new QGridLayout(pnlCalls);
  // Each call gauge gets its own fill colour over the button colour as shadow; whiten puts that
  // shadow back after printing.
  auto gauge = [this](const QColor& used) {
    auto* m = new MeterBar(Qt::Horizontal, pnlCalls);
    m->setColors(used, palette().color(QPalette::Button), Qt::black);
    return m;
  };
  barSuccess = gauge(Qt::blue);
  barVoiceMail = gauge(QColor(0, 128, 0));   // green
  barLeftMsg = gauge(QColor(0, 0, 128));     // navy
  barBusy = gauge(QColor(0, 255, 0));        // lime
  barNoAns = gauge(Qt::red);
  barIncoming = gauge(Qt::magenta);
  auto label = [this] { return new QLabel(pnlCalls); };
  lblSuccess = label(), lblVoiceMail = label(), lblLeftMsg = label(), lblBusy = label(), lblNoAns = label();
  lblIncoming = label(), lblTotalCalls = label();
  lblElaSucc = label(), lblElaVoice = label(), lblElaLeft = label(), lblElaIncoming = label(), lblElaTotal = label();
  lblAvgSucc = label(), lblAvgVoice = label(), lblAvgLeftMsg = label(), lblAvgIncoming = label();
  cg->addWidget(new QLabel(QString(), pnlCalls), 0, 0);
  cg->addWidget(new QLabel(QStringLiteral("Count"), pnlCalls), 0, 2);
  cg->addWidget(new QLabel(QStringLiteral("Elapse"), pnlCalls), 0, 3);
  cg->addWidget(new QLabel(QStringLiteral("Avg Elapse"), pnlCalls), 0, 4);
  struct CallRow {
    const char* caption;
    MeterBar* bar;
    QLabel *count, *elapse, *avg;
  };
  // The grid rows run Success to Incoming, which is not the count index order; computeCallPage
  // maps between them. Busy and No Answer have no elapse or average cells, matching
  // computeCallPage, which fills those only for the other four.
  const CallRow rows[] = {{"Success", barSuccess, lblSuccess, lblElaSucc, lblAvgSucc},
                          {"Voice Mail", barVoiceMail, lblVoiceMail, lblElaVoice, lblAvgVoice},
                          {"Left Message", barLeftMsg, lblLeftMsg, lblElaLeft, lblAvgLeftMsg},
                          {"Busy", barBusy, lblBusy, nullptr, nullptr},
                          {"No Answer", barNoAns, lblNoAns, nullptr, nullptr},
                          {"Incoming", barIncoming, lblIncoming, lblElaIncoming, lblAvgIncoming}};
  int r = 1;
  for (const CallRow& row : rows) {
    cg->addWidget(new QLabel(tr8(row.caption), pnlCalls), r, 0);
    cg->addWidget(row.bar, r, 1);
    cg->addWidget(row.count, r, 2);
    if (row.elapse) cg->addWidget(row.elapse, r, 3);
    if (row.avg) cg->addWidget(row.avg, r, 4);
    ++r;
  }
  cg->addWidget(new QLabel(QStringLiteral("Total"), pnlCalls), r, 0);
  cg->addWidget(lblTotalCalls, r, 2);
  cg->addWidget(lblElaTotal, r, 3);
  cg->setColumnStretch(1, 1);

  for (QFrame* f : {pnlMonth, pnlDayTotals, pnlHourTotals, pnlCalls}) pages->addWidget(f);

  // The controls.
  Panel1 = new QFrame(this);
  pnlWhich = new QFrame(Panel1);
  cbCalls = new QCheckBox(QStringLiteral("Calls"), pnlWhich);
  cbMeetings = new QCheckBox(QStringLiteral("Meetings"), pnlWhich);
  cbLetters = new QCheckBox(QStringLiteral("Letters"), pnlWhich);
  cbTodos = new QCheckBox(QStringLiteral("To-dos"), pnlWhich);
  auto* which = new QVBoxLayout(pnlWhich);
  for (QCheckBox* b : {cbCalls, cbMeetings, cbLetters, cbTodos}) {
    b->setChecked(true);
    which->addWidget(b);
  }
  auto* dates = new QGridLayout;
  rbAll = new QRadioButton(QStringLiteral("A&ll"), Panel1);
  rbToday = new QRadioButton(QStringLiteral("&Today"), Panel1);
  rbTomorrow = new QRadioButton(QStringLiteral("Tomorro&w"), Panel1);
  rbPast = new QRadioButton(QStringLiteral("&Past"), Panel1);
  rbFuture = new QRadioButton(QStringLiteral("&Future"), Panel1);
  rbRange = new QRadioButton(QStringLiteral("Date &range"), Panel1);
  rbAll->setChecked(true);
  // dateChoice_ remembers the last accepted date radio, so a cancelled Date range dialog can put
  // it back.
  dateChoice_ = rbAll;
  int i = 0;
  // Two columns of three: i % 3 gives the row and i / 3 the column.
  for (QRadioButton* b : {rbAll, rbToday, rbTomorrow, rbPast, rbFuture, rbRange}) dates->addWidget(b, i % 3, i / 3), ++i;
  rgStatus = new QGroupBox(QStringLiteral("Status"), Panel1);
  auto* sl = new QVBoxLayout(rgStatus);
  const char* statusItems[] = {"&All", "C&ompleted", "&Not Completed"};
  for (int s = 0; s < 3; ++s) {
    rgStatusItems[s] = new QRadioButton(tr8(statusItems[s]), rgStatus);
    sl->addWidget(rgStatusItems[s]);
  }
  rgStatusItems[0]->setChecked(true);
  cbDB = new QComboBox(Panel1);
  cbDB->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  pnlBackFilter = new QFrame(Panel1);
  pnlBackFilter->setFrameShape(QFrame::Panel);
  pnlFilter = new QLabel(pnlBackFilter);
  pnlFilter->setToolTip(tr8(charts::kFilterHint));
  (new QHBoxLayout(pnlBackFilter))->addWidget(pnlFilter);
  sbFilter = new QToolButton(Panel1);
  sbFilter->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  pnlCount = new QLabel(Panel1);
  pnlCount->hide();
  nav = new QFrame(Panel1);
  auto* navl = new QHBoxLayout(nav);
  navl->setContentsMargins(0, 0, 0, 0);
  const char* navHints[] = {"First contact (Ctrl-PgUp key)", "Prior contact (PgUp key)", "Next contact (PgDn key)",
                            "Last contact (Ctrl-PgDn key)"};
  const QStyle::StandardPixmap navIcons[] = {QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSeekBackward,
                                             QStyle::SP_MediaSeekForward, QStyle::SP_MediaSkipForward};
  for (int n = 0; n < 4; ++n) {
    // Button n passes n to moveContact (0 first, 1 prior, 2 next, 3 last), the same codes
    // keyPressEvent passes for the page keys.
    navButtons[n] = new QToolButton(nav);
    navButtons[n]->setIcon(style()->standardIcon(navIcons[n]));
    navButtons[n]->setToolTip(tr8(navHints[n]));
    navl->addWidget(navButtons[n]);
    connect(navButtons[n], &QToolButton::clicked, this, [this, n] {
      if (h_.moveContact) h_.moveContact(n);
      // dsContactDataChange refreshes only in the contact scope.
      dsContactDataChange();
    });
  }
  btClose = new QPushButton(QStringLiteral("Close"), Panel1);
  btHelp = new QPushButton(QStringLiteral("H&elp"), Panel1);
  btPrint = new QPushButton(QStringLiteral("Pr&int"), Panel1);
  btPrint->setToolTip(QStringLiteral("Print this page"));
  btGrid = new QPushButton(QStringLiteral("History &Grid"), Panel1);
  btGrid->setToolTip(QStringLiteral("Display event grid for selected events"));

  auto* filterRow = new QHBoxLayout;
  filterRow->addWidget(pnlBackFilter, 1);
  filterRow->addWidget(sbFilter);
  auto* scopeCol = new QVBoxLayout;
  scopeCol->addWidget(cbDB);
  scopeCol->addLayout(filterRow);
  scopeCol->addWidget(nav);
  scopeCol->addWidget(pnlCount);
  auto* buttons = new QGridLayout;
  buttons->addWidget(btClose, 0, 0);
  buttons->addWidget(btHelp, 0, 1);
  buttons->addWidget(btPrint, 1, 0);
  buttons->addWidget(btGrid, 1, 1);
  auto* controls = new QHBoxLayout(Panel1);
  controls->addWidget(pnlWhich);
  controls->addLayout(dates);
  controls->addWidget(rgStatus);
  controls->addLayout(scopeCol, 1);
  controls->addLayout(buttons);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(notebook);
  layout->addWidget(pages, 1);
  layout->addWidget(Panel1);
  resize(760, 460);

  connect(notebook, &QTabBar::currentChanged, this, &TfrmEventGraph::notebookPageChange);
  for (QCheckBox* b : {cbCalls, cbMeetings, cbLetters, cbTodos})
    connect(b, &QCheckBox::clicked, this, &TfrmEventGraph::cbCallsClick);
  // Date range is wired on its own because it must pass the range dialog first; see rbRangeClick.
  for (QRadioButton* b : {rbAll, rbToday, rbTomorrow, rbPast, rbFuture})
    connect(b, &QRadioButton::clicked, this, [this, b] {
      dateChoice_ = b;
      cbCallsClick();
    });
  connect(rbRange, &QRadioButton::clicked, this, &TfrmEventGraph::rbRangeClick);
  for (QRadioButton* b : rgStatusItems) connect(b, &QRadioButton::clicked, this, &TfrmEventGraph::rgStatusClick);
  // activated is emitted only for user choices, so FillComboDB's setCurrentIndex starts no
  // refresh.
  connect(cbDB, &QComboBox::activated, this, &TfrmEventGraph::cbDBClick);
  connect(sbFilter, &QToolButton::clicked, this, &TfrmEventGraph::pnlFilterClick);
  watchFilterPanel(pnlFilter);
  connect(sbPast, &QToolButton::clicked, this, [this] { sbPastClick(false); });
  connect(sbPastPast, &QToolButton::clicked, this, [this] { sbPastClick(true); });
  connect(sbFuture, &QToolButton::clicked, this, [this] { sbFutureClick(false); });
  connect(sbFutFuture, &QToolButton::clicked, this, [this] { sbFutureClick(true); });
  connect(sbNow, &QToolButton::clicked, this, &TfrmEventGraph::sbNowClick);
  connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(btHelp, &QPushButton::clicked, this, &TfrmEventGraph::btHelpClick);
  connect(btPrint, &QPushButton::clicked, this, &TfrmEventGraph::btPrintClick);
  connect(btGrid, &QPushButton::clicked, this, &TfrmEventGraph::btGridClick);
}

void TfrmEventGraph::FormShow() {
  // Signals are blocked so selecting the Quarter tab does not run notebookPageChange, which would
  // refresh before the database list is filled; cbDBClick at the end runs the first refresh.
  notebook->blockSignals(true);
  notebook->setCurrentIndex(evgraph::pgQuarter);
  notebook->blockSignals(false);
  periodKind = evgraph::pgQuarter;
  pages->setCurrentWidget(pnlMonth);
  colourPage(evgraph::pgQuarter);
  charts::ColorMeters(dayBars.bars, QColor(128, 0, 0), Qt::red);
  charts::ColorMeters(hourBars.bars, QColor(128, 0, 0), Qt::red);
  toggleFilterGlyph();
  FillComboDB();
  cbDBClick();
}

// The scope is the combo index, so the three fixed combo items must keep the order of evgraph's
// scope values; an empty combo's -1 reads as 0.
int TfrmEventGraph::scope() const { return qMax(0, cbDB->currentIndex()); }

evgraph::Selection TfrmEventGraph::selection() {
  evgraph::Selection s;
  s.scope = scope();
  s.recno = h_.contactRecno ? h_.contactRecno() : QString();
  // Points at the window's own key set, which refreshScreen fills before each count.
  s.contacts = &keys_;
  s.calls = cbCalls->isChecked();
  s.meetings = cbMeetings->isChecked();
  s.letters = cbLetters->isChecked();
  s.todos = cbTodos->isChecked();
  s.status = rgStatusItems[1]->isChecked() ? evgraph::stCompleted
             : rgStatusItems[2]->isChecked() ? evgraph::stNotCompleted
                                             : evgraph::stAll;
  // With no date radio checked this falls through to dcAll.
  s.date = rbToday->isChecked()      ? evgraph::dcToday
           : rbTomorrow->isChecked() ? evgraph::dcTomorrow
           : rbPast->isChecked()     ? evgraph::dcPast
           : rbFuture->isChecked()   ? evgraph::dcFuture
           : rbRange->isChecked()    ? evgraph::dcRange
                                     : evgraph::dcAll;
  // Today is read on each call, so Today and Tomorrow follow the current date while the window
  // stays open.
  s.today = common::Today();
  s.dateFrom = dateFrom;
  s.dateTo = dateTo;
  return s;
}

void TfrmEventGraph::FillComboDB() {
  cbDB->clear();
  cbDB->addItem(QStringLiteral("Events for current contact"));
  cbDB->addItem(QStringLiteral("Events for all databases"));
  cbDB->addItem(QStringLiteral("Filtered events for current database"));
  if (h_.db) {
    try {
      // Named databases follow the three fixed items; if listing them throws, the fixed items
      // remain and the error is shown.
      cbDB->addItems(charts::DatabaseNames(*h_.db));
    } catch (const std::exception& ex) {
      ui::showException(ex);
    }
  }
  // The current contact is the starting scope.
  cbDB->setCurrentIndex(0);
}

void TfrmEventGraph::toggleFilterGlyph() {
  charts::ShowFilterName(pnlBackFilter, pnlFilter, h_.filterText ? h_.filterText() : QString());
}

void TfrmEventGraph::cbDBClick() {
  const int s = scope();
  // Contact navigation shows only in the contact scope, and the filter name and picker only in the
  // filtered scope.
  nav->setVisible(s == evgraph::scContact);
  pnlBackFilter->setVisible(s == evgraph::scFiltered);
  sbFilter->setVisible(s == evgraph::scFiltered);
  refreshScreen(notebook->currentIndex());
}

void TfrmEventGraph::dsContactDataChange() {
  // The other scopes do not depend on the current contact, so moving it needs no refresh there.
  if (scope() == evgraph::scContact) refreshScreen(notebook->currentIndex());
}

void TfrmEventGraph::keyPressEvent(QKeyEvent* e) {
  const bool pgKey = e->key() == Qt::Key_PageUp || e->key() == Qt::Key_PageDown;
  const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  // Page keys move the contact only in the contact scope, outside a walk, and with no modifier or
  // with Ctrl alone; any other key or combination goes to QDialog.
  if (pgKey && scope() == evgraph::scContact && !walking() && (mods == Qt::NoModifier || mods == Qt::ControlModifier)) {
    const bool up = e->key() == Qt::Key_PageUp;
    // Ctrl-PgUp 0, PgUp 1, PgDn 2, Ctrl-PgDn 3, the codes the navigation buttons send.
    const int how = mods == Qt::ControlModifier ? (up ? 0 : 3) : (up ? 1 : 2);
    if (h_.moveContact) h_.moveContact(how);
    dsContactDataChange();
    return;
  }
  QDialog::keyPressEvent(e);
}

charts::Step TfrmEventGraph::walkStep() {
  return [this](int64_t rows) {
    // Rows 1, 501, 1001 and so on update the counter and process pending events, so the window
    // repaints and can take a close request; once a close is asked the step returns false and the
    // walk stops.
    if (rows % 500 == 1) {
      pnlCount->setText(QString::number(rows));
      ui::processMessages();
    }
    return !closeAsked();
  };
}

void TfrmEventGraph::refreshScreen(int page) {
  // The walk processes events, so a click or key can ask for another refresh mid-walk; such a
  // request is ignored until endWalk.
  if (walking()) return;
  updateFormCaption();
  beginWalk();
  {
    ui::HourGlass wait;
    pnlCount->show();
    try {
      // keys_ is emptied first, so the contact and all-databases scopes carry no old set, and a
      // lookup that throws leaves it empty.
      keys_.clear();
      const int s = scope();
      if (h_.db && s == evgraph::scFiltered)
        keys_ = charts::ContactKeys(*h_.db, h_.currentDB, h_.contactFilter);
      else if (h_.db && s >= evgraph::scFirstNamed)
        keys_ = charts::ContactKeys(*h_.db, cbDB->currentText(), nullptr);
      // Tabs up to Day chart periods; periodKind keeps the last period tab so whiten can recolour
      // it later.
      if (page <= evgraph::pgDay) {
        periodKind = page;
        initMonthLabels();
        computeMonthPage();
      } else if (page == evgraph::pgDayTotals) {
        computeDayPage();
      } else if (page == evgraph::pgHourTotals) {
        computeHourPage();
      } else {
        computeCallPage();
      }
    } catch (const std::exception& ex) {
      ui::showException(ex);
    }
    pnlCount->hide();
  }
  endWalk();
}

void TfrmEventGraph::initMonthLabels() {
  // The period kind number is one above the page index. Labels are rebuilt from anchorDate on each
  // refresh, so the stepping buttons need only move the anchor.
  bars = periods::MakeBars(periods::Kind(periodKind + 1), anchorDate);
  for (int k = 0; k < periods::kBars; ++k) {
    monthBars.upper[size_t(k)]->setText(bars.upper[size_t(k)]);
    monthBars.lower[size_t(k)]->setText(bars.lower[size_t(k)]);
  }
}

namespace {
void showBars(const charts::MeterRow& row, const evgraph::Counts& c) {
  // Bars are scaled against the total of charted rows; the loop stops at the shorter of the widget
  // row and the counts.
  const std::vector<double> values = periods::ScaleBars(c.counts, c.total);
  for (size_t k = 0; k < row.bars.size() && k < values.size(); ++k) {
    row.counts[k]->setText(QString::number(c.counts[k]));
    row.bars[k]->setValue(values[k]);
  }
}
}  // namespace

void TfrmEventGraph::computeMonthPage() {
  lastCounts = h_.db ? evgraph::CountPeriods(*h_.db, selection(), bars, walkStep()) : evgraph::Counts{};
  // Without a database the counts are empty, so zeros are put in to clear the bars rather than
  // leave the old figures.
  if (lastCounts.counts.empty()) lastCounts.counts.assign(periods::kBars, 0);
  showBars(monthBars, lastCounts);
  // Each arrow shows when rows fell before the first bar or after the last.
  imLeft->setVisible(lastCounts.past > 0);
  imRight->setVisible(lastCounts.future > 0);
}

void TfrmEventGraph::computeDayPage() {
  lastCounts = h_.db ? evgraph::CountWeekdays(*h_.db, selection(), walkStep()) : evgraph::Counts{};
  if (lastCounts.counts.empty()) lastCounts.counts.assign(7, 0);
  showBars(dayBars, lastCounts);
}

void TfrmEventGraph::computeHourPage() {
  lastCounts = h_.db ? evgraph::CountHours(*h_.db, selection(), walkStep()) : evgraph::Counts{};
  if (lastCounts.counts.empty()) lastCounts.counts.assign(24, 0);
  showBars(hourBars, lastCounts);
}

void TfrmEventGraph::computeCallPage() {
  using namespace evgraph;
  lastCalls = h_.db ? CountCalls(*h_.db, selection(), walkStep()) : CallCounts{};
  const CallCounts& c = lastCalls;
  // Both arrays follow the count index order, in which Incoming comes fourth, unlike the grid
  // rows.
  QLabel* counts[kCallResults] = {lblSuccess, lblVoiceMail, lblLeftMsg, lblIncoming, lblBusy, lblNoAns};
  MeterBar* gauges[kCallResults] = {barSuccess, barVoiceMail, barLeftMsg, barIncoming, barBusy, barNoAns};
  const auto values = CallGauges(c);
  for (int r = 0; r < kCallResults; ++r) {
    counts[r]->setText(QString::number(c.count[size_t(r)]));
    gauges[r]->setValue(values[size_t(r)]);
  }
  lblTotalCalls->setText(QString::number(c.total));
  QLabel* elapse[4] = {lblElaSucc, lblElaVoice, lblElaLeft, lblElaIncoming};
  QLabel* avg[4] = {lblAvgSucc, lblAvgVoice, lblAvgLeftMsg, lblAvgIncoming};
  int64_t talk = 0;
  // Only the first four results carry talk time. An average is whole seconds, e.g. 3 calls over
  // 100 seconds show 33, and a result with no calls shows 0.
  for (int r = 0; r < 4; ++r) {
    const int64_t s = c.seconds[size_t(r)];
    talk += s;
    elapse[r]->setText(utility::SecondsToClockText(s));
    avg[r]->setText(utility::SecondsToClockText(c.count[size_t(r)] > 0 ? s / c.count[size_t(r)] : 0));
  }
  lblElaTotal->setText(utility::SecondsToClockText(talk));
}

void TfrmEventGraph::updateFormCaption() {
  const int s = scope();
  // qBound keeps a -1 tab index from reading outside kPageTitles; the database name is passed only
  // for the named scopes.
  setWindowTitle(evgraph::Caption(tr8(kPageTitles[qBound(0, notebook->currentIndex(), evgraph::kPageCount - 1)]), s,
                                  h_.contactWho ? h_.contactWho() : QString(), h_.currentDB, pnlFilter->text(),
                                  s >= evgraph::scFirstNamed ? cbDB->currentText() : QString(), selection()));
}

void TfrmEventGraph::colourPage(int page) {
  // One dark fill and one bright shadow per period tab, indexed by page; the other pages keep
  // their own colours.
  static const QColor used[] = {QColor(128, 128, 0), QColor(128, 0, 0), QColor(0, 0, 255), QColor(128, 0, 128),
                                QColor(0, 128, 0)};
  static const QColor shadow[] = {QColor(255, 255, 0), QColor(255, 0, 0), QColor(0, 255, 255), QColor(255, 0, 255),
                                  QColor(0, 255, 0)};
  if (page >= 0 && page <= evgraph::pgDay) ColorBars(used[page], shadow[page]);
}

void TfrmEventGraph::ColorBars(const QColor& used, const QColor& shadow) {
  charts::ColorMeters(monthBars.bars, used, shadow);
}

void TfrmEventGraph::notebookPageChange(int page) {
  // The call counts ignore the type boxes and status radio, so those are hidden; setting Calls and
  // All means the History Grid, which reads the same controls, shows calls of any status.
  const bool calls = page == evgraph::pgCalls;
  if (calls) {
    cbCalls->setChecked(true);
    rgStatusItems[0]->setChecked(true);
  }
  rgStatus->setVisible(!calls);
  pnlWhich->setVisible(!calls);
  colourPage(page);
  pages->setCurrentWidget(page <= evgraph::pgDay        ? pnlMonth
                          : page == evgraph::pgDayTotals ? pnlDayTotals
                          : page == evgraph::pgHourTotals ? pnlHourTotals
                                                          : pnlCalls);
  refreshScreen(page);
}

void TfrmEventGraph::cbCallsClick() { refreshScreen(notebook->currentIndex()); }

void TfrmEventGraph::rgStatusClick() { refreshScreen(notebook->currentIndex()); }

void TfrmEventGraph::rbRangeClick() {
  if (!datrange::ChooseRange(this, dateFrom, dateTo, h_.applyFonts)) {
    // Cancel leaves the chart as it was: its dates, the choice shown and the
    // counts, and so the next refresh too.
    dateChoice_->setChecked(true);
    return;
  }
  // Range becomes the remembered choice only once the dialog is accepted.
  dateChoice_ = rbRange;
  refreshScreen(notebook->currentIndex());
}

void TfrmEventGraph::pnlFilterClick() {
  // A running walk, no picker, or a cancelled pick leaves the filter and the chart as they were.
  if (walking() || !h_.pickFilter || !h_.pickFilter(this)) return;
  toggleFilterGlyph();
  // cbDBClick refreshes the chart, so the filtered scope reads its contact keys again with the new
  // filter.
  cbDBClick();
}

void TfrmEventGraph::stepAnchor(bool forward, bool eight) {
  const int page = notebook->currentIndex();
  // Only period tabs step, and not during a walk; the new anchor takes effect through
  // initMonthLabels in the refresh.
  if (page > evgraph::pgDay || walking()) return;
  anchorDate = periods::StepAnchor(periods::Kind(page + 1), anchorDate, forward, eight);
  refreshScreen(page);
}

void TfrmEventGraph::sbPastClick(bool eight) { stepAnchor(false, eight); }

void TfrmEventGraph::sbFutureClick(bool eight) { stepAnchor(true, eight); }

void TfrmEventGraph::sbNowClick() {
  // The anchor resets on any tab, so a later period tab starts at today; only a period tab
  // refreshes now.
  anchorDate = common::Today();
  const int page = notebook->currentIndex();
  if (page <= evgraph::pgDay) refreshScreen(page);
}

void TfrmEventGraph::whiten(bool white) {
  // Called by printing: true whitens panels and meters, and false restores their colours.
  charts::WhitenWidgets({this, Panel1, pnlWhich, pnlMonth, pnlDayTotals, pnlHourTotals, pnlCalls, notebook, pages,
                         rgStatus},
                        white);
  std::vector<MeterBar*> meters = monthBars.bars;
  meters.insert(meters.end(), dayBars.bars.begin(), dayBars.bars.end());
  meters.insert(meters.end(), hourBars.bars.begin(), hourBars.bars.end());
  const std::vector<MeterBar*> gauges = {barSuccess, barVoiceMail, barLeftMsg, barBusy, barNoAns, barIncoming};
  charts::WhitenMeters(meters, white);
  charts::WhitenMeters(gauges, white);
  if (white) return;
  // On a tab past Day, periodKind, the last period tab charted, picks the period colours.
  colourPage(notebook->currentIndex() <= evgraph::pgDay ? notebook->currentIndex() : periodKind);
  charts::ColorMeters(dayBars.bars, QColor(128, 0, 0), Qt::red);
  charts::ColorMeters(hourBars.bars, QColor(128, 0, 0), Qt::red);
  for (MeterBar* g : gauges) g->setShadowColor(palette().color(QPalette::Button));
  toggleFilterGlyph();
}

void TfrmEventGraph::btPrintClick() {
  charts::PrintWindow(this, [this](bool white) { whiten(white); });
}

void TfrmEventGraph::btGridClick() {
  TfrmTaskGrid grid(this);
  if (h_.applyFonts) h_.applyFonts(&grid);
  const evgraph::Selection s = selection();
  // The grid gets the selection's status and type choices, with gridMonth set to today; the scope
  // and date choice are not passed.
  grid.allEvents = s.status == evgraph::stAll;
  grid.completedOnly = s.status == evgraph::stCompleted;
  grid.showCalls = s.calls;
  grid.showMeetings = s.meetings;
  grid.showLetters = s.letters;
  grid.showTodos = s.todos;
  grid.gridMonth = common::Today();
  grid.exec();
}

void TfrmEventGraph::btHelpClick() {
  // Without a help handler the button does nothing.
  if (h_.showHelp) h_.showHelp(kHelpContext);
}
