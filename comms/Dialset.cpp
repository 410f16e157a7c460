/*
 * Builds and runs the modal dialer-settings dialog: five tabbed pages of controls, some bound
 * straight to fields of the settings row through datasource1, others (mode, port, speed, default
 * carrier, special method) loaded by FormShow on show and written back by saveDialerSettings on
 * OK. A second cursor, tblExchange, lists the exchange table in a read-only grid with a calculated
 * kind column, and New, Edit and Delete act on its current row. OpenDialerSettings constructs the
 * dialog on the settings row's own database and binds that row before exec, which FormShow needs
 * because it loads nothing when no open cursor is bound.
 */
#include "comms/Dialset.h"

#include "comms/Addexch.h"
#include "comms/Dialsys.h"
#include "comms/Phone.h"
#include "core/ContactScreen.h"
#include "core/MainUtil.h"
#include "core/ScreenFonts.h"
#include "core/Globals.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Refusal.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"
#include "platform/ui/data/DbGrid.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

namespace text {
const char* const kCaption = "Phone Dialer";
const char* const kModemPage = "&Modem";
const char* const kCarriersPage = "&Long dist carriers";
const char* const kLocalPage = "Local &Area";
const char* const kExchangesPage = "&Exchanges";
const char* const kSpecialPage = "&Special";
const char* const kDontDial = "Do not dial the phone";
const char* const kWin95 = "Use the desktop's telephone program to dial the phone";
const char* const kUseTapi = "Use the desktop's telephone program with the prefix/suffix set here";
const char* const kUseApd = "Use internal dialer (modem on a serial port)";
const char* const kWin95Text =
    "The number is handed as typed to the desktop's telephone program, which applies its own dialing rules. "
    "The prefixes, suffixes, carriers and exchanges set here are not used.";
const char* const kTapiText =
    "The number is handed to the desktop's telephone program with the prefixes and suffixes set here: the "
    "outside line, the local or long distance prefix, the number and the suffix. A '!' anywhere in a phone's extension "
    "dials that number exactly as stored, without prefix or suffix.";
const char* const kSelectPort = "Select a COM port:";
const char* const kDialingSpeed = "Dialing speed:";
const char* const kTouchTones = "Use Touch Tones?";
const char* const kCarrierName = "Carrier %1 name:";
const char* const kCarrierPrefix = "Long Distance &Prefix";
const char* const kCarrierPrefixHint = "Digits dialed BEFORE the area code";
const char* const kCarrierSuffix = "L&ong Distance Suffix";
const char* const kCarrierSuffixHint = "Digits dialed after area code and number";
const char* const kDefaultCarrier = "Carrier &%1";
const char* const kDefaultCarrierHint = "If checked, the default carrier to use";
const char* const kCarrierFormula = "Outside Line # + Long Distance Prefix + Area code + Number + Long Distance Suffix";
const char* const kCommaNote = "For a 2 second delay during dialing, type in a comma anywhere within the prefix or suffix.";
const char* const kOutside = "O&utside Line:";
const char* const kAreaCode = "L&ocal Area Code:";
const char* const kAreaCodeHint = "Your local area code (expecting 3/4 digits)";
const char* const kLocalPrefix = "Local Area &Prefix:";
const char* const kLocalSuffix = "Local Area Su&ffix:";
const char* const kOutsideNote = "The outside line number will ALWAYS be dialed.";
const char* const kNew = "&New";
const char* const kDelete = "&Delete";
const char* const kEdit = "Edi&t";
const char* const kLocalSpecial = "Local/Special";
const char* const kSpecialWord = "Special";
const char* const kLocalWord = "Local";
const char* const kMethodIntro = "How a number in a special exchange of your own area code is dialed:";
const char* const kMethod1 = "1-555-0123    Strip off area code and add '1'";
const char* const kMethod1Hint = "Area code is stripped.  A '1' is added";
const char* const kMethod2 = "212-555-0123    Dial 'AS-IS'";
const char* const kMethod2Hint = "Don't dial a '1' before number";
const char* const kMethod3 = "1-212-555-0123    Dial '1' first then dial number including area code.";
const char* const kMethod3Hint = "Dial '1' then the entire number including area code";
const char* const kCancelChanges = "Cancel changes?";
const char* const kReallyDelete = "Really delete exchange %1";
}  // namespace text

// Help contexts of the pages, in order.
constexpr int kPageHelp[] = {2232, 2233, 2234, 2235, 2237};

using mainutil::fieldText;
using mainutil::tr8;

// Builds a carrier field name from its number and part, e.g. n = 2 and part "Prefix" give
// "Carrier2Prefix"; the carrier page binds its edits through it.
std::string carrierField(int n, const char* part) { return "Carrier" + std::to_string(n) + part; }

using dialsys::RowFlag;
using dialsys::RowNumber;

// Every bound edit on the carrier and local-area pages comes from here, so their values live in
// the settings row rather than in members of the dialog.
ui::data::DbEdit* boundEdit(QWidget* parent, ui::data::DataSource* ds, const std::string& field) {
  auto* e = new ui::data::DbEdit(parent);
  e->setDataSource(ds);
  e->setDataField(QString::fromStdString(field));
  return e;
}

// Word-wrapped label for the explanatory sentences that span a page's width.
QLabel* note(const char* t, QWidget* parent) {
  auto* l = new QLabel(tr8(t), parent);
  l->setWordWrap(true);
  return l;
}

}  // namespace

// Builds all pages first, then opens the exchange cursor, then wires the buttons; the settings row
// is not touched here, since the caller binds it only after construction.
TfrmDialSet::TfrmDialSet(QWidget* parent, dbe::Database* db) : QDialog(parent) {
  setObjectName(QStringLiteral("frmDialSet"));
  setWindowTitle(tr8(text::kCaption));
  datasource1 = new ui::data::DataSource(this);
  dsExchange = new ui::data::DataSource(this);

  Notebook1 = new QTabWidget(this);
  // Adds one tab and tags it with the help context at the same index of kPageHelp, so the index
  // passed must equal the tab's position; btHelpClick relies on that order.
  auto page = [this](const char* caption, int index) {
    auto* w = new QWidget(Notebook1);
    w->setProperty("helpContext", kPageHelp[index]);
    Notebook1->addTab(w, tr8(caption));
    return w;
  };

  // ---- modem ----
  QWidget* modem = page(text::kModemPage, 0);
  auto* modemLayout = new QVBoxLayout(modem);
  rbDontDial = new QRadioButton(tr8(text::kDontDial), modem);
  rbWin95 = new QRadioButton(tr8(text::kWin95), modem);
  rbUseTapi = new QRadioButton(tr8(text::kUseTapi), modem);
  rbUseAPD = new QRadioButton(tr8(text::kUseApd), modem);
  // The four buttons share the modem page as parent, so Qt keeps them mutually exclusive; each
  // toggle, on or off, refreshes which explanation or port panel is shown.
  for (QRadioButton* rb : {rbDontDial, rbWin95, rbUseTapi, rbUseAPD}) {
    modemLayout->addWidget(rb);
    connect(rb, &QRadioButton::toggled, this, [this] { showModeText(); });
  }
  // Read-only explanations; showModeText makes only the one matching the checked mode visible.
  memWin95 = new QPlainTextEdit(tr8(text::kWin95Text), modem);
  memTapi = new QPlainTextEdit(tr8(text::kTapiText), modem);
  for (QPlainTextEdit* m : {memWin95, memTapi}) {
    m->setReadOnly(true);
    m->setFixedHeight(90);
    modemLayout->addWidget(m);
  }
  pnlPort = new QWidget(modem);
  auto* port = new QGridLayout(pnlPort);
  cbComPort = new QComboBox(pnlPort);
  // Port and speed lists are positional: FormShow and saveDialerSettings map index i to the stored
  // value i + 1, so inserting an item shifts the meaning of stored numbers.
  cbComPort->addItems({QStringLiteral("Com1"), QStringLiteral("Com2"), QStringLiteral("Com3"), QStringLiteral("Com4")});
  cbSpeed = new QComboBox(pnlPort);
  cbSpeed->addItems({QStringLiteral("Slow"), QStringLiteral("Medium"), QStringLiteral("Fast"), QStringLiteral("Very Fast")});
  // Unlike port and speed, touch tones are bound straight to the Tone field, so toggling changes
  // the row at once.
  cbTone = new ui::data::DbCheckBox(pnlPort);
  cbTone->setText(tr8(text::kTouchTones));
  cbTone->setDataSource(datasource1);
  cbTone->setDataField(QStringLiteral("Tone"));
  port->addWidget(new QLabel(tr8(text::kSelectPort), pnlPort), 0, 0);
  port->addWidget(cbComPort, 0, 1);
  port->addWidget(new QLabel(tr8(text::kDialingSpeed), pnlPort), 1, 0);
  port->addWidget(cbSpeed, 1, 1);
  port->addWidget(cbTone, 2, 0, 1, 2);
  modemLayout->addWidget(pnlPort);
  modemLayout->addStretch(1);

  // ---- carriers ----
  QWidget* carriers = page(text::kCarriersPage, 1);
  auto* carrierLayout = new QGridLayout(carriers);
  // Column headings reuse the field captions with the '&' removed, since these labels have no
  // buddy to take a mnemonic.
  carrierLayout->addWidget(new QLabel(tr8(text::kCarrierPrefix).remove(QLatin1Char('&')), carriers), 0, 1);
  carrierLayout->addWidget(new QLabel(tr8(text::kCarrierSuffix).remove(QLatin1Char('&')), carriers), 0, 2);
  for (int i = 0; i < 3; ++i) {
    const int n = i + 1;
    auto* name = new QLabel(tr8(text::kCarrierName).arg(n), carriers);
    edName[i] = boundEdit(carriers, datasource1, carrierField(n, "Name"));
    edPrefix[i] = boundEdit(carriers, datasource1, carrierField(n, "Prefix"));
    edPrefix[i]->setToolTip(tr8(text::kCarrierPrefixHint));
    edSuffix[i] = boundEdit(carriers, datasource1, carrierField(n, "Suffix"));
    edSuffix[i]->setToolTip(tr8(text::kCarrierSuffixHint));
    rbUse[i] = new QRadioButton(tr8(text::kDefaultCarrier).arg(n), carriers);
    rbUse[i]->setProperty("Tag", n);
    rbUse[i]->setToolTip(tr8(text::kDefaultCarrierHint));
    // Not auto-exclusive: rbUseClick makes the clicked carrier the only one set by writing all
    // three UseCarrier flags and re-reading every button from the row.
    rbUse[i]->setAutoExclusive(false);
    connect(rbUse[i], &QRadioButton::clicked, this, [this, n] { rbUseClick(n); });
    auto* nameBox = new QVBoxLayout;
    nameBox->addWidget(name);
    nameBox->addWidget(edName[i]);
    carrierLayout->addLayout(nameBox, 1 + i, 0);
    carrierLayout->addWidget(edPrefix[i], 1 + i, 1, Qt::AlignBottom);
    carrierLayout->addWidget(edSuffix[i], 1 + i, 2, Qt::AlignBottom);
    carrierLayout->addWidget(rbUse[i], 1 + i, 3, Qt::AlignBottom);
  }
  carrierLayout->addWidget(note(text::kCarrierFormula, carriers), 4, 0, 1, 4);
  carrierLayout->addWidget(note(text::kCommaNote, carriers), 5, 0, 1, 4);
  carrierLayout->setRowStretch(6, 1);

  // ---- local area ----
  QWidget* local = page(text::kLocalPage, 2);
  auto* localLayout = new QGridLayout(local);
  // Member pointer, label text and field name for each local-area edit, so one loop creates, binds
  // and lays them out; the label's buddy makes its mnemonic focus the edit.
  const std::pair<ui::data::DbEdit**, std::pair<const char*, const char*>> localEdits[] = {
      {&edOutside, {text::kOutside, "OutsideLine"}},
      {&edAreaCode, {text::kAreaCode, "AreaCode"}},
      {&edLocalPrefix, {text::kLocalPrefix, "LocalPrefix"}},
      {&edLocalSuffix, {text::kLocalSuffix, "LocalSuffix"}}};
  int row = 0;
  for (const auto& [edit, def] : localEdits) {
    auto* label = new QLabel(tr8(def.first), local);
    *edit = boundEdit(local, datasource1, def.second);
    label->setBuddy(*edit);
    localLayout->addWidget(label, row, 0);
    localLayout->addWidget(*edit, row, 1);
    ++row;
  }
  edAreaCode->setToolTip(tr8(text::kAreaCodeHint));
  localLayout->addWidget(note(text::kOutsideNote, local), row, 0, 1, 2);
  localLayout->setRowStretch(row + 1, 1);

  // ---- exchanges ----
  QWidget* exchanges = page(text::kExchangesPage, 3);
  auto* exchangeLayout = new QHBoxLayout(exchanges);
  // Read-only, so exchanges change only through New, Edit, Delete or a double click.
  gridExchange = new ui::data::DbGrid(exchanges);
  gridExchange->setReadOnly(true);
  gridExchange->setMinimumHeight(160);
  exchangeLayout->addWidget(gridExchange, 1);
  auto* exchangeButtons = new QVBoxLayout;
  btNew = new QPushButton(tr8(text::kNew), exchanges);
  btDelete = new QPushButton(tr8(text::kDelete), exchanges);
  btEdit = new QPushButton(tr8(text::kEdit), exchanges);
  for (QPushButton* b : {btNew, btDelete, btEdit}) {
    // Not auto-default, so Enter on this page still triggers OK, the dialog's default button.
    b->setAutoDefault(false);
    exchangeButtons->addWidget(b);
  }
  exchangeButtons->addStretch(1);
  exchangeLayout->addLayout(exchangeButtons);

  // ---- special ----
  QWidget* special = page(text::kSpecialPage, 4);
  auto* specialLayout = new QVBoxLayout(special);
  specialLayout->addWidget(note(text::kMethodIntro, special));
  const std::pair<const char*, const char*> methods[] = {
      {text::kMethod1, text::kMethod1Hint}, {text::kMethod2, text::kMethod2Hint}, {text::kMethod3, text::kMethod3Hint}};
  // Same parent, so the three method buttons are exclusive; each Tag holds the method number 1-3
  // matching the fields Method1-Method3.
  for (int i = 0; i < 3; ++i) {
    rbMethod[i] = new QRadioButton(tr8(methods[i].first), special);
    rbMethod[i]->setToolTip(tr8(methods[i].second));
    rbMethod[i]->setProperty("Tag", i + 1);
    specialLayout->addWidget(rbMethod[i]);
  }
  specialLayout->addStretch(1);

  btOK = new QPushButton(QStringLiteral("OK"), this);
  btOK->setDefault(true);
  btCancel = new QPushButton(QStringLiteral("Cancel"), this);
  ui::setDropsEdits(btCancel);
  btHelp = new QPushButton(tr8("&Help"), this);
  for (QPushButton* b : {btCancel, btHelp}) b->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  buttons->addWidget(btHelp);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(Notebook1, 1);
  outer->addLayout(buttons);

  // The exchange list, with the word for its kind.
  try {
    // Without a database argument the list comes from the session database of alias
    // globals::kAlias; OpenDialerSettings passes the settings row's database instead.
    dbe::Database& data = db ? *db : dbe::Session::instance().database(globals::kAlias);
    tblExchange = data.table(tables::kExchange);
    // Adds a 10-character calculated column; the handler fills it per record with the Special or
    // Local word from IsSpecial, read through RowFlag, so a null flag shows Local.
    tblExchange->addCalculatedField("English", dbe::FieldType::Alpha, 10);
    tblExchange->onCalcFields = [](dbe::Cursor& c) {
      c.fieldByName("English").setAsString(RowFlag(c, "IsSpecial") ? text::kSpecialWord : text::kLocalWord);
    };
    tblExchange->open();
    dsExchange->setCursor(tblExchange.get());
    gridExchange->setDataSource(dsExchange);
    gridExchange->setColumns({{QStringLiteral("Exchange"), QString(), 10, true, true},
                              {QStringLiteral("English"), tr8(text::kLocalSpecial), 14, true, true}});
    gridExchange->fitColumns();
  } catch (const std::exception& e) {
    ui::showException(e);
    tblExchange.reset();
  }

  connect(btOK, &QPushButton::clicked, this, &TfrmDialSet::btOKClick);
  connect(btCancel, &QPushButton::clicked, this, &TfrmDialSet::btCancelClick);
  connect(btHelp, &QPushButton::clicked, this, &TfrmDialSet::btHelpClick);
  connect(btNew, &QPushButton::clicked, this, &TfrmDialSet::btNewClick);
  connect(btEdit, &QPushButton::clicked, this, &TfrmDialSet::btEditClick);
  connect(btDelete, &QPushButton::clicked, this, &TfrmDialSet::btDeleteClick);
  // A double click edits the current exchange like Edit; the index argument of doubleClicked is
  // dropped.
  connect(gridExchange, &QAbstractItemView::doubleClicked, this, &TfrmDialSet::btEditClick);
}

// Member destructors, tblExchange among them, run after this body but before QDialog deletes the
// child data sources and grid, so the bindings are cleared first and nothing keeps a pointer to a
// destroyed cursor; datasource1 is also released from the caller's settings row.
TfrmDialSet::~TfrmDialSet() {
  gridExchange->setDataSource(nullptr);
  dsExchange->setCursor(nullptr);
  datasource1->setCursor(nullptr);
}

// The bound settings row, or null when nothing is bound or its cursor is closed; every reader of
// the row returns early on null.
dbe::Cursor* TfrmDialSet::settings() const {
  dbe::Cursor* c = datasource1->cursor();
  return c && c->isOpen() ? c : nullptr;
}

void TfrmDialSet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, such as restoring a minimized window;
  // only a show made by the program reloads the controls, so a restore does not overwrite choices
  // not yet saved.
  if (!event->spontaneous()) FormShow();
}

void TfrmDialSet::FormShow() {
  const dbe::Cursor* row = settings();
  if (!row) return;
  // ComPort holds the dial mode: 0 or less selects do-not-dial, 1 the desktop program, 2 the
  // desktop program with prefixes, and any larger value the internal dialer.
  const int mode = dialsys::DialerMode(*row);
  (mode <= 0 ? rbDontDial : mode == 1 ? rbWin95 : mode == 2 ? rbUseTapi : rbUseAPD)->setChecked(true);
  for (int i = 0; i < 3; ++i) {
    rbUse[i]->setChecked(RowFlag(*row, "UseCarrier" + std::to_string(i + 1)));
    rbMethod[i]->setChecked(RowFlag(*row, "Method" + std::to_string(i + 1)));
  }
  // int2 stores the port 1-based: 2 selects index 1 (Com2), while 0, null or an out-of-range value
  // leaves no port selected (index -1). DialSpeed is mapped the same way.
  const int port = RowNumber(*row, "int2") - 1;
  cbComPort->setCurrentIndex(port >= 0 && port < cbComPort->count() ? port : -1);
  const int speed = RowNumber(*row, "DialSpeed") - 1;
  cbSpeed->setCurrentIndex(speed >= 0 && speed < cbSpeed->count() ? speed : -1);
  // Always opens on the first page, then shows the panel matching the loaded mode.
  Notebook1->setCurrentIndex(0);
  showModeText();
}

// Runs on every toggle of the mode buttons, so only the panel of the checked mode, if any, is
// visible.
void TfrmDialSet::showModeText() {
  memWin95->setVisible(rbWin95->isChecked());
  memTapi->setVisible(rbUseTapi->isChecked());
  pnlPort->setVisible(rbUseAPD->isChecked());
}

// Makes carrier n the only default in the row, e.g. with UseCarrier2 set, clicking 1 sets
// UseCarrier1 and clears 2 and 3. When the row already matches, no edit is started, and the final
// loop rechecks the button that a click on a non-exclusive radio button would otherwise clear.
void TfrmDialSet::rbUseClick(int n) {
  dbe::Cursor* row = settings();
  if (!row) return;
  bool same = true;
  for (int k = 1; k <= 3; ++k) same = same && RowFlag(*row, "UseCarrier" + std::to_string(k)) == (k == n);
  if (!same) {
    // Stops when the data source cannot enter edit mode; nothing is written then.
    if (!datasource1->edit()) return;
    for (int k = 1; k <= 3; ++k) row->fieldByName("UseCarrier" + std::to_string(k)).setAsBoolean(k == n);
  }
  for (int k = 1; k <= 3; ++k) rbUse[k - 1]->setChecked(RowFlag(*row, "UseCarrier" + std::to_string(k)));
}

void TfrmDialSet::saveDialerSettings() {
  dbe::Cursor* row = settings();
  if (!row) return;
  // These fields are written even when no bound control put the row in edit state, so edit() is
  // called first when needed; post() then stores the whole row, bound fields included.
  if (!mainutil::editing(*row)) row->edit();
  // Inverse of the FormShow mapping: the checked mode becomes 0-3 in ComPort. With no port or
  // speed chosen, currentIndex() is -1 and 0 is stored.
  const int mode = rbDontDial->isChecked() ? 0 : rbWin95->isChecked() ? 1 : rbUseTapi->isChecked() ? 2 : 3;
  row->fieldByName("ComPort").setAsInteger(mode);
  row->fieldByName("int2").setAsInteger(cbComPort->currentIndex() + 1);
  row->fieldByName("DialSpeed").setAsInteger(cbSpeed->currentIndex() + 1);
  for (int k = 1; k <= 3; ++k) {
    row->fieldByName("UseCarrier" + std::to_string(k)).setAsBoolean(rbUse[k - 1]->isChecked());
    row->fieldByName("Method" + std::to_string(k)).setAsBoolean(rbMethod[k - 1]->isChecked());
  }
  row->post();
}

// Any exception while writing or posting keeps the dialog open; only a successful save accepts.
void TfrmDialSet::btOKClick() {
  try {
    saveDialerSettings();
  } catch (const std::exception& e) {
    ui::showException(e);
    return;
  }
  accept();
}

void TfrmDialSet::btCancelClick() {
  dbe::Cursor* row = settings();
  // Without a bound row, or with no pending edits, the dialog closes at once.
  if (row && mainutil::editing(*row)) {
    if (ui::messageBox(tr8(text::kCancelChanges), QString(), ui::Icon::Question, ui::Buttons::YesNo, ui::Sound::None,
                       this) != ui::IdYes)
      return;
    row->cancel();
  }
  // Calls the base reject directly, since the override would call back into this handler
  // endlessly.
  QDialog::reject();
}

// Escape and the window's close button reach reject(), so they pass through the same confirmation
// as the Cancel button.
void TfrmDialSet::reject() { btCancelClick(); }

void TfrmDialSet::btHelpClick() {
  const int page = Notebook1->currentIndex();
  // The page index selects the help context; showHelp can be replaced by a caller, so an empty
  // function is skipped.
  if (showHelp && page >= 0 && page < 5) showHelp(kPageHelp[page]);
}

// Lets TfrmAddExchange work on this dialog's exchange data source, adding a row or editing the
// current one, then refreshes the grid so its changes show. Without an open exchange table it does
// nothing.
void TfrmDialSet::runExchangeDialog(bool adding) {
  if (!tblExchange) return;
  TfrmAddExchange dlg(this);
  dlg.adding = adding;
  dlg.dsExchange = dsExchange;
  // The child dialog takes this dialog's show hint.
  SetFormShowHint(&dlg, FormShowHint(this));
  dlg.exec();
  gridExchange->refresh();
}

void TfrmDialSet::btNewClick() { runExchangeDialog(true); }

void TfrmDialSet::btEditClick() {
  // Editing needs a current record, so an empty table does nothing.
  if (tblExchange && !tblExchange->isEmpty()) runExchangeDialog(false);
}

void TfrmDialSet::btDeleteClick() {
  if (!tblExchange || tblExchange->isEmpty()) return;
  // Read before the prompt so the question names the current row's exchange, which is the one
  // deleted.
  const QString exchange = fieldText(*tblExchange, "Exchange");
  if (ui::messageBox(tr8(text::kReallyDelete).arg(exchange), QString(), ui::Icon::Question, ui::Buttons::YesNo,
                     ui::Sound::None, this) != ui::IdYes)
    return;
  try {
    tblExchange->deleteRecord();
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  // Refreshed whether or not the delete succeeded.
  gridExchange->refresh();
}

void OpenDialerSettings(QWidget* parent) {
  // Needs the main window's screen with an open settings table; otherwise no dialog is shown.
  if (!contactScreen || !contactScreen->tblSettings || !contactScreen->tblSettings->isOpen()) return;
  dbe::Cursor& row = *contactScreen->tblSettings;
  // The exchange list comes from the same database as the settings row; with no parent the
  // screen's window owns the dialog.
  TfrmDialSet dlg(parent ? parent : contactScreen->screenWindow(), &row.database());
  // Bound after construction but before exec(), so the show handler finds the row when it loads
  // the controls.
  dlg.datasource1->setCursor(&row);
  SetFormShowHint(&dlg, FormShowHint(parent ? parent : contactScreen->screenWindow()));
  dlg.exec();
}
