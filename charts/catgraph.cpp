/*
 * Counts how many contacts of the current logical database, after the contact filter, carry each
 * category code A to Z and 0 to 5. The counts are drawn as a row of meters scaled to the largest
 * count, with quarter marks on both sides. Showing the window loads the category names from the
 * database table. Count opens the contacts, walks them behind an abort window and plots the
 * result. A file-level flag allows one count at a time, a picked filter starts a recount, and
 * printing whitens the window and then restores its colours.
 */
#include "charts/catgraph.h"

#include "core/Tables.h"
#include "core/Utility.h"
#include "core/windows/pabort.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/ui/HintPause.h"
#include "platform/ui/Application.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/MeterBar.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

// The hint pause each meter gets.
constexpr int kBarHintPause = 50;

QString tr8(const char* s) { return QString::fromUtf8(s); }

constexpr const char* kCaption = "Category graph";
constexpr const char* kCaptionFor = "Category graph for database: %1";
constexpr const char* kNoCategories = "There were no contacts in any categories for database %1";
constexpr const char* kHint = "%1 contacts in category %2 %3";
constexpr int kHelpContext = 5192;

// One count at a time in the program.
bool categoryCountRunning = false;

}  // namespace

namespace catgraph {

// Letters A..Z map to 1..26 and digits 0..5 map to 27..32. Any other character, lower-case letters
// included, maps to 0.
int CatToIndex(QChar code) {
  const char16_t c = code.unicode();
  if (c >= u'A' && c <= u'Z') return c - u'A' + 1;
  if (c >= u'0' && c <= u'5') return c - u'0' + 27;
  return 0;
}

QChar IndexToCat(int index) {
  if (index >= 1 && index <= 26) return QChar(u'A' + (index - 1));
  if (index >= 27 && index <= 32) return QChar(u'0' + (index - 27));
  return QChar();
}

// A code repeated within one category string counts once: "AAB" adds one to A and one to B.
// Characters outside the codes are skipped.
void countCategory(Counts& counts, const QString& category) {
  std::array<bool, kCategories + 1> seen{};
  for (QChar ch : category) {
    const int n = CatToIndex(ch);
    if (n == 0 || seen[size_t(n)]) continue;
    seen[size_t(n)] = true;
    ++counts.count[size_t(n)];
  }
}

Counts CountCategories(dbe::Cursor& contacts, const charts::Step& step) {
  Counts c;
  const dbe::Field& category = contacts.fieldByName("Category");
  int64_t rows = 0;
  for (contacts.first(); !contacts.eof(); contacts.next()) {
    // Before each row is counted, step gets that row's 1-based number. If step returns false, the
    // walk stops, keeps what it has counted so far and marks the result aborted.
    if (step && !step(++rows)) {
      c.aborted = true;
      break;
    }
    countCategory(c, QString::fromStdString(category.asString()));
  }
  // The maximum is taken even after an abort, so a partial count still scales.
  for (int n = 1; n <= kCategories; ++n) c.maximum = std::max(c.maximum, c.count[size_t(n)]);
  return c;
}

// Marks sit at a quarter, a half and three quarters of the maximum by integer division; a mark of
// 0 or 1 stays blank. For a maximum of 6 the marks are blank, "3", "4" and "6". All four are empty
// when the maximum is 0 or less.
std::array<QString, 4> ScaleTexts(int maximum) {
  std::array<QString, 4> t;
  if (maximum <= 0) return t;
  const auto mark = [](int v) { return v > 1 ? QString::number(v) : QString(); };
  t[0] = mark(maximum / 4);
  t[1] = mark(maximum / 2);
  t[2] = mark(3 * maximum / 4);
  t[3] = QString::number(maximum);
  return t;
}

// The percentage of the maximum is truncated, with the product taken in 64 bits. A nonzero count
// under 2 % gets the 2 stub: 1 of 80 gives 1, which is raised to 2.
int PlotValue(int count, int maximum) {
  if (maximum <= 0) return 0;
  const int v = int(int64_t(count) * 100 / maximum);
  return v < 2 && count > 0 ? 2 : v;
}

}  // namespace catgraph

// ---- the window ------------------------------------------------------------------------------

TfrmCatGraph::TfrmCatGraph(const ChartHandovers& handovers, QWidget* parent)
    : ChartDialog(parent), h_(handovers) {
  setObjectName(QStringLiteral("frmCatGraph"));
  buildWindow();
}

TfrmCatGraph::~TfrmCatGraph() = default;

void TfrmCatGraph::buildWindow() {
  setWindowTitle(tr8(kCaption));
  pnlChart = new QFrame(this);
  auto* grid = new QGridLayout(pnlChart);
  QStringList codes;
  for (int n = 1; n <= catgraph::kCategories; ++n) codes << QString(catgraph::IndexToCat(n));
  // Column 0 and 33 carry the scales; the meters stand in columns 1..32.
  auto* inner = new QGridLayout;
  meters = charts::AddMeterRow(pnlChart, inner, 0, catgraph::kCategories, codes, false);
  charts::ColorMeters(meters.bars, QColor(0, 0, 128), QColor(0, 255, 255));
  // The count labels stay hidden; the hints carry the counts.
  for (QLabel* l : meters.counts) l->hide();
  // The bars' hints come at once: they are how the counts are read.
  for (MeterBar* m : meters.bars) ui::setHintPause(m, kBarHintPause);
  // Labels are added from q = 3 down, so the maximum sits on top, with stretch after each one.
  // They stay hidden until computeMaxCount fills them.
  auto scale = [this](QLabel** labels) {
    auto* col = new QVBoxLayout;
    for (int q = 3; q >= 0; --q) {
      labels[q] = new QLabel(pnlChart);
      labels[q]->hide();
      col->addWidget(labels[q]);
      col->addStretch(1);
    }
    return col;
  };
  grid->addLayout(scale(lblQ), 0, 0);
  grid->addLayout(inner, 0, 1);
  grid->addLayout(scale(lbl1Q), 0, 2);
  auto* names = new QGridLayout;
  // Eight names go in each column: index n sits in row n % 8 of column n / 8.
  for (int n = 0; n < catgraph::kCategories; ++n) {
    lbl[n] = new QLabel(pnlChart);
    names->addWidget(lbl[n], n % 8, n / 8);
  }
  grid->addLayout(names, 1, 0, 1, 3);
  grid->setRowStretch(0, 1);

  pnlBottom = new QFrame(this);
  btCount = new QPushButton(QStringLiteral("&Count"), pnlBottom);
  btPrint = new QPushButton(QStringLiteral("&Print"), pnlBottom);
  btClose = new QPushButton(QStringLiteral("Close"), pnlBottom);
  btHelp = new QPushButton(QStringLiteral("&Help"), pnlBottom);
  pnlBackFilter = new QFrame(pnlBottom);
  pnlBackFilter->setFrameShape(QFrame::Panel);
  pnlFilter = new QLabel(pnlBackFilter);
  pnlFilter->setToolTip(tr8(charts::kFilterHint));
  (new QHBoxLayout(pnlBackFilter))->addWidget(pnlFilter);
  SpeedButton1 = new QToolButton(pnlBottom);
  SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  auto* bottom = new QHBoxLayout(pnlBottom);
  bottom->addWidget(pnlBackFilter, 1);
  bottom->addWidget(SpeedButton1);
  for (QPushButton* b : {btCount, btPrint, btClose, btHelp}) bottom->addWidget(b);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pnlChart, 1);
  layout->addWidget(pnlBottom);
  resize(760, 460);

  connect(btCount, &QPushButton::clicked, this, &TfrmCatGraph::btCountClick);
  connect(btPrint, &QPushButton::clicked, this, &TfrmCatGraph::btPrintClick);
  connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(btHelp, &QPushButton::clicked, this, &TfrmCatGraph::btHelpClick);
  connect(SpeedButton1, &QToolButton::clicked, this, &TfrmCatGraph::pnlFilterClick);
  watchFilterPanel(pnlFilter);
}

void TfrmCatGraph::FormShow() {
  // The names are reloaded on every show from the row keyed by the current database. If that row
  // is missing or reading it throws, the list stays empty and each label shows only its code.
  categoryNames.clear();
  if (h_.db) {
    try {
      auto t = h_.db->table(tables::kDatabase);
      t->setReadOnly(true);
      t->open();
      if (t->findKey({dbe::Value(h_.currentDB.toStdString())}))
        for (int n = 1; n <= catgraph::kCategories; ++n)
          categoryNames << QString::fromStdString(t->fieldByName("Cat" + std::to_string(n)).asString());
    } catch (const std::exception& ex) {
      ui::showException(ex);
    }
  }
  setupCategoryLabels();
  setWindowTitle(tr8(kCaptionFor).arg(h_.currentDB));
  toggleFilterGlyph();
}

// n is 1-based; the result is empty for any index the loaded names do not reach.
QString TfrmCatGraph::IndexToCatName(int n) const {
  return n >= 1 && n <= categoryNames.size() ? categoryNames[n - 1] : QString();
}

void TfrmCatGraph::setupCategoryLabels() {
  for (int n = 1; n <= catgraph::kCategories; ++n)
    lbl[n - 1]->setText(QString(catgraph::IndexToCat(n)) + QStringLiteral(". ") + IndexToCatName(n));
}

void TfrmCatGraph::toggleFilterGlyph() {
  charts::ShowFilterName(pnlBackFilter, pnlFilter, h_.filterText ? h_.filterText() : QString());
}

void TfrmCatGraph::initCountArray() {
  counts = catgraph::Counts{};
  for (MeterBar* m : meters.bars) {
    m->setValue(0);
    m->setToolTip(QString());
  }
}

void TfrmCatGraph::btCountClick() {
  if (categoryCountRunning || !h_.db) return;
  categoryCountRunning = true;
  beginWalk();
  {
    ui::HourGlass wait;
    // The counts are cleared first, so an exception leaves zero counts and empty meters.
    initCountArray();
    TfrmAbort* abort = AbortWindow(this);
    abort->Panel1->setText(QStringLiteral("0"));
    abort->show();
    try {
      auto contacts = charts::OpenContacts(*h_.db, h_.currentDB, h_.contactFilter);
      counts = catgraph::CountCategories(*contacts, [abort](int64_t rows) {
        // Every tenth row updates the progress and processes messages, which lets a click in the
        // abort window register. The callback then returns false and stops the count.
        if (rows % 10 == 0) {
          abort->Panel1->setText(QString::number(rows));
          ui::processMessages();
        }
        return !TfrmAbort::abortRequested();
      });
    } catch (const std::exception& ex) {
      ui::showException(ex);
    }
    abort->hide();
    // This recomputes the maximum and the scale marks. With a maximum of 0, PlotOneValue returns
    // at once and the meters stay empty.
    computeMaxCount();
    for (int n = 1; n <= catgraph::kCategories; ++n) PlotOneValue(n);
    btCount->setText(QStringLiteral("&Count"));
  }
  // The flag is cleared before endWalk, so a later Count is accepted even when endWalk stops this
  // method.
  categoryCountRunning = false;
  if (!endWalk()) return;
  // The warning also appears after a failure or an abort that counted nothing.
  if (counts.maximum == 0) utility::ShowWarningBox(tr8(kNoCategories).arg(h_.currentDB), this);
}

void TfrmCatGraph::computeMaxCount() {
  int maximum = 0;
  for (int n = 1; n <= catgraph::kCategories; ++n) maximum = std::max(maximum, counts.count[size_t(n)]);
  counts.maximum = maximum;
  const auto texts = catgraph::ScaleTexts(maximum);
  for (int q = 0; q < 4; ++q) {
    for (QLabel* l : {lblQ[q], lbl1Q[q]}) {
      l->setText(texts[size_t(q)]);
      l->setVisible(!texts[size_t(q)].isEmpty());
    }
  }
}

void TfrmCatGraph::PlotOneValue(int n) {
  // With nothing counted, or an index outside the categories, the meter keeps what initCountArray
  // gave it.
  if (counts.maximum <= 0 || n < 1 || n > catgraph::kCategories) return;
  const int count = counts.count[size_t(n)];
  MeterBar* m = meters.bars[size_t(n - 1)];
  m->setValue(catgraph::PlotValue(count, counts.maximum));
  m->setToolTip(tr8(kHint).arg(count).arg(catgraph::IndexToCat(n)).arg(IndexToCatName(n)));
}

void TfrmCatGraph::pnlFilterClick() {
  // A pick that is cancelled, or attempted during a count, changes nothing. A picked filter is
  // shown and counted at once.
  if (categoryCountRunning || !h_.pickFilter || !h_.pickFilter(this)) return;
  toggleFilterGlyph();
  btCountClick();
}

// Used by printing: true whitens the window, false restores the colours buildWindow set and
// redisplays the filter.
void TfrmCatGraph::whiten(bool white) {
  charts::WhitenWidgets({this, pnlChart, pnlBottom}, white);
  charts::WhitenMeters(meters.bars, white);
  if (white) return;
  charts::ColorMeters(meters.bars, QColor(0, 0, 128), QColor(0, 255, 255));
  toggleFilterGlyph();
}

void TfrmCatGraph::btPrintClick() {
  charts::PrintWindow(this, [this](bool white) { whiten(white); });
}

void TfrmCatGraph::btHelpClick() {
  if (h_.showHelp) h_.showHelp(kHelpContext);
}

void TfrmCatGraph::FormClose() { closed_ = true; }

// Sets the abort flag that the count callback polls, so a walk in progress stops at its next row.
void TfrmCatGraph::stopWalk() { TfrmAbort::setAbortRequested(true); }

void TfrmCatGraph::done(int r) {
  // FormClose runs here only when no walk is in progress and the window has not already closed.
  if (!walking() && !closed_) FormClose();
  ChartDialog::done(r);
}
