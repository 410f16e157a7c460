/*
 * Routes the settings commands to their dialogs. Each settings function checks that the main
 * window's DATABASE.DB and SETTINGS.DB tables are open, runs one dialog bound to the main window's
 * rows with the owner's hint setting, and after it refreshes the parts of the main window it
 * affects. TfrmSettings is a hub whose buttons call these functions with the hub as owner, while
 * WireSettingsCommands points a speed button and the Setup menu items at the same functions with
 * the main window as owner.
 */
#include "core/windows/Settings.h"

#include "core/Utility.h"

#include "comms/Phone.h"
#include "contacts/Main.h"
#include "contacts/Mainxtra.h"
#include "contacts/ScreenFonts.h"
#include "core/Common.h"
#include "core/Globals.h"
#include "core/windows/Address.h"
#include "core/windows/Custom.h"
#include "core/windows/Logutil.h"
#include "core/windows/Setcateg.h"
#include "core/windows/Setctry.h"
#include "core/windows/Setentry.h"
#include "core/windows/Setscrn.h"
#include "core/windows/Setuser.h"
#include "letters/Ltrdirs.h"
#include "letters/Wpsetup.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/sys/Paths.h"
#include "platform/ui/Help.h"
#include "platform/ui/data/DataSource.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char* const kCaption = "Ombrex Solo Settings";
const char* const kDatabaseGroup = "Database settings for %1";
const char* const kGlobalGroup = "Global Settings";
const char* const kClose = "Close";
const char* const kHelp = "&Help";
constexpr int kHelpContext = 5185;


bool rowsOpen(TfrmMain& main) {
  return main.tblDatabase && main.tblDatabase->isOpen() && main.tblSettings && main.tblSettings->isOpen();
}

// The main window's DATABASE.DB cursor stands on the current logical database.
bool onCurrentRow(TfrmMain& main) {
  if (!rowsOpen(main)) return false;
  if (main.tblDatabase->state() != dbe::State::Browse) return true;
  return logutil::FindDatabaseRow(*main.tblDatabase, globals::CurrentDB);
}

// Shows a dialog bound to the main window's DATABASE.DB row; true on OK.
template <typename Dialog>
bool runOnDatabaseRow(TfrmMain& main, QWidget* owner, ui::data::DataSource* Dialog::*source) {
  // Dialog must have a DataSource pointer member; it is bound to the main window's DATABASE.DB
  // cursor after construction but before exec, so the dialog's show sees the row.
  if (!onCurrentRow(main)) return false;
  Dialog dlg(owner);
  SetFormShowHint(&dlg, FormShowHint(owner));
  (dlg.*source)->setCursor(main.tblDatabase.get());
  return dlg.exec() == QDialog::Accepted;
}

template <typename Dialog>
bool editLabels(TfrmMain& main, QWidget* owner) {
  // The user pages are laid out again only after OK; Cancel or an unopened table gives false
  // without a layout.
  if (!runOnDatabaseRow<Dialog>(main, owner, &Dialog::DataSource1)) return false;
  mainxtra::LayOutUserPages();
  return true;
}

// The item of the Setup menu captioned `text`, its earlier answer dropped.
void rewire(TfrmMain& main, const char* text, std::function<void()> handler) {
  for (QAction* a : main.Setup1->actions()) {
    if (a->text() != QLatin1String(text)) continue;
    // Every handler of this item that has the main window as context is dropped, so the new
    // handler is the only one left in that context.
    QObject::disconnect(a, &QAction::triggered, &main, nullptr);
    QObject::connect(a, &QAction::triggered, &main, handler);
    return;
  }
}

}  // namespace

namespace settings {

bool EditCategories(TfrmMain& main, QWidget* owner) {
  if (!runOnDatabaseRow<TfrmSetCategory>(main, owner, &TfrmSetCategory::DataSource1)) return false;
  // The category boxes are rebuilt only after OK, so renamed or blanked categories show on the
  // main window.
  mainxtra::ShowCategoryBoxes();
  return true;
}

void EditDataEntry(TfrmMain& main, QWidget* owner) {
  if (!onCurrentRow(main)) return;
  // This dialog is given the main window itself and binds its rows on its own, unlike the
  // runOnDatabaseRow dialogs.
  TfrmDataEntry dlg(main, owner);
  SetFormShowHint(&dlg, FormShowHint(owner));
  dlg.exec();
}

bool EditUserLabels(TfrmMain& main, QWidget* owner) { return editLabels<TfrmUserStrings>(main, owner); }
bool EditDateLabels(TfrmMain& main, QWidget* owner) { return editLabels<TfrmDates>(main, owner); }
bool EditNumericLabels(TfrmMain& main, QWidget* owner) { return editLabels<TfrmNumeric>(main, owner); }

bool EditUserTabs(TfrmMain& main, QWidget* owner) {
  if (!runOnDatabaseRow<TfrmCustomPositions>(main, owner, &TfrmCustomPositions::dsDatabase)) return false;
  mainxtra::LayOutUserPages();
  return true;
}

void EditScreenAppearance(TfrmMain& main, QWidget* owner) {
  if (!onCurrentRow(main)) return;
  {
    TfrmScreenAppear dlg(main, owner);
    SetFormShowHint(&dlg, FormShowHint(owner));
    dlg.exec();
  }
  const dbe::Field* showHint = main.tblSettings->findField("ShowHint");
  // A missing or null ShowHint field counts as false.
  SetFormShowHint(&main, showHint && !showHint->isNull() && showHint->asBoolean());
}

void EditAddressFormats(TfrmMain& main, QWidget* owner) {
  if (!rowsOpen(main)) return;
  TfrmAddress dlg(main, owner);
  SetFormShowHint(&dlg, FormShowHint(owner));
  dlg.exec();
}

void EditInternational(TfrmMain& main, QWidget* owner) {
  if (rowsOpen(main)) {
    TfrmSetCountry dlg(owner);
    SetFormShowHint(&dlg, FormShowHint(owner));
    dlg.dsSettings->setCursor(main.tblSettings.get());
    dlg.exec();
  }
  // The label captions are refreshed even when the tables were not open and no dialog was shown.
  mainxtra::SetAddressLabelCaptions();
}

void EditLetterFolders(TfrmMain& main, QWidget* owner) {
  // The OK result is not used; no part of the main window is refreshed after this dialog.
  runOnDatabaseRow<TfrmLetterDirectory>(main, owner, &TfrmLetterDirectory::dsDatabase);
}

void EditWordProcessor(TfrmMain& main, QWidget* owner) {
  if (!onCurrentRow(main)) return;
  TfrmWPSetup dlg(owner);
  SetFormShowHint(&dlg, FormShowHint(owner));
  dlg.dsDatabase->setCursor(main.tblDatabase.get());
  dlg.dsSettings->setCursor(main.tblSettings.get());
  dlg.exec();
}

void ShowSettingsHub(TfrmMain& main) {
  // The current help file is kept and set back after the hub has been destroyed, so the program's
  // own help file is active only while the hub is open.
  const QString help = ui::HelpService::helpFile();
  ui::HelpService::setHelpFile(utility::ProgramHelpFile());
  {
    TfrmSettings hub(main, &main);
    SetFormShowHint(&hub, FormShowHint(&main));
    hub.exec();
  }
  ui::HelpService::setHelpFile(help);
}

void WireSettingsCommands(TfrmMain& main) {
  QToolButton* setup = main.speedButton(19);
  // The button's earlier handlers in the main window's context are dropped before the hub is
  // connected, so a click opens the hub once.
  QObject::disconnect(setup, &QToolButton::clicked, &main, nullptr);
  QObject::connect(setup, &QToolButton::clicked, &main, [&main] { ShowSettingsHub(main); });
  // The lambdas capture the main window's address by value and are connected with the main window
  // as context, so they are dropped together with it.
  TfrmMain* m = &main;
  rewire(main, "&Categories", [m] {
    // The menu's caller also gives the main window its fonts again.
    if (EditCategories(*m, m)) ApplyScreenFonts(m, m->screenFonts, FormShowHint(m));
  });
  rewire(main, "&Data entry defaults", [m] { EditDataEntry(*m, m); });
  rewire(main, "D&ate fields definition", [m] { EditDateLabels(*m, m); });
  rewire(main, "&Numeric fields definition", [m] { EditNumericLabels(*m, m); });
  rewire(main, "&Screen appearance", [m] { EditScreenAppearance(*m, m); });
  rewire(main, "Address f&ormats", [m] { EditAddressFormats(*m, m); });
  rewire(main, "Int&ernational", [m] { EditInternational(*m, m); });
  rewire(main, "&User fields definition", [m] { EditUserLabels(*m, m); });
  rewire(main, "User &tabs", [m] { EditUserTabs(*m, m); });
  rewire(main, "&Form letter locations", [m] { EditLetterFolders(*m, m); });
  rewire(main, "&Word Processor", [m] { EditWordProcessor(*m, m); });
}

}  // namespace settings

// The hub's buttons call the same settings functions as the menu, with the hub as owner so the
// dialogs open over it.
TfrmSettings::TfrmSettings(TfrmMain& main, QWidget* parent) : QDialog(parent), main_(main) {
  setWindowTitle(QString::fromUtf8(kCaption));
  setProperty("helpContext", kHelpContext);
  auto button = [this](const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    // No button but Close is auto-default, so Enter always closes the hub.
    b->setAutoDefault(false);
    return b;
  };
  btDataEntry = button("&Data entry defaults");
  btCategory = button("&Categories");
  btUser = button("&User fields");
  btDate = button("D&ate fields");
  btNumeric = button("&Numeric fields");
  btPages = button("User &tabs");
  btPaths = button("&Form letter directories");
  btSystem = button("&Screen appearance");
  btDialer = button("&Phone dialer");
  btAddress = button("Address f&ormats");
  btWordProc = button("&Word processor");
  btInternational = button("Int&ernational");
  btIndex = button("&Indexes");
  btAlarm = button("A&larm");
  btOK = new QPushButton(QString::fromUtf8(kClose), this);
  btOK->setDefault(true);
  btHelp = button(kHelp);

  gbDatabase = new QGroupBox(QStringLiteral("Database Settings"), this);
  auto* db = new QGridLayout(gbDatabase);
  QPushButton* dbButtons[] = {btDataEntry, btCategory, btUser, btDate, btNumeric, btPages, btPaths, btSystem};
  for (int i = 0; i < 8; ++i) {
    dbButtons[i]->setParent(gbDatabase);
    // Four rows, two columns, filled down first; e.g. btPaths at i = 6 sits in row 2, column 1.
    db->addWidget(dbButtons[i], i % 4, i / 4);
  }
  gbGlobal = new QGroupBox(QString::fromUtf8(kGlobalGroup), this);
  auto* global = new QGridLayout(gbGlobal);
  QPushButton* globalButtons[] = {btDialer, btAddress, btWordProc, btInternational, btIndex, btAlarm};
  for (int i = 0; i < 6; ++i) {
    globalButtons[i]->setParent(gbGlobal);
    // Three rows, two columns; e.g. btIndex at i = 4 sits in row 1, column 1.
    global->addWidget(globalButtons[i], i % 3, i / 3);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btOK);
  buttons->addWidget(btHelp);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(gbDatabase);
  layout->addWidget(gbGlobal);
  layout->addLayout(buttons);

  connect(btDataEntry, &QPushButton::clicked, this, [this] { settings::EditDataEntry(main_, this); });
  connect(btCategory, &QPushButton::clicked, this, [this] { settings::EditCategories(main_, this); });
  connect(btUser, &QPushButton::clicked, this, [this] { settings::EditUserLabels(main_, this); });
  connect(btDate, &QPushButton::clicked, this, [this] { settings::EditDateLabels(main_, this); });
  connect(btNumeric, &QPushButton::clicked, this, [this] { settings::EditNumericLabels(main_, this); });
  connect(btPages, &QPushButton::clicked, this, [this] { settings::EditUserTabs(main_, this); });
  connect(btSystem, &QPushButton::clicked, this, [this] { settings::EditScreenAppearance(main_, this); });
  // Indexes and alarms run through the main window's own handlers, and the dialer through
  // OpenDialerSettings, not through settings functions.
  connect(btIndex, &QPushButton::clicked, this, [this] { main_.Indexes1Click(); });
  connect(btAlarm, &QPushButton::clicked, this, [this] { main_.Alarmsettings1Click(); });
  connect(btDialer, &QPushButton::clicked, this, [this] { OpenDialerSettings(this); });
  connect(btAddress, &QPushButton::clicked, this, [this] { settings::EditAddressFormats(main_, this); });
  connect(btInternational, &QPushButton::clicked, this, [this] { settings::EditInternational(main_, this); });
  connect(btPaths, &QPushButton::clicked, this, [this] { settings::EditLetterFolders(main_, this); });
  connect(btWordProc, &QPushButton::clicked, this, [this] { settings::EditWordProcessor(main_, this); });
  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btHelp, &QPushButton::clicked, this, [] { ui::HelpService::showContext(kHelpContext); });
}

void TfrmSettings::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The group title is set on each programmatic show, so it names the logical database current at
  // that moment.
  if (!event->spontaneous()) FormShow();
}

void TfrmSettings::FormShow() { gbDatabase->setTitle(QString::fromUtf8(kDatabaseGroup).arg(globals::CurrentDB)); }
