/*
 * Holds the settings hub and the entry points behind the Setup menu. Each Edit* function first
 * checks the main window's rows: either that both are open, or also that DATABASE.DB stands on the
 * current logical database. It then shows a modal dialog bound to the main window's cursors and,
 * after OK where needed, refreshes part of the main window. TfrmSettings is a grid of buttons
 * calling those same functions. WireSettingsCommands points speed button 19 and the Setup menu
 * items at them, dropping their earlier connections to the main window first, so a second call
 * does not add duplicate handlers.
 */
#include "setup/Settings.h"

#include "core/Utility.h"

#include "comms/Phone.h"
#include "core/ContactScreen.h"
#include "core/ScreenFonts.h"
#include "core/Common.h"
#include "core/Globals.h"
#include "setup/Address.h"
#include "core/windows/Custom.h"
#include "setup/Logutil.h"
#include "core/windows/Setcateg.h"
#include "core/windows/Setctry.h"
#include "setup/Setentry.h"
#include "setup/Setscrn.h"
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


// Both cursors must exist and be open; either one missing gives false.
bool rowsOpen(ContactScreen& main) {
  return main.tblDatabase && main.tblDatabase->isOpen() && main.tblSettings && main.tblSettings->isOpen();
}

// The main window's DATABASE.DB cursor stands on the current logical database.
bool onCurrentRow(ContactScreen& main) {
  if (!rowsOpen(main)) return false;
  // A row in edit or insert state is taken as the current one without any search.
  if (main.tblDatabase->state() != dbe::State::Browse) return true;
  // In browse state it looks up the row of globals::CurrentDB and gives false when none is found.
  return logutil::FindDatabaseRow(*main.tblDatabase, globals::CurrentDB);
}

// Shows a dialog bound to the main window's DATABASE.DB row; true on OK.
template <typename Dialog>
bool runOnDatabaseRow(ContactScreen& main, QWidget* owner, ui::data::DataSource* Dialog::*source) {
  if (!onCurrentRow(main)) return false;
  Dialog dlg(owner);
  SetFormShowHint(&dlg, FormShowHint(owner));
  (dlg.*source)->setCursor(main.tblDatabase.get());
  return dlg.exec() == QDialog::Accepted;
}

template <typename Dialog>
bool editLabels(ContactScreen& main, QWidget* owner) {
  // On OK the user pages are laid out again so that the new field labels show. On cancel, or when
  // the row is not current, nothing is redone.
  if (!runOnDatabaseRow<Dialog>(main, owner, &Dialog::DataSource1)) return false;
  main.layOutUserPages();
  return true;
}

// The item of the Setup menu captioned `text`, its earlier answer dropped.
void rewire(ContactScreen& main, const char* text, std::function<void()> handler) {
  QAction* a = main.setupMenuItem(QLatin1String(text));
  if (!a) return;
  QObject::disconnect(a, &QAction::triggered, main.screenWindow(), nullptr);
  QObject::connect(a, &QAction::triggered, main.screenWindow(), handler);
}

}  // namespace

namespace settings {

// After OK the category boxes are redrawn from the edited row.
bool EditCategories(ContactScreen& main, QWidget* owner) {
  if (!runOnDatabaseRow<TfrmSetCategory>(main, owner, &TfrmSetCategory::DataSource1)) return false;
  main.showCategoryBoxes();
  return true;
}

// TfrmDataEntry binds itself to the main window's cursors in its constructor, so only the
// current-row check is made here.
void EditDataEntry(ContactScreen& main, QWidget* owner) {
  if (!onCurrentRow(main)) return;
  TfrmDataEntry dlg(main, owner);
  SetFormShowHint(&dlg, FormShowHint(owner));
  dlg.exec();
}

bool EditUserLabels(ContactScreen& main, QWidget* owner) { return editLabels<TfrmUserStrings>(main, owner); }
bool EditDateLabels(ContactScreen& main, QWidget* owner) { return editLabels<TfrmDates>(main, owner); }
bool EditNumericLabels(ContactScreen& main, QWidget* owner) { return editLabels<TfrmNumeric>(main, owner); }

bool EditUserTabs(ContactScreen& main, QWidget* owner) {
  if (!runOnDatabaseRow<TfrmCustomPositions>(main, owner, &TfrmCustomPositions::dsDatabase)) return false;
  main.layOutUserPages();
  return true;
}

// The inner block destroys the dialog before ShowHint is read, so the value read is the posted or
// restored one. The rows were open when onCurrentRow was checked, which is why findField needs no
// further open check.
void EditScreenAppearance(ContactScreen& main, QWidget* owner) {
  if (!onCurrentRow(main)) return;
  {
    TfrmScreenAppear dlg(main, owner);
    SetFormShowHint(&dlg, FormShowHint(owner));
    dlg.exec();
  }
  const dbe::Field* showHint = main.tblSettings->findField("ShowHint");
  SetFormShowHint(main.screenWindow(), showHint && !showHint->isNull() && showHint->asBoolean());
}

// Address formats need both rows open but not a search for the current logical database row.
void EditAddressFormats(ContactScreen& main, QWidget* owner) {
  if (!rowsOpen(main)) return;
  TfrmAddress dlg(main, owner);
  SetFormShowHint(&dlg, FormShowHint(owner));
  dlg.exec();
}

// The address captions are refreshed even when the rows are closed and no dialog was shown.
void EditInternational(ContactScreen& main, QWidget* owner) {
  if (rowsOpen(main)) {
    TfrmSetCountry dlg(owner);
    SetFormShowHint(&dlg, FormShowHint(owner));
    dlg.dsSettings->setCursor(main.tblSettings.get());
    dlg.exec();
  }
  main.setAddressLabelCaptions();
}

// The OK/cancel result is not used; no part of the main window is redrawn.
void EditLetterFolders(ContactScreen& main, QWidget* owner) {
  runOnDatabaseRow<TfrmLetterDirectory>(main, owner, &TfrmLetterDirectory::dsDatabase);
}

// The word processor dialog gets both sources: the database row and the program-wide settings row.
void EditWordProcessor(ContactScreen& main, QWidget* owner) {
  if (!onCurrentRow(main)) return;
  TfrmWPSetup dlg(owner);
  SetFormShowHint(&dlg, FormShowHint(owner));
  dlg.dsDatabase->setCursor(main.tblDatabase.get());
  dlg.dsSettings->setCursor(main.tblSettings.get());
  dlg.exec();
}

// The help scope object lives until the hub closes.
void ShowSettingsHub(ContactScreen& main) {
  const utility::ProgramHelpScope help;
  TfrmSettings hub(main, main.screenWindow());
  SetFormShowHint(&hub, FormShowHint(main.screenWindow()));
  hub.exec();
}

// The lambdas keep references to `main`, so the ContactScreen must outlive the button and the menu
// items. As with rewire, clicked connections to the main window are dropped before the new one is
// made.
void WireSettingsCommands(ContactScreen& main) {
  QToolButton* setup = main.speedButton(19);
  QObject::disconnect(setup, &QToolButton::clicked, main.screenWindow(), nullptr);
  QObject::connect(setup, &QToolButton::clicked, main.screenWindow(), [&main] { ShowSettingsHub(main); });
  ContactScreen* m = &main;
  // After OK the main window's fonts are applied to it again, using its own hint switch.
  rewire(main, "&Categories", [m] {
    // The menu's caller also gives the main window its fonts again.
    if (EditCategories(*m, m->screenWindow())) ApplyScreenFonts(m->screenWindow(), m->screenFonts, FormShowHint(m->screenWindow()));
  });
  rewire(main, "&Data entry defaults", [m] { EditDataEntry(*m, m->screenWindow()); });
  rewire(main, "D&ate fields definition", [m] { EditDateLabels(*m, m->screenWindow()); });
  rewire(main, "&Numeric fields definition", [m] { EditNumericLabels(*m, m->screenWindow()); });
  rewire(main, "&Screen appearance", [m] { EditScreenAppearance(*m, m->screenWindow()); });
  rewire(main, "Address f&ormats", [m] { EditAddressFormats(*m, m->screenWindow()); });
  rewire(main, "Int&ernational", [m] { EditInternational(*m, m->screenWindow()); });
  rewire(main, "&User fields definition", [m] { EditUserLabels(*m, m->screenWindow()); });
  rewire(main, "User &tabs", [m] { EditUserTabs(*m, m->screenWindow()); });
  rewire(main, "&Form letter locations", [m] { EditLetterFolders(*m, m->screenWindow()); });
  rewire(main, "&Word Processor", [m] { EditWordProcessor(*m, m->screenWindow()); });
}

}  // namespace settings

// Every button made by `button` has autoDefault off, and only Close is the default, so Enter
// closes the hub whichever button has focus.
TfrmSettings::TfrmSettings(ContactScreen& main, QWidget* parent) : QDialog(parent), main_(main) {
  setWindowTitle(QString::fromUtf8(kCaption));
  setProperty("helpContext", kHelpContext);
  auto button = [this](const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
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

  // This title is only a start; FormShow replaces it with "Database settings for <current
  // database>".
  gbDatabase = new QGroupBox(QStringLiteral("Database Settings"), this);
  auto* db = new QGridLayout(gbDatabase);
  // The eight buttons are re-parented into the group and laid out at row i % 4, column i / 4; for
  // example btPages (i = 5) goes to row 1, column 1.
  QPushButton* dbButtons[] = {btDataEntry, btCategory, btUser, btDate, btNumeric, btPages, btPaths, btSystem};
  for (int i = 0; i < 8; ++i) {
    dbButtons[i]->setParent(gbDatabase);
    db->addWidget(dbButtons[i], i % 4, i / 4);
  }
  gbGlobal = new QGroupBox(QString::fromUtf8(kGlobalGroup), this);
  auto* global = new QGridLayout(gbGlobal);
  // The six global buttons form three rows by two columns; for example btIndex (i = 4) sits at row
  // 1, column 1.
  QPushButton* globalButtons[] = {btDialer, btAddress, btWordProc, btInternational, btIndex, btAlarm};
  for (int i = 0; i < 6; ++i) {
    globalButtons[i]->setParent(gbGlobal);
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
  // Indexes and Alarm go straight to the main window's own handlers, and the dialer to
  // OpenDialerSettings, with no row checks here.
  connect(btIndex, &QPushButton::clicked, this, [this] { main_.Indexes1Click(); });
  connect(btAlarm, &QPushButton::clicked, this, [this] { main_.Alarmsettings1Click(); });
  connect(btDialer, &QPushButton::clicked, this, [this] { OpenDialerSettings(this); });
  connect(btAddress, &QPushButton::clicked, this, [this] { settings::EditAddressFormats(main_, this); });
  connect(btInternational, &QPushButton::clicked, this, [this] { settings::EditInternational(main_, this); });
  connect(btPaths, &QPushButton::clicked, this, [this] { settings::EditLetterFolders(main_, this); });
  connect(btWordProc, &QPushButton::clicked, this, [this] { settings::EditWordProcessor(main_, this); });
  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
  // Help opens topic kHelpContext directly, without going through the focused widget.
  connect(btHelp, &QPushButton::clicked, this, [] { ui::HelpService::showContext(kHelpContext); });
}

void TfrmSettings::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

// The title is rebuilt on every program-started show, so it follows globals::CurrentDB as it
// stands at that moment.
void TfrmSettings::FormShow() { gbDatabase->setTitle(QString::fromUtf8(kDatabaseGroup).arg(globals::CurrentDB)); }
