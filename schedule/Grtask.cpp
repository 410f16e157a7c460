/*
 * Shows one month of events as a coloured grid, with one column per day between two time columns
 * and one row per time slot. A click lists the events behind a cell in a floating list.
 * TaskGridView draws and scrolls the cells and reports back through its drawCell and selectCell
 * hooks. TfrmTaskGrid owns the event table, filters it by kind and completion, and rebuilds the
 * grid whenever the month, the interval or the kind boxes change. A rebuild runs initGrid to lay
 * out headers, time labels and free marks, then fillGrid to stamp each event over the rows its
 * duration covers. Cell texts are the grid's state: colours, selection and the floating list all
 * read them back.
 */
#include "schedule/Grtask.h"

#include "core/Common.h"
#include "core/Globals.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "core/windows/WinPlace.h"
#include "platform/dbe/Dbe.h"
#include "platform/sys/UserStore.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/Application.h"
#include "platform/ui/print/WindowImagePrinter.h"
#include "schedule/Calfuncs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Captions and texts of the window.
namespace text {
const char* const kCaption = "Planning Grid";
const char* const kGridOf = "Grid of %1 for %2";
const char* const kAllEvents = "all events";
const char* const kCompleted = "completed events";
const char* const kScheduled = "scheduled events (not done)";
const char* const kMultiple = "Multiple events";
const char* const kConflict = "Schedule conflict";
const char* const kGridHint = "Click on a colored cell to view events";
const char* const kPrevHint = "Previous month";
const char* const kNextHint = "Next month";
const char* const kNowHint = "This month";
const char* const kIntervals[] = {"15 Minute Interval", "30 Minute Interval", "1 Hour Interval"};
const char* const kClose = "&Close";
const char* const kHelp = "&Help";
const char* const kPrint = "&Print";
const char* const kPrintHint = "Print this page";
const char* const kToday = "Today";
const char* const kCall = "Calls";
const char* const kLetter = "Letters";
const char* const kMeeting = "Meetings";
const char* const kTodo = "To-dos";
const char* const kNow = "Now";
const char* const kWeekdayLetters = "SMTWTFS";
}  // namespace text

QString tr8(const char* s) { return QString::fromUtf8(s); }

// Settings file section and keys.
const char* const kSection = "frmTaskGrid";
// These keys live under the frmTaskGrid section: Hours holds the interval box's index, and the
// other four record whether each kind box is ticked.
const char* const kHours = "Hours";
const char* const kCalls = "Calls";
const char* const kLetters = "Letters";
const char* const kMeetings = "Meetings";
const char* const kTodos = "Todos";

constexpr int kHelpContext = 5115;
constexpr int kFloatItemHeight = 15;
constexpr int kFloatWidth = 380;
// Lines of the floating list are cut to this many characters.
constexpr int kFloatLineLimit = 100;

// Cell texts.
const QString kWeekend = QStringLiteral("w");
// A free cell holds nothing, the today mark or the weekend mark. An occupied cell holds a kind
// letter (c, L, m or t), or the many mark when events share a slot.
const QString kTodayMark = QStringLiteral("T");
const QString kMany = QStringLiteral("*");

const QColor kBlue(0x00, 0x00, 0xFF);
const QColor kPurple(0x80, 0x00, 0x80);
const QColor kGreen(0x00, 0x80, 0x00);
const QColor kFuchsia(0xFF, 0x00, 0xFF);
const QColor kRed(0xFF, 0x00, 0x00);
const QColor kLightGrey(0xE1, 0xE1, 0xE1);
const QColor kLime(0x00, 0xFF, 0x00);
const QColor kWhite(0xFF, 0xFF, 0xFF);

// Free means no event has been stamped there; the today and weekend marks only colour empty slots.
bool isFree(const QString& cell) { return cell.isEmpty() || cell == kTodayMark || cell == kWeekend; }

// A slot's start, `minutes` after midnight, in the run's time format.
QString slotText(int minutes) {
  // Minutes wrap at one day, so 1440 prints like 0.
  return QTime(0, 0).addSecs(minutes % (24 * 60) * 60).toString(utility::LongTimeFormat());
}

// These convert the table's day numbers through utility::dateOfDay and its milliseconds since
// midnight into Qt values.
QDate dateOf(const dbe::Field& f) { return utility::dateOfDay(f.asDate().day); }
QTime timeOf(const dbe::Field& f) { return QTime::fromMSecsSinceStartOfDay(f.asTime().ms); }
QString textOf(const dbe::Cursor& c, const char* name) {
  return QString::fromStdString(c.fieldByName(name).asString());
}

void colourLabel(QLabel* label, const QColor& colour) {
  label->setAutoFillBackground(true);
  QPalette p = label->palette();
  p.setColor(QPalette::Window, colour);
  label->setPalette(p);
}

}  // namespace

// ---- the grid view ----------------------------------------------------------

TaskGridView::TaskGridView(QWidget* parent) : QAbstractScrollArea(parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont f = font();
  f.setPixelSize(10);
  setFont(f);
  // Fixed and body cells both start in the button colour; setColors changes them.
  fixed_ = palette().color(QPalette::Button);
  normal_ = fixed_;
}

void TaskGridView::setGridSize(int cols, int rows) {
  // The first column's width survives a resize, so the time column keeps the width set last. Every
  // other column goes back to kCellSize, and all texts and the selection are cleared.
  const int first = widths_.isEmpty() ? kCellSize : widths_.first();
  cols_ = qMax(0, cols);
  rows_ = qMax(0, rows);
  cells_ = QStringList(cols_ * rows_);
  widths_ = QList<int>(cols_, kCellSize);
  if (cols_ > 0) widths_[0] = first;
  selectedCol = selectedRow = -1;
  updateScrollBar();
  viewport()->update();
}

QString TaskGridView::cell(int col, int row) const {
  if (col < 0 || col >= cols_ || row < 0 || row >= rows_) return QString();
  return cells_[row * cols_ + col];
}

void TaskGridView::setCell(int col, int row, const QString& text) {
  if (col < 0 || col >= cols_ || row < 0 || row >= rows_) return;
  cells_[row * cols_ + col] = text;
  viewport()->update();
}

int TaskGridView::colWidth(int col) const { return col >= 0 && col < cols_ ? widths_[col] : 0; }

void TaskGridView::setColWidth(int col, int width) {
  if (col < 0 || col >= cols_) return;
  widths_[col] = width;
  viewport()->update();
}

void TaskGridView::setColors(const QColor& fixed, const QColor& normal) {
  fixed_ = fixed;
  normal_ = normal;
  viewport()->update();
}

int TaskGridView::fullWidth() const {
  int w = 0;
  for (int x : widths_) w += x;
  return w;
}

// Rows below kFixedRows never scroll. The scroll bar value counts scrolled body rows, so topRow is
// the first body row drawn under the fixed band.
int TaskGridView::topRow() const { return kFixedRows + verticalScrollBar()->value(); }

void TaskGridView::setTopRow(int row) { verticalScrollBar()->setValue(row - kFixedRows); }

int TaskGridView::visibleRows() const {
  // Only whole body rows are counted; a partly visible last row does not count.
  return qMax(0, (viewport()->height() - kFixedRows * kCellSize) / kCellSize);
}

void TaskGridView::updateScrollBar() {
  const int visible = visibleRows();
  // With R rows, F fixed and V visible, the bar runs from 0 to R - F - V, so the last body row can
  // scroll into the bottom place.
  verticalScrollBar()->setRange(0, qMax(0, rows_ - kFixedRows - visible));
  verticalScrollBar()->setPageStep(qMax(1, visible));
  verticalScrollBar()->setSingleStep(1);
}

QRect TaskGridView::cellRect(int col, int row) const {
  if (col < 0 || col >= cols_ || row < 0 || row >= rows_) return QRect();
  int x = 0;
  for (int c = 0; c < col; ++c) x += widths_[c];
  int y = row * kCellSize;
  // A body row scrolled out above, or starting below the viewport, gets an empty rectangle, and
  // paintEvent skips it.
  if (row >= kFixedRows) {
    if (row < topRow()) return QRect();
    y = (kFixedRows + row - topRow()) * kCellSize;
    if (y >= viewport()->height()) return QRect();
  }
  return QRect(x, y, widths_[col], kCellSize);
}

bool TaskGridView::cellAt(const QPoint& pos, int& col, int& row) const {
  if (pos.x() < 0 || pos.y() < 0) return false;
  // A y inside the fixed band maps straight to its row; below it, the offset is added to topRow.
  // The column is the first one whose running width passes x.
  row = pos.y() / kCellSize;
  if (row >= kFixedRows) row = row - kFixedRows + topRow();
  if (row >= rows_) return false;
  int x = 0;
  for (col = 0; col < cols_; ++col) {
    x += widths_[col];
    if (pos.x() < x) return true;
  }
  return false;
}

void TaskGridView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), palette().color(QPalette::Window));
  const QColor lines = palette().color(QPalette::Mid);
  QList<int> rows;
  // The fixed band is drawn first, then body rows from topRow until the next one would start below
  // the viewport.
  for (int r = 0; r < qMin(kFixedRows, rows_); ++r) rows.append(r);
  for (int r = topRow(); r < rows_ && (kFixedRows + r - topRow()) * kCellSize < viewport()->height(); ++r) {
    rows.append(r);
  }
  for (int row : rows) {
    for (int col = 0; col < cols_; ++col) {
      const QRect r = cellRect(col, row);
      if (r.isEmpty()) continue;
      // Each cell gets the base fill and its text before drawCell. TfrmTaskGrid's hook then fills
      // day cells over that text, so body cells show only their colour while header and time texts
      // stay visible.
      p.fillRect(r, row < kFixedRows || col < kFixedCols ? fixed_ : normal_);
      p.setPen(palette().color(QPalette::WindowText));
      p.drawText(r.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, cell(col, row));
      if (drawCell) {
        p.save();
        // save and restore keep the hook's pen and brush from reaching the grid lines drawn next.
        drawCell(p, r, col, row);
        p.restore();
      }
      p.setPen(lines);
      p.drawLine(r.topRight(), r.bottomRight());
      p.drawLine(r.bottomLeft(), r.bottomRight());
    }
  }
}

void TaskGridView::mousePressEvent(QMouseEvent* event) {
  // The global press point is kept for placing the floating list.
  pressPoint = event->globalPosition().toPoint();
  int col = -1, row = -1;
  const bool onCell = cellAt(event->position().toPoint(), col, row);
  // Only body cells the selectCell hook accepts become selected. Any other press clears
  // selectedRow, which gridClick reads as no selection; clicked is emitted either way.
  if (onCell && row >= kFixedRows && col >= kFixedCols && selectCell && selectCell(col, row)) {
    selectedCol = col;
    selectedRow = row;
  } else {
    selectedRow = -1;
  }
  viewport()->update();
  emit clicked();
}

void TaskGridView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollBar();
}

void TaskGridView::scrollContentsBy(int, int) {
  // The whole viewport is repainted rather than shifted. scrolled lets the owner hide the floating
  // list, which was placed against the old contents.
  viewport()->update();
  emit scrolled();
}

// ---- the window -------------------------------------------------------------

TfrmTaskGrid::TfrmTaskGrid(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr8(text::kCaption));

  grid = new TaskGridView;
  grid->setToolTip(tr8(text::kGridHint));
  grid->drawCell = [this](QPainter& p, const QRect& r, int col, int row) { gridDrawCell(p, r, col, row); };
  grid->selectCell = [this](int col, int row) { return gridSelectCell(col, row); };
  connect(grid, &TaskGridView::clicked, this, &TfrmTaskGrid::gridClick);
  lbFloat = new QListWidget(this);
  lbFloat->hide();
  lbFloat->setUniformItemSizes(true);
  QFont small = lbFloat->font();
  small.setPixelSize(11);
  lbFloat->setFont(small);
  connect(grid, &TaskGridView::scrolled, lbFloat, &QWidget::hide);

  // Legend and kind boxes.
  pnlLegend = new QWidget;
  pnlLegend->setAutoFillBackground(true);
  auto* legend = new QHBoxLayout(pnlLegend);
  const auto swatch = [] {
    auto* l = new QLabel;
    l->setFixedSize(15, 15);
    return l;
  };
  lblCallColor = swatch();
  lblLtrColor = swatch();
  lblMtgColor = swatch();
  lblTodoColor = swatch();
  lblConflictColor = swatch();
  lblTodayColor = swatch();
  cbCall = new QCheckBox(tr8(text::kCall));
  cbLetter = new QCheckBox(tr8(text::kLetter));
  cbMeeting = new QCheckBox(tr8(text::kMeeting));
  cbTodo = new QCheckBox(tr8(text::kTodo));
  lblConflict = new QLabel(tr8(text::kMultiple));
  for (auto [colour, box] : {std::pair{lblCallColor, cbCall}, std::pair{lblLtrColor, cbLetter},
                             std::pair{lblMtgColor, cbMeeting}, std::pair{lblTodoColor, cbTodo}}) {
    legend->addWidget(colour);
    legend->addWidget(box);
    // All four boxes share one slot, and that slot rereads every box.
    connect(box, &QCheckBox::clicked, this, &TfrmTaskGrid::cbCallClick);
  }
  legend->addWidget(lblConflictColor);
  legend->addWidget(lblConflict);
  legend->addWidget(lblTodayColor);
  legend->addWidget(new QLabel(tr8(text::kToday)));
  legend->addStretch();

  sbPrev = new QToolButton;
  sbPrev->setArrowType(Qt::LeftArrow);
  sbPrev->setToolTip(tr8(text::kPrevHint));
  sbNext = new QToolButton;
  sbNext->setArrowType(Qt::RightArrow);
  sbNext->setToolTip(tr8(text::kNextHint));
  sbNow = new QToolButton;
  sbNow->setText(tr8(text::kNow));
  sbNow->setToolTip(tr8(text::kNowHint));
  connect(sbPrev, &QToolButton::clicked, this, &TfrmTaskGrid::sbPrevClick);
  connect(sbNext, &QToolButton::clicked, this, &TfrmTaskGrid::sbNextClick);
  connect(sbNow, &QToolButton::clicked, this, &TfrmTaskGrid::sbNowClick);
  cbInterval = new QComboBox;
  for (const char* item : text::kIntervals) cbInterval->addItem(tr8(item));
  connect(cbInterval, &QComboBox::activated, this, &TfrmTaskGrid::cbIntervalClick);

  btClose = new QPushButton(tr8(text::kClose));
  btHelp = new QPushButton(tr8(text::kHelp));
  btPrint = new QPushButton(tr8(text::kPrint));
  btPrint->setToolTip(tr8(text::kPrintHint));
  for (QPushButton* b : {btClose, btHelp, btPrint}) b->setAutoDefault(false);
  connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(btHelp, &QPushButton::clicked, this, &TfrmTaskGrid::btHelpClick);
  connect(btPrint, &QPushButton::clicked, this, &TfrmTaskGrid::btPrintClick);

  auto* controls = new QHBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{sbPrev, sbNow, sbNext, cbInterval}) controls->addWidget(w);
  controls->addStretch();
  for (QWidget* w : std::initializer_list<QWidget*>{btPrint, btHelp, btClose}) controls->addWidget(w);
  auto* all = new QVBoxLayout(this);
  all->addWidget(pnlLegend);
  all->addWidget(grid, 1);
  all->addLayout(controls);
  resize(640, 560);

  // The lookup fields pull in the contact's first name, last name, company and DB through Recno;
  // fillFloatingListBox reads them by these names.
  tbl = dbe::Session::instance().database(globals::kAlias).table(tables::kEvent);
  tbl->addLookupField("first", tables::kContact, "Recno", "Recno", "FirstName", 15);
  tbl->addLookupField("last", tables::kContact, "Recno", "Recno", "LastName", 15);
  tbl->addLookupField("company", tables::kContact, "Recno", "Recno", "Company", 25);
  tbl->addLookupField("DB", tables::kContact, "Recno", "Recno", "DB", 8);

  WinPlace1 = new TWinPlace(this);
  WinPlace1->IniFileName = utility::SettingsFilePath();
  WinPlace1->Section = QString::fromLatin1(kSection);
  WinPlace1->Identifier = QStringLiteral("frmNote");
  WinPlace1->centreWhenNotInSettingsFile();

  const sys::WinIniFile ini(utility::SettingsFilePath());
  // Index 0 is 15 minutes, 1 is 30 and 2 is one hour; a stored value out of range falls back to 30
  // minutes.
  int hours = ini.readInteger(kSection, kHours, 1);
  if (hours < 0 || hours > 2) hours = 1;
  cbInterval->setCurrentIndex(hours);
  cbCall->setChecked(ini.readBool(kSection, kCalls, true));
  cbLetter->setChecked(ini.readBool(kSection, kLetters, true));
  cbMeeting->setChecked(ini.readBool(kSection, kMeetings, true));
  cbTodo->setChecked(ini.readBool(kSection, kTodos, true));
}

TfrmTaskGrid::~TfrmTaskGrid() {
  // An unwritable settings file is reported. A registry failure while saving the placement is
  // ignored.
  try {
    sys::WinIniFile ini(utility::SettingsFilePath());
    ini.writeInteger(kSection, kHours, cbInterval->currentIndex());
    ini.writeBool(kSection, kCalls, cbCall->isChecked());
    ini.writeBool(kSection, kLetters, cbLetter->isChecked());
    ini.writeBool(kSection, kMeetings, cbMeeting->isChecked());
    ini.writeBool(kSection, kTodos, cbTodo->isChecked());
  } catch (const sys::IniFileError& e) {
    // The settings file cannot be written: said, and the window closes all
    // the same.
    ui::showException(e);
  }
  try {
    WinPlace1->SavePlacement();
  } catch (const sys::RegistryError&) {
  }
}

void TfrmTaskGrid::showEvent(QShowEvent* event) {
  // FormShow runs before QDialog::showEvent, so the grid is built and the placement restored
  // before the base class handles the show.
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void TfrmTaskGrid::FormShow() {
  // rowMinutes and rowsPerDay must be set before the grid is laid out. A month not yet chosen
  // starts at today.
  initGlobals();
  if (!gridMonth.isValid()) gridMonth = common::Today();
  try {
    // A table that fails to open is reported and left closed; fillGrid and fillFloatingListBox
    // then do nothing.
    if (!tbl->isOpen()) tbl->open(dbe::OpenMode::Shared);
  } catch (const dbe::Error& e) {
    utility::ShowErrorBox(QString::fromStdString(e.what()), this);
  }
  // The show flags set by the caller replace the ticks the constructor read from the settings
  // file.
  cbCall->setChecked(showCalls);
  cbLetter->setChecked(showLetters);
  cbMeeting->setChecked(showMeetings);
  cbTodo->setChecked(showTodos);
  // setGridSize keeps the first column's width, so this one-column reset puts the time column back
  // to three cells; initGrid widens it again where the time texts need more room.
  grid->setGridSize(1, 0);
  grid->setColWidth(0, 3 * TaskGridView::kCellSize);
  // The filter is set before cbIntervalClick builds and fills the grid, so the first fill already
  // sees only the chosen events.
  doFilter();
  cbIntervalClick();
  colourLabel(lblCallColor, kBlue);
  colourLabel(lblLtrColor, kPurple);
  colourLabel(lblMtgColor, kGreen);
  colourLabel(lblTodoColor, kFuchsia);
  colourLabel(lblConflictColor, kRed);
  colourLabel(lblTodayColor, kLime);
  WinPlace1->RestorePlacement();
}

void TfrmTaskGrid::initGlobals() {
  switch (cbInterval->currentIndex()) {
    // Each interval covers 24 hours: 96 rows of 15 minutes, 48 of 30 or 24 of 60.
    case 0: rowMinutes = 15; rowsPerDay = 96; break;
    case 2: rowMinutes = 60; rowsPerDay = 24; break;
    default: rowMinutes = 30; rowsPerDay = 48; break;
  }
}

void TfrmTaskGrid::cbIntervalClick() {
  initGlobals();
  showNewGrid();
  // For 15-minute rows, 61 / 15 * 7 + 2 = 30, and row 30 starts (30 - 2) * 15 = 420 minutes after
  // midnight. For 30-minute rows, 2 * 7 + 2 = 16, and (16 - 2) * 30 = 420. Hour rows keep the top.
  if (rowMinutes == 15 || rowMinutes == 30) grid->setTopRow(61 / rowMinutes * 7 + 2);   // the 07:00 row
  lbFloat->hide();
}

void TfrmTaskGrid::doFilter() {
  QStringList kinds;
  const std::pair<bool, const char*> ticked[] = {
      {showCalls, "CALL"}, {showLetters, "LETTER"}, {showMeetings, "MEETING"}, {showTodos, "TO-DO"}};
  for (const auto& [on, kind] : ticked) {
    if (on) kinds << QStringLiteral("Type = \"%1\"").arg(QLatin1String(kind));
  }
  // With no kind ticked the kind part matches no row.
  const QString kindPart = kinds.isEmpty() ? QStringLiteral("Type = \"booga\"") : kinds.join(QLatin1String(" OR "));
  QString state;
  // completedOnly wins over allEvents; with neither set, only events not completed are shown.
  if (completedOnly) {
    state = QStringLiteral("(Type <> \"NOTE\" AND Completed = \"T\")");
  } else if (allEvents) {
    state = QStringLiteral("Type <> \"NOTE\"");
  } else {
    state = QStringLiteral("Completed <> \"T\"");
  }
  try {
    // Example: with calls and to-dos ticked and neither flag set, the filter is Completed <> "T"
    // AND (Type = "CALL" OR Type = "TO-DO").
    tbl->setFilter((state + QStringLiteral(" AND (") + kindPart + QLatin1Char(')')).toStdString());
    tbl->setFiltered(true);
  } catch (const dbe::Error& e) {
    utility::ShowErrorBox(QString::fromStdString(e.what()), this);
  }
}

void TfrmTaskGrid::showNewGrid() {
  // The wait cursor covers building and filling the grid.
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  initGrid(gridMonth);
  fillGrid();
  QGuiApplication::restoreOverrideCursor();
  lblConflict->setText(tr8(text::kMultiple));
  // The caption names the events the filter shows.
  QString which;
  if (completedOnly) {
    which = tr8(text::kCompleted);
  } else if (allEvents) {
    which = tr8(text::kAllEvents);
  } else {
    which = tr8(text::kScheduled);
    // Only the scheduled view calls a shared slot a conflict; the other views call it multiple
    // events.
    lblConflict->setText(tr8(text::kConflict));
  }
  setWindowTitle(tr8(text::kGridOf).arg(which, utility::NamesLocale().toString(gridMonth, QStringLiteral("MMMM yyyy"))));
  const int frame = 2 * grid->frameWidth();
  // The grid asks for room for every column, its scroll bar and its frame on both sides, so no day
  // column is cut off.
  grid->setMinimumWidth(grid->fullWidth() + grid->verticalScrollBar()->sizeHint().width() + frame);
}

void TfrmTaskGrid::initGrid(const QDate& date) {
  month_ = date.month();
  year_ = date.year();
  days_ = calfuncs::DaysInMonth(month_, year_);
  // Two header rows, day number and weekday letter, sit above the slots. A time column stands on
  // each side of the days: column 0 and column days_ + 1.
  const int rows = rowsPerDay + 2, cols = days_ + 2, last = cols - 1;
  grid->setGridSize(cols, rows);

  const QString letters = tr8(text::kWeekdayLetters);
  const int firstWeekday = calfuncs::DayOfWeek(QDate(year_, month_, 1));
  for (int day = 1; day <= days_; ++day) {
    grid->setCell(day, 0, QString::number(day));
    // Day 1 takes the letter at position firstWeekday - 1 of the string, and each later day takes
    // the next one, wrapping after seven.
    grid->setCell(day, 1, letters.mid((firstWeekday - 1 + day - 1) % 7, 1));
  }
  grid->setCell(last, 0, QString());
  grid->setCell(last, 1, QString());

  const QDateTime now = common::Now();
  const qint64 nowMs = now.time().msecsSinceStartOfDay();
  // The time columns as wide as their widest time, at least three cells.
  int timeWidth = 3 * TaskGridView::kCellSize;
  for (int r = 2; r < rows; ++r) {
    const int start = (r - 2) * rowMinutes;
    QString left = slotText(start), right = left;
    const qint64 startMs = qint64(start) * 60000, endMs = startMs + qint64(rowMinutes) * 60000;
    // The slot containing the current time gets '>' after its left label and '<' before its right
    // one; gridDrawCell looks for '>' to outline that slot.
    if (r < rows - 1 && startMs < nowMs && nowMs < endMs) {
      left += QLatin1Char('>');
      right.prepend(QLatin1Char('<'));
    }
    grid->setCell(0, r, left);
    grid->setCell(last, r, right);
    // Six pixels of padding are added to the text's width.
    timeWidth = qMax(timeWidth, grid->fontMetrics().horizontalAdvance(left) + 6);
  }
  grid->setColWidth(0, timeWidth);
  grid->setColWidth(last, timeWidth);

  const QDate today = now.date();
  const bool thisMonth = today.month() == month_ && today.year() == year_;
  for (int day = 1; day <= days_; ++day) {
    QString free;
    // Saturday and Sunday both carry the letter S, so both are marked as weekend; today's mark
    // replaces the weekend mark.
    if (grid->cell(day, 1) == QLatin1String("S")) free = kWeekend;
    if (thisMonth && day == today.day()) free = kTodayMark;
    for (int r = 2; r < rows; ++r) grid->setCell(day, r, free);
  }
}

void TfrmTaskGrid::fillGrid() {
  if (!tbl->isOpen()) return;
  // Controls on the shared cursor are disabled while it moves, and enabled again on both the
  // normal and the error path.
  dbe::Cursor& c = *tbl;
  const QDate first(year_, month_, 1);
  const QDate last(year_, month_, days_);
  c.disableControls();
  try {
    c.setIndexName("iDate");
    // The walk starts where findNearest lands for the month's first day on the date index. It
    // stops at the first event after the last day, at the end of the table, or when next fails.
    c.findNearest({dbe::Date{utility::dayOfDate(first)}});
    while (!c.isEmpty() && !c.eof()) {
      const QDate d = dateOf(c.fieldByName("EventDate"));
      if (d > last) break;
      putOnGrid(static_cast<int>(c.fieldByName("Duration").asInteger()), textOf(c, "Type"),
                timeOf(c.fieldByName("EventTime")), d);
      if (!c.next()) break;
    }
  } catch (const dbe::Error& e) {
    c.enableControls();
    utility::ShowErrorBox(QString::fromStdString(e.what()), this);
    return;
  }
  c.enableControls();
}

void TfrmTaskGrid::dayTime2RowCol(const QDate& day, const QTime& time, int& row, int& col) const {
  col = day.day();
  const QTime t = time.isValid() ? time : QTime(0, 0);
  // Minutes snap to a slot start before the row is computed. With 30-minute rows, 9:40 snaps to
  // 9:30, giving row (540 + 30) / 30 + 2 = 21; with 15-minute rows it snaps to 9:45, giving row
  // (540 + 45) / 15 + 2 = 41. Hour rows drop the minutes, and no time counts as midnight.
  const int m = t.minute();
  int snapped = 0;
  if (rowMinutes == 30) {
    snapped = m < 15 ? 0 : 30;
  } else if (rowMinutes == 15) {
    snapped = m < 8 ? 0 : m < 23 ? 15 : m < 38 ? 30 : 45;
  }
  row = (t.hour() * 60 + snapped) / rowMinutes + 2;
}

void TfrmTaskGrid::rowCol2DayTime(int row, int col, QTime& time, int& day) const {
  const int minutes = (row - 2) * rowMinutes;
  // The row after the last slot works out to 1440 minutes and maps to 23:59.
  time = minutes >= 24 * 60 ? QTime(23, 59) : QTime(minutes / 60, minutes % 60);
  day = col;
}

int TfrmTaskGrid::duration2rows(int minutes) const {
  if (minutes < 0) return -1;   // marks nothing
  // One minute is taken off before dividing, so a duration that exactly fills its slots does not
  // spill into the next. At 30-minute rows, 30 minutes gives 29 / 30 = 0 extra rows and 31 gives
  // 1; at 15-minute rows, 60 minutes gives 59 / 15 = 3, four rows in all. Negative durations make
  // the marking loop run zero times.
  return (minutes > 1 ? minutes - 1 : minutes) / rowMinutes;
}

void TfrmTaskGrid::putOnGrid(int duration, const QString& kind, const QTime& time, const QDate& date) {
  // Events outside the grid's month are ignored.
  if (date.month() != month_ || date.year() != year_) return;
  int row = 0, col = 0;
  dayTime2RowCol(date, time, row, col);
  QString letter;
  if (kind == QLatin1String("CALL")) letter = QStringLiteral("c");
  else if (kind == QLatin1String("LETTER")) letter = QStringLiteral("L");
  else if (kind == QLatin1String("MEETING")) letter = QStringLiteral("m");
  else if (kind == QLatin1String("TO-DO")) letter = QStringLiteral("t");
  const int lastRow = grid->rowCount() - 1;
  // The start row and duration2rows more are marked, never past the last row, so a long event late
  // in the day is cut at midnight rather than carried into the next day.
  for (int r = row; r <= row + duration2rows(duration) && r <= lastRow; ++r) {
    const QString now = grid->cell(col, r);
    // An occupied row turns into the many mark: a second 9:00 call on 30-minute rows finds "c" in
    // row 20 and leaves "*". A kind with no letter still causes such a clash but leaves free rows
    // as they are.
    if (!isFree(now)) {
      grid->setCell(col, r, kMany);
    } else if (!letter.isEmpty()) {
      grid->setCell(col, r, letter);
    }
  }
}

QString TfrmTaskGrid::cells(int col, int row) const { return grid->cell(col, row); }

QColor TfrmTaskGrid::cellColor(int col, int row) const {
  // Header rows and both time columns get no colour, so they keep the view's own fill.
  if (col < 1 || col > days_ || row < 2 || row >= grid->rowCount()) return QColor();
  const QString t = grid->cell(col, row);
  if (t == QLatin1String("c")) return kBlue;
  if (t == QLatin1String("L")) return kPurple;
  if (t == QLatin1String("m")) return kGreen;
  if (t == QLatin1String("t")) return kFuchsia;
  if (t == kMany) return kRed;
  if (t == kWeekend) return kLightGrey;
  if (t == kTodayMark) return kLime;
  return kWhite;
}

void TfrmTaskGrid::gridDrawCell(QPainter& painter, const QRect& rect, int col, int row) {
  const int last = grid->colCount() - 1;
  // In the time columns only the current slot is drawn on. Both sides get the lime outline because
  // the test reads column 0's text.
  if (col == 0 || col == last) {
    if (grid->cell(0, row).contains(QLatin1Char('>'))) {
      painter.setPen(QPen(kLime, 2));
      painter.drawRect(rect.adjusted(1, 1, -1, -1));
    }
    return;
  }
  const QColor fill = cellColor(col, row);
  if (fill.isValid()) painter.fillRect(rect, fill);
}

bool TfrmTaskGrid::gridSelectCell(int col, int row) {
  const int last = grid->colCount() - 1;
  // Header rows and both time columns are refused, and so are empty and today-only cells;
  // weekend-marked cells pass this test.
  if (col == last || col < 1 || row < 2) return false;
  const QString t = grid->cell(col, row);
  return !t.isEmpty() && t != kTodayMark;
}

void TfrmTaskGrid::gridClick() {
  lbFloat->hide();
  if (grid->selectedRow < 0) return;
  const int lines = fillFloatingListBox();
  if (lines == 0) return;
  const QPoint at = mapFromGlobal(grid->pressPoint);
  // One line gets 20 pixels and two get 40; three or more get 60, and the list scrolls to the
  // rest.
  const int height = lines < 3 ? lines * 20 : 60;
  int left = at.x() + 15;
  const int gridRight = grid->x() + grid->width();
  // When the list would pass the grid's right edge, it is pulled left so it ends 15 pixels inside
  // the grid's width.
  if (left + kFloatWidth > gridRight) left = grid->width() - kFloatWidth - 15;
  lbFloat->setGeometry(left, at.y() + 10, kFloatWidth, height);
  lbFloat->show();
  lbFloat->raise();
}

int TfrmTaskGrid::fillFloatingListBox() {
  lbFloat->clear();
  const int col = grid->selectedCol, sel = grid->selectedRow;
  const int rows = grid->rowCount();
  // There is nothing to list without a selected day cell or an open table.
  if (sel < 2 || col < 1 || col > days_ || !tbl->isOpen()) return 0;

  // The contiguous block of occupied rows around the selected one.
  int above = 1;
  // above ends as the first free row at or above the selected one, or stays 1 when the block
  // reaches the first slot. below is likewise the first free row at or under it, or the row count.
  for (int r = sel; r >= 2; --r) {
    if (isFree(grid->cell(col, r))) {
      above = r;
      break;
    }
  }
  int below = rows;
  for (int r = sel; r < rows; ++r) {
    if (isFree(grid->cell(col, r))) {
      below = r;
      break;
    }
  }
  QTime start, end;
  int day = 0;
  // The window runs from the start of the free row above the block to the start of the row after
  // the free row below. Example with 30-minute rows: occupied rows 20 and 21 (09:00 and 09:30)
  // with free rows 19 and 22 give 08:30 to 10:30, which is row 23.
  rowCol2DayTime(above <= 1 ? 2 : above, col, start, day);
  const int endRow = below + 1 < rows ? below + 1 : below;
  rowCol2DayTime(endRow, col, end, day);
  // A block running to the end of the day takes every time left in it.
  if ((endRow - 2) * rowMinutes >= 24 * 60) end = QTime(23, 59, 59, 999);
  const bool toEndOfDay = end == QTime(23, 59, 59, 999);

  const QDate date(year_, month_, day);
  dbe::Cursor& c = *tbl;
  c.disableControls();
  try {
    c.setIndexName("iDateTime");
    // The walk seeks the date and start time on the date-time index, then moves forward until
    // another day or an event at or past end.
    c.findNearest({dbe::Date{utility::dayOfDate(date)}, dbe::Time{start.msecsSinceStartOfDay()}});
    while (!c.isEmpty() && !c.eof()) {
      if (dateOf(c.fieldByName("EventDate")) != date) break;
      const QTime t = timeOf(c.fieldByName("EventTime"));
      if (toEndOfDay ? t > end : t >= end) break;
      if (t >= start) {
        const int duration = static_cast<int>(c.fieldByName("Duration").asInteger());
        const QString kind = textOf(c, "Type");
        const bool done = c.fieldByName("Completed").asBoolean();
        // Each line holds the day, the DB value with its first letter capitalised, the time, the
        // duration in brackets when above zero, the done or to-do verb for the kind, and the
        // contact's names.
        const QString line =
            QStringLiteral("%1 - %2 %3%4 %5 %6")
                .arg(QString::number(day), calfuncs::CapitalizeFirstLetter(textOf(c, "DB")),
                     t.toString(utility::LongTimeFormat()),
                     duration > 0 ? QStringLiteral(" (") + utility::MinutesToText(duration) + QLatin1Char(')')
                                  : QString(),
                     done ? common::EventDoneVerb(kind) : common::EventToDoVerb(kind),
                     common::JoinNameParts(textOf(c, "first"), textOf(c, "last"), textOf(c, "company")));
        lbFloat->addItem(line.left(kFloatLineLimit));
      }
      if (!c.next()) break;
    }
  } catch (const dbe::Error& e) {
    c.enableControls();
    utility::ShowErrorBox(QString::fromStdString(e.what()), this);
    // On a database error the lines gathered so far are still returned and shown.
    return lbFloat->count();
  }
  c.enableControls();
  return lbFloat->count();
}

// ---- kind boxes and months --------------------------------------------------

void TfrmTaskGrid::cbCallClick() {
  // Any kind box rereads all four, refilters the table and rebuilds the grid.
  showCalls = cbCall->isChecked();
  showLetters = cbLetter->isChecked();
  showMeetings = cbMeeting->isChecked();
  showTodos = cbTodo->isChecked();
  doFilter();
  showNewGrid();
  lbFloat->hide();
}

void TfrmTaskGrid::sbPrevClick() {
  // The month buttons move gridMonth and rebuild; the filter stays as it is.
  gridMonth = common::FirstOfPreviousMonth(gridMonth);
  showNewGrid();
  lbFloat->hide();
}

void TfrmTaskGrid::sbNextClick() {
  gridMonth = common::FirstOfNextMonth(gridMonth);
  showNewGrid();
  lbFloat->hide();
}

void TfrmTaskGrid::sbNowClick() {
  gridMonth = common::Today();
  showNewGrid();
  lbFloat->hide();
}

// ---- printing and help ------------------------------------------------------

void TfrmTaskGrid::setWhite(bool white) {
  const QColor face = palette().color(QPalette::Button);
  const QColor colour = white ? kWhite : face;
  // Header and body cells take the same colour, white for printing or the button face otherwise;
  // the legend panel follows.
  grid->setColors(colour, colour);
  QPalette p = pnlLegend->palette();
  p.setColor(QPalette::Window, white ? kWhite : palette().color(QPalette::Window));
  pnlLegend->setPalette(p);
}

void TfrmTaskGrid::btPrintClick() {
  // The printer gets setWhite as its hook for switching the window to white and back.
  ui::print::printWindowImage(this, [this](bool white) { setWhite(white); });
}

void TfrmTaskGrid::btHelpClick() {
  // showHelp is a hook set from outside; when it is unset, Help does nothing.
  if (showHelp) showHelp(kHelpContext);
}
