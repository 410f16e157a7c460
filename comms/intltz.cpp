/*
 * Shows a grid with one row per timezn zone and refreshes the local times of the visible rows
 * every 30 seconds and on scroll, resize and show. Zones are 1-based indexes, placed in grid row
 * index minus one. Letter tabs and plain A–Z keys jump from the selected row to the next country
 * starting with that letter. The settings file's "timezone" section keeps the chosen local area
 * and the top row. The top row is read at construction, applied on the first show once the grid
 * has a height, and written once on close.
 */
#include "comms/intltz.h"

#include "comms/Timezn2.h"
#include "comms/Reference.h"
#include "core/ContactScreen.h"
#include "core/Utility.h"
#include "core/windows/WinPlace.h"
#include "platform/sys/UserStore.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char* const kCaption = "International Timezones and Dialing codes";
const char* const kSection = "timezone";
const char* const kLocal = "Local";
const char* const kLastIndex = "LastIndex";
const char* const kConfirm = "Really change your area to \"%1\"?";

// "ddd t": the short day name, a blank, the time in the run's time format.
QString dayAndTime(const QDateTime& t) {
  return utility::NamesLocale().toString(t.date(), QStringLiteral("ddd")) + QLatin1Char(' ') +
         t.time().toString(utility::LongTimeFormat());
}

}  // namespace

TfrmTimeZones::TfrmTimeZones(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmTimeZones"));
  setWindowTitle(QString::fromUtf8(kCaption));

  // One row per zone. Cells are created by RedrawTheGrid, only for the rows it draws.
  grid = new QTableWidget(timezn::kZoneCount, 5, this);
  grid->setObjectName(QStringLiteral("grid"));
  grid->verticalHeader()->hide();
  // Fixed 21-pixel rows let RedrawTheGrid count the visible rows as viewport height divided by row
  // height.
  grid->verticalHeader()->setDefaultSectionSize(21);
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  // The designed widths, wider where this font needs it for a typical text
  // (the window grows with its columns).
  const char* const widest[5] = {"United Arab Emirates", "Washington EASTERN", "Wed 12:00 PM**", "Ctry code",
                                 "City code"};
  const int designed[5] = {167, 118, 84, 57, 58};
  int total = 0;
  for (int c = 0; c < 5; ++c) {
    // If the font needs 150 pixels for "United Arab Emirates", then 150 + 14 = 164 is below 167,
    // so the designed width stays.
    const int need = grid->fontMetrics().horizontalAdvance(QString::fromUtf8(widest[c])) + 14;
    grid->setColumnWidth(c, std::max(designed[c], need));
    total += grid->columnWidth(c);
  }

  Panel2 = new QWidget(this);
  Label2 = new QLabel(QString::fromUtf8("*City codes not required,  **Daylight Savings time applies"), Panel2);
  TabSet1 = new QTabBar(Panel2);
  TabSet1->setObjectName(QStringLiteral("TabSet1"));
  TabSet1->setShape(QTabBar::RoundedSouth);
  TabSet1->setExpanding(false);
  TabSet1->setUsesScrollButtons(true);
  TabSet1->setDrawBase(false);
  // Tab k stands for the letter 'A' + k, 26 tabs in all; TabSet1Click and FormKeyPress depend on
  // this mapping.
  for (char c = 'A'; c <= 'Z'; ++c) TabSet1->addTab(QString(QLatin1Char(c)));
  sbSet = new QToolButton(Panel2);
  sbSet->setText(QString::fromUtf8("Set Local Area"));
  btClose = new QPushButton(QString::fromUtf8("Close"), Panel2);
  auto* row = new QHBoxLayout;
  row->addWidget(Label2, 1);
  row->addWidget(sbSet);
  row->addSpacing(5);
  row->addWidget(btClose);
  auto* panelLayout = new QVBoxLayout(Panel2);
  panelLayout->setContentsMargins(0, 3, 5, 3);
  panelLayout->addLayout(row);
  panelLayout->addWidget(TabSet1);

  bar = new QStatusBar(this);
  bar->setSizeGripEnabled(false);
  auto* all = new QVBoxLayout(this);
  all->setContentsMargins(0, 0, 0, 0);
  all->setSpacing(0);
  all->addWidget(grid, 1);
  all->addWidget(Panel2);
  all->addWidget(bar);
  // The width fits all columns plus the vertical scrollbar; 420 is the starting height.
  resize(total + grid->verticalScrollBar()->sizeHint().width() + 4, 420);

  Timer1 = new QTimer(this);
  // Times are refreshed every 30 seconds.
  Timer1->setInterval(30000);

  // FormCreate
  WinPlace1 = new TWinPlace(this);
  WinPlace1->IniFileName = utility::SettingsFilePath();
  WinPlace1->Identifier = QStringLiteral("frmTimeZones");
  WinPlace1->centreWhenNotInSettingsFile();
  const sys::WinIniFile ini(utility::SettingsFilePath());
  // Both stored indexes pass through timezn::validZoneIndex before use, and kDefaultLocal is used
  // when a key is missing.
  LocalIndex = timezn::validZoneIndex(ini.readInteger(QString::fromUtf8(kSection), QString::fromUtf8(kLocal), timezn::kDefaultLocal));
  initialTop_ = timezn::validZoneIndex(ini.readInteger(QString::fromUtf8(kSection), QString::fromUtf8(kLastIndex), timezn::kDefaultLocal));
  // The stored row is selected now; bringing it to the top waits for showEvent.
  grid->setCurrentCell(initialTop_ - 1, 0);

  connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { RedrawTheGrid(); });
  connect(Timer1, &QTimer::timeout, this, [this] { RedrawTheGrid(); });
  connect(TabSet1, &QTabBar::tabBarClicked, this, [this](int tab) {
    // A click on the tab already chosen moves on as well.
    if (tab >= 0 && tab == TabSet1->currentIndex()) TabSet1Click(tab);
  });
  // Every change of tab, whether by click or by FormKeyPress, runs the jump once through this
  // signal.
  connect(TabSet1, &QTabBar::currentChanged, this, [this](int tab) { TabSet1Click(tab); });
  connect(sbSet, &QToolButton::clicked, this, [this] { sbSetClick(); });
  connect(btClose, &QPushButton::clicked, this, [this] { close(); });
  // Key presses on any of these widgets reach eventFilter before the widget handles them.
  for (QWidget* w : std::initializer_list<QWidget*>{grid, TabSet1, sbSet, btClose}) w->installEventFilter(this);
  Timer1->start();
}

TfrmTimeZones::~TfrmTimeZones() {
  try {
    // The window placement is saved when the dialog is destroyed.
    WinPlace1->SavePlacement();
  } catch (const sys::RegistryError&) {
    // The placement is not kept; the window closes all the same.
  }
}

int TfrmTimeZones::topIndex() const {
  // The first row drawn at the top of the viewport becomes a 1-based index; an empty view gives 1.
  const int row = grid->rowAt(0);
  return row < 0 ? 1 : row + 1;
}

int TfrmTimeZones::selectedIndex() const {
  const int row = grid->currentRow();
  // Without a current row, the top row counts as the selected one.
  return row < 0 ? topIndex() : row + 1;
}

void TfrmTimeZones::setTopAndSelected(int index) {
  const int row = timezn::validZoneIndex(index) - 1;
  grid->setCurrentCell(row, 0);
  grid->scrollToItem(grid->item(row, 0), QAbstractItemView::PositionAtTop);
  grid->verticalScrollBar()->setValue(row);   // the grid keeps the top row within its limits
  RedrawTheGrid();
}

void TfrmTimeZones::RedrawTheGrid() {
  // Prevents a nested call while the rows are being filled, such as one from the scrollbar signal.
  if (gridRedrawBusy) return;
  gridRedrawBusy = true;
  const QDateTime now = clock();
  const int rowHeight = grid->verticalHeader()->defaultSectionSize();
  // A 210-pixel viewport with 21-pixel rows gives 10. With first = 1, last is 12, which also
  // covers a partly shown row, and it is clamped to kZoneCount.
  const int visible = rowHeight > 0 ? grid->viewport()->height() / rowHeight : 0;
  const int first = topIndex();
  const int last = std::min(first + visible + 1, timezn::kZoneCount);
  // A cell's text is written only when it differs, so a refresh that changes nothing leaves the
  // items untouched.
  auto set = [this](int row, int col, const QString& text) {
    QTableWidgetItem* item = grid->item(row, col);
    if (!item) {
      grid->setItem(row, col, new QTableWidgetItem(text));
    } else if (item->text() != text) {
      item->setText(text);
    }
  };
  for (int i = first; i <= last; ++i) {
    const timezn::TimeZoneRecord& r = timezn::zoneEntry(i);
    // The zone's time at now; "**" marks daylight saving, as the footnote explains.
    QString time = dayAndTime(timezn::zoneTimeBetween(i, now));
    if (timezn::zoneInDaylightSaving(i, now)) time += QStringLiteral("**");
    set(i - 1, 0, QString::fromUtf8(r.ZoneCountry));
    set(i - 1, 1, QString::fromUtf8(r.ZoneCity));
    set(i - 1, 2, time);
    set(i - 1, 3, QString::number(r.ZoneDialCode));
    set(i - 1, 4, QString::fromUtf8(r.ZoneCityCode));
  }
  DrawAreaCaption();
  gridRedrawBusy = false;
}

void TfrmTimeZones::DrawAreaCaption() {
  // The status bar shows the local area's caption and the machine's local time.
  bar->showMessage(QStringLiteral("Local time : ") + timezn::zoneCaption(LocalIndex) + QStringLiteral(" Time: ") +
                   dayAndTime(clock().toLocalTime()));
}

void TfrmTimeZones::TabSet1Click(int tab) {
  // Tabs outside A..Z are ignored. A letter with no match (found not above 0) leaves the grid as
  // it is.
  if (tab < 0 || tab >= 26) return;
  // The search starts at the selected row, so pressing the same letter again moves on to the next
  // country with it.
  const int found = timezn::nextCountryWithLetter(selectedIndex(), QChar(QLatin1Char(char('A' + tab))));
  if (found > 0) setTopAndSelected(found);
}

void TfrmTimeZones::sbSetClick() {
  const int selected = selectedIndex();
  // Choosing the current local area again asks nothing and writes nothing.
  if (selected == LocalIndex) return;
  const QString text = QString::fromUtf8(kConfirm).arg(timezn::zoneCaption(selected));
  if (ui::messageBox(text, QString(), ui::Icon::Question, ui::Buttons::YesNo, ui::Sound::None, this) != ui::IdYes)
    return;
  try {
    sys::WinIniFile ini(utility::SettingsFilePath());
    ini.writeInteger(QString::fromUtf8(kSection), QString::fromUtf8(kLocal), selected);
  } catch (const sys::IniFileError& e) {
    utility::ShowErrorBox(QString::fromUtf8(e.what()), this);
    return;
  }
  // LocalIndex changes only after the settings file was written.
  LocalIndex = selected;
  RedrawTheGrid();
}

bool TfrmTimeZones::FormKeyPress(int key) {
  // Only A..Z are taken; every other key goes on to the widget.
  if (key < Qt::Key_A || key > Qt::Key_Z) return false;
  Timer1->stop();
  const int tab = key - Qt::Key_A;
  // The letter of the tab already chosen moves to the next match directly, since setting the same
  // index emits no change.
  if (TabSet1->currentIndex() == tab)
    TabSet1Click(tab);
  else
    TabSet1->setCurrentIndex(tab);   // runs TabSet1Click
  Timer1->start();
  return true;
}

bool TfrmTimeZones::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Shift and keypad are ignored, so "a" and "A" both jump; with Ctrl or Alt held, the key
    // passes through.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (mods == Qt::NoModifier && FormKeyPress(key->key())) return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmTimeZones::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  DrawAreaCaption();
  grid->setHorizontalHeaderLabels(
      {QString::fromUtf8("Country"), QString::fromUtf8("City"), QString::fromUtf8("Time"), QString::fromUtf8("Ctry code"), QString::fromUtf8("City code")});
  WinPlace1->RestorePlacement();
  // Applied once only: initialTop_ is zeroed afterwards, so later shows keep the current position.
  if (initialTop_ > 0) {
    // The grid knows its height only now.
    setTopAndSelected(initialTop_);
    initialTop_ = 0;
  }
  RedrawTheGrid();
}

void TfrmTimeZones::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  RedrawTheGrid();
}

void TfrmTimeZones::FormClose() {
  // Closing can arrive through both closeEvent and done; the flag keeps the top row from being
  // written twice.
  if (closed_) return;
  closed_ = true;
  Timer1->stop();
  try {
    sys::WinIniFile ini(utility::SettingsFilePath());
    // The top row, not the selection, is saved; at the next open it becomes both the top row and
    // the selection.
    ini.writeInteger(QString::fromUtf8(kSection), QString::fromUtf8(kLastIndex), topIndex());
  } catch (const sys::IniFileError& e) {
    // The settings file cannot be written: said, and the window closes all
    // the same.
    ui::showException(e);
  }
}

void TfrmTimeZones::closeEvent(QCloseEvent* event) {
  FormClose();
  QDialog::closeEvent(event);
}

void TfrmTimeZones::done(int result) {
  FormClose();
  QDialog::done(result);
}

void ShowTimeZones(ContactScreen& main) {
  TfrmTimeZones w(main.screenWindow());
  w.exec();
}
