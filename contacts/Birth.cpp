/*
 * Builds the date search window and the rules it runs on. The user picks a match mode (full dates,
 * month and day only, or blank), a range and a set of date check boxes, and btSearchClick turns
 * these into a DateSearch. SearchDates then walks tblSearch and tests each chosen field with
 * DateValueMatches. It hands each matching row to addResult, while stepProgress drives the
 * progress panel and can stop the walk. FormShow must run before a search: it opens the search
 * table, fills the month and day lists and labels the user-date boxes through UserDateLabels.
 * initUserDates repeats that labelling whenever another database is chosen in cbDB.
 */
#include "contacts/Birth.h"

#include "contacts/Main.h"
#include "core/Common.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "core/windows/WinPlace.h"
#include "platform/ui/LongLoop.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/WalkFields.h"
#include "platform/ui/Application.h"
#include "platform/ui/DateEntry.h"
#include "platform/ui/Help.h"
#include "platform/ui/Refusal.h"
#include "schedule/Calfuncs.h"
#include "schedule/Pickdate.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr const char* kCaption = "Search database for dates";
constexpr const char* kInvalidRange = "Invalid date. Check the starting and ending dates.";
constexpr const char* kNotADate = "'%1' is not a valid date";
constexpr const char* kNoBox = "You need to check at least one of the date fields.";
constexpr const char* kOneBlank = "You can only check one date when matching on blank dates";
constexpr const char* kTitleBlank = "Contacts with blank dates for %1";
constexpr const char* kTitleRange = "Contacts with dates from %1 thru %2 for %3";
constexpr int kHelpContext = 5541;
constexpr int kYear = 1996;   // a leap year: 29 February is a day of the range
// Names in the result cells are cut to this many characters.
constexpr int kNameRoom = 40;

// The six contact dates before the user dates: field and caption.
constexpr std::pair<const char*, const char*> kContactDates[] = {{"DateChanged", "Changed"}, {"DateAdded", "Added"},
                                                                 {"DateCall", "Called"},     {"DateAttempt", "Attempted"},
                                                                 {"DateMeet", "Meeting"},    {"DateLetter", "Letter"}};

QString tr8(const char* text) { return QString::fromUtf8(text); }
// An absent field reads as empty text rather than failing.
QString text(const dbe::Field* f) { return f ? QString::fromStdString(f->asString()) : QString(); }
// A null or absent field gives an invalid QDate, which DateValueMatches treats as blank.
QDate dateOf(const dbe::Field* f) {
  return f && !f->isNull() ? utility::dateOfDay(f->asDate().day) : QDate();
}
// Invalid dates print as empty text, so a cell for a field that did not match stays empty.
QString shortDate(const QDate& d) { return d.isValid() ? d.toString(utility::ShortDateFormat()) : QString(); }
// As the date boxes read what is typed.
QDate readDate(const QString& t) { return ui::DateEntry::dateOf(t, utility::ShortDateFormat()); }

}  // namespace

// ---- rules ---------------------------------------------------------------------------

bool DateValueMatches(const QDate& value, DateSearchMode mode, const QDate& first, const QDate& last) {
  // A value counts as blank when it is invalid or when it maps to day number 0, so both cases
  // behave alike in every mode.
  const bool blank = !value.isValid() || utility::dayOfDate(value) == 0;
  if (mode == DateSearchMode::Blank) return blank;
  if (blank) return false;
  QDate v = value;
  // Month/day mode moves the value into the fixed year before comparing. For example, 1970-03-15
  // becomes 1996-03-15 and matches a range from 1996-03-01 to 1996-03-31. A range whose start lies
  // after its end matches nothing, because both bounds must hold.
  if (mode == DateSearchMode::MonthDay) v = QDate(kYear, value.month(), value.day());
  return first <= v && v <= last;
}

int SearchDates(dbe::Cursor& contacts, const DateSearch& search,
                const std::function<void(const QString& recno, const QStringList& cells)>& found,
                const std::function<bool(int visited, int total)>& step) {
  // The cursor is narrowed to the chosen database, or left on all of them when the name is empty;
  // the result is passed to step as the total.
  const int total = LimitToDatabase(contacts, search.database);
  std::vector<const dbe::Field*> fields;
  // Each name is looked up once. A name the cursor lacks gives a null pointer, which still gets
  // its column but never matches.
  for (const QString& name : search.fields) fields.push_back(contacts.findField(name.toStdString()));
  const ContactIdentity contact(contacts);
  // The fields handed to WalkFieldsScope are the identity fields ContactIdentity reads, then each
  // chosen date field that exists.
  std::vector<std::string> read = contact.fieldNames();
  for (const dbe::Field* f : fields)
    if (f) read.push_back(f->name());
  const dbe::WalkFieldsScope walk(contacts, std::move(read));
  int matches = 0, visited = 0;
  QStringList dates;
  for (contacts.first(); !contacts.eof(); contacts.next()) {
    bool any = false;
    dates.clear();
    for (const dbe::Field* f : fields) {
      const QDate value = dateOf(f);
      const bool hit = f && DateValueMatches(value, search.mode, search.first, search.last);
      // One cell per chosen field, matched or not, keeps the columns lined up with the headings
      // even when only some fields match.
      dates << (hit ? shortDate(value) : QString());
      any = any || hit;
    }
    if (any) {
      // The cells are the database, the name cut to kNameRoom characters, then the date cells in
      // field order.
      QStringList cells{contact.database(), contact.who().left(kNameRoom)};
      cells += dates;
      if (found) found(contact.recno(), cells);
      ++matches;
    }
    // step runs after every row, matched or not, with a count starting at 1. A false result ends
    // the walk, and the matches counted so far are returned.
    if (step && !step(++visited, total)) break;
  }
  return matches;
}

// Starts from the default captions, so an empty database name or a missing DATABASE.DB row still
// yields ten labels.
QStringList UserDateLabels(dbe::Database& db, const QString& database) {
  QStringList labels;
  for (int n = 1; n <= 10; ++n) labels << QStringLiteral("Date%1").arg(n);
  if (database.isEmpty()) return labels;
  auto t = db.table(tables::kDatabase);
  t->setReadOnly(true);
  t->open();
  // The row is found by its DB key. When it is not found, the default captions stand.
  if (!t->locate("DB", {dbe::Value(database.toStdString())})) return labels;
  // Each caption is copied as stored, so an empty one, or one whose field is missing, gives an
  // empty label; initUserDates then hides that box.
  for (int n = 1; n <= 10; ++n) labels[n - 1] = text(t->findField(QStringLiteral("Date%1").arg(n).toStdString()));
  return labels;
}

// ---- window --------------------------------------------------------------------------

TfrmBirth::TfrmBirth(QWidget* parent) : TfrmFoundList("frmBirth", parent) {
  setWindowTitle(tr8(kCaption));
  setProperty("helpContext", kHelpContext);
  auto* outer = new QVBoxLayout(this);

  // How dates are matched, and the range.
  auto* top = new QHBoxLayout;
  auto* modes = new QVBoxLayout;
  rbAbsolute = named(new QRadioButton(tr8("&Full date"), this), "rbAbsolute", "Search on year, month and day");
  rbAbsolute->setChecked(true);
  rbRelative = named(new QRadioButton(tr8("M&onth/day only"), this), "rbRelative", "Ignore year when searching");
  rbBlank = named(new QRadioButton(tr8("&Blank dates"), this), "rbBlank", "Match on dates that are blank");
  for (QRadioButton* b : {rbAbsolute, rbRelative, rbBlank}) modes->addWidget(b);
  top->addLayout(modes);

  pnlAbsolute = new QWidget(this);
  auto* abs = new QGridLayout(pnlAbsolute);
  abs->setContentsMargins(0, 0, 0, 0);
  // Each row is a caption, a DateEntry that refuses blank input and a calendar button in grid
  // columns 0 to 2. The new widgets are written back through the reference parameters.
  auto dateRow = [this, abs](int row, const char* caption, ui::DateEntry*& edit, QToolButton*& pick, const char* name,
                             const char* pickName) {
    auto* label = new QLabel(tr8(caption), pnlAbsolute);
    edit = new ui::DateEntry(pnlAbsolute);
    edit->setDisplayFormat(utility::ShortDateFormat());
    edit->setBlankAllowed(false);
    edit->setObjectName(QLatin1String(name));
    label->setBuddy(edit);
    pick = new QToolButton(pnlAbsolute);
    pick->setObjectName(QLatin1String(pickName));
    pick->setText(QStringLiteral("..."));
    pick->setToolTip(tr8("Calendar"));
    abs->addWidget(label, row, 0);
    abs->addWidget(edit, row, 1);
    abs->addWidget(pick, row, 2);
  };
  dateRow(0, "&Start Date:", Date1, popStartDate, "Date1", "popStartDate");
  dateRow(1, "E&nd Date:", Date2, popEndDate, "Date2", "popEndDate");

  pnlRelative = new QWidget(this);
  auto* rel = new QGridLayout(pnlRelative);
  rel->setContentsMargins(0, 0, 0, 0);
  // The month and day lists start empty; FormShow fills them.
  auto monthRow = [this, rel](int row, const char* caption, QComboBox*& month, QComboBox*& day, const char* mName,
                              const char* dName) {
    auto* label = new QLabel(tr8(caption), pnlRelative);
    month = new QComboBox(pnlRelative);
    month->setObjectName(QLatin1String(mName));
    day = new QComboBox(pnlRelative);
    day->setObjectName(QLatin1String(dName));
    label->setBuddy(month);
    rel->addWidget(label, row, 0);
    rel->addWidget(month, row, 1);
    rel->addWidget(day, row, 2);
  };
  monthRow(0, "F&rom:", cbMonStart, cbDayStart, "cbMonStart", "cbDayStart");
  monthRow(1, "&Thru:", cbMonEnd, cbDayEnd, "cbMonEnd", "cbDayEnd");
  // The page order matters: 0 for full dates, 1 for month/day and 2 for blank. showRangePanels
  // selects the page by that index.
  auto* ranges = new QStackedWidget(this);
  ranges->addWidget(pnlAbsolute);
  ranges->addWidget(pnlRelative);
  ranges->addWidget(new QWidget(ranges));   // blank dates: no range
  top->addWidget(ranges);
  auto* right = new QVBoxLayout;
  cbDB->setToolTip(tr8("Select all or one database"));
  right->addWidget(cbDB);
  right->addWidget(cbWho);
  right->addWidget(lblCount);
  right->addStretch(1);
  top->addLayout(right, 1);
  outer->addLayout(top);

  // The date fields, covered by the progress panel while a loop runs.
  auto* lower = new QWidget(this);
  auto* boxes = new QGridLayout(lower);
  boxes->setContentsMargins(0, 0, 0, 0);
  // Boxes fill a six-column grid by index. The six contact dates take row 0, and user date n takes
  // index 5+n. So Date1 to Date6 fill row 1, Date7 to Date10 take columns 0 to 3 of row 2, and the
  // two buttons sit in row 3.
  auto box = [lower, boxes](const QString& caption, const QString& name, int at) {
    auto* b = new QCheckBox(caption, lower);
    b->setObjectName(name);
    boxes->addWidget(b, at / 6, at % 6);
    return b;
  };
  QCheckBox** contactBoxes[] = {&cbChange, &cbAdded, &cbCall, &cbAttempt, &cbMeet, &cbLetter};
  const char* contactNames[] = {"cbChange", "cbAdded", "cbCall", "cbAttempt", "cbMeet", "cbLetter"};
  // The box order follows kContactDates, which lets btSearchClick turn a box index back into its
  // field name.
  for (int i = 0; i < 6; ++i) *contactBoxes[i] = box(tr8(kContactDates[i].second), QLatin1String(contactNames[i]), i);
  for (int n = 1; n <= 10; ++n)
    cbDate[n - 1] = box(QStringLiteral("Date%1").arg(n), QStringLiteral("cbDate%1").arg(n), 5 + n);
  sbAll = new QPushButton(tr8("Set all"), lower);
  sbAll->setObjectName(QStringLiteral("sbAll"));
  sbAll->setToolTip(tr8("Set all options "));
  sbClear = new QPushButton(tr8("Clear all"), lower);
  sbClear->setObjectName(QStringLiteral("sbClear"));
  sbClear->setToolTip(tr8("Clear all options"));
  for (QPushButton* b : {sbAll, sbClear}) b->setAutoDefault(false);
  boxes->addWidget(sbAll, 3, 4);
  boxes->addWidget(sbClear, 3, 5);
  outer->addWidget(coverWithProgress(lower));

  // Two columns only until a search adds one heading per chosen field.
  grid->setColumnCount(2);
  grid->setHorizontalHeaderLabels({tr8("DB"), tr8("Name")});
  outer->addWidget(grid, 1);
  PopupMenu1 = new QMenu(this);
  QAction* gotoItem = PopupMenu1->addAction(tr8("Goto Contact"));
  QAction* markItem = PopupMenu1->addAction(tr8("Mark All"));
  QAction* printItem = PopupMenu1->addAction(tr8("Print"));

  auto* buttons = new QHBoxLayout;
  btSearch = addButton(buttons, "S&tart search", "btSearch", "Start searching contacts for matching dates");
  btSearch->setDefault(true);
  btGotoContact = addButton(buttons, "&Goto contact", "btGotoContact", "Goto to contact now");
  btMarkAll = addButton(buttons, "&Mark all", "btMarkAll", "Mark matching contacts");
  btPrint = addButton(buttons, "&Print", "btPrint", "Print contacts and dates");
  btExit = addButton(buttons, "Close", "btExit");
  ui::setDropsEdits(btExit);
  btHelp = addButton(buttons, "&Help", "btHelp");
  outer->addLayout(buttons);
  // Goto and Mark stay disabled until a search finds at least one contact.
  btGotoContact->setEnabled(false);
  btMarkAll->setEnabled(false);
  resize(622, 453);

  connect(rbAbsolute, &QRadioButton::toggled, this, [this] { showRangePanels(); });
  connect(rbRelative, &QRadioButton::toggled, this, [this] { showRangePanels(); });
  connect(rbBlank, &QRadioButton::toggled, this, [this] { showRangePanels(); });
  // Choosing a month rebuilds its day list to that month's length.
  connect(cbMonStart, &QComboBox::activated, this, [this] { monthChanged(cbMonStart, cbDayStart); });
  connect(cbMonEnd, &QComboBox::activated, this, [this] { monthChanged(cbMonEnd, cbDayEnd); });
  connect(popStartDate, &QToolButton::clicked, this, &TfrmBirth::popStartDateClick);
  connect(popEndDate, &QToolButton::clicked, this, &TfrmBirth::popEndDateClick);
  // Choosing another database relabels the user-date boxes and hides those without a caption.
  connect(cbDB, &QComboBox::activated, this, &TfrmBirth::initUserDates);
  // Set all and Clear all touch only the visible boxes; hidden boxes are skipped by the search
  // whatever their state.
  connect(sbAll, &QPushButton::clicked, this, [this] {
    for (QCheckBox* b : dateBoxes())
      if (!b->isHidden()) b->setChecked(true);
  });
  connect(sbClear, &QPushButton::clicked, this, [this] {
    for (QCheckBox* b : dateBoxes())
      if (!b->isHidden()) b->setChecked(false);
  });
  connect(btSearch, &QPushButton::clicked, this, &TfrmBirth::btSearchClick);
  wireCommonCommands(btGotoContact, gotoItem, btMarkAll, markItem, btPrint, printItem, [this] { btPrintClick(); }, btHelp,
                     kHelpContext, btExit, PopupMenu1);
  WinPlace1->centreWhenNotInSettingsFile();
}

TfrmBirth::~TfrmBirth() = default;

// The order is the six contact-date boxes, then cbDate[0] to cbDate[9]. btSearchClick depends on
// this order when it maps a box index to a field.
QList<QCheckBox*> TfrmBirth::dateBoxes() const {
  QList<QCheckBox*> all{cbChange, cbAdded, cbCall, cbAttempt, cbMeet, cbLetter};
  for (QCheckBox* b : cbDate) all << b;
  return all;
}

bool TfrmBirth::anyVisibleBoxTicked() const {
  const QList<QCheckBox*> all = dateBoxes();
  return std::any_of(all.begin(), all.end(), [](QCheckBox* b) { return !b->isHidden() && b->isChecked(); });
}

void TfrmBirth::FormShow() {
  // A failure to open the search table is shown but the form still fills; the search later runs
  // only when tblSearch is set.
  try {
    openSearchTable();
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  // Both range dates start as today.
  const QDate today = common::Today();
  Date1->setDate(today);
  Date2->setDate(today);
  fillDatabaseList();
  lblCount->clear();
  WinPlace1->RestorePlacement();
  const QLocale locale = utility::NamesLocale();
  for (QComboBox* month : {cbMonStart, cbMonEnd}) {
    month->clear();
    // Month names come from the names locale. Index m-1 holds month m, which monthChanged and
    // btSearchClick rely on.
    for (int m = 1; m <= 12; ++m) month->addItem(locale.monthName(m, QLocale::LongFormat));
    month->setCurrentIndex(today.month() - 1);
  }
  for (QComboBox* day : {cbDayStart, cbDayEnd}) {
    day->clear();
    // Day lists start with 31 entries whatever the month, and only choosing a month shortens them.
    // So a pair such as February and 31 can reach btSearchClick, which rejects it as an invalid
    // range.
    for (int d = 1; d <= 31; ++d) day->addItem(QString::number(d));
    day->setCurrentIndex(today.day() - 1);
  }
  // Runs after fillDatabaseList, so the labels match the database shown in cbDB.
  initUserDates();
  showRangePanels();
}

void TfrmBirth::showRangePanels() {
  // The panels' parent is the QStackedWidget built in the constructor; it is found through
  // pnlAbsolute rather than kept in a member.
  auto* stack = qobject_cast<QStackedWidget*>(pnlAbsolute->parentWidget());
  if (!stack) return;
  stack->setCurrentIndex(rbAbsolute->isChecked() ? 0 : rbRelative->isChecked() ? 1 : 2);
}

void TfrmBirth::monthChanged(QComboBox* month, QComboBox* day) {
  // Keeps the chosen day where the month still has it, else clamps to the month's last day. For
  // example, day 31 (index 30) followed by choosing February gives 29 days in 1996, so index 28,
  // day 29.
  const int keep = day->currentIndex();
  const int days = calfuncs::DaysInMonth(month->currentIndex() + 1, kYear);
  day->clear();
  for (int d = 1; d <= days; ++d) day->addItem(QString::number(d));
  day->setCurrentIndex(std::min(std::max(keep, 0), days - 1));
}

void TfrmBirth::initUserDates() {
  QStringList labels;
  try {
    labels = UserDateLabels(database(), chosenDatabase());
  } catch (const std::exception& e) {
    ui::showException(e);
    for (int n = 1; n <= 10; ++n) labels << QStringLiteral("Date%1").arg(n);
  }
  for (int n = 0; n < 10; ++n) {
    cbDate[n]->setText(labels.value(n));
    cbDate[n]->setHidden(labels.value(n).isEmpty());
  }
}

void TfrmBirth::popStartDateClick() {
  Date1->setFocus();
  // Opens the calendar on the typed start date. When the new start falls after the typed end, the
  // end is moved to it so the range stays in order.
  const QDate d = PickDateForEdit(Date1, readDate(Date1->text()));
  if (d.isValid()) Date1->setDate(d);
  const QDate end = readDate(Date2->text());
  if (end.isValid() && d.isValid() && end < d) Date2->setDate(d);
}

void TfrmBirth::popEndDateClick() {
  Date2->setFocus();
  // Mirror of popStartDateClick: a new end before the typed start pulls the start back to it.
  const QDate d = PickDateForEdit(Date2, readDate(Date2->text()));
  if (d.isValid()) Date2->setDate(d);
  const QDate start = readDate(Date1->text());
  if (start.isValid() && d.isValid() && d < start) Date1->setDate(d);
}

void TfrmBirth::busyChanged(bool busy) {
  // While a search runs, Goto, Help, Close, Mark and Search are disabled; Print keeps whatever
  // state it had.
  for (QWidget* w : std::initializer_list<QWidget*>{btGotoContact, btHelp, btExit, btMarkAll}) w->setEnabled(!busy);
  btSearch->setEnabled(!busy);
}

void TfrmBirth::btSearchClick() {
  DateSearch search;
  search.database = chosenDatabase();
  if (rbAbsolute->isChecked()) {
    search.mode = DateSearchMode::FullDate;
    for (ui::DateEntry* e : {Date1, Date2}) {
      // The dates as typed; one that is no date is said and keeps the focus.
      if (!e->commit()) return;
      if (!readDate(e->text()).isValid()) {
        utility::ShowErrorBox(tr8(kNotADate).arg(e->text()), this);
        e->setFocus();
        return;
      }
    }
    // Full dates are not checked for order; a start after the end simply finds nothing.
    search.first = readDate(Date1->text());
    search.last = readDate(Date2->text());
  } else {
    search.mode = rbRelative->isChecked() ? DateSearchMode::MonthDay : DateSearchMode::Blank;
    // Month/day and blank modes both build the range from the combo indexes in 1996. For example,
    // March 1 is month index 2 and day index 0, giving 1996-03-01. An impossible pair stops even a
    // blank search, whose range is otherwise ignored.
    search.first = QDate(kYear, cbMonStart->currentIndex() + 1, cbDayStart->currentIndex() + 1);
    search.last = QDate(kYear, cbMonEnd->currentIndex() + 1, cbDayEnd->currentIndex() + 1);
    if (!search.first.isValid() || !search.last.isValid()) {
      utility::ShowErrorBox(tr8(kInvalidRange), this);
      cbMonStart->setFocus();
      return;
    }
  }
  QStringList headings{tr8("DB"), tr8("Name")};
  const QList<QCheckBox*> boxes = dateBoxes();
  for (int i = 0; i < boxes.size(); ++i) {
    if (boxes[i]->isHidden() || !boxes[i]->isChecked()) continue;
    // Box i below 6 maps to kContactDates[i], and later boxes map to user dates, e.g. i = 8 gives
    // Date3. Each heading is the box text, so user dates show their database caption.
    search.fields << (i < 6 ? QLatin1String(kContactDates[i].first) : QStringLiteral("Date%1").arg(i - 5));
    headings << boxes[i]->text();
  }
  if (search.fields.isEmpty()) {
    utility::ShowErrorBox(tr8(kNoBox), this);
    return;
  }
  // Blank mode takes a single field, since with several a contact would be listed when any one of
  // them was blank.
  if (search.mode == DateSearchMode::Blank && search.fields.size() > 1) {
    utility::ShowErrorBox(tr8(kOneBlank), this);
    return;
  }
  grid->setColumnCount(headings.size());
  grid->setHorizontalHeaderLabels(headings);
  // The name column gets at least 200 pixels at 96 dpi, scaled by the logical dpi, e.g. 250 pixels
  // at 120 dpi.
  grid->setColumnWidth(1, std::max(grid->columnWidth(1), static_cast<int>(200 * logicalDpiX() / 96.0)));

  // The progress panel covers the date boxes before the results are reset, and both are undone
  // only after the search ends.
  showProgressPanel(true);
  startResults();
  {
    ui::HourGlass wait;
    grid->setEnabled(false);
    try {
      if (tblSearch)
        SearchDates(
            *tblSearch, search, [this](const QString& recno, const QStringList& cells) { addResult(recno, cells); },
            [this](int visited, int total) { return stepProgress(visited, total); });
    } catch (const std::exception& e) {
      // An error ends the walk but keeps the rows already added; the grid is re-enabled below
      // either way.
      ui::showException(e);
    }
    grid->setEnabled(true);
  }
  showProgressPanel(false);
  // Goto and Mark become usable only when lbRecno holds at least one result.
  btGotoContact->setEnabled(!lbRecno.isEmpty());
  btMarkAll->setEnabled(!lbRecno.isEmpty());
  endResults();
}

void TfrmBirth::btPrintClick() {
  QString title;
  // The title follows the current mode and inputs, not those of the last search. In month/day mode
  // it reads, for instance, "Contacts with dates from March 1 thru April 30 for" followed by the
  // cbDB text.
  if (rbBlank->isChecked()) {
    title = tr8(kTitleBlank).arg(cbDB->currentText());
  } else if (rbAbsolute->isChecked()) {
    title = tr8(kTitleRange).arg(Date1->text(), Date2->text(), cbDB->currentText());
  } else {
    title = tr8(kTitleRange).arg(cbMonStart->currentText() + QLatin1Char(' ') + cbDayStart->currentText(),
                                 cbMonEnd->currentText() + QLatin1Char(' ') + cbDayEnd->currentText(),
                                 cbDB->currentText());
  }
  printGrid(title);
}

// ---- entry ---------------------------------------------------------------------------

void ShowDateSearch(TfrmMain& main) {
  if (main.isNullContact()) return;
  // The window lives on the stack for the whole of RunFoundWindow.
  TfrmBirth window(&main);
  RunFoundWindow(main, window);
}
