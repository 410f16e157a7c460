/*
 * Builds the "Data Entry Defaults" dialog over the main window's own rows. Two data sources are
 * created first and pointed at the main window's settings and database cursors, and only then are
 * the controls bound to them, so every edit and check box changes those rows in place rather than
 * a copy. The eight Def* edits and the UseAddDefaults and PromptForCopy boxes are bound to the
 * DATABASE.DB row. The seven automatic-case boxes, UseEnter and Flag1 are bound to the SETTINGS.DB
 * row. The city, state/zip and country captions carry no text until a show event fills them from
 * the settings row.
 */
#include "setup/Setentry.h"

#include "core/ContactScreen.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

const char* const kCaption = "Data Entry Defaults";
const char* const kDefaultsGroup = "Default values for new contacts";
const char* const kCompany = "Company:";
const char* const kTitle = "Title:";
const char* const kAddress1 = "Address1:";
const char* const kAddress2 = "Address2:";
const char* const kUseDefaults = "&Use these defaults when adding new contacts?";
const char* const kPromptCopy = "&Prompt to COPY FIELDS from current contact when adding new contacts?";
const char* const kAutoGroup = "Automatic Format on Data Entry (convert lowercase to mixed case)";
const char* const kAutoCaptions[7] = {"&Name", "C&ompany", "&Title", "&Address", "C&ity", "&State", "Count&ry"};
const char* const kAutoFields[7] = {"AutoNameCap", "AutoCompanyCap", "AutoTitleCap", "AutoAddressCap",
                                    "AutoCityCap", "AutoStateCap",   "AutoCountryCap"};
const char* const kUseEnter = "Use the &ENTER key to move from field to field on main screen?";
const char* const kFlag1 = "Automatically update main mailing address block when contact is changed?";
const char* const kFlag1Hint = "Only the main mailing address is re-formatted";
const char* const kCancelChanges = "Cancel changes?";
constexpr int kHelpContext = 2245;

// Gives an empty string when there is no cursor, when it is closed or when it has no such field;
// otherwise gives the field's text.
QString settingsText(const dbe::Cursor* settings, const char* field) {
  const dbe::Field* f = settings && settings->isOpen() ? settings->findField(field) : nullptr;
  return f ? QString::fromStdString(f->asString()) : QString();
}

}  // namespace

namespace setentry {
// Joins the two labels with a slash, so "State" and "Zip" give "State/Zip"; two empty labels give
// just "/".
QString StateZipCaption(const QString& state, const QString& zip) { return state + QLatin1Char('/') + zip; }
}  // namespace setentry

// kHelpContext goes to the base dialog, which holds the help topic for this window.
TfrmDataEntry::TfrmDataEntry(ContactScreen& main, QWidget* parent) : TSettingsDialog(parent, kHelpContext) {
  setWindowTitle(QString::fromUtf8(kCaption));
  cancelQuestion_ = QString::fromUtf8(kCancelChanges);
  dsSettings = newSource();
  ds2Database = newSource();
  // The main window's cursors are passed as they are, so posting or cancelling acts on the same
  // rows the main window shows.
  dsSettings->setCursor(main.tblSettings.get());
  ds2Database->setCursor(main.tblDatabase.get());

  auto* defaults = new QGroupBox(QString::fromUtf8(kDefaultsGroup), this);
  auto* grid = new QGridLayout(defaults);
  // Each edit is parented to the defaults group and bound to ds2Database, which means a field of
  // the DATABASE.DB row.
  auto edit = [&](const char* field, const char* name) {
    auto* e = new ui::data::DbEdit(defaults);
    e->setObjectName(QLatin1String(name));
    e->setDataSource(ds2Database);
    e->setDataField(QLatin1String(field));
    return e;
  };
  defCompany = edit("DefCompany", "defCompany");
  defTitle = edit("DefTitle", "defTitle");
  defAddress1 = edit("DefAddress1", "defAddress1");
  defAddress2 = edit("DefAddress2", "defAddress2");
  defCity = edit("DefCity", "defCity");
  defState = edit("DefState", "defState");
  defZip = edit("DefZip", "defZip");
  defCountry = edit("DefCountry", "defCountry");
  lblCity = new QLabel(defaults);
  lblStateZip = new QLabel(defaults);
  lblCountry = new QLabel(defaults);
  // Without a second widget the edit spans columns 1 and 2. The state/zip row instead puts
  // defState in column 1 and defZip in column 2. The label's buddy is the first widget.
  auto addRow = [&](int row, QLabel* label, QWidget* a, QWidget* b = nullptr) {
    label->setBuddy(a);
    grid->addWidget(label, row, 0);
    grid->addWidget(a, row, 1, 1, b ? 1 : 2);
    if (b) grid->addWidget(b, row, 2);
  };
  addRow(0, new QLabel(QString::fromUtf8(kCompany), defaults), defCompany);
  addRow(1, new QLabel(QString::fromUtf8(kTitle), defaults), defTitle);
  addRow(2, new QLabel(QString::fromUtf8(kAddress1), defaults), defAddress1);
  addRow(3, new QLabel(QString::fromUtf8(kAddress2), defaults), defAddress2);
  // These three captions are created empty and get their text in showEvent from the settings row's
  // lbl* fields.
  addRow(4, lblCity, defCity);
  addRow(5, lblStateZip, defState, defZip);
  addRow(6, lblCountry, defCountry);
  grid->setColumnMinimumWidth(1, 200);

  auto check = [&](QWidget* parent, ui::data::DataSource* ds, const char* field, const char* caption) {
    auto* box = new ui::data::DbCheckBox(parent);
    box->setText(QString::fromUtf8(caption));
    box->setDataSource(ds);
    box->setDataField(QLatin1String(field));
    return box;
  };
  cbUseAddDefaults = check(this, ds2Database, "UseAddDefaults", kUseDefaults);
  cbPromptForCopy = check(this, ds2Database, "PromptForCopy", kPromptCopy);
  auto* autoGroup = new QGroupBox(QString::fromUtf8(kAutoGroup), this);
  auto* autoGrid = new QGridLayout(autoGroup);
  // Row i % 4, column i / 4: Name, Company, Title and Address fill column 0 (rows 0–3), and City,
  // State and Country fill column 1 (rows 0–2).
  for (int i = 0; i < 7; ++i) {
    cbAutoCap[i] = check(autoGroup, dsSettings, kAutoFields[i], kAutoCaptions[i]);
    autoGrid->addWidget(cbAutoCap[i], i % 4, i / 4);
  }
  // UseEnter and Flag1 are bound to dsSettings, so they are program-wide, unlike the defaults
  // above, which belong to the current logical database.
  cbUseEnter = check(this, dsSettings, "UseEnter", kUseEnter);
  cbFlag1 = check(this, dsSettings, "Flag1", kFlag1);
  cbFlag1->setToolTip(QString::fromUtf8(kFlag1Hint));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(defaults);
  layout->addWidget(cbUseAddDefaults);
  layout->addWidget(cbPromptForCopy);
  layout->addWidget(autoGroup);
  layout->addWidget(cbUseEnter);
  layout->addWidget(cbFlag1);
  layout->addLayout(buttonRow());
}

void TfrmDataEntry::showEvent(QShowEvent* event) {
  TSettingsDialog::showEvent(event);
  // Show events that come from the window system, such as restoring from minimized, leave the
  // captions as they are. Only a show started by the program re-reads them.
  if (event->spontaneous()) return;
  const dbe::Cursor* settings = dsSettings->cursor();
  // When lblState or lblZip is missing, that part of the caption is empty, as settingsText gives.
  lblStateZip->setText(setentry::StateZipCaption(settingsText(settings, "lblState"), settingsText(settings, "lblZip")));
  lblCountry->setText(settingsText(settings, "lblCountry"));
  lblCity->setText(settingsText(settings, "lblCity"));
}
