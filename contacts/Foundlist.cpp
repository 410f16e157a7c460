/*
 * Provides the shared parts of a found-contacts window and the rules behind them. TfrmFoundList
 * holds a read-only results grid whose rows match, by index, the recnos kept in lbRecno. Results
 * are filled by startResults, then addResult for each match, then endResults. Long loops report
 * through stepProgress or MarkProgress callbacks, which pump events and return false once Abort is
 * pressed. showProgressPanel swaps the progress panel in only when coverWithProgress placed it in
 * a stack. markAllFound writes Marked through MarkFoundContacts on tblSearch, which
 * openSearchTable must have opened. RunFoundWindow connects the handovers to the main window and
 * then runs the window.
 */
#include "contacts/Foundlist.h"

#include "contacts/Main.h"
#include "contacts/Notes.h"
#include "core/ScreenFonts.h"
#include "core/Common.h"
#include "core/Globals.h"
#include "core/Printit.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "core/windows/Qmarkall.h"
#include "core/windows/WinPlace.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/Application.h"
#include "platform/ui/Help.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/print/PrintJob.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr const char* kAllDatabases = "All databases";
constexpr const char* kMatchesFound = "Matches found: %1";
constexpr const char* kNoMatches = "No matches were found.";
constexpr const char* kNoContact = "There is no contact to go to.";
constexpr const char* kNothingToMark = "There were no contacts found to mark.";
constexpr const char* kMarkIn = "Mark contacts in the %1 database";
constexpr const char* kMarkAll = "Mark contacts in ALL databases";
constexpr const char* kUnmarking = "Unmarking: %1";
constexpr const char* kMarking = "Marking %1";
// The index tblSearch is kept on between operations; the database limit is a range on it.
constexpr const char* kIndex = "LastFirst";

QString tr8(const char* text) { return QString::fromUtf8(text); }

}  // namespace

// ---- rules ---------------------------------------------------------------------------

QStringList LogicalDatabaseNames(dbe::Database& db) {
  // Lists the DB column of every row of the database table, in table order; errors in opening
  // reach the caller.
  QStringList names;
  auto t = db.table(tables::kDatabase);
  t->setReadOnly(true);
  t->open();
  const dbe::Field& name = t->fieldByName("DB");
  for (t->first(); !t->eof(); t->next()) names << QString::fromStdString(name.asString());
  return names;
}

// Puts the contacts on LastFirst and returns its row count, which progress uses as the total. An
// empty name cancels any range so every database is covered. Otherwise both ends of the range hold
// the name, keeping only rows whose leading key field equals it.
int LimitToDatabase(dbe::Cursor& contacts, const QString& name) {
  contacts.setIndexName(kIndex);
  if (name.isEmpty()) {
    contacts.cancelRange();
    contacts.first();
  } else {
    const std::string key = name.toStdString();
    contacts.setRange({dbe::Value(key)}, {dbe::Value(key)});
  }
  return static_cast<int>(contacts.recordCount());
}

// Each field is looked up by name and may be absent. An absent field reads as empty text and is
// left out of fieldNames.
ContactIdentity::ContactIdentity(const dbe::Cursor& contacts)
    : recno_(contacts.findField("Recno")),
      db_(contacts.findField("DB")),
      first_(contacts.findField("FirstName")),
      last_(contacts.findField("LastName")),
      company_(contacts.findField("Company")) {}

std::vector<std::string> ContactIdentity::fieldNames() const {
  std::vector<std::string> names;
  for (const dbe::Field* f : {recno_, db_, first_, last_, company_})
    if (f) names.push_back(f->name());
  return names;
}

namespace {
QString textOf(const dbe::Field* f) { return f ? QString::fromStdString(f->asString()) : QString(); }
}  // namespace

QString ContactIdentity::recno() const { return textOf(recno_); }
QString ContactIdentity::database() const { return textOf(db_); }
QString ContactIdentity::who() const { return common::JoinNameParts(textOf(first_), textOf(last_), textOf(company_)); }

void MarkFoundContacts(dbe::Cursor& contacts, const QString& database, const QStringList& recnos, bool clearMarks,
                       const MarkProgress& progress) {
  // The database limits only the clearing pass and its total. Marking finds each recno by key, so
  // matches in any database are marked.
  const int total = LimitToDatabase(contacts, database);
  // The marks are written in groups, as the other mark loops write them.
  dbe::BulkScope bulk = contacts.database().bulk(contacts.tableName());
  bool go = true;
  if (clearMarks) {
    dbe::Field& marked = contacts.fieldByName("Marked");
    int visited = 0;
    for (contacts.first(); !contacts.eof(); contacts.next()) {
      // Null and false marks are left alone, so only rows that are marked get edited.
      if (!marked.isNull() && marked.asBoolean()) {
        contacts.edit();
        marked.setAsBoolean(false);
        contacts.post();
      }
      ++visited;
      // The callback runs after every row. A false return stops the clearing and skips the marking
      // pass entirely.
      if (progress.unmarking && !progress.unmarking(visited, total)) {
        go = false;
        break;
      }
    }
  }
  // Leaves LastFirst before the key lookups below, which pass a single recno value; LastFirst is
  // restored at the end.
  contacts.setIndexName("");
  if (go) {
    for (int i = 0; i < recnos.size(); ++i) {
      // Called before each recno with its position, counting from 0; a false return stops the
      // marking. Recnos that are not found are skipped.
      if (progress.marking && !progress.marking(i, static_cast<int>(recnos.size()))) break;
      if (!contacts.findKey({dbe::Value(recnos[i].toStdString())})) continue;
      contacts.edit();
      contacts.fieldByName("Marked").setAsBoolean(true);
      contacts.post();
    }
  }
  // The group of writes is closed before the index is switched back.
  bulk.end();
  contacts.setIndexName(kIndex);
}

// ---- window --------------------------------------------------------------------------

TfrmFoundList::TfrmFoundList(const char* name, QWidget* parent) : QDialog(parent) {
  setObjectName(QLatin1String(name));
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowSystemMenuHint);
  setSizeGripEnabled(true);

  // Read-only grid that selects one whole row at a time; rows are 18 pixels high.
  grid = new QTableWidget(this);
  grid->setObjectName(QStringLiteral("grid"));
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setDefaultSectionSize(18);
  grid->horizontalHeader()->setHighlightSections(false);
  grid->setWordWrap(false);

  cbDB = new QComboBox(this);
  cbDB->setObjectName(QStringLiteral("cbDB"));
  cbWho = new QComboBox(this);
  cbWho->setObjectName(QStringLiteral("cbWho"));
  cbWho->hide();
  lblCount = new QLabel(this);
  lblCount->setObjectName(QStringLiteral("lblCount"));

  pnlProgress = new QFrame(this);
  pnlProgress->setObjectName(QStringLiteral("pnlProgress"));
  pnlProgress->setFrameShape(QFrame::Panel);
  pnlProgress->setFrameShadow(QFrame::Raised);
  auto* progress = new QVBoxLayout(pnlProgress);
  Gauge1 = new QProgressBar(pnlProgress);
  Gauge1->setObjectName(QStringLiteral("Gauge1"));
  // The gauge works in percent.
  Gauge1->setRange(0, 100);
  lblBatch = new QLabel(pnlProgress);
  lblBatch->setObjectName(QStringLiteral("lblBatch"));
  btAbort = new QPushButton(tr8("&Abort"), pnlProgress);
  btAbort->setObjectName(QStringLiteral("btAbort"));
  btAbort->setAutoDefault(false);
  btAbort->setEnabled(false);
  progress->addStretch(1);
  progress->addWidget(Gauge1);
  auto* line = new QHBoxLayout;
  line->addWidget(lblBatch, 1);
  line->addWidget(btAbort);
  progress->addLayout(line);
  progress->addStretch(1);
  connect(btAbort, &QPushButton::clicked, this, &TfrmFoundList::btAbortClick);

  // The placement is kept in the settings file under the window's object name, used both as
  // section and as identifier.
  WinPlace1 = new TWinPlace(this);
  WinPlace1->IniFileName = utility::SettingsFilePath();
  WinPlace1->Section = QLatin1String(name);
  WinPlace1->Identifier = QLatin1String(name);
}

// Saves the placement; any exception is swallowed so the destructor never throws.
TfrmFoundList::~TfrmFoundList() {
  try {
    WinPlace1->SavePlacement();
  } catch (const std::exception&) {
  }
}

// Buttons get no auto-default so Enter does not press them; a null hint leaves no tooltip.
QPushButton* TfrmFoundList::addButton(QBoxLayout* row, const char* caption, const char* name, const char* hint) {
  auto* b = new QPushButton(tr8(caption), this);
  b->setObjectName(QLatin1String(name));
  b->setAutoDefault(false);
  if (hint) b->setToolTip(tr8(hint));
  row->addWidget(b);
  return b;
}

// Connects the shared commands. The menu actions may be null and are then skipped; the buttons may
// not. Go to runs from its button, its menu item and a grid double click. The grid menu pops up at
// the clicked point, mapped to screen coordinates.
void TfrmFoundList::wireCommonCommands(QPushButton* gotoButton, QAction* gotoItem, QPushButton* markButton,
                                       QAction* markItem, QPushButton* printButton, QAction* printItem,
                                       const std::function<void()>& print, QPushButton* help, int helpContext,
                                       QPushButton* close, QMenu* gridMenu) {
  connect(gotoButton, &QPushButton::clicked, this, &TfrmFoundList::gotoContactRow);
  if (gotoItem) connect(gotoItem, &QAction::triggered, this, &TfrmFoundList::gotoContactRow);
  connect(grid, &QTableWidget::cellDoubleClicked, this, [this] { gotoContactRow(); });
  connect(markButton, &QPushButton::clicked, this, &TfrmFoundList::markAllFound);
  if (markItem) connect(markItem, &QAction::triggered, this, &TfrmFoundList::markAllFound);
  connect(printButton, &QPushButton::clicked, this, print);
  if (printItem) connect(printItem, &QAction::triggered, this, print);
  connect(help, &QPushButton::clicked, this, [helpContext] { ui::HelpService::showContext(helpContext); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grid, &QWidget::customContextMenuRequested, this,
          [this, gridMenu](const QPoint& at) { gridMenu->popup(grid->viewport()->mapToGlobal(at)); });
}

// An enabled Abort button means a loop is running. It is aborted first so the loop stops before
// the dialog closes.
void TfrmFoundList::done(int result) {
  if (btAbort->isEnabled()) btAbortClick();
  QDialog::done(result);
}

void TfrmFoundList::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // FormShow runs on the first show only, not when the window is shown again.
  if (shown_) return;
  shown_ = true;
  FormShow();
}

dbe::Database& TfrmFoundList::database() { return dbe::Session::instance().database(globals::kAlias); }

void TfrmFoundList::openSearchTable() {
  tblSearch = database().table(tables::kContact);
  tblSearch->setIndexName(kIndex);
  tblSearch->open();
  tblSearch->setReadAhead(200);
}

// Row 0 is always All databases; a failed read shows the error and leaves only that row.
void TfrmFoundList::fillDatabaseList() {
  cbDB->clear();
  cbDB->addItem(tr8(kAllDatabases));
  try {
    cbDB->addItems(LogicalDatabaseNames(database()));
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  cbDB->setCurrentIndex(0);
}

// Row 0 stands for all databases and gives an empty name, which LimitToDatabase treats as no
// range.
QString TfrmFoundList::chosenDatabase() const { return cbDB->currentIndex() > 0 ? cbDB->currentText() : QString(); }

QStackedWidget* TfrmFoundList::coverWithProgress(QWidget* panel) {
  auto* stack = new QStackedWidget(this);
  stack->addWidget(panel);
  stack->addWidget(pnlProgress);
  return stack;
}

void TfrmFoundList::showProgressPanel(bool on) {
  // abort_ is cleared only when a run starts, so a press during an earlier run cannot stop the
  // next one.
  if (on) abort_ = false;
  btAbort->setEnabled(on);
  // Only a panel placed by coverWithProgress swaps pages; page 0 is the panel that was covered.
  if (auto* stack = qobject_cast<QStackedWidget*>(pnlProgress->parentWidget()))
    stack->setCurrentWidget(on ? pnlProgress : stack->widget(0));
  busyChanged(on);
}

void TfrmFoundList::btAbortClick() {
  // Loops see abort_ at their next callback and stop.
  abort_ = true;
  btAbort->setEnabled(false);
  showProgressPanel(false);
}

void TfrmFoundList::startResults() {
  grid->clearContents();
  grid->setRowCount(0);
  lblCount->clear();
  lbRecno.clear();
  matches_ = 0;
}

void TfrmFoundList::addResult(const QString& recno, const QStringList& cells) {
  lbRecno << recno;
  // Rows grow 50 at a time and endResults trims the surplus. For 120 results the grid grows to 50,
  // 100 and 150 rows, then is cut to 120. Cells beyond the grid's columns are dropped.
  if (matches_ >= grid->rowCount()) grid->setRowCount(grid->rowCount() + 50);
  for (int c = 0; c < cells.size() && c < grid->columnCount(); ++c)
    grid->setItem(matches_, c, new QTableWidgetItem(cells[c]));
  ++matches_;
}

void TfrmFoundList::endResults() {
  grid->setRowCount(matches_);
  Gauge1->setValue(100);
  lblCount->setText(tr8(kMatchesFound).arg(matches_));
  // With no matches a warning is shown; otherwise the first row is made current so Go to has a
  // row.
  if (matches_ == 0)
    utility::ShowWarningBox(tr8(kNoMatches), this);
  else
    grid->setCurrentCell(0, 0);
}

bool TfrmFoundList::stepProgress(int visited, int total) {
  // Updates on visits 1, 11, 21 and so on, showing the rows done before this one: visit 11 of 200
  // shows 10 and 5 per cent. The product is taken in 64 bits so large counts cannot overflow.
  if (visited % 10 == 1) {
    lblBatch->setText(QString::number(visited - 1));
    if (total > 0) Gauge1->setValue(static_cast<int>(qint64(visited - 1) * 100 / total));
    ui::processMessages();
  }
  return !abort_;
}

void TfrmFoundList::gotoContactRow() {
  const int row = grid->currentRow();
  if (row < 0 || row >= lbRecno.size()) {
    utility::ShowErrorBox(tr8(kNoContact), this);
    return;
  }
  // Column 0 holds the database name that is passed on with the recno.
  const QTableWidgetItem* cell = grid->item(row, 0);
  const QString db = cell ? cell->text() : QString();
  if (db.isEmpty()) return;   // an event whose contact is gone
  // When the handover is unset, the window still closes.
  if (handovers.gotoContact) handovers.gotoContact(db, lbRecno[row]);
  accept();
}

void TfrmFoundList::markAllFound() {
  if (lbRecno.isEmpty()) {
    utility::ShowErrorBox(tr8(kNothingToMark), this);
    return;
  }
  const QString db = chosenDatabase();
  // A value of 1 means the user asked for existing marks to be cleared first.
  unsigned char clearMarks = 0;
  {
    TfrmQMarkAll ask(this);
    // The mark dialog gets the same preparation as this window when that handover is set.
    if (handovers.prepareWindow) handovers.prepareWindow(&ask);
    ask.setWindowTitle(db.isEmpty() ? tr8(kMarkAll) : tr8(kMarkIn).arg(db));
    if (ask.exec() != QDialog::Accepted) return;
    clearMarks = ask.ClearMarks;
  }
  ui::HourGlass wait;
  showProgressPanel(true);
  Gauge1->setValue(0);
  MarkProgress progress;
  progress.unmarking = [this](int visited, int total) {
    // Unmarking updates on visits 10, 20 and so on, showing the visited count.
    if (visited % 10 == 0) {
      lblBatch->setText(tr8(kUnmarking).arg(visited));
      if (total > 0) Gauge1->setValue(static_cast<int>(qint64(visited) * 100 / total));
      ui::processMessages();
    }
    return !abort_;
  };
  progress.marking = [this](int index, int count) {
    if (index == 0) Gauge1->setValue(0);
    lblBatch->setText(tr8(kMarking).arg(index));
    // Marking updates on every recno: index 3 of 12 shows 25 per cent.
    Gauge1->setValue(count > 0 ? index * 100 / count : 0);
    return !abort_;
  };
  try {
    MarkFoundContacts(*tblSearch, db, lbRecno, clearMarks == 1, progress);
  } catch (const std::exception& e) {
    ui::showException(e);
    // An exception may leave tblSearch off LastFirst, so the index is set back here, ignoring any
    // further error.
    try {
      tblSearch->setIndexName(kIndex);
    } catch (const std::exception&) {
    }
  }
  Gauge1->setValue(0);
  lblBatch->clear();
  showProgressPanel(false);
}

void TfrmFoundList::printGrid(const QString& title) {
  ui::print::PrintChoice choice;
  if (!ui::print::choosePrint(this, choice)) return;
  // The grid is printed in Courier at the grid's point size, so the text columns line up.
  printit::PrintGridAsText(*grid, title, QStringLiteral("Courier"), grid->font().pointSize(), choice, this);
}

// ---- entry from the main window ------------------------------------------------------

void RunFoundWindow(TfrmMain& main, TfrmFoundList& window) {
  // Each handover forwards to the main window, which the lambdas capture by reference.
  window.handovers.gotoContact = [&main](const QString& db, const QString& recno) { main.gotoContactIn(db, recno); };
  window.handovers.openEvent = [&main](QWidget* owner, const QDate& date, const QTime& time, const QString& recno,
                                       const QString& type) { main.openEventEditor(owner, date, time, recno, type); };
  window.handovers.openNote = [&main](QWidget*, const QDate& date, const QTime& time, const QString& recno) {
    ShowSingleNote(main, recno, date, time);
  };
  // prepareWindow applies the main window's screen fonts; it runs for this window here and for the
  // mark dialog later.
  window.handovers.prepareWindow = [&main](QWidget* w) { ApplyScreenFonts(w, main.screenFonts, FormShowHint(&main)); };
  window.handovers.prepareWindow(&window);
  window.exec();
  // After the window closes, the main contact cursor is refreshed so that rows changed here, such
  // as marks, are read again. Errors are shown, not thrown.
  if (main.tblContact && main.tblContact->isOpen()) {
    try {
      main.tblContact->refresh();
    } catch (const std::exception& e) {
      ui::showException(e);
    }
  }
}
