/*
 * Runs the calendar window, which has three pages. The day page shows 96 quarter-hour slots with a
 * list of one slot's events; the month page shows a grid with the chosen day's events listed
 * below; the year page shows twelve small month calendars. Each redraw walks EVENT.DB's open rows
 * on the date index and turns them into tab-separated lines (slot or day, day number, time, recno,
 * type) that name each row's key. The lists, opening an event and drag-and-drop moves all work
 * from these lines, and moveRow finds the row again through them. shown_ and the kind check boxes
 * drive every redraw, and busy flags stop redraws and drag steps from re-entering while they run.
 */
#include "schedule/Calscr.h"

#include "core/ContactScreen.h"
#include "core/MainUtil.h"
#include "core/ScreenFonts.h"
#include "core/Common.h"
#include "core/Globals.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "platform/dbe/Dbe.h"
#include "platform/dbe/WalkFields.h"
#include "platform/ui/Application.h"
#include "platform/ui/Help.h"
#include "platform/ui/print/PageRecorder.h"
#include "platform/ui/print/PrintJob.h"
#include "platform/ui/print/ReportCanvas.h"
#include "platform/ui/print/WindowImagePrinter.h"
#include "schedule/Addevent.h"
#include "schedule/Calfuncs.h"
#include "schedule/Calpick1.h"
#include "schedule/Grtask.h"
#include "schedule/Picklist.h"
#include "schedule/Split2.h"

#include <cassert>
#include <QApplication>
#include <QCheckBox>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QHash>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <string>
#include <vector>

namespace {

using mainutil::fieldDate;
using mainutil::fieldText;
using mainutil::fieldTime;
using mainutil::tr8;

// The window's texts.
const char* const kCaption = "Calendar";
// Tab captions in page order. Their indexes are the vDay, vMonth and vYear values that
// setCurrentIndex and OvcNotebook1PageChange use.
const char* const kPages[] = {"&Day View", "&Month View", "&Year View"};
// Legend captions, matched one to one with the colour squares the constructor builds in the same
// order.
const char* const kLegend[] = {"Call", "Letter", "Meeting", "To-do", "Conflict"};
const char* const kSlotHint = "Right click to schedule.  Drag/drop available.";
const char* const kMonthHint = "Drag/drop events from list of events at bottom of screen";
const char* const kListHint = "Drag selected events by dropping them to a new day on calendar. Double click for event.";
const char* const kTotal = "Total events for this day: %1";
const char* const kYearHint = "Next/previous years";
const char* const kToday = "Today";
const char* const kOrphaned = "Orphaned";
// Follows the time text: %1 is the capitalised type, %2 the contact's name and %3 its database.
const char* const kSlotItem = "%1: %2 in database %3";
// %1 is the time with " - ", %2 the type, %3 the name and %4 the database.
const char* const kDayItem = "%1 %2: %3 in %4 database";
// %1 is the time, %2 the capitalised database, %3 the type's verb and %4 the contact's name.
const char* const kYearLine = "%1 : %2 %3 %4";

// One slot per quarter hour of the day: 96 × 15 = 1440 minutes.
constexpr int kSlots = 96;
// Slot n's top is kFirstRowTop + (n - 1) × kRowStep: slot 1 at 8 and slot 96 at 1528.
constexpr int kRowStep = 16;
constexpr int kFirstRowTop = 8;
constexpr int kEditLeft = 85;
constexpr int kEditWidth = 281;
constexpr int kGlyphLeft = 67;
constexpr int kHelpDay = 5110, kHelpMonth = 4353, kHelpYear = 4354;

const QColor kWhite(0xFF, 0xFF, 0xFF), kSilver(0xC0, 0xC0, 0xC0), kLime(0, 0xFF, 0), kYellow(0xFF, 0xFF, 0);

// A line's time is "hh:mm:ss", with ".zzz" when the row's time has
// milliseconds, so that the line names its row's key exactly.
QString lineOf(int n, const QDate& date, const QTime& time, const QString& recno, const QString& type) {
  const QTime t = time.isValid() ? time : QTime(0, 0);
  // For example, a CALL for recno R1 in slot 41 at 10:00 becomes "41", the date's day number,
  // "10:00:00", "R1" and "CALL", joined by tabs; columns are read back from 1.
  return QStringList{QString::number(n), QString::number(utility::dayOfDate(date)),
                     t.toString(t.msec() ? QStringLiteral("hh:mm:ss.zzz") : QStringLiteral("hh:mm:ss")), recno, type}
      .join(QLatin1Char('\t'));
}

QString column(const QString& line, int n) { return calfuncs::GetTabColumn(line, n); }

QTime lineTime(const QString& line) {
  const QString text = column(line, 3);
  // More than 8 characters means the ".zzz" form that lineOf writes when the row's time has
  // milliseconds.
  return QTime::fromString(text, text.size() > 8 ? QStringLiteral("hh:mm:ss.zzz") : QStringLiteral("hh:mm:ss"));
}

QDate lineDate(const QString& line) { return utility::dateOfDay(column(line, 2).toInt()); }

// The start of slot n, written "hh:nn AM/PM" and read back.
QTime slotStart(int n) { return QTime::fromString(calfuncs::SlotTimeText(n - 1), QStringLiteral("hh:mm AP")); }

const char* const kNoEvents = "No events to move";
const char* const kNotRescheduled =
    "Event(s) not rescheduled.  Instead of dropping the event(s) directly on top of the month calendar, drop them on "
    "the desired date/time slot to the right of the month calendar.";
const char* const kNotMoved = "%1 of the events could not be moved: another program deleted or moved them.";
// The MIME format of the calendar's own drags. The payload is empty, because the moved rows come
// from the lines kept for the lists, and dragMessage ignores drags without this format.
const char* const kDragFormat = "application/x-ombrex-calendar-events";

// Dates cross to and from the database as utility's day numbers.
QDate dateFromDay(const dbe::Date& d) { return utility::dateOfDay(d.day); }

dbe::Value dayValue(const QDate& d) { return dbe::Value(dbe::Date{utility::dayOfDate(d)}); }

// Ranges `c` on its date index to [from, to] and walks the rows, reading
// only `fields` of them (every field when empty; another field read is
// fetched all the same).
template <typename F>
void walkDays(dbe::Cursor& c, const QDate& from, const QDate& to, F&& each, std::vector<std::string> fields = {}) {
  // The index is switched only when a different one is set, compared without regard to case.
  if (QString::fromStdString(c.indexName()).compare(QLatin1String("iDate"), Qt::CaseInsensitive) != 0)
    c.setIndexName("iDate");
  const dbe::WalkFieldsScope only(c, std::move(fields));
  c.setRange({dayValue(from)}, {dayValue(to)});   // on the range's first row
  // The cursor's filter applies as well, and an empty range ends the walk at once.
  for (; !c.isEmpty() && !c.eof(); c.next()) each(c);
}

}  // namespace

// ---- rules -------------------------------------------------------------------------------------

namespace calscr {

// The match is exact and upper case. Any other text, "NOTE" or "call" included, gives -1 and is
// therefore never shown or counted.
int KindOf(const QString& type) {
  if (type == QLatin1String("CALL")) return kCall;
  if (type == QLatin1String("LETTER")) return kLetter;
  if (type == QLatin1String("MEETING")) return kMeeting;
  if (type == QLatin1String("TO-DO")) return kTodo;
  return -1;
}

// Kinds with a count of 0 are left out. For example, 2 calls and 1 to-do give "Multiple events.
// (2 calls) (1 to-dos)", in the order calls, meetings, letters, to-dos.
QString MultipleEventsText(const Counts& counts) {
  QString text = QStringLiteral("Multiple events. ");
  const std::pair<int, const char*> parts[] = {
      {kCall, " (%1 calls)"}, {kMeeting, " (%1 mtgs)"}, {kLetter, " (%1 ltrs)"}, {kTodo, " (%1 to-dos)"}};
  for (const auto& [kind, format] : parts) {
    if (counts[kind] > 0) text += QString::fromLatin1(format).arg(counts[kind]);
  }
  return text;
}

// The names are those drawGlyph draws; any other kind gives an empty name, which setSlotGlyph
// shows as no picture.
QString GlyphName(int kind) {
  switch (kind) {
    case kCall: return QStringLiteral("TIMCALL");
    case kLetter: return QStringLiteral("TIMLETTER");
    case kMeeting: return QStringLiteral("TIMMEETING");
    case kTodo: return QStringLiteral("TIMTODO");
    default: return QString();
  }
}

// -1 and any other value take kConflictColor, the colour of the legend's Conflict square.
QColor KindColor(int kind) {
  switch (kind) {
    case kCall: return QColor(0, 0, 0xFF);
    case kLetter: return QColor(0x80, 0, 0x80);
    case kMeeting: return QColor(0, 0x80, 0);
    case kTodo: return QColor(0xFF, 0, 0xFF);
    default: return kConflictColor;
  }
}

// Drawn once per name: cells and slots ask on every repaint.
static QPixmap drawGlyph(const QString& name) {
  // Names match without regard to case. TIMREMIND uses kind -1 and so the conflict colour, and a
  // name not in the table gives a null pixmap.
  static const std::pair<const char*, std::pair<int, const char*>> glyphs[] = {
      {"TIMCALL", {kCall, "C"}},   {"TIMLETTER", {kLetter, "L"}}, {"TIMMEETING", {kMeeting, "M"}},
      {"TIMTODO", {kTodo, "T"}},   {"TIMREMIND", {-1, "!"}},
  };
  for (const auto& [glyphName, look] : glyphs) {
    if (name.compare(QLatin1String(glyphName), Qt::CaseInsensitive) != 0) continue;
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(KindColor(look.first));
    p.setPen(Qt::black);
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QLatin1String(look.second));
    return pm;
  }
  return QPixmap();
}

QPixmap Glyph(const QString& name) {
  // The cache is keyed by the upper-cased name, in step with drawGlyph's case-blind match. An
  // unknown name is cached too, as its null pixmap.
  static QHash<QString, QPixmap> drawn;
  const QString key = name.toUpper();
  auto it = drawn.find(key);
  if (it == drawn.end()) it = drawn.insert(key, drawGlyph(name));
  return *it;
}

QList<int> SlotsOf(const QTime& time, int duration) {
  const int n = calfuncs::TimeSlotOf(time.isValid() ? time : QTime(0, 0));
  QList<int> taken{n};
  if (duration > 15) {
    // Extra slots are rounded to the nearest quarter and stop at slot 96. For example, 60 minutes
    // at 10:00 gives slot 41 plus (68 / 15) - 1 = 3 more, so 41-44. 20 minutes gives 0 more, and
    // 23 minutes gives 1 more.
    const int more = (duration + 8) / 15 - 1;
    for (int i = 1; i <= more && n + i <= kSlots; ++i) taken.append(n + i);
  }
  return taken;
}

QString ShortTimeText(const QTime& time) {
  // An invalid time prints as midnight.
  return (time.isValid() ? time : QTime(0, 0)).toString(utility::LongTimeFormat());
}

}  // namespace calscr

using namespace calscr;

// ---- calendar cells ----------------------------------------------------------------------------

CalendarCells::CalendarCells(QWidget* parent, bool fixedMonth) : MonthCalendar(parent), fixedMonth_(fixedMonth) {
  // month_ and year_ hold the month last announced, so monthChanged fires only when a change of
  // date leaves that month, not on each day clicked.
  month_ = date().month();
  year_ = date().year();
  connect(this, &MonthCalendar::drawItem, this, &CalendarCells::drawDay);
  connect(this, &MonthCalendar::changed, this, [this] {
    if (date().month() == month_ && date().year() == year_) return;
    month_ = date().month();
    year_ = date().year();
    emit monthChanged();
  });
}

void CalendarCells::clearMarks() {
  marks_.clear();
  update();
}

void CalendarCells::mark(int day) {
  marks_.insert(day);
  update();
}

void CalendarCells::addGlyph(int day, const QString& name) {
  glyphs_[day].append(name);
  update();
}

void CalendarCells::clearGlyphs() {
  glyphs_.clear();
  update();
}

void CalendarCells::setHighlighted(bool on) {
  highlighted_ = on;
  QPalette p = palette();
  // The Button and WindowText colours switch with the flag. drawDay reads highlighted_ so that a
  // fixed-month calendar shows its selected day only while highlighted.
  p.setColor(QPalette::Button, on ? QApplication::palette().color(QPalette::Highlight) : kWhite);
  p.setColor(QPalette::WindowText, on ? kWhite : QColor(Qt::black));
  setPalette(p);
  update();
}

void CalendarCells::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QDate day = dateAt(event->position().toPoint());
  if (!day.isValid()) return;
  // Only left presses on a real date act. A fixed-month calendar also ignores greyed days of the
  // neighbouring months, so clicking never takes its date out of its month.
  if (fixedMonth_ && day.month() != date().month()) return;
  MonthCalendar::mousePressEvent(event);
  // Sent after the base class has handled the press.
  emit clicked();
}

void CalendarCells::drawDay(QPainter* p, const QRect& cell, const QDate& day, bool selected, bool inMonth) {
  const QPalette& pal = palette();
  // On a fixed-month calendar the selection shows only while it is highlighted, so among the
  // twelve year calendars only the highlighted month shows a selected day.
  const bool showSelected = selected && (!fixedMonth_ || highlighted_);
  QColor back = pal.color(QPalette::Base);
  // Marks are looked up by day number, so they count only for days of the shown month.
  if (inMonth && marks_.contains(day.day())) back = kYellow;
  if (showSelected) back = pal.color(QPalette::Highlight);
  p->fillRect(cell.adjusted(0, 0, -1, -1), back);
  // Fixed-month calendars leave days of other months as blank cells.
  if (!inMonth && fixedMonth_) return;
  QFont f = font();
  f.setBold(inMonth && marks_.contains(day.day()));
  p->setFont(f);
  p->setPen(showSelected ? pal.color(QPalette::HighlightedText)
                         : inMonth ? pal.color(QPalette::Text) : pal.color(QPalette::Disabled, QPalette::Text));
  // Glyphs belong to days of the month only. A day with glyphs moves its number to the top left
  // and lines its glyphs up along the bottom.
  const QStringList names = inMonth ? glyphs_.value(day.day()) : QStringList();
  if (names.isEmpty()) {
    p->drawText(cell, Qt::AlignCenter, QString::number(day.day()));
    return;
  }
  p->drawText(cell.adjusted(2, 1, -2, -1), Qt::AlignLeft | Qt::AlignTop, QString::number(day.day()));
  // The glyph size is half the cell height less 1, kept between 6 and 16: a 20-pixel cell gives 9.
  const int size = qMin(16, qMax(6, cell.height() / 2 - 1));
  int x = cell.left() + 2;
  for (const QString& name : names) {
    p->drawPixmap(QRect(x, cell.bottom() - size - 1, size, size), Glyph(name));
    x += size + 1;
  }
}

// ---- the window --------------------------------------------------------------------------------

namespace {

// Previous month, "Today" with today's date and next month for a calendar.
QWidget* makeNavigator(QWidget* parent, CalendarCells* calendar, const std::function<void()>& clicked) {
  // Each button sets the calendar's date and then calls `clicked`, so the owner redraws for the
  // new date. The Today caption holds the date the bar was built on.
  auto* bar = new QWidget(parent);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  auto* prev = new QToolButton(bar);
  prev->setArrowType(Qt::LeftArrow);
  auto* today = new QToolButton(bar);
  today->setText(tr8(kToday) + QLatin1Char(' ') + common::Today().toString(utility::ShortDateFormat()));
  today->setObjectName(QStringLiteral("today"));
  auto* next = new QToolButton(bar);
  next->setArrowType(Qt::RightArrow);
  row->addWidget(prev);
  row->addWidget(today, 1);
  row->addWidget(next);
  QObject::connect(prev, &QToolButton::clicked, bar, [calendar, clicked] {
    // QDate::addMonths keeps the day where it can and otherwise takes the month's last day, so 31
    // January steps to the end of February.
    calendar->setDate(calendar->date().addMonths(-1));
    clicked();
  });
  QObject::connect(next, &QToolButton::clicked, bar, [calendar, clicked] {
    calendar->setDate(calendar->date().addMonths(1));
    clicked();
  });
  QObject::connect(today, &QToolButton::clicked, bar, [calendar, clicked] {
    calendar->setDate(common::Today());
    clicked();
  });
  return bar;
}

QLabel* colourSquare(QWidget* parent, const QColor& colour) {
  auto* l = new QLabel(parent);
  l->setFixedSize(12, 12);
  l->setAutoFillBackground(true);
  QPalette p = l->palette();
  p.setColor(QPalette::Window, colour);
  l->setPalette(p);
  return l;
}

QPixmap arrowPixmap(bool up) {
  QPixmap pm(16, 12);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::black);
  const QPolygon tri = up ? QPolygon({QPoint(8, 1), QPoint(15, 11), QPoint(1, 11)})
                          : QPolygon({QPoint(1, 1), QPoint(15, 1), QPoint(8, 11)});
  p.drawPolygon(tri);
  return pm;
}

}  // namespace

// Builds the three pages, the right-hand panel and the cursors, then draws the empty slots.
// showEvent does the first reading of events.
TfrmShowCals::TfrmShowCals(QWidget* parent) : QDialog(parent), showHelp(ui::HelpService::showContext) {
  setObjectName(QStringLiteral("frmShowCals"));
  setWindowTitle(tr8(kCaption));
  QFont base(QStringLiteral("Times New Roman"));
  base.setPixelSize(13);
  setFont(base);

  OvcNotebook1 = new QTabWidget(this);
  auto* dayPage = new QWidget;
  auto* monthPage = new QWidget;
  auto* yearPage = new QWidget;
  OvcNotebook1->addTab(dayPage, tr8(kPages[0]));
  OvcNotebook1->addTab(monthPage, tr8(kPages[1]));
  OvcNotebook1->addTab(yearPage, tr8(kPages[2]));
  // Widens the tabs and bolds the current one's caption.
  OvcNotebook1->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 150px; } QTabBar::tab:selected { font-weight: bold; }"));

  // ---- day page ----
  KLDay = new QLabel(dayPage);
  KLDate = new QLabel(dayPage);
  QFont big = base;
  big.setPixelSize(36);
  big.setBold(true);
  KLDate->setFont(big);
  KLFull = new QLabel(dayPage);
  for (QLabel* l : {KLDay, KLDate, KLFull}) l->setAlignment(Qt::AlignCenter);
  KingCalendar1 = new CalendarCells(dayPage);
  KingCalendar1->setFixedSize(182, 140);
  KingNavigator1 = makeNavigator(dayPage, KingCalendar1, [this] { KingCalendar1Click(); });
  auto* legend = new QGridLayout;
  // Pointers to the member fields, so the loop can store each new square in its own field.
  QLabel** squares[] = {&lblCallColor, &lblLtrColor, &lblMtgColor, &lblTodoColor, &lblConflictColor};
  const QColor legendColours[] = {KindColor(kCall), KindColor(kLetter), KindColor(kMeeting), KindColor(kTodo),
                                  kConflictColor};
  for (int i = 0; i < 5; ++i) {
    *squares[i] = colourSquare(dayPage, legendColours[i]);
    legend->addWidget(*squares[i], i, 0);
    legend->addWidget(new QLabel(tr8(kLegend[i]), dayPage), i, 1);
  }
  auto* left = new QVBoxLayout;
  left->addWidget(KLDay);
  left->addWidget(KLDate);
  left->addWidget(KLFull);
  left->addWidget(KingCalendar1);
  left->addWidget(KingNavigator1);
  left->addLayout(legend);
  left->addStretch();

  splitPane = new TTwoWaySplitter(dayPage);
  splitPane->setSplitDirection(TTwoWaySplitter::sdHorizontal);
  splitPane->setBarColor(QColor(0x80, 0x80, 0x80));
  ScrollBox1 = new QScrollArea;
  ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* rows = new QWidget;
  // Sized for all 96 rows without scrolling sideways: 85 + 281 + 8 = 374 wide and 8 + 96 × 16 + 8
  // = 1552 high.
  rows->setFixedSize(kEditLeft + kEditWidth + 8, kFirstRowTop + kSlots * kRowStep + kFirstRowTop);
  QFont slotFont(QStringLiteral("Liberation Sans"));
  slotFont.setPointSize(8);
  for (int n = 1; n <= kSlots; ++n) {
    const int top = kFirstRowTop + (n - 1) * kRowStep;
    // Each slot has three controls: a label with the slot's start time, an image for the kind's
    // glyph, and a read-only edit with the event text.
    Label[n] = new QLabel(rows);
    Label[n]->setObjectName(QStringLiteral("Label%1").arg(n));
    Label[n]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label[n]->setGeometry(10, top, kGlyphLeft - 14, kRowStep);
    Label[n]->setAutoFillBackground(true);
    Image[n] = new QLabel(rows);
    Image[n]->setObjectName(QStringLiteral("Image%1").arg(n));
    Image[n]->setGeometry(kGlyphLeft, top, 16, 16);
    Edit[n] = new QLineEdit(rows);
    Edit[n]->setObjectName(QStringLiteral("Edit%1").arg(n));
    Edit[n]->setReadOnly(true);
    Edit[n]->setFrame(false);
    Edit[n]->setFont(slotFont);
    Edit[n]->setCursor(Qt::ArrowCursor);
    Edit[n]->setToolTip(tr8(kSlotHint));
    Edit[n]->setGeometry(kEditLeft, top, kEditWidth, kRowStep);
    // The right button opens the slot's events, never the edit's own menu
    // (a menu left open would take the user's next click).
    Edit[n]->setContextMenuPolicy(Qt::PreventContextMenu);
    // The window filters each slot edit's mouse, key and drag events; slotOf maps the watched
    // object back to its slot number.
    Edit[n]->installEventFilter(this);
  }
  ScrollBox1->setWidget(rows);
  // Wide enough for the rows and the vertical scroll bar, so no horizontal scrolling is needed.
  ScrollBox1->setMinimumWidth(rows->width() + ScrollBox1->verticalScrollBar()->sizeHint().width() + 4);
  PickListDay = new TPickList;
  PickListDay->setObjectName(QStringLiteral("PickListDay"));
  PickListDay->setSelectionMode(QAbstractItemView::MultiSelection);
  // The slots go on one side of the splitter and the slot's event list on the other.
  splitPane->setControls(ScrollBox1, PickListDay);
  splitPane->setMinimumWidth(ScrollBox1->minimumWidth() + 2 * splitPane->frameWidth());
  splitPane->setBarPosition(88);
  imUp = new QLabel(dayPage);
  imUp->setPixmap(arrowPixmap(true));
  imDown = new QLabel(dayPage);
  imDown->setPixmap(arrowPixmap(false));
  auto* arrows = new QVBoxLayout;
  arrows->addWidget(imUp);
  arrows->addStretch();
  arrows->addWidget(imDown);
  auto* dayRow = new QHBoxLayout(dayPage);
  dayRow->addLayout(left);
  dayRow->addWidget(splitPane, 1);
  dayRow->addLayout(arrows);

  // ---- month page ----
  KingLabel1 = new QLabel(monthPage);
  QFont title = base;
  title.setPixelSize(18);
  title.setBold(true);
  KingLabel1->setFont(title);
  KingLabel1->setAlignment(Qt::AlignCenter);
  KingCalendar2 = new CalendarCells(monthPage);
  KingCalendar2->setToolTip(tr8(kMonthHint));
  KingCalendar2->setMinimumHeight(220);
  KingNavigator2 = makeNavigator(monthPage, KingCalendar2, [this] { KingNavigator2Click(); });
  LblTtlEvents = new QLabel(monthPage);
  PickList1 = new TPickList(monthPage);
  PickList1->setObjectName(QStringLiteral("PickList1"));
  PickList1->setSelectionMode(QAbstractItemView::MultiSelection);
  PickList1->setToolTip(tr8(kListHint));
  // The month list starts in the button colour; printing switches it to white through the callback
  // in btPrintClick.
  setListWhite(false);
  auto* monthCol = new QVBoxLayout(monthPage);
  monthCol->addWidget(KingLabel1);
  monthCol->addWidget(KingCalendar2, 3);
  monthCol->addWidget(KingNavigator2);
  monthCol->addWidget(LblTtlEvents);
  monthCol->addWidget(PickList1, 1);

  // ---- year page ----
  KingLabel3 = new QLabel(yearPage);
  KingLabel3->setFont(title);
  SpinYearCal = new SpinButton(yearPage);
  SpinYearCal->setFixedSize(18, 26);
  SpinYearCal->setToolTip(tr8(kYearHint));
  auto* yearHead = new QHBoxLayout;
  yearHead->addStretch();
  yearHead->addWidget(KingLabel3);
  yearHead->addWidget(SpinYearCal);
  yearHead->addStretch();
  auto* months = new QGridLayout;
  QFont small = base;
  small.setPixelSize(10);
  for (int m = 1; m <= 12; ++m) {
    // `true` makes each small calendar fixed to its month, so clicks cannot move it to a
    // neighbouring one.
    KingCalendarY[m] = new CalendarCells(yearPage, true);
    KingCalendarY[m]->setObjectName(QStringLiteral("KingCalendarY%1").arg(m));
    KingCalendarY[m]->setFont(small);
    KingCalendarY[m]->setNarrowDayNames(true);
    KingCalendarY[m]->setMinimumSize(110, 95);
    // Each small calendar is headed by its month's name.
    auto* monthName = new QLabel(utility::NamesLocale().standaloneMonthName(m, QLocale::LongFormat), yearPage);
    monthName->setObjectName(QStringLiteral("lblMonthY%1").arg(m));
    monthName->setAlignment(Qt::AlignCenter);
    auto* cell = new QVBoxLayout;
    cell->setSpacing(1);
    cell->addWidget(monthName);
    cell->addWidget(KingCalendarY[m], 1);
    // Four months to a row: month m goes to row (m - 1) / 4 and column (m - 1) % 4, so May sits at
    // row 1, column 0.
    months->addLayout(cell, (m - 1) / 4, (m - 1) % 4);
    connect(KingCalendarY[m], &CalendarCells::clicked, this, [this, m] { KingCalendarY1Click(m); });
    connect(KingCalendarY[m], &MonthCalendar::doubleClicked, this, [this, m] { KingCalendarY1DblClick(m); });
  }
  auto* yearCol = new QVBoxLayout(yearPage);
  yearCol->addLayout(yearHead);
  yearCol->addLayout(months, 1);
  // A yellow list floating over the year page. KingCalendarY1Click places it under the clicked
  // month; it starts hidden, and any tab click hides it.
  lbYear = new QListWidget(yearPage);
  QPalette yellow = lbYear->palette();
  yellow.setColor(QPalette::Base, kYellow);
  lbYear->setPalette(yellow);
  lbYear->resize(340, 90);
  lbYear->hide();

  // ---- right-hand panel ----
  cbCall = new QCheckBox(this);
  cbMeeting = new QCheckBox(this);
  cbLetter = new QCheckBox(this);
  cbTodo = new QCheckBox(this);
  // Each entry is box, kind, caption and tooltip. Every box starts ticked, and each click redraws
  // the current page through cbCall2Click.
  const std::tuple<QCheckBox*, int, const char*, const char*> boxes[] = {
      {cbCall, kCall, "Calls", "If checked, calls are visible"},
      {cbMeeting, kMeeting, "Meetings", "If checked, meetings are visible"},
      {cbLetter, kLetter, "Letters", "If checked, letters/e-mail are visible"},
      {cbTodo, kTodo, "ToDos", "If checked, to-do's are visible"}};
  auto* panel = new QVBoxLayout;
  for (const auto& [box, kind, caption, hint] : boxes) {
    box->setChecked(true);
    box->setToolTip(tr8(hint));
    auto* glyph = new QLabel(this);
    // The glyph shows next to the kind's caption, while the box's own caption holds that kind's
    // count (setCaptions).
    glyph->setPixmap(Glyph(GlyphName(kind)));
    auto* row = new QHBoxLayout;
    row->addWidget(glyph);
    row->addWidget(new QLabel(tr8(caption), this), 1);
    panel->addLayout(row);
    panel->addWidget(box);
    connect(box, &QCheckBox::clicked, this, &TfrmShowCals::cbCall2Click);
  }
  panel->addStretch();
  btSchedule = new QPushButton(tr8("&Schedule new"), this);
  btSchedule->setToolTip(tr8("Schedule a new event"));
  btTasks = new QPushButton(tr8("Planning &grid"), this);
  btTasks->setToolTip(tr8("View planning grid"));
  btPrint = new QPushButton(tr8("&Print"), this);
  btPrint->setToolTip(tr8("Print this page"));
  BtnClose = new QPushButton(tr8("&Close"), this);
  BitBtn1 = new QPushButton(tr8("&Help"), this);
  for (QPushButton* b : {btSchedule, btTasks, btPrint, BtnClose, BitBtn1}) {
    // None of the buttons becomes the dialog's default when focused, so Enter does not press
    // Schedule or Close.
    b->setAutoDefault(false);
    panel->addWidget(b);
  }
  auto* all = new QHBoxLayout(this);
  all->addWidget(OvcNotebook1, 1);
  all->addLayout(panel);
  resize(632, 443);

  // Four times a second the up and down arrows are checked. UpDownArrows(false) does nothing
  // unless slot 1 has moved since the last check. The timer runs only while the day page is shown.
  tmrScroll = new QTimer(this);
  tmrScroll->setInterval(250);
  connect(tmrScroll, &QTimer::timeout, this, [this] { UpDownArrows(false); });

  connect(OvcNotebook1, &QTabWidget::currentChanged, this, &TfrmShowCals::OvcNotebook1PageChange);
  connect(OvcNotebook1, &QTabWidget::tabBarClicked, this, [this] { lbYear->hide(); });
  connect(KingCalendar1, &CalendarCells::clicked, this, &TfrmShowCals::KingCalendar1Click);
  connect(KingCalendar1, &CalendarCells::monthChanged, this, &TfrmShowCals::KingCalendar1MonthChange);
  connect(KingCalendar2, &CalendarCells::clicked, this, [this] {
    // A day of a neighbouring month turns the grid's page.
    if (KingCalendar2->date().month() != shown_.month() || KingCalendar2->date().year() != shown_.year())
      RedrawMonthCalendar(KingCalendar2->date());
    KingCalendar2Click();
  });
  connect(KingCalendar2, &MonthCalendar::doubleClicked, this, &TfrmShowCals::KingCalendar2DblClick);
  connect(SpinYearCal, &SpinButton::clicked, this, [this](SpinButton::Direction d) {
    if (d == SpinButton::Up)
      SpinYearCalUpClick();
    else
      SpinYearCalDownClick();
  });
  connect(splitPane, &TTwoWaySplitter::OnBarPosition, this, &TfrmShowCals::splitPaneBarPosition);
  connect(btTasks, &QPushButton::clicked, this, &TfrmShowCals::btTasksClick);
  connect(btPrint, &QPushButton::clicked, this, &TfrmShowCals::btPrintClick);
  connect(BitBtn1, &QPushButton::clicked, this, &TfrmShowCals::BitBtn1Click);
  connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(btSchedule, &QPushButton::clicked, this, &TfrmShowCals::btScheduleClick);
  connect(PickListDay, &QListWidget::itemDoubleClicked, this, &TfrmShowCals::PickListDayDblClick);
  connect(PickList1, &QListWidget::itemDoubleClicked, this, &TfrmShowCals::PickList1DblClick);
  // Steps days, months or scrolling while a drag rests beyond an edge; Label1DragOver sets its
  // interval per zone.
  Timer1 = new QTimer(this);
  connect(Timer1, &QTimer::timeout, this, &TfrmShowCals::Timer1Timer);

  // ---- tables ----
  dbe::Database& db = dbe::Session::instance().database(globals::kAlias);
  tblEvents = db.table(tables::kEvent);
  // Lookups of the contact's first name, last name, database and company, joined on Recno, with
  // field sizes 10, 15, 8 and 40.
  tblEvents->addLookupField("ContactFirstName", tables::kContact, "Recno", "Recno", "FirstName", 10);
  tblEvents->addLookupField("ContactLastName", tables::kContact, "Recno", "Recno", "LastName", 15);
  tblEvents->addLookupField("DB", tables::kContact, "Recno", "Recno", "DB", 8);
  tblEvents->addLookupField("Company", tables::kContact, "Recno", "Recno", "Company", 40);
  tblMonth_ = db.table(tables::kEvent);
  tblMarks_ = db.table(tables::kEvent);
  tblContacts = db.table(tables::kContact);
  tblWrite_ = db.table(tables::kEvent);
  try {
    tblWrite_->open();
    for (dbe::Cursor* c : {tblEvents.get(), tblMonth_.get()}) {
      c->setReadOnly(true);
      c->open();
      c->setReadAhead(200);
      c->setIndexName("iDate");
      // Only rows whose Completed is not "T" are walked on these two cursors.
      c->setFilter("Completed <> \"T\"");
      c->setFiltered(true);
    }
    tblContacts->setReadOnly(true);
    tblContacts->open();
    tblMarks_->setReadOnly(true);
    // Filtering is switched on here, but tblMarks_'s filter text is set by ColorKingDay from the
    // ticked kinds.
    tblMarks_->setIndexName("iDate");
    tblMarks_->setFiltered(true);
    tblMarks_->open();
    dbe::setWalkFields(*tblMarks_, {"EventDate"});   // its seeks read the date alone
  } catch (const std::exception& e) {
    showError(e);
  }

  shown_ = common::Today();
  SetLabels();
  BlankEdits();
  showSlots();
  pickers::installKeyPreview(this);
  // Events are dragged between the screen's controls.
  setAcceptDrops(true);
  for (QWidget* w : findChildren<QWidget*>()) w->setAcceptDrops(true);
  // The month list's viewport is filtered so that a left press on it can start a drag.
  PickList1->viewport()->installEventFilter(this);
}

TfrmShowCals::~TfrmShowCals() = default;

void TfrmShowCals::showError(const std::exception& e) { ui::showException(e); }

void TfrmShowCals::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  KingCalendar1->setDate(shown_);
  {
    // The signal is blocked so that OvcNotebook1PageChange does not redraw as well;
    // SyncKingWithGlobal below does the one redraw.
    const QSignalBlocker quiet(OvcNotebook1);
    OvcNotebook1->setCurrentIndex(vDay);
  }
  view_ = vDay;
  SyncKingWithGlobal(KingCalendar1);
  // Scrolls to the day's first event, or to the current time when the day has none.
  scrollToTime(FirstScheduledTimeOfDay());
  UpDownArrows(true);
  tmrScroll->start();
}

void TfrmShowCals::setShown(const QDate& date) {
  // An invalid date is ignored, so shown_ always stays a valid date.
  if (date.isValid()) shown_ = date;
}

// Returns 1-96 for a slot edit and 0 for anything else, a null pointer or a list included.
int TfrmShowCals::slotOf(const QObject* field) const {
  for (int n = 1; n <= kSlots; ++n) {
    if (Edit[n] == field) return n;
  }
  return 0;
}

// ---- day page ----------------------------------------------------------------------------------

void TfrmShowCals::SetLabels() {
  // Minutes since midnight now.
  const int now = common::Now().time().msecsSinceStartOfDay() / 60000;
  bool marked = false;
  for (int n = 1; n <= kSlots; ++n) {
    Label[n]->setText(ShortTimeText(QTime(0, 0).addSecs((n - 1) * 15 * 60)));
    QPalette p = Label[n]->palette();
    // Only the first slot that ends after now is lime. At 10:07 (minute 607) that is slot 41,
    // since 41 × 15 = 615 > 607 while 40 × 15 = 600 is not. Its edit becomes currentSlot_, where
    // Schedule new inserts.
    const bool current = !marked && n * 15 > now;
    p.setColor(QPalette::Window, current ? kLime : palette().color(QPalette::Window));
    Label[n]->setPalette(p);
    if (current) {
      marked = true;
      currentSlot_ = Edit[n];
    }
  }
}

void TfrmShowCals::setSlotColor(int slot, const QColor& color) {
  QPalette p = Edit[slot]->palette();
  // A redraw sets every slot: a palette that would not change is left alone.
  if (p.color(QPalette::Base) == color && p.color(QPalette::Text) == kWhite) return;
  p.setColor(QPalette::Base, color);
  p.setColor(QPalette::Text, kWhite);
  Edit[slot]->setPalette(p);
}

void TfrmShowCals::setSlotGlyph(int slot, const QString& name) {
  // An unchanged glyph name leaves the image alone, for the same reason as the palette check in
  // setSlotColor.
  if (glyphs_[slot] == name) return;
  glyphs_[slot] = name;
  Image[slot]->setPixmap(name.isEmpty() ? QPixmap() : Glyph(name));
}

QString TfrmShowCals::slotGlyph(int slot) const { return glyphs_[slot]; }
QColor TfrmShowCals::slotColor(int slot) const { return Edit[slot]->palette().color(QPalette::Base); }
QColor TfrmShowCals::slotLabelColor(int slot) const { return Label[slot]->palette().color(QPalette::Window); }

void TfrmShowCals::BlankEdits() {
  for (int n = 1; n <= kSlots; ++n) {
    // Slots 1-32 (before 08:00) and 70-96 (from 17:15) are silver, the rest white. AddDayEvent
    // treats both colours as free.
    slots_[n] = SlotLook{QString(), QString(), n <= 32 || n >= 70 ? kSilver : kWhite};
    counters_[n] = Counts{};
  }
  // Index 0 is cleared too: slots use 1-96, while the month page indexes the same counters by day.
  counters_[0] = Counts{};
}

void TfrmShowCals::showSlots() {
  for (int n = 1; n <= kSlots; ++n) {
    const SlotLook& look = slots_[n];
    // Text is set only when it differs, and a filled slot shows its text from the start.
    if (Edit[n]->text() != look.text) Edit[n]->setText(look.text);
    if (!look.text.isEmpty()) Edit[n]->setCursorPosition(0);
    setSlotColor(n, look.colour);
    setSlotGlyph(n, look.glyph);
  }
}

void TfrmShowCals::setCaptions(const Counts& counts) {
  // The check boxes' captions carry the counts, and their glyph labels name the kind.
  cbCall->setText(QString::number(counts[kCall]));
  cbLetter->setText(QString::number(counts[kLetter]));
  cbMeeting->setText(QString::number(counts[kMeeting]));
  cbTodo->setText(QString::number(counts[kTodo]));
}

bool TfrmShowCals::EventIsOkToShow(const QString& type) const {
  switch (KindOf(type)) {
    case kCall: return cbCall->isChecked();
    case kLetter: return cbLetter->isChecked();
    case kMeeting: return cbMeeting->isChecked();
    case kTodo: return cbTodo->isChecked();
    default: return false;
  }
}

void TfrmShowCals::ColorKingDay() {
  KingCalendar1->clearMarks();
  const QDate first = calfuncs::FirstDayOfMonth(KingCalendar1->date());
  const QDate last = calfuncs::MonthEndDate(first);
  // A day is marked when it holds an open row of a ticked kind.
  QStringList kinds;
  for (const char* type : {"CALL", "LETTER", "MEETING", "TO-DO"}) {
    if (EventIsOkToShow(QLatin1String(type))) kinds << QStringLiteral("Type = \"%1\"").arg(QLatin1String(type));
  }
  // With no kind ticked no day is marked; the old marks were cleared above.
  if (kinds.isEmpty()) return;
  try {
    // One seek per marked day: the filter finds the day's first such row, or
    // the next day that has one.
    dbe::Cursor* marks = tblMarks_.get();
    if (!marks->isOpen()) return;
    const std::string filter =
        (QStringLiteral("Completed <> \"T\" and (") + kinds.join(QStringLiteral(" or ")) + QLatin1Char(')'))
            .toStdString();
    // The filter is set only when the ticked kinds have changed since the last call.
    if (marks->filter() != filter) marks->setFilter(filter);
    for (QDate day = first; day <= last;) {
      marks->findNearest({dayValue(day)});
      if (marks->eof() || marks->isEmpty()) break;
      const QDate found = dateFromDay(marks->fieldByName("EventDate").asDate());
      // The walk stops at a row past the month's end, or one before `day`. Worked: with events on
      // the 3rd and 17th, a seek from the 1st finds the 3rd and marks it, a seek from the 4th
      // finds the 17th and marks it, and a seek from the 18th lands in the next month and stops.
      if (!found.isValid() || found < day || found > last) break;
      KingCalendar1->mark(found.day());
      day = found.addDays(1);
    }
  } catch (const std::exception& e) {
    showError(e);
  }
}

bool TfrmShowCals::AddDayEvent(const QString& type, const QString& text, const QString& recno, int duration,
                               const QTime& time) {
  const int n = calfuncs::TimeSlotOf(time.isValid() ? time : QTime(0, 0));
  const int kind = KindOf(type);
  // Every known kind is counted in its start slot even when unticked, so the check boxes' totals
  // include hidden kinds. Only shown events add a line and colour slots.
  if (kind >= 0) ++counters_[n][kind];
  if (!EventIsOkToShow(type)) return false;
  dayLines_.append(lineOf(n, shown_, time, recno, type));
  const QColor colour = KindColor(kind);
  for (int slot : SlotsOf(time, duration)) {
    QColor& now = slots_[slot].colour;
    // A free slot takes the kind's colour, and one already coloured becomes the conflict colour.
    // For example, a 60-minute call at 10:00 fills slots 41-44; a 0-minute letter at 10:30 then
    // turns slot 43 to conflict.
    now = now == kWhite || now == kSilver ? colour : kConflictColor;
  }
  SlotLook& look = slots_[n];
  // The first event in a start slot gives the slot its text and glyph. A second one replaces them
  // with the counts text, the multiple glyph and the conflict colour.
  if (!look.text.isEmpty()) {
    look.text = MultipleEventsText(counters_[n]);
    look.glyph = QLatin1String(kMultipleGlyph);
    look.colour = kConflictColor;
  } else {
    look.text = text;
    look.glyph = GlyphName(kind);
  }
  return true;
}

void TfrmShowCals::RedrawDayCalendar(const QDate& date) {
  // Guards against re-entry: a redraw reached again while this one is running is dropped.
  if (busy_.day) return;
  busy_.day = true;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  setShown(date);
  ColorKingDay();
  BlankEdits();
  dayLines_.clear();
  try {
    walkDays(*tblEvents, shown_, shown_, [this](dbe::Cursor& c) {
      const QString type = fieldText(c, "Type");
      // The verb, name and database, cut to 80 characters.
      const QString text = (common::EventToDoVerb(type) + QLatin1Char(' ') +
                            common::JoinNameParts(fieldText(c, "ContactFirstName"), fieldText(c, "ContactLastName"),
                                                  fieldText(c, "Company")) +
                            QStringLiteral(" (") + fieldText(c, "DB") + QLatin1Char(')'))
                               .left(80);
      const dbe::Field& duration = c.fieldByName("Duration");
      // A null Duration counts as 0, which keeps the event to its start slot.
      AddDayEvent(type, text, fieldText(c, "Recno"), duration.isNull() ? 0 : int(duration.asInteger()),
                  fieldTime(c, "EventTime"));
    }, {"Type", "Recno", "Duration", "EventTime"});
  } catch (const std::exception& e) {
    showError(e);
  }
  // The slot controls are updated once, after the whole walk.
  showSlots();
  Counts sum{};
  // The day's totals add every slot's counts, unticked kinds included.
  for (int n = 1; n <= kSlots; ++n) {
    for (int k = 0; k < kKinds; ++k) sum[k] += counters_[n][k];
  }
  setCaptions(sum);
  KLDay->setText(utility::NamesLocale().toString(shown_, QStringLiteral("dddd")));
  KLDate->setText(QString::number(shown_.day()));
  KLFull->setText(shown_.toString(utility::ShortDateFormat()));
  QGuiApplication::restoreOverrideCursor();
  UpDownArrows(true);
  busy_.day = false;
}

QString TfrmShowCals::contactName(const QString& recno, QString& db, bool& found) {
  // found stays false and db empty when the table is closed, the recno is empty, no contact has
  // that key, or a read fails; each caller then shows its own placeholder.
  found = false;
  db.clear();
  try {
    if (tblContacts->isOpen() && !recno.isEmpty() && tblContacts->findKey({dbe::Value(recno.toStdString())})) {
      found = true;
      db = fieldText(*tblContacts, "DB");
      return common::JoinNameParts(fieldText(*tblContacts, "FirstName"), fieldText(*tblContacts, "LastName"),
                                   fieldText(*tblContacts, "Company"));
    }
  } catch (const std::exception& e) {
    showError(e);
  }
  return QString();
}

// Lists the events that start in the slot, in dayLines_ order, and keeps their lines in
// slotDragLines_ at the same indexes as the list's rows. Drops and GoToEvent depend on that match.
void TfrmShowCals::FillDayPickList(QLineEdit* slotField) {
  if (busy_.slotList) return;
  busy_.slotList = true;
  PickListDay->clear();
  slotDragLines_.clear();
  const int s = slotOf(slotField);
  for (const QString& line : std::as_const(dayLines_)) {
    // Only events that start in this slot are listed. An event covering the slot from an earlier
    // start is listed under its own start slot.
    if (column(line, 1).toInt() != s) continue;
    QString db;
    bool found = false;
    QString name = contactName(column(line, 4), db, found);
    if (!found) name = db = tr8(kOrphaned);
    const QString type = column(line, 5);
    const QTime time = lineTime(line);
    PickListDay->addItem(
        (ShortTimeText(time) + QStringLiteral(" - ") +
         tr8(kSlotItem).arg(calfuncs::CapitalizeFirstLetter(type), name, db))
            .left(80));
    slotDragLines_.append(line);
  }
  // Everything starts selected, so a drag moves all of the slot's events unless the user unselects
  // some.
  PickListDay->SelectAll();
  busy_.slotList = false;
}

void TfrmShowCals::Edit1MouseDown(QLineEdit* slotField, Qt::MouseButton button) {
  // Zones are recomputed on each press, because the window may have moved or been resized since
  // the last drag.
  computeDragZones();
  if (button != Qt::LeftButton && button != Qt::RightButton) return;
  if (button == Qt::RightButton) slotField->setFocus();
  if (slotField != lastListed_) PickListDay->clear();
  if (PickListDay->allSelected()) {
    FillDayPickList(slotField);
    lastListed_ = slotField;
  }
  // The pressed slot becomes the one Schedule new and a double click on the list act on.
  currentSlot_ = slotField;
  if (button == Qt::LeftButton) {
    dragMode_ = dmNoneDay;
    return;
  }
  // The slot's events (or the new event) open when the button comes up: a
  // modal window opened while the button is down takes its release, and the
  // page would then send the user's next click to this slot.
  rightPressed_ = slotField;
}

QTime TfrmShowCals::FirstScheduledTimeOfDay() const {
  // With no lines this gives the current time; otherwise it gives the first line walked.
  if (dayLines_.isEmpty()) return common::Now().time();
  return lineTime(dayLines_.first());
}

int TfrmShowCals::scrollPosition() const { return ScrollBox1->verticalScrollBar()->value(); }

void TfrmShowCals::scrollToTime(const QTime& time) {
  ScrollBox1->verticalScrollBar()->setValue(calfuncs::ScrollPositionOfTime(time));
}

void TfrmShowCals::SyncKingWithGlobal(CalendarCells* calendar) {
  setShown(calendar->date());
  RedrawDayCalendar(shown_);
}

void TfrmShowCals::UpDownArrows(bool forced) {
  if (busy_.arrows) return;
  // Slot 1's top in viewport coordinates, negative once the rows have scrolled up.
  const int top = Edit[1]->mapTo(ScrollBox1->viewport(), QPoint(0, 0)).y();
  // Unforced calls do nothing while the rows have not moved.
  if (!forced && top == lastEditTop_) return;
  busy_.arrows = true;
  lastEditTop_ = top;
  imUp->hide();
  imDown->hide();
  const int visible = ScrollBox1->viewport()->height();
  for (int n = 1; n <= kSlots; ++n) {
    if (Edit[n]->text().isEmpty()) continue;
    const int y = top + (n - 1) * kRowStep;
    const int h = Edit[n]->height();
    // Up shows when any filled slot's middle is above the viewport; down shows when one's middle
    // is below it.
    if (y + h / 2 < 0) imUp->show();
    if (y > visible - h / 2) imDown->show();
  }
  busy_.arrows = false;
}

void TfrmShowCals::KingCalendar1Click() {
  PickListDay->clear();
  SyncKingWithGlobal(KingCalendar1);
  scrollToTime(FirstScheduledTimeOfDay());
  UpDownArrows(true);
}

void TfrmShowCals::KingCalendar1MonthChange() {
  // Redraws only while the day page is the one showing.
  if (view_ == vDay && isVisible()) SyncKingWithGlobal(KingCalendar1);
}

void TfrmShowCals::splitPaneBarPosition() { RedrawDayCalendar(shown_); }

// ---- month page --------------------------------------------------------------------------------

bool TfrmShowCals::AddMonthEvent(const QString& type, const QString& recno, const QTime& time, const QDate& date) {
  const int d = date.day();
  const int kind = KindOf(type);
  if (kind >= 0) ++counters_[d][kind];
  // EventIsOkToShow is false for kind -1, so glyphDays_ below is never indexed with -1.
  if (!EventIsOkToShow(type)) return false;
  // One glyph per kind per day, however many events of that kind the day holds.
  if (!glyphDays_[kind].contains(d)) {
    KingCalendar2->addGlyph(d, GlyphName(kind));
    glyphDays_[kind].append(d);
  }
  monthLines_.append(lineOf(d, date, time, recno, type));
  return true;
}

void TfrmShowCals::RedrawMonthCalendar(const QDate& date) {
  if (busy_.month) return;
  busy_.month = true;
  // counters_ is reused here, indexed by day of month 1-31.
  for (Counts& c : counters_) c = Counts{};
  const QDate first = calfuncs::FirstDayOfMonth(date.isValid() ? date : shown_);
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  monthLines_.clear();
  for (QList<int>& days : glyphDays_) days.clear();
  KingCalendar2->clearGlyphs();
  // The date is set only when the month differs, so the selected day is kept within the same
  // month.
  if (KingCalendar2->date().month() != first.month() || KingCalendar2->date().year() != first.year())
    KingCalendar2->setDate(first);
  KingLabel1->setText(utility::NamesLocale().toString(first, QStringLiteral("MMMM yyyy")));
  try {
    walkDays(*tblMonth_, first, calfuncs::MonthEndDate(first), [this](dbe::Cursor& c) {
      AddMonthEvent(fieldText(c, "Type"), fieldText(c, "Recno"), fieldTime(c, "EventTime"),
                    dateFromDay(c.fieldByName("EventDate").asDate()));
    }, {"Type", "Recno", "EventTime", "EventDate"});
  } catch (const std::exception& e) {
    showError(e);
  }
  busy_.month = false;
  // Skipped while a drag steps months, because KingCalendar2Click clears PickList1 and
  // dayDragLines_, which the drop still needs.
  if (!dragStepping_) KingCalendar2Click();
  // The captions show the selected day's counts.
  setCaptions(counters_[KingCalendar2->date().day()]);
  QGuiApplication::restoreOverrideCursor();
  KingCalendar2->update();
}

void TfrmShowCals::KingCalendar2Click() {
  if (busy_.dayList) return;
  busy_.dayList = true;
  setShown(KingCalendar2->date());
  PickList1->clear();
  dayDragLines_.clear();
  const int picked = shown_.day();
  // PickList1's rows and dayDragLines_ are kept at the same indexes; a contact not found shows as
  // "-".
  for (const QString& line : std::as_const(monthLines_)) {
    if (column(line, 1).toInt() != picked) continue;
    QString db;
    bool found = false;
    QString name = contactName(column(line, 4), db, found);
    if (!found) name = db = QStringLiteral("-");
    const QTime time = lineTime(line);
    PickList1->addItem(tr8(kDayItem).arg(ShortTimeText(time) + QStringLiteral(" - "),
                                         calfuncs::CapitalizeFirstLetter(column(line, 5)), name, db));
    dayDragLines_.append(line);
  }
  LblTtlEvents->setText(tr8(kTotal).arg(PickList1->count()));
  setCaptions(counters_[picked]);
  busy_.dayList = false;
}

void TfrmShowCals::KingCalendar2DblClick() {
  setShown(KingCalendar2->date());
  KingCalendar1->setDate(shown_);
  // The tab change runs OvcNotebook1PageChange, which redraws the day page for shown_.
  OvcNotebook1->setCurrentIndex(vDay);
}

void TfrmShowCals::KingNavigator2Click() {
  setShown(KingCalendar2->date());
  RedrawMonthCalendar(calfuncs::FirstDayOfMonth(shown_));
}

// ---- year page ---------------------------------------------------------------------------------

void TfrmShowCals::YearSetDate() {
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  const int year = shown_.year();
  KingLabel3->setText(QString::number(year));
  for (int m = 1; m <= 12; ++m) {
    // The shown month selects shown_ itself, and every other month selects its day 1.
    KingCalendarY[m]->setDate(m == shown_.month() ? shown_ : QDate(year, m, 1));
    KingCalendarY[m]->setHighlighted(m == shown_.month());
  }
  highlightedMonth_ = shown_.month();

  // Marks: the first open row of each day decides.
  for (int m = 1; m <= 12; ++m) KingCalendarY[m]->clearMarks();
  try {
    // A new cursor for each call, filtered to open rows that are not notes; the ticked kinds are
    // checked row by row below.
    auto marks = dbe::Session::instance().database(globals::kAlias).table(tables::kEvent);
    marks->setReadOnly(true);
    marks->open();
    marks->setIndexName("iDate");
    marks->setFilter("Completed <> \"T\" and Type <> \"NOTE\"");
    marks->setFiltered(true);
    for (QDate day(year, 1, 1); day.year() == year; day = day.addDays(1)) {
      marks->findNearest({dayValue(day)});
      if (marks->eof() || marks->isEmpty()) break;
      const QDate found = dateFromDay(marks->fieldByName("EventDate").asDate());
      if (found != day) {
        // Nothing on this day: go on from the next day that has a row.
        if (found.year() != year) break;
        // Worked: with events on 5 and 9 January, the 1 January seek finds the 5th, so day becomes
        // the 4th and the loop's step makes it the 5th, which then matches and is marked.
        day = found.addDays(-1);
        continue;
      }
      if (EventIsOkToShow(fieldText(*marks, "Type"))) KingCalendarY[day.month()]->mark(day.day());
    }
  } catch (const std::exception& e) {
    showError(e);
  }
  fillYearListBox(shown_);
  QGuiApplication::restoreOverrideCursor();
}

void TfrmShowCals::fillYearListBox(const QDate& date) {
  lbYear->clear();
  // The check boxes count the day's events of each kind, as on the other pages.
  Counts counts{};
  try {
    // Walks only shown_'s day; the captions count every known kind, ticked or not.
    walkDays(*tblEvents, date, date, [this, &counts](dbe::Cursor& c) {
      const QString type = fieldText(c, "Type");
      if (const int kind = KindOf(type); kind >= 0) ++counts[kind];
      if (!EventIsOkToShow(type)) return;
      lbYear->addItem(tr8(kYearLine).arg(
          ShortTimeText(fieldTime(c, "EventTime")), calfuncs::CapitalizeFirstLetter(fieldText(c, "DB")),
          common::EventToDoVerb(type),
          common::JoinNameParts(fieldText(c, "ContactFirstName"), fieldText(c, "ContactLastName"),
                                fieldText(c, "Company"))));
    }, {"Type", "Recno", "EventTime"});
  } catch (const std::exception& e) {
    showError(e);
  }
  setCaptions(counts);
  // An empty list is hidden, while showing a filled one is left to the caller.
  if (lbYear->count() == 0) lbYear->hide();
}

void TfrmShowCals::KingCalendarY1Click(int month) {
  // The previous month loses its highlight, so only one small calendar shows a selected day.
  if (highlightedMonth_ != month && highlightedMonth_ >= 1) KingCalendarY[highlightedMonth_]->setHighlighted(false);
  CalendarCells* calendar = KingCalendarY[month];
  calendar->setHighlighted(true);
  highlightedMonth_ = month;
  setShown(calendar->date());
  fillYearListBox(shown_);
  lbYear->hide();
  if (lbYear->count() == 0) return;
  QWidget* page = OvcNotebook1->widget(vYear);
  const QPoint at = calendar->mapTo(page, QPoint(0, 0));
  int x = at.x();
  // The list is kept 10 pixels inside the page's right edge. For example, with a page 600 wide, a
  // list 340 wide and a calendar at x 400, 600 < 750, so x becomes 250.
  if (page->width() < lbYear->width() + at.x() + 10) x = page->width() - lbYear->width() - 10;
  lbYear->move(x, at.y() + calendar->height());
  lbYear->raise();
  lbYear->show();
}

void TfrmShowCals::KingCalendarY1DblClick(int month) {
  setShown(KingCalendarY[month]->date());
  OvcNotebook1->setCurrentIndex(vMonth);
}

void TfrmShowCals::SpinYearCalUpClick() {
  // QDate::addYears moves 29 February to 28 February in a year that is not leap.
  setShown(shown_.addYears(1));
  lbYear->hide();
  YearSetDate();
}

void TfrmShowCals::SpinYearCalDownClick() {
  setShown(shown_.addYears(-1));
  lbYear->hide();
  YearSetDate();
}

// ---- both --------------------------------------------------------------------------------------

void TfrmShowCals::cbCall2Click() {
  // A tick change redraws only the page showing, since every page reads the boxes when it draws.
  switch (view_) {
    case vDay: RedrawDayCalendar(shown_); break;
    case vMonth: RedrawMonthCalendar(shown_); break;
    case vYear: YearSetDate(); break;
  }
}

void TfrmShowCals::OvcNotebook1PageChange(int page) {
  switch (page) {
    case vDay:
      view_ = vDay;
      // The small calendar is set before the redraw so that its marks are for shown_'s month.
      KingCalendar1->setDate(shown_);
      RedrawDayCalendar(shown_);
      scrollToTime(FirstScheduledTimeOfDay());
      // The arrow check runs only on the day page, and the other pages stop it.
      tmrScroll->start();
      break;
    case vMonth:
      tmrScroll->stop();
      KingCalendar2->setDate(shown_);
      RedrawMonthCalendar(calfuncs::FirstDayOfMonth(shown_));
      view_ = vMonth;
      KingCalendar2Click();
      break;
    case vYear:
      tmrScroll->stop();
      view_ = vYear;
      YearSetDate();
      break;
    default: break;
  }
}

bool TfrmShowCals::eventFilter(QObject* watched, QEvent* event) {
  // Drag events of the calendar's own format are handled before any mouse or key handling.
  if (dragMessage(watched, event)) return true;
  if (event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    pressed_ = nullptr;
    if (const int slot = slotOf(watched)) {
      Edit1MouseDown(Edit[slot], mouse->button());
      // A drag can start only from a slot with text, pressed with the left button.
      if (mouse->button() == Qt::LeftButton && !Edit[slot]->text().isEmpty()) pressed_ = Edit[slot];
      pressPos_ = mouse->globalPosition().toPoint();
      // Right presses on a slot are consumed, so the edit gets no press; the event opens on
      // release.
      return mouse->button() == Qt::RightButton;
    }
    if (watched == PickList1->viewport()) {
      computeDragZones();   // PickList1MouseDown
      if (mouse->button() == Qt::LeftButton) pressed_ = PickList1;
      pressPos_ = mouse->globalPosition().toPoint();
    }
  }
  if (event->type() == QEvent::MouseButtonRelease && slotOf(watched)) {
    // Edit1MouseUp
    Timer1->stop();
    pressed_ = nullptr;
    // Opens only when the release follows a right press on a slot; rightPressed_ is cleared first
    // so it opens once.
    if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton && rightPressed_) {
      QLineEdit* slot = rightPressed_;
      rightPressed_ = nullptr;
      GoToEvent(slot, false);
      return true;
    }
  }
  if (event->type() == QEvent::MouseMove && pressed_) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if ((mouse->buttons() & Qt::LeftButton) &&
        (mouse->globalPosition().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
      QWidget* source = pressed_;
      pressed_ = nullptr;
      beginDrag(source);
      return true;
    }
  }
  if (event->type() == QEvent::KeyPress && view_ == vDay) {
    QScrollBar* bar = ScrollBox1->verticalScrollBar();
    switch (static_cast<QKeyEvent*>(event)->key()) {
      // Page keys move 64 pixels, four rows of kRowStep.
      case Qt::Key_PageUp: bar->setValue(bar->value() - 64); return true;
      case Qt::Key_PageDown: bar->setValue(bar->value() + 64); return true;
      case Qt::Key_Home: bar->setValue(330); return true;
      case Qt::Key_End: bar->setValue(bar->maximum()); return true;
      default: break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmShowCals::dragEnterEvent(QDragEnterEvent* event) {
  if (!dragMessage(this, event)) QDialog::dragEnterEvent(event);
}

void TfrmShowCals::dragMoveEvent(QDragMoveEvent* event) {
  if (!dragMessage(this, event)) QDialog::dragMoveEvent(event);
}

void TfrmShowCals::dropEvent(QDropEvent* event) {
  if (!dragMessage(this, event)) QDialog::dropEvent(event);
}

void TfrmShowCals::keyPressEvent(QKeyEvent* event) {
  // Keys pressed on the dialog itself go through the same filter, so they scroll the day page too.
  if (eventFilter(this, event)) return;
  QDialog::keyPressEvent(event);
}

void TfrmShowCals::BitBtn1Click() {
  if (!showHelp) return;
  showHelp(view_ == vDay ? kHelpDay : view_ == vMonth ? kHelpMonth : kHelpYear);
}

void TfrmShowCals::btTasksClick() {
  TfrmTaskGrid grid(this);
  SetFormShowHint(&grid, FormShowHint(this));
  // The grid gets the ticked kinds and shown_'s month.
  grid.allEvents = false;
  grid.completedOnly = false;
  grid.showCalls = cbCall->isChecked();
  grid.showMeetings = cbMeeting->isChecked();
  grid.showLetters = cbLetter->isChecked();
  grid.showTodos = cbTodo->isChecked();
  grid.gridMonth = shown_;
  grid.exec();
}

void TfrmShowCals::setListWhite(bool white) {
  QPalette p = PickList1->palette();
  // White while the window is printed as an image; otherwise the button colour.
  p.setColor(QPalette::Base, white ? kWhite : palette().color(QPalette::Button));
  PickList1->setPalette(p);
}

void TfrmShowCals::btPrintClick() {
  switch (view_) {
    case vDay: PrintDayPage(); break;
    // printWindowImage gets the callback to whiten the month list around printing; printRestoreMs
    // is passed through to it.
    case vMonth: ui::print::printWindowImage(this, [this](bool white) { setListWhite(white); }, printRestoreMs); break;
    case vYear: ui::print::printWindowImage(this, nullptr, printRestoreMs); break;
  }
}

void TfrmShowCals::PrintDayPage() {
  namespace print = ui::print;
  print::PrintChoice choice;
  // A cancelled print choice does nothing.
  if (!print::choosePrint(this, choice)) return;
  QList<DayReportRow> rows;
  try {
    // A new cursor with the extra address and phone lookups the report needs. It walks the small
    // calendar's date and every kind; PrintDayReport filters by the ticks.
    auto c = dbe::Session::instance().database(globals::kAlias).table(tables::kEvent);
    const std::tuple<const char*, const char*, int> looked[] = {
        {"ContactFirstName", "FirstName", 10}, {"ContactLastName", "LastName", 15}, {"DB", "DB", 8},
        {"Company", "Company", 40},           {"City", "City", 0},                 {"Zip", "Zip", 10},
        {"Phone", "Phone1", 0},               {"State", "State", 10},              {"Phone2", "Phone2", 0},
        {"Fax", "Fax1", 0},                   {"Addr", "Addr1", 25}};
    for (const auto& [name, field, size] : looked) c->addLookupField(name, tables::kContact, "Recno", "Recno", field, size);
    c->setReadOnly(true);
    c->open();
    c->setFilter("Completed <> \"T\"");
    c->setFiltered(true);
    walkDays(*c, KingCalendar1->date(), KingCalendar1->date(), [&rows](dbe::Cursor& e) {
      DayReportRow r;
      r.time = fieldTime(e, "EventTime");
      r.type = fieldText(e, "Type");
      const dbe::Field& duration = e.fieldByName("Duration");
      r.duration = duration.isNull() ? 0 : int(duration.asInteger());
      r.firstName = fieldText(e, "ContactFirstName");
      r.lastName = fieldText(e, "ContactLastName");
      r.company = fieldText(e, "Company");
      r.addr = fieldText(e, "Addr");
      r.city = fieldText(e, "City");
      r.state = fieldText(e, "State");
      r.zip = fieldText(e, "Zip");
      r.phone = fieldText(e, "Phone");
      r.phone2 = fieldText(e, "Phone2");
      r.fax = fieldText(e, "Fax");
      r.db = fieldText(e, "DB");
      r.where = fieldText(e, "Where");
      rows.append(r);
    });
  } catch (const std::exception& e) {
    showError(e);
    return;
  }
  DayReportOptions options;
  options.day = KingCalendar1->date();
  // PrintDayReport indexes options.shown by kind, so this order has to follow the kind values.
  options.shown = {cbCall->isChecked(), cbLetter->isChecked(), cbMeeting->isChecked(), cbTodo->isChecked()};
  options.printedAt = common::Now();
  try {
    print::PrintJob job(choice);
    print::PageRecorder pages(job.pageLayout(), job.resolution());
    print::ReportCanvas canvas(pages);
    PrintDayReport(canvas, rows, options);
    job.print(pages);
  } catch (const print::PrintError& e) {
    print::showPrintFailure(e, this);
  }
}

// ---- scheduling and opening -------------------------------------------------------------------

QTime TfrmShowCals::insertAnEvent(const QString& recno, const QString& type, const QTime& time, const QDate& date) {
  const QDateTime added = common::Now();
  // FreeEventTime picks the time actually written, which is also what this function returns.
  const QTime t = common::FreeEventTime(recno, type, date, time, added.time());
  const int lead = common::DefaultAlarmLead(handovers.tblSettings, type);
  dbe::Cursor& c = *tblWrite_;
  c.insert();
  try {
    // Any failing field or post cancels the insert and rethrows, so no half-written row is left in
    // insert state.
    auto set = [&c](const char* field, const QString& value) { c.fieldByName(field).setAsString(value.toStdString()); };
    set("Recno", recno);
    c.fieldByName("EventDate").setAsDate(dbe::Date{utility::dayOfDate(date)});
    c.fieldByName("EventTime").setAsTime(dbe::Time{t.msecsSinceStartOfDay()});
    set("Type", type);
    // The alarm is on and goes off AlarmLead before the event time, the lead coming from the
    // settings for this type.
    c.fieldByName("AlarmLead").setAsInteger(lead);
    c.fieldByName("AlarmTime").setAsTime(dbe::Time{common::AlarmTimeBefore(lead, t).msecsSinceStartOfDay()});
    c.fieldByName("Alarm").setAsBoolean(true);
    if (type == QLatin1String("LETTER")) {
      set("Status", QStringLiteral("T"));
      set("Where", common::EventStatusText(type, false));
    } else {
      set("Summary", common::EventStatusText(type, false));
    }
    // This runs after the branch above, so a call's Summary is replaced with "Scheduled call";
    // Where gets the contact's phone and extension.
    if (type == QLatin1String("CALL")) {
      set("Status", QStringLiteral("H"));
      set("Summary", QStringLiteral("Scheduled call"));
      c.fieldByName("ElapsedTime").setAsInteger(0);
      if (tblContacts->isOpen() && tblContacts->findKey({dbe::Value(recno.toStdString())}))
        set("Where", fieldText(*tblContacts, "Phone1") + QLatin1Char(' ') + fieldText(*tblContacts, "PhExt1"));
    }
    c.fieldByName("Duration").setAsInteger(common::DefaultDuration(handovers.tblSettings, type));
    c.fieldByName("Completed").setAsBoolean(false);
    c.fieldByName("DateAdded").setAsDate(dbe::Date{utility::dayOfDate(added.date())});
    c.fieldByName("TimeAdded").setAsTime(dbe::Time{added.time().msecsSinceStartOfDay()});
    c.post();
  } catch (...) {
    c.cancel();
    throw;
  }
  return t;
}

void TfrmShowCals::GoToEvent(QWidget* fieldOrList, bool newEvent) {
  QDate date;
  QTime time;
  QString recno, type;
  bool insert = false;
  const int slot = slotOf(fieldOrList);
  // Off the day page, PickList1's current row picks the event. With no row, or with newEvent set,
  // a new event is made on shown_ at the current time.
  if (view_ != vDay) {
    const int index = PickList1->currentRow();
    if (newEvent || dayDragLines_.isEmpty() || index < 0 || index >= dayDragLines_.size()) {
      date = shown_;
      time = common::Now().time();
      insert = true;
    } else {
      const QString& line = dayDragLines_[index];
      date = lineDate(line);
      time = lineTime(line);
      recno = column(line, 4);
      type = column(line, 5);
    }
  } else if (!newEvent && !slotDragLines_.isEmpty()) {
    int index = 0;
    // Several events in the slot are offered in the picker, with its rows copied from PickListDay.
    // A picker with no current row gives the first event.
    if (slotDragLines_.size() > 1) {
      TfrmCalPickFromMultiple choice(this);
      SetFormShowHint(&choice, FormShowHint(this));
      choice.ListBox1->clear();
      for (int i = 0; i < PickListDay->count(); ++i) choice.ListBox1->addItem(PickListDay->item(i)->text());
      if (choice.exec() != QDialog::Accepted) return;
      index = std::max(0, choice.ListBox1->currentRow());
    }
    // Row indexes match slotDragLines_; an index past its end does nothing.
    if (index >= slotDragLines_.size()) return;
    const QString& line = slotDragLines_[index];
    date = lineDate(line);
    time = lineTime(line);
    recno = column(line, 4);
    type = column(line, 5);
  } else {
    date = shown_;
    // A new event starts at the slot's start; anything that is not a slot gives slot 1, 00:00.
    time = slotStart(slot > 0 ? slot : 1);
    insert = true;
  }
  if (insert) {
    {
      TfrmAddEvent add(this);
      SetFormShowHint(&add, FormShowHint(this));
      if (handovers.prepareDialog) handovers.prepareDialog(add);
      add.contactRecno = handovers.currentContactRecno ? handovers.currentContactRecno() : QString();
      // Nothing is made when the add dialog is cancelled or returns no type.
      if (add.exec() != QDialog::Accepted || add.eventType.isEmpty()) return;
      type = add.eventType;
      recno = add.contactRecno;
    }
    try {
      // The time is replaced by the free time actually written.
      time = insertAnEvent(recno, type, time, date);
    } catch (const std::exception& e) {
      showError(e);
      return;
    }
  }
  assert(handovers.openEvent);   // given by the window's maker
  handovers.openEvent(this, date, time, recno, type);
  // After the editor closes, the page is read again and the slot's list rebuilt, since the event
  // may have moved or changed.
  if (view_ == vDay) {
    RedrawDayCalendar(shown_);
    if (slot > 0) {
      FillDayPickList(Edit[slot]);
      lastListed_ = Edit[slot];
    }
  } else if (view_ == vMonth) {
    RedrawMonthCalendar(shown_);
    KingCalendar2Click();
  }
}

void TfrmShowCals::btScheduleClick() {
  // currentSlot_ comes from SetLabels or the last slot pressed.
  if (currentSlot_) GoToEvent(currentSlot_, true);
}

void TfrmShowCals::PickListDayDblClick() {
  if (!currentSlot_) return;
  // The list is rebuilt first only when nothing in it was unselected.
  if (PickListDay->allSelected()) FillDayPickList(currentSlot_);
  GoToEvent(currentSlot_, false);
}

void TfrmShowCals::PickList1DblClick() {
  if (PickList1->currentRow() >= 0) GoToEvent(PickList1, false);
}

// ---- moving by drag and drop -------------------------------------------------------------------

void TfrmShowCals::computeDragZones() {
  // All bounds are in global coordinates, matching the point dragMessage passes. The day area is
  // the splitter's contents at the scroll box's size; the month bounds are KingCalendar2's left
  // and right edges.
  const QPoint topLeft = splitPane->mapToGlobal(splitPane->contentsRect().topLeft());
  zones_.L = topLeft.x();
  zones_.T = topLeft.y();
  zones_.dayWidth = ScrollBox1->width();
  zones_.dayHeight = ScrollBox1->height();
  zones_.ML = KingCalendar2->mapToGlobal(QPoint(0, 0)).x();
  zones_.MR = zones_.ML + KingCalendar2->width();
}

void TfrmShowCals::dragBegins(QWidget* source) {
  dragSource_ = source;
  draggedAway_ = false;
  dragMode_ = view_ == vMonth ? dmNoneMonth : dmNoneDay;
}

// QDrag::exec blocks until the drop or cancel, and endDrag then resets the drag state in either
// case.
void TfrmShowCals::beginDrag(QWidget* source) {
  dragBegins(source);
  auto* drag = new QDrag(source);
  auto* data = new QMimeData;
  data->setData(QLatin1String(kDragFormat), QByteArray());
  drag->setMimeData(data);
  drag->exec(Qt::MoveAction);
  endDrag();
}

void TfrmShowCals::endDrag() {
  Timer1->stop();
  dragSource_ = nullptr;
  draggedAway_ = false;
  dragMode_ = view_ == vMonth ? dmNoneMonth : dmNoneDay;
}

// Beyond the day area, left steps back a day and right steps forward every 800 ms, while above or
// below scrolls every 200 ms. On the month page, left or right of the calendar steps a month every
// 1000 ms.
void TfrmShowCals::Label1DragOver(QWidget* target, const QPoint& p) {
  // A call arriving while another is running stops the stepping.
  if (busyOver_) {
    Timer1->stop();
    return;
  }
  busyOver_ = true;
  auto step = [this](DragMode mode, int ms) {
    dragMode_ = mode;
    // The timer is restarted only when its interval changes, so resting in one zone keeps a steady
    // pace.
    if (!Timer1->isActive() || Timer1->interval() != ms) {
      Timer1->setInterval(ms);
      Timer1->start();
    }
  };
  auto still = [this](DragMode mode) {
    dragMode_ = mode;
    Timer1->stop();
  };
  if (view_ == vDay) {
    // Reaching any control other than the source marks the drag as moved away, which Edit1DragDrop
    // requires.
    if (target != dragSource_) draggedAway_ = true;
    const DragZones& z = zones_;
    if (p.x() < z.L)
      step(dmPrevDay, 800);
    else if (p.x() >= z.L + z.dayWidth)
      step(dmNextDay, 800);
    else if (p.y() < z.T)
      step(dmScrollUp, 200);
    else if (p.y() >= z.T + z.dayHeight)
      step(dmScrollDown, 200);
    else
      still(dmNoneDay);
  } else if (view_ == vMonth) {
    if (target != dragSource_) draggedAway_ = true;
    if (p.x() < zones_.ML)
      step(dmPrevMonth, 1000);
    else if (p.x() > zones_.MR)
      step(dmNextMonth, 1000);
    else
      still(dmNoneMonth);
  } else {
    dragMode_ = dmNoneDay;
  }
  busyOver_ = false;
}

void TfrmShowCals::Edit1DragOver(QLineEdit* target) {
  if (target != dragSource_) draggedAway_ = true;
  dragMode_ = dmNoneDay;
}

void TfrmShowCals::KingCalendar2DragOver() { dragMode_ = dmNoneMonth; }

void TfrmShowCals::Timer1Timer() {
  // Zones without motion, and ticks arriving during a step, do nothing.
  if (busyStep_ || dragMode_ == dmNoneDay || dragMode_ == dmNoneMonth) return;
  busyStep_ = true;
  QScrollBar* bar = ScrollBox1->verticalScrollBar();
  switch (dragMode_) {
    // 32 pixels, two rows per tick.
    case dmScrollUp: bar->setValue(bar->value() - 32); break;
    case dmScrollDown: bar->setValue(bar->value() + 32); break;
    case dmPrevDay:
    case dmNextDay:
      setShown(shown_.addDays(dragMode_ == dmNextDay ? 1 : -1));
      KingCalendar1->setDate(shown_);
      RedrawDayCalendar(shown_);
      // Events are processed so the new day paints while the drag is still held.
      QCoreApplication::processEvents();
      break;
    case dmPrevMonth:
    case dmNextMonth:
      setShown(dragMode_ == dmNextMonth ? calfuncs::FirstDayOfNextMonth(shown_)
                                        : calfuncs::FirstDayOfPreviousMonth(shown_));
      KingCalendar2->setDate(shown_);
      // dragStepping_ stops RedrawMonthCalendar from refilling the list being dragged from.
      dragStepping_ = true;
      RedrawMonthCalendar(shown_);
      dragStepping_ = false;
      QCoreApplication::processEvents();
      break;
    default: break;
  }
  busyStep_ = false;
}

bool TfrmShowCals::moveRow(const QString& line, const QDate& date, const QTime& time, bool newAlarm) {
  dbe::Cursor& c = *tblWrite_;
  // The empty name selects the cursor's default index. findKey then looks up date, time, recno and
  // type, read back from the line.
  c.setIndexName("");
  const QString recno = column(line, 4), type = column(line, 5);
  if (!c.findKey({dayValue(lineDate(line)), dbe::Value(dbe::Time{lineTime(line).msecsSinceStartOfDay()}),
                  dbe::Value(recno.toStdString()), dbe::Value(type.toStdString())}))
    return false;
  // The free time is found from the row's own TimeAdded, as for a new event.
  const QTime t = common::FreeEventTime(recno, type, date, time, fieldTime(c, "TimeAdded"));
  c.edit();
  try {
    c.fieldByName("EventTime").setAsTime(dbe::Time{t.msecsSinceStartOfDay()});
    c.fieldByName("EventDate").setAsDate(dbe::Date{utility::dayOfDate(date)});
    // Moves within the day page move the alarm with the event, by the row's AlarmLead (0 when
    // null).
    if (newAlarm) {
      const dbe::Field& lead = c.fieldByName("AlarmLead");
      const QTime alarm = common::AlarmTimeBefore(lead.isNull() ? 0 : int(lead.asInteger()), t);
      c.fieldByName("AlarmTime").setAsTime(dbe::Time{alarm.msecsSinceStartOfDay()});
    }
    c.post();
  } catch (...) {
    c.cancel();
    throw;
  }
  return true;
}

void TfrmShowCals::reportNotMoved(int count) {
  if (count > 0) utility::ShowWarningBox(tr8(kNotMoved).arg(count), this);
}

void TfrmShowCals::Edit1DragDrop(QLineEdit* target) {
  if (busyDrop_) return;
  busyDrop_ = true;
  auto* source = qobject_cast<QLineEdit*>(dragSource_);
  // Nothing can be moved from an empty slot with no listed lines; the lists are cleared.
  if ((!source || source->text().isEmpty()) && slotDragLines_.isEmpty()) {
    utility::ShowErrorBox(tr8(kNoEvents), this);
    PickListDay->clear();
    slotDragLines_.clear();
  } else if (draggedAway_ && !slotDragLines_.isEmpty()) {
    const int from = slotOf(source);
    const QDate date = KingCalendar1->date();
    const QTime time = slotStart(slotOf(target));
    int missing = 0;
    try {
      const QStringList lines = slotDragLines_;
      for (int i = 0; i < lines.size(); ++i) {
        // Only selected rows move, and only those that start in the source slot.
        if (i >= PickListDay->count() || !PickListDay->item(i)->isSelected()) continue;
        if (column(lines[i], 1).toInt() != from) continue;
        // Rows not found are counted and reported together after the redraw.
        if (!moveRow(lines[i], date, time, true)) ++missing;
      }
    } catch (const std::exception& e) {
      showError(e);
    }
    target->setFocus();
    // The day is read again and the target slot's events are listed.
    SyncKingWithGlobal(KingCalendar1);
    FillDayPickList(target);
    lastListed_ = target;
    reportNotMoved(missing);
  }
  draggedAway_ = false;
  dragMode_ = dmNoneDay;
  QCoreApplication::processEvents();
  busyDrop_ = false;
}

void TfrmShowCals::KingCalendar2DroppedCell(const QDate& day) {
  if (!day.isValid()) return;
  int missing = 0;
  try {
    const QStringList lines = dayDragLines_;
    for (int i = 0; i < lines.size(); ++i) {
      if (i >= PickList1->count() || !PickList1->item(i)->isSelected()) continue;
      // Month moves keep each event's time and alarm time and change only its date.
      if (!moveRow(lines[i], day, lineTime(lines[i]), false)) ++missing;
    }
  } catch (const std::exception& e) {
    showError(e);
  }
  // The day dropped on, greyed days of the neighbouring months included.
  KingCalendar2->setDate(day);
  setShown(day);
  QCoreApplication::processEvents();
  RedrawMonthCalendar(shown_);
  KingCalendar2Click();
  KingCalendar2->setDate(shown_);
  KingCalendar2->update();
  reportNotMoved(missing);
}

void TfrmShowCals::Panel1DragDrop(QWidget* target) {
  // A drop anywhere else ends the stepping and clears the slot list, moving nothing.
  Timer1->stop();
  dragMode_ = view_ == vMonth ? dmNoneMonth : dmNoneDay;
  PickListDay->clear();
  slotDragLines_.clear();
  // A drop on the day page's small calendar warns that events must be dropped on a slot.
  if (target == KingCalendar1 || KingCalendar1->isAncestorOf(target)) {
    QApplication::restoreOverrideCursor();
    utility::ShowWarningBox(tr8(kNotRescheduled), this);
  }
}

bool TfrmShowCals::dragMessage(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
  auto* drop = static_cast<QDropEvent*>(event);
  auto* target = qobject_cast<QWidget*>(watched);
  // Only drags of the calendar's own format while a drag of this window is running are taken; any
  // other drag goes on to normal handling.
  if (!target || !dragSource_ || !drop->mimeData()->hasFormat(QLatin1String(kDragFormat))) return false;
  const QPoint local = drop->position().toPoint();
  const QPoint global = target->mapToGlobal(local);
  // A list's viewport stands for its list.
  if (target == PickList1->viewport()) target = PickList1;
  if (target == PickListDay->viewport()) target = PickListDay;
  QLineEdit* slot = slotOf(target) ? Edit[slotOf(target)] : nullptr;
  if (type != QEvent::Drop) {
    // Enter and move are accepted on the day and month pages; over the month calendar, only drags
    // from PickList1 are.
    bool accept = view_ != vYear;
    if (slot) {
      Edit1DragOver(slot);
    } else if (target == KingCalendar2) {
      KingCalendar2DragOver();
      accept = dragSource_ == PickList1;
    } else {
      Label1DragOver(target, global);
    }
    if (accept)
      drop->acceptProposedAction();
    else
      drop->ignore();
    return true;
  }
  drop->acceptProposedAction();
  // Controls of the day's slots and its list take no drop.
  const bool inSlots = target == ScrollBox1 || ScrollBox1->isAncestorOf(target) || target == PickListDay;
  if (slot) {
    Edit1DragDrop(slot);
  } else if (target == KingCalendar2) {
    Timer1->stop();
    // The day under the drop point receives the selected events of PickList1.
    if (dragSource_ == PickList1 && PickList1->currentRow() < PickList1->count())
      KingCalendar2DroppedCell(KingCalendar2->dateAt(local));
  } else if (!inSlots) {
    Panel1DragDrop(target);
  }
  return true;
}

// ---- entry -------------------------------------------------------------------------------------

void CalendarAction(ContactScreen& main) {
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // The window is built under a wait cursor, which is restored before it shows.
  auto screen = std::make_unique<TfrmShowCals>(main.screenWindow());
  QGuiApplication::restoreOverrideCursor();
  SetFormShowHint(screen.get(), FormShowHint(main.screenWindow()));
  CalendarHandovers& h = screen->handovers;
  // The hand-overs capture `main` by reference; exec() is modal and the window is destroyed before
  // this function returns.
  h.currentContactRecno = [&main] { return main.tblContactRecno ? QString::fromStdString(main.tblContactRecno->asString()) : QString(); };
  h.tblSettings = main.tblSettings.get();
  h.openEvent = [&main](QWidget* owner, const QDate& date, const QTime& time, const QString& recno,
                        const QString& type) { main.openEventEditor(owner, date, time, recno, type); };
  h.prepareDialog = [&main](QDialog& dialog) {
    if (auto* add = qobject_cast<TfrmAddEvent*>(&dialog)) add->gridFont = main.screenFonts.grid.font;
  };
  screen->exec();
  // The window is destroyed before the main screen refreshes its totals and event types, which may
  // have changed through inserts and moves.
  screen.reset();
  main.summaryTotals();
  main.getEventTypes();
}
