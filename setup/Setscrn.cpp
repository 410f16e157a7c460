/*
 * Builds the "Screen Appearance" dialog. It has a sample panel of fixed captions and read-only
 * edits, three font buttons, and ShowHint and QAnimation boxes bound to the settings row. A font
 * button runs the font-and-colour dialog on a copy of one of the main window's ScreenFont values
 * and writes the result into the DATABASE.DB row under a field prefix. The label and data buttons
 * then hand the rows back to ReapplyScreenFonts and repaint the sample. OK posts the sources and
 * reloads the main window's fonts from the database row. Cancel first cancels the edits and then
 * reapplies, so the screen shows the stored fonts again.
 */
#include "setup/Setscrn.h"

#include "core/ContactScreen.h"
#include "core/ScreenFonts.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

const char* const kCaption = "Screen Appearance";
const char* const kSample = "SAMPLE";
const char* const kSampleLabels[6] = {"Name:", "Company:", "Address1:", "Address2:", "City/State:", "Zip/Cntry:"};
// A neutral sample person: first and last name, company, two address lines,
// city, state, zip and country.
const char* const kSampleData[9] = {"Jane",      "Sample",   "Example Trading Co.", "100 Main Street",
                                    "Suite 200", "Springfield", "IL",               "62701",
                                    "USA"};
const char* const kLabelButton = "&Label font/color";
const char* const kDataButton = "&Data font/color";
const char* const kGridButton = "&Grid font/color";
const char* const kShowHint = "&Show fly-by hints";
const char* const kAnimation = "&Animation enabled";
const char* const kFontCaptions[3] = {"Label font", "Data font", "Grid font"};
const char* const kCancelChanges = "Cancel changes?";
constexpr int kHelpContext = 2240;

// Gives false when there is no cursor, when it is closed, when ShowHint is missing or null, or
// when reading it as a boolean throws.
bool settingsShowHint(const dbe::Cursor* settings) {
  const dbe::Field* f = settings && settings->isOpen() ? settings->findField("ShowHint") : nullptr;
  try {
    return f && !f->isNull() && f->asBoolean();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

TfrmScreenAppear::TfrmScreenAppear(ContactScreen& main, QWidget* parent)
    : TSettingsDialog(parent, kHelpContext), main_(main) {
  setWindowTitle(QString::fromUtf8(kCaption));
  cancelQuestion_ = QString::fromUtf8(kCancelChanges);
  // The header's OKBtn, CancelBtn and HelpBtn are aliases for the buttons btOK, btCancel and
  // btHelp.
  OKBtn = btOK;
  CancelBtn = btCancel;
  HelpBtn = btHelp;
  dsSettings = newSource();
  ds2Database = newSource();
  dsSettings->setCursor(main.tblSettings.get());
  ds2Database->setCursor(main.tblDatabase.get());

  pnlSample = new QGroupBox(QString::fromUtf8(kSample), this);
  auto* sample = new QGridLayout(pnlSample);
  // Object names are one-based (lbllbl1 to lbllbl6) while the array is zero-based.
  for (int i = 0; i < 6; ++i) {
    lbllbl[i] = new QLabel(QString::fromUtf8(kSampleLabels[i]), pnlSample);
    lbllbl[i]->setObjectName(QStringLiteral("lbllbl%1").arg(i + 1));
    sample->addWidget(lbllbl[i], i, 0);
  }
  // The sample edits are read-only and take no focus, so they only show the data font and colour
  // and are skipped by Tab.
  for (int i = 0; i < 9; ++i) {
    lbldat[i] = new QLineEdit(QString::fromUtf8(kSampleData[i]), pnlSample);
    lbldat[i]->setObjectName(QStringLiteral("lbldat%1").arg(i + 1));
    lbldat[i]->setReadOnly(true);
    lbldat[i]->setFocusPolicy(Qt::NoFocus);
  }
  // Name: first and last; company; two address lines; city and state; zip and country.
  const int rowOf[9] = {0, 0, 1, 2, 3, 4, 4, 5, 5};
  // Traced through the three tables: "Jane" goes to row 0 column 1 and "Sample" to row 0 column 2.
  // The company and both address lines are at column 1 spanning 2 columns in rows 1–3.
  // Springfield/IL share row 4 and 62701/USA share row 5.
  const int columnOf[9] = {1, 2, 1, 1, 1, 1, 2, 1, 2};
  const int spanOf[9] = {1, 1, 2, 2, 2, 1, 1, 1, 1};
  for (int i = 0; i < 9; ++i) sample->addWidget(lbldat[i], rowOf[i], columnOf[i], 1, spanOf[i]);

  btLabel = new QPushButton(QString::fromUtf8(kLabelButton), this);
  btData = new QPushButton(QString::fromUtf8(kDataButton), this);
  btGrid = new QPushButton(QString::fromUtf8(kGridButton), this);
  // With autoDefault off, focusing one of these buttons does not make Enter press it.
  for (QPushButton* b : {btLabel, btData, btGrid}) b->setAutoDefault(false);
  cbShowHint = new ui::data::DbCheckBox(this);
  cbShowHint->setText(QString::fromUtf8(kShowHint));
  cbShowHint->setDataSource(dsSettings);
  cbShowHint->setDataField(QStringLiteral("ShowHint"));
  cbAnimation = new ui::data::DbCheckBox(this);
  cbAnimation->setText(QString::fromUtf8(kAnimation));
  cbAnimation->setDataSource(dsSettings);
  cbAnimation->setDataField(QStringLiteral("QAnimation"));

  auto* fontButtons = new QVBoxLayout;
  fontButtons->addWidget(btLabel);
  fontButtons->addWidget(btData);
  fontButtons->addWidget(btGrid);
  fontButtons->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(pnlSample, 1);
  top->addLayout(fontButtons);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(cbShowHint);
  layout->addWidget(cbAnimation);
  layout->addLayout(buttonRow());

  connect(btLabel, &QPushButton::clicked, this, &TfrmScreenAppear::btLabelClick);
  connect(btData, &QPushButton::clicked, this, &TfrmScreenAppear::btDataClick);
  connect(btGrid, &QPushButton::clicked, this, &TfrmScreenAppear::btGridClick);
}

void TfrmScreenAppear::showEvent(QShowEvent* event) {
  TSettingsDialog::showEvent(event);
  if (!event->spontaneous()) refreshSample();
}

void TfrmScreenAppear::refreshSample() {
  // Both WindowText (used by labels) and Text (used by line edits) take the colour, so one helper
  // serves both kinds of sample widget.
  auto give = [](QWidget* w, const ScreenFont& sf) {
    w->setFont(sf.font);
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, sf.color);
    p.setColor(QPalette::Text, sf.color);
    w->setPalette(p);
  };
  for (QLabel* l : lbllbl) give(l, main_.screenFonts.label);
  for (QLineEdit* e : lbldat) give(e, main_.screenFonts.data);
}

// which picks label 0, data 1 or grid 2 and must stay in that range. The copy `chosen` means a
// cancelled font dialog leaves the main window's font untouched. False comes back on cancel, on a
// missing or closed row, when ds2Database->edit() fails, or when the write throws; a thrown error
// is shown to the user.
bool TfrmScreenAppear::chooseFont(int which, const char* prefix) {
  ScreenFont* holders[3] = {&main_.screenFonts.label, &main_.screenFonts.data, &main_.screenFonts.grid};
  ScreenFont chosen = *holders[which];
  if (!ui::chooseFontAndColor(this, QString::fromUtf8(kFontCaptions[which]), chosen.font, chosen.color)) return false;
  dbe::Cursor* row = ds2Database->cursor();
  if (!row || !row->isOpen() || !ds2Database->edit()) return false;
  try {
    WriteStoredFont(*row, QLatin1String(prefix), chosen);
  } catch (const std::exception& e) {
    ui::showException(e);
    return false;
  }
  return true;
}

// Does nothing unless both cursors exist and DATABASE.DB is open. Otherwise it passes both rows,
// the main window's font set and its long-lived windows to ReapplyScreenFonts.
void TfrmScreenAppear::reapply(bool showHint) {
  if (!main_.tblDatabase || !main_.tblSettings || !main_.tblDatabase->isOpen()) return;
  ReapplyScreenFonts(*main_.tblDatabase, *main_.tblSettings, main_.screenFonts, main_.longLivedWindows(), showHint);
}

// The reapply and sample refresh run even when chooseFont returned false. The hint switch here
// comes from this dialog.
void TfrmScreenAppear::btLabelClick() {
  chooseFont(0, "FontLabel");
  reapply(FormShowHint(this));
  refreshSample();
}

// Here the hint switch is read from the ShowHint field of the main window's settings row.
void TfrmScreenAppear::btDataClick() {
  chooseFont(1, "FontData");
  reapply(settingsShowHint(main_.tblSettings.get()));
  refreshSample();
}

// No reapply or refresh: the sample has no grid, so the grid font is only written to the row.
void TfrmScreenAppear::btGridClick() { chooseFont(2, "FontGrid"); }

// When posting fails the dialog stays open. After a post, main_.screenFonts is reloaded from the
// DATABASE.DB row that was just written.
void TfrmScreenAppear::btOKClick() {
  if (!setrows::PostEdits(sources_)) return;
  if (main_.tblDatabase && main_.tblDatabase->isOpen()) LoadScreenFonts(*main_.tblDatabase, main_.screenFonts);
  accept();
}

// The fonts already applied go back to the stored ones, on screen too.
void TfrmScreenAppear::closeCancelled() {
  // Edits are cancelled before reapply so that it works from the restored rows and not from the
  // fonts chosen in this session.
  setrows::CancelEdits(sources_);
  reapply(FormShowHint(main_.screenWindow()));
  QDialog::reject();
}
