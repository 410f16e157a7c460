// TfrmMain: creation, first show, the tables, closing, resizing and the
// helpers other windows call. The controls are built in MainLayout.cpp, the
// logical database's layout in Mainxtra.cpp, the contact display (categories,
// mark, counts, event grid) in MainContact.cpp.
#include "contacts/Main.h"
#include "core/MainUtil.h"
#include "core/Filterrec.h"

#include "contacts/AlarmCheck.h"
#include "contacts/MainPlace.h"
#include "contacts/MainTexts.h"
#include "contacts/Mainxtra.h"
#include "contacts/MergeServer.h"
#include "contacts/goodbye.h"
#include "core/Alias.h"
#include "core/Common.h"
#include "core/Companions.h"
#include "core/Globals.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "core/windows/About.h"
#include "setup/Logutil.h"
#include "core/windows/Patch.h"
#include "setup/Quicky.h"
#include "core/windows/Splash.h"
#include "core/windows/Startup.h"
#include "core/windows/Virgin.h"
#include "core/windows/WinPlace.h"
#include "letters/Fltevent.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ipc/Conversation.h"
#include "platform/sys/Paths.h"
#include "platform/sys/WinIniFile.h"
#include "platform/ui/Application.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"
#include "platform/ui/data/DbGrid.h"
#include "platform/ui/data/DbNavigator.h"
#include "platform/ui/data/FieldLink.h"
#include "platform/ui/data/IncrementalSearch.h"
#include "schedule/Calfuncs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <array>
#include <vector>

TfrmMain* frmMain = nullptr;

using namespace mainutil;

namespace {
bool g_openFailed = false;

const char* const kIniSection = "Main";
const char* const kIniPageIndex = "PageIndex";
constexpr int kMinWidth = 512;
constexpr int kMinHeight = 384;
constexpr int kLastDBCut = 10;

}  // namespace

// ---- free routines ---------------------------------------------------------------------------


bool MainWindowOpenFailed() { return g_openFailed; }

// ---- creation ----------------------------------------------------------------------------------

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(tr8(maintext::kCaption));
  frmMain = this;
  g_openFailed = false;

  dsContact = new ui::data::DataSource(this);
  // A contact whose own database is being deleted goes with it: what would
  // be typed into it could never be saved, so the edit is refused and said.
  dsContact->whileRowsHeld = [this](const std::string& heldBy) {
    if (!tblContact || !tblContact->isOpen()) return true;
    const QString name = QString::fromStdString(tblContact->fieldByName("DB").asString());
    if (name.trimmed().isEmpty() || common::HoldDatabaseForWriting(tblContact->database(), name, nullptr)) return true;
    const QString who = (QString::fromStdString(tblContact->fieldByName("FirstName").asString()) + QLatin1Char(' ') +
                         QString::fromStdString(tblContact->fieldByName("LastName").asString()))
                            .trimmed();
    utility::ShowErrorBox(QStringLiteral("%1: it is %2, the database of %3. The contact goes with it, so nothing "
                                         "typed into it can be saved.")
                              .arg(QString::fromStdString(heldBy), name, who.isEmpty() ? QStringLiteral("this contact") : who),
                          this);
    return false;
  };
  dsEvent = new ui::data::DataSource(this);
  dsEvent2 = new ui::data::DataSource(this);
  dsDatabase = new ui::data::DataSource(this);
  dsSettings = new ui::data::DataSource(this);

  buildMenus();
  buildWindow();

  WinPlace1 = new TWinPlace(this);
  WinPlace1->IniFileName = QStringLiteral("ombrx.ini");
  WinPlace1->Section = QStringLiteral("frmMain");
  WinPlace1->Identifier = QStringLiteral("frmMain");
  WinPlace1->Delimiter = QStringLiteral(" ");

  clockTrigger_ = new QTimer(this);
  clockTrigger_->setInterval(1000);
  connect(clockTrigger_, &QTimer::timeout, this, &TfrmMain::UpdateClock);
  alarmCheck = std::make_unique<AlarmCheck>(this, alarmsReady, checkingAlarms, alarmsDisabled);

  try {
    createTables();
  } catch (const std::exception&) {
    // No alias yet: the first show reports the tables it cannot open.
  }
  connectHandlers();
  resize(mainplace::kDesignWidth, mainplace::kDesignHeight + menuBar()->sizeHint().height());
  FormCreate();
}

TfrmMain::~TfrmMain() {
  FormDestroy();
  alarmCheck.reset();
  for (ui::data::DataSource* ds : {dsContact, dsEvent, dsEvent2, dsDatabase, dsSettings}) ds->setCursor(nullptr);
  // Details before their master.
  tblEvent.reset();
  tblEvent2.reset();
  tblContact.reset();
  if (frmMain == this) frmMain = nullptr;
}

void TfrmMain::createTables() {
  dbe::Database& db = dbe::Session::instance().database(globals::kAlias);
  tblEventAlarm = db.table(tables::kEvent);
  tblEventAlarm->setIndexName("iAlarmDateTime");
  tblDatabase = db.table(tables::kDatabase);
  tblContact = db.table(tables::kContact);
  tblContact->setIndexName(kDefaultIndex);
  tblEvent2 = db.table(tables::kEvent);
  tblEvent2->setIndexName("iRecno");
  tblEvent2->setMasterLink(tblContact.get(), {"Recno"});
  tblEvent = db.table(tables::kEvent);
  tblEvent->setIndexFields("Recno;Type");
  tblEvent->setMasterLink(tblContact.get(), {"Recno"});
  tblSettings = db.table(tables::kSettings);
  tblExchange = db.table(tables::kExchange);
  tblPopup = db.table(tables::kPopup);
  tblCities = db.table(tables::kCities);
  tblContactRaw = db.table(tables::kContact);

  setUpContactFields();
  setUpEventGrid();

  dsContact->setCursor(tblContact.get());
  dsEvent->setCursor(tblEvent.get());
  dsEvent2->setCursor(tblEvent2.get());
  dsDatabase->setCursor(tblDatabase.get());
  dsSettings->setCursor(tblSettings.get());
}

void TfrmMain::FormCreate() {
  IndexedEditControl = nullptr;
  // The settings table's password, registered before any table opens.
  try {
    dbe::Session::instance().addPassword(dbe::AliasRegistry::tablePassword(dbe::AliasRegistry::kMainPassword));
  } catch (const std::exception&) {
    // A damaged engine configuration: SETTINGS.DB then fails to open, and says so.
  }
  qApp->setProperty("helpFile", utility::ProgramHelpFile());
  trackContactChanges = true;
  currentFilter = nullptr;
  filterReady = alarmsReady = alarmsDisabled = checkingAlarms = tableOpenFailed = backupOnExit = false;

  pnlButtons->show();
  pnlBut1->show();
  pnlBut2->hide();
  clockTrigger_->start();
  setMinimumSize(kMinWidth, kMinHeight);

  // The run's formats before the first date shows (the status bar's below).
  utility::NormalizeDateTimeFormats();
  pnlDate->setText(common::Today().toString(utility::ShortDateFormat()));
  pnlDB->setText(calfuncs::CapitalizeFirstLetter(globals::CurrentDB));
  pnlIndex->setText(tblContact ? QString::fromStdString(tblContact->indexName()) : QString());
  lastHeight_ = height();
  lastWidth_ = width();
}

// ---- first show --------------------------------------------------------------------------------

void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_ || event->spontaneous()) return;
  shown_ = true;
  FormShow();
}

void TfrmMain::FormShow() {
  {
    const sys::WinIniFile ini(utility::SettingsFilePath());
    const int pageIndex = ini.readInteger(QLatin1String(kIniSection), QLatin1String(kIniPageIndex), 0);
    if (pageIndex >= 0 && pageIndex < kPageCount) Notebook1->setCurrentIndex(pageIndex);
  }

  // First run of an installation: the Quick Setup wizard, without the splash
  // window in front of it. The test itself opens tblDatabase and tblSettings;
  // a table that cannot open is reported by openAllTables below.
  bool firstRun = false;
  try {
    firstRun = tblDatabase && tblSettings && virgin::IsFirstRun(*tblDatabase, *tblSettings);
  } catch (const std::exception&) {
  }
  if (firstRun && exitDialogAllowed) {
    delete frmSplash;
    runQuickSetup();
  }

  fltevent::ResetEventFilter(QString());

  if (!openAllTables()) {
    delete frmSplash;
    g_openFailed = true;
    QTimer::singleShot(0, this, &QWidget::close);
    return;
  }

  // The contact filter record: no filter is active yet.
  filterRecord_ = std::make_unique<filterstruct>();
  currentFilter = filterRecord_.get();
  filterReady = true;
  mergeServer = mergeserver::OpenMergeServer(*this);

  try {
    patch::PatchIndexes(*tblEvent, *tblContact);
  } catch (const std::exception& e) {
    ui::showException(e);
  }

  common::TextToGridLayout(fieldText(*tblSettings, "GridLookup"), QString(), QString(), *tblEvent2);
  wwDBGrid1->cursorModel()->reloadColumns();
  gridLayoutApplied_ = true;

  if (common::TableRecordCount(*tblDatabase) == 0) {
    disableAllScreenControls();
    delete frmSplash;
    return;
  }

  const QString lastDB = fieldText(*tblSettings, "LastDB").left(kLastDBCut);
  if (!lastDB.isEmpty()) logutil::FindDatabaseRow(*tblDatabase, lastDB);
  globals::CurrentDB = fieldText(*tblDatabase, "DB").left(kLastDBCut);
  trackContactChanges = false;
  logutil::EnterDatabase(globals::CurrentDB);
  if (!tblContact->hasRange()) setRangeOnCurrentDB();
  trackContactChanges = true;

  pnlDB->setText(calfuncs::CapitalizeFirstLetter(globals::CurrentDB));
  pnlIndex->setText(QString::fromStdString(tblContact->indexName()));
  mainxtra::SetAddressLabelCaptions();

  const dbe::Field* showHint = tblSettings->findField("ShowHint");
  SetFormShowHint(this, showHint && showHint->asBoolean());
  QPalette tips = QToolTip::palette();
  tips.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0x80));
  tips.setColor(QPalette::ToolTipText, Qt::black);
  QToolTip::setPalette(tips);

  LoadScreenFonts(*tblDatabase, screenFonts);   // the boxes are sized for the label font
  mainxtra::ShowCategoryBoxes();
  mainxtra::LayOutUserPages();
  ReapplyScreenFonts(*tblDatabase, *tblSettings, screenFonts, longLivedWindows(), FormShowHint(this));

  incSearch->setFocus();
  adjustSearchIndex();
  pnlFilter->setText(tr8(maintext::kNoFilter));
  alarmsReady = true;
  WinPlace1->RestorePlacement();
  // The merge-field table of the letters subsystem is built here once it exists.
  clockTrigger_->start();
  UpdateClock();

  readCategories(Notebook1->currentIndex() == pgCategory);
  const dbe::Field* marked = tblContact->findField("Marked");
  markedGlyphs(marked && marked->asBoolean());
  summaryTotals();
  getEventTypes();
  Notebook1PageChange(Notebook1->currentIndex());
  FormResize();
  delete frmSplash;
}

// ---- tables ------------------------------------------------------------------------------------

bool TfrmMain::openAllTables() {
  tableOpenFailed = false;
  QString failed, reason;
  if (!tblContact) {
    try {
      createTables();
    } catch (const std::exception& e) {
      tableOpenFailed = true;
      failed = QString::fromLatin1(tables::kEvent);   // the first table of the order
      reason = QString::fromStdString(e.what());
    }
  }
  if (!tableOpenFailed) {
    dbe::Cursor* order[] = {tblEventAlarm.get(), tblDatabase.get(), tblContact.get(), tblEvent2.get(),
                            tblEvent.get(),      tblSettings.get(), tblExchange.get()};
    for (dbe::Cursor* c : order) {
      if (c->isOpen()) continue;
      try {
        c->open(dbe::OpenMode::Shared);
      } catch (const std::exception& e) {
        failed = QString::fromStdString(c->tableName());
        reason = QString::fromStdString(e.what());
        tableOpenFailed = true;
        break;
      }
    }
  }
  if (tableOpenFailed) {
    // The engine's reason follows: a damaged file, or one that cannot be used
    // as it stands (another user's link at its journal, say), where going to
    // a backup would be no answer.
    utility::ShowErrorBox(tr8(maintext::kFatalOpen).arg(failed) + QStringLiteral("\n\n") + reason, this);
    return false;
  }
  setUpContactFields();
  setUpEventGrid();
  loadPictures();
  alarmCheck->tblEventAlarm = tblEventAlarm.get();
  alarmCheck->tblSettings = tblSettings.get();
  return true;
}

void TfrmMain::runQuickSetup() {
  // The wizard rebuilds the data folder's tables: every cursor of this window
  // lets go of its table meanwhile, and those that were open open again.
  auto reopen = std::make_shared<std::vector<dbe::Cursor*>>();
  quicky::QuickSetupHooks hooks;
  hooks.closeTables = [this, reopen] {
    reopen->clear();
    for (auto* c : {&tblEvent, &tblEvent2, &tblEventAlarm, &tblContact, &tblDatabase, &tblSettings, &tblExchange,
                    &tblPopup, &tblCities, &tblContactRaw}) {
      if (*c && (*c)->isOpen()) {
        reopen->push_back(c->get());
        (*c)->close();
      }
    }
    alarmCheck->closeTables();
  };
  hooks.reopenTables = [reopen] {
    // Masters before their details: the order they were closed in, reversed.
    for (auto it = reopen->rbegin(); it != reopen->rend(); ++it) {
      try {
        (*it)->open(dbe::OpenMode::Shared);
      } catch (const std::exception&) {
        // Reported by openAllTables, which opens every table the window needs.
      }
    }
    reopen->clear();
  };
  const bool applied = quicky::RunQuickSetup(this, *tblSettings, hooks);
  quickSetupCancelled_ = !applied;
  try {
    if (tblDatabase->isOpen()) tblDatabase->refresh();
  } catch (const std::exception& e) {
    ui::showException(e);
  }
}

void TfrmMain::closeAllTables() {
  clockTrigger_->stop();
  delete mergeServer;
  mergeServer = nullptr;
  alarmCheck->closeTables();
  for (auto* c : {&tblDatabase, &tblContact, &tblEvent, &tblPopup, &tblCities, &tblSettings, &tblExchange,
                  &tblContactRaw, &tblEventAlarm, &tblEvent2}) {
    if (*c && (*c)->isOpen()) (*c)->close();
  }
}

void TfrmMain::wrapup() {
  if (wrappedUp_) return;
  wrappedUp_ = true;
  clockTrigger_->stop();
  logutil::LeaveDatabase(globals::CurrentDB);
  closeAllTables();
  filterReady = false;
  currentFilter = nullptr;
  filterRecord_.reset();
}

logutil::DatabaseCursors TfrmMain::databaseCursors() {
  logutil::DatabaseCursors c;
  c.database = tblDatabase.get();
  c.contact = tblContact.get();
  c.settings = tblSettings.get();
  c.gotoRecno = [this](const QString& recno, bool showError) { return gotoRecno(recno, showError); };
  return c;
}

dbe::Field* TfrmMain::contactField(const char* name) const {
  return tblContact && tblContact->isOpen() ? tblContact->findField(name) : nullptr;
}

void TfrmMain::setUpContactFields() {
  dbe::Cursor& c = *tblContact;
  if (!c.findField("Age1")) {
    for (int i = 1; i <= 10; ++i) c.addCalculatedField("Age" + std::to_string(i), dbe::FieldType::Integer);
    // Runs for every row the cursor reads: the fields are found by their
    // positions of the last row, the clock is read once, and only for a row
    // with a date.
    c.onCalcFields = [positions = std::array<int, 20>{}](dbe::Cursor& row) mutable {
      if (row.state() == dbe::State::Insert) return;
      static const char* const kNames[20] = {"Date1", "Date2", "Date3", "Date4", "Date5", "Date6", "Date7",
                                             "Date8", "Date9", "Date10", "Age1", "Age2", "Age3", "Age4",
                                             "Age5",  "Age6",  "Age7",  "Age8", "Age9", "Age10"};
      auto field = [&](int k) -> dbe::Field& {
        int& pos = positions[size_t(k)];
        if (pos >= 0 && pos < row.fieldCount() && row.field(pos).name() == kNames[k]) return row.field(pos);
        dbe::Field& f = row.fieldByName(kNames[k]);
        pos = f.position();
        return f;
      };
      QDate today;
      for (int i = 0; i < 10; ++i) {
        const dbe::Field& date = field(i);
        const QDate birth = date.isNull() ? QDate() : utility::dateOfDay(date.asDate().day);
        if (!birth.isNull() && !today.isValid()) today = common::Today();
        field(10 + i).setAsInteger(utility::AgeInYears(birth, today));
      }
    };
    c.beforePost = [this](dbe::Cursor& row) { tblContactBeforePost(row); };
  }
  if (!c.isOpen()) return;
  tblContactRecno = c.findField("Recno");
  tblContactDB = c.findField("DB");
  tblContactFirstName = c.findField("FirstName");
  tblContactLastName = c.findField("LastName");
  tblContactCompany = c.findField("Company");
  tblContactMailAddr = c.findField("MailAddr");
  tblContactSecondAddr = c.findField("SecondAddr");
  tblContactZip = c.findField("Zip");
  tblContactCity = c.findField("City");
  tblContactState = c.findField("State");
  tblContactCountry = c.findField("Country");
  tblContactAssistant = c.findField("Assistant");
  tblContactCategory = c.findField("Category");
  tblContactMarked = c.findField("Marked");
  for (int i = 0; i < 5; ++i) tblContactNum[i] = c.findField(("Num" + std::to_string(i + 1)).c_str());
  tblContactLastLetterNo = c.findField("LastLetterNo");
  tblContactDateAttempt = c.findField("DateAttempt");
  tblContactDateCall = c.findField("DateCall");
  setUpContactEditing();
}

void TfrmMain::showAge(int index) {
  if (!contactField(("Date" + std::to_string(index + 1)).c_str())) return;
  // Not edited: the age calculated when the row was read. While the contact
  // is edited the date may be typed and not yet taken, or taken and not yet
  // saved: the age follows the box as it reads (a half-typed date leaves the
  // date it held), as the calculation will once the row is saved.
  if (!dsContact->isEditing()) {
    lblAge[index]->link().reset();
    return;
  }
  lblAge[index]->setText(QString::number(utility::AgeInYears(dbeDate[index]->typedDate(), common::Today())));
}

// Before every post of the contact: the change stamps, a key for a contact
// without one, and the logical database's last added or changed contact.
void TfrmMain::tblContactBeforePost(dbe::Cursor& row) {
  row.disableControls();
  struct Enable {
    dbe::Cursor& c;
    ~Enable() { c.enableControls(); }
  } enable{row};
  const QDateTime now = common::Now();
  row.fieldByName("DateChanged").setAsDate(dbe::Date{utility::dayOfDate(now.date())});
  row.fieldByName("TimeChanged").setAsTime(dbe::Time{now.time().msecsSinceStartOfDay()});
  dbe::Field& recno = row.fieldByName("Recno");
  if (recno.asString().empty())
    recno.setAsString(common::MakeContactRecno(fieldText(row, "Company"), fieldText(row, "LastName")).toStdString());
  if (deferredLastChanged && row.state() == dbe::State::Edit) {
    *deferredLastChanged = QString::fromStdString(recno.asString());
    return;
  }
  if (tblDatabase && tblDatabase->isOpen() && logutil::FindDatabaseRow(*tblDatabase, globals::CurrentDB)) {
    if (!editing(*tblDatabase)) tblDatabase->edit();
    tblDatabase->fieldByName(row.state() == dbe::State::Edit ? "LastChanged" : "LastAdded").setAsString(recno.asString());
    tblDatabase->post();
  }
}

// ---- closing -----------------------------------------------------------------------------------

void TfrmMain::closeEvent(QCloseEvent* event) {
  bool canClose = true;
  FormCloseQuery(canClose);
  if (!canClose) {
    event->ignore();
    return;
  }
  event->accept();
  FormClose();
}

void TfrmMain::FormCloseQuery(bool& canClose) {
  canClose = true;
  backupOnExit = false;
  if (!tableOpenFailed) {
    QDate lastBackup;   // blank: never backed up (the decision counts it as today)
    if (tblSettings && tblSettings->isOpen()) {
      const dbe::Field* f = tblSettings->findField("DateBackup");
      if (f && !f->isNull()) lastBackup = utility::dateOfDay(f->asDate().day);
    }
    if (exitDialogAllowed && shouldAskBackupOnExit(lastBackup)) {
      TfrmGoodbye goodbye(this);
      goodbye.lastBackup = lastBackup;
      goodbye.exec();
      backupOnExit = goodbye.withBackup;
      canClose = goodbye.mayExit;
    }
    if (!canClose) return;
    if (tblContact && tblContact->isOpen() && editing(*tblContact)) {
      try {
        tblContact->post();
      } catch (const std::exception& e) {
        ui::showException(e);
        canClose = false;
        return;
      }
    }
  }
  // The event grid's layout, only once it was read at the start: a start
  // that failed before that keeps the stored layout.
  if (gridLayoutApplied_ && tblSettings && tblSettings->isOpen() && tblEvent2 && tblEvent2->isOpen()) {
    try {
      QString t1, t2, t3;
      common::GridLayoutToText(*tblEvent2, t1, t2, t3);
      if (!editing(*tblSettings)) tblSettings->edit();
      tblSettings->fieldByName("GridLookup").setAsString(t1.toStdString());
      tblSettings->post();
    } catch (const std::exception& e) {
      ui::showException(e);
    }
  }
  // The page is not worth creating the settings file for after a cancelled
  // Quick Setup: its absence brings the wizard back at the next start.
  if (!quickSetupCancelled_ || QFileInfo::exists(utility::SettingsFilePath())) {
    try {
      sys::WinIniFile ini(utility::SettingsFilePath());
      ini.writeInteger(QLatin1String(kIniSection), QLatin1String(kIniPageIndex), Notebook1->currentIndex());
    } catch (const std::exception& e) {
      ui::showException(e);
    }
  }
  if (!tableOpenFailed) {
    try {
      wrapup();
    } catch (const std::exception& e) {
      ui::showException(e);
      closeAllTables();
    }
  }
}

void TfrmMain::FormClose() {
  if (!backupOnExit) return;
  QString path;
  if (companions::Locate(companions::kBackupProgramFile, companions::kBackupProgram, path, this)) {
    wrapup();
    hide();
    startBackupProgram(nullptr);
  }
}

void TfrmMain::FormDestroy() {
  try {
    WinPlace1->SavePlacement();
  } catch (const std::exception&) {
    // A store that cannot be written keeps the last placement.
  }
}

void TfrmMain::btCloseClick() {
  alarmsReady = false;
  close();
}

void TfrmMain::ExitItemClick() {
  clockTrigger_->stop();
  close();
}

void TfrmMain::UpdateClock() {
  pnlClock->setText(ClockText(common::Now()));
  alarmCheck->clockTick();
}

// ---- size --------------------------------------------------------------------------------------

void TfrmMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (isVisible() && shown_) FormResize();
}

void TfrmMain::FormResize() {
  QWidget* client = centralWidget();
  if (!client || client->width() <= 0 || client->height() <= 0) return;
  // Fitted from the design rectangles, so many resizes never drift.
  mainplace::rescale(client, double(client->width()) / mainplace::kDesignWidth,
                     client->height() - mainplace::kDesignHeight);
  lastHeight_ = height();
  lastWidth_ = width();
}

// ---- enabling ----------------------------------------------------------------------------------

void TfrmMain::disableAllScreenControls() {
  for (QWidget* w : centralWidget()->findChildren<QWidget*>()) w->setEnabled(false);
  for (QAction* a : menuBar()->actions()) {
    a->setEnabled(false);
    if (QMenu* m = a->menu())
      for (QAction* sub : m->findChildren<QAction*>()) sub->setEnabled(false);
  }
  for (QAction* a : findChildren<QAction*>()) a->setEnabled(false);
  for (QShortcut* s : findChildren<QShortcut*>()) s->setEnabled(false);
  FileMenu->menuAction()->setEnabled(true);
  NewDB->setEnabled(true);
  ExitItem->setEnabled(true);
}

void TfrmMain::enableAllScreenControls() {
  for (QWidget* w : centralWidget()->findChildren<QWidget*>()) w->setEnabled(true);
  for (QAction* a : findChildren<QAction*>()) a->setEnabled(true);
  for (QAction* a : menuBar()->actions()) a->setEnabled(true);
  for (QShortcut* s : findChildren<QShortcut*>()) s->setEnabled(true);
  dsContactStateChange();
}

// ---- helpers -----------------------------------------------------------------------------------

bool TfrmMain::isNullContact() {
  if (!tblContactRecno || !tblContact->isOpen() || tblContactRecno->isNull()) {
    utility::ShowErrorBox(tr8(maintext::kNullContact), this);
    return true;
  }
  return false;
}

void TfrmMain::hideNondefinedFields(dbe::Cursor& table) {
  for (int i = 0; i < table.fieldCount(); ++i) {
    dbe::Field& f = table.field(i);
    const QString caption = alias::FieldCaption(QString::fromStdString(f.name()), tblDatabase.get(), tblSettings.get());
    f.displayLabel = caption.toStdString();
    f.visible = !caption.isEmpty();
  }
}

QList<QWidget*> TfrmMain::longLivedWindows() {
  QList<QWidget*> out{this};
  if (QWidget* w = startup::elapseWindow()) out << w;
  if (QWidget* w = startup::popupWindow()) out << w;
  return out;
}

QString TfrmMain::filterCaption() const { return pnlFilter->text(); }

bool TfrmMain::contactBeingEdited() const { return btSave->isEnabled(); }

QRect TfrmMain::contactPagesRect() const { return QRect(Notebook1->mapToGlobal(QPoint(0, 0)), Notebook1->size()); }

QAction* TfrmMain::setupMenuItem(const QString& text) const {
  for (QAction* a : Setup1->actions())
    if (a->text() == text) return a;
  return nullptr;
}

void TfrmMain::showCategoryBoxes() { mainxtra::ShowCategoryBoxes(); }

void TfrmMain::layOutUserPages() { mainxtra::LayOutUserPages(); }

void TfrmMain::setAddressLabelCaptions() { mainxtra::SetAddressLabelCaptions(); }
