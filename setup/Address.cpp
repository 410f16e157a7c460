/*
 * Runs the address format settings dialog. Six radio buttons pick the default format held in the
 * settings row's FormatWhich field, and check boxes bound to other settings fields shape a sample
 * address. An Apply panel rebuilds the stored address blocks of the current database's contacts.
 * addrfmt::RemakeAddresses does that rebuild on a contact cursor, reporting progress and asking
 * about unclear formats through callbacks in RemakeRun. While btGoApplyClick runs it, the applying
 * flag blocks OK, Cancel, done and closing.
 */
#include "setup/Address.h"

#include "core/ContactScreen.h"
#include "core/Globals.h"
#include "core/windows/Editfmt.h"
#include "core/windows/pabort.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/WalkFields.h"
#include "platform/ui/Application.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Refusal.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <optional>

namespace {

const char* const kCaption = "Address Formats";
const char* const kEditCaption = "&Edit %1 format";
const char* const kNoChoice = "You need to select at least one from the choices displayed.";
// Indexed by format number, in the same order as the radio buttons.
const char* const kEditNames[] = {"USA", "Canadian", "UK", "Latin American", "European", "Special"};
constexpr int kHelpContext = 2250;

}  // namespace

namespace addrfmt {

RemakeResult RemakeAddresses(dbe::Cursor& contacts, const common::AddressSettings& settings, const RemakeRun& run) {
  RemakeResult result;
  // With neither block chosen, an empty result returns without touching the cursor.
  if (!run.primary && !run.secondary) return result;
  try {
    bool ranged = true;
    try {
      // With the LastFirst index, setRange limits the walk to the run's database. Without it, the
      // walk starts at the first row and the DB check below skips other databases.
      contacts.setIndexName("LastFirst");
    } catch (const dbe::Error&) {
      ranged = false;
      contacts.setIndexName("");
    }
    if (ranged)
      contacts.setRange({dbe::Value(run.database.toStdString())}, {dbe::Value(run.database.toStdString())});
    else
      contacts.first();
    dbe::BulkScope bulk = contacts.database().bulk(contacts.tableName());
    // The walk reads its rows in batches, with the fields the blocks are made
    // of alone; each post keeps the batch and writes the blocks only.
    std::vector<std::string> read = common::ContactAddressFields();
    read.emplace_back("DB");
    const dbe::WalkFieldsScope fields(contacts, std::move(read));
    const dbe::ReadAheadScope ahead(contacts, 256);
    // If there is no DB field, every row is skipped.
    const dbe::Field* db = contacts.findField("DB");
    const std::string database = run.database.toStdString();
    // One answer per contact serves both of its blocks.
    std::optional<int> asked;
    common::AskAddressFormat ask;
    if (run.ask) {
      // The question is asked at most once per contact, because asked is reset at the start of
      // each row.
      ask = [&](const QString& city, const QString& state, const QString& zip, const QString& country) {
        if (!asked) {
          // What is done is saved first: the table is not held while the user thinks.
          bulk.commit();
          asked = run.ask(city, state, zip, country);
        }
        return *asked;
      };
    }
    std::vector<std::string_view> targets;
    if (run.primary) targets.emplace_back("MailAddr");
    if (run.secondary) targets.emplace_back("SecondAddr");
    common::ContactAddressRenderer render(contacts, settings, std::move(targets));
    int count = 0;
    for (; !contacts.eof(); contacts.next()) {
      // The running count includes rows of other databases. A false return stops the walk, and
      // rows already posted stay written.
      if (run.step && !run.step(++count)) {
        result.stopped = true;
        break;
      }
      if (!db || db->asString() != database) continue;
      asked.reset();
      try {
        contacts.edit();
        render.render(ask);
        contacts.post();
      } catch (...) {
        // A failed row is cancelled and the error rethrown to the outer catch, which stores its
        // message. bulk.end is then never reached.
        if (contacts.state() != dbe::State::Browse) contacts.cancel();
        throw;
      }
      ++result.remade;
    }
    bulk.end();
  } catch (const std::exception& e) {
    // Failures are returned in result.error instead of being thrown.
    result.error = QString::fromUtf8(e.what());
  }
  return result;
}

}  // namespace addrfmt

TfrmAddress::TfrmAddress(ContactScreen& main, QWidget* parent) : TSettingsDialog(parent, kHelpContext), main_(main) {
  setWindowTitle(QString::fromUtf8(kCaption));
  dsSettings = newSource();
  dsSettings->setCursor(main.tblSettings.get());

  auto* formats = new QGroupBox(QStringLiteral("Default address format"), this);
  auto* formatsLayout = new QVBoxLayout(formats);
  QRadioButton** radios[] = {&rbUSA, &rbCanada, &rbUK, &rbLatin, &rbEurope, &rbSpecial};
  const char* const captions[] = {"&USA", "Ca&nada", "U&K", "&Latin America", "Eu&rope", "S&pecial"};
  for (int i = 0; i < common::kAddressFormatCount; ++i) {
    *radios[i] = new QRadioButton(QString::fromUtf8(captions[i]), formats);
    formatsLayout->addWidget(*radios[i]);
    // Each button passes its own index to rbClick.
    connect(*radios[i], &QRadioButton::clicked, this, [this, i] { rbClick(i); });
  }
  auto check = [this](const char* field, const char* caption) {
    auto* box = new ui::data::DbCheckBox(this);
    box->setText(QString::fromUtf8(caption));
    box->setDataSource(dsSettings);
    box->setDataField(QLatin1String(field));
    connect(box, &QCheckBox::clicked, this, [this] { showSample(); });
    return box;
  };
  cbUseSalutation = check("FormatSalut", "Use Salu&tation?");
  cbUseHonor = check("FormatHonor", "Use &Honor?");
  cbAsk = check("FormatAsk", "&Ask when address format can't be automatically determined?");
  cbUpper = check("Flag2", "All uppercase?");
  // cbAsk does not change the sample, so its refresh connection is removed.
  disconnect(cbAsk, &QCheckBox::clicked, this, nullptr);

  Memo1 = new ui::data::DbMemo(this);
  Memo1->setDataSource(dsSettings);
  Memo1->setReadOnly(true);
  Memo2 = new QPlainTextEdit(this);
  Memo2->setReadOnly(true);
  btEdit = new QPushButton(this);
  btApply = new QPushButton(QStringLiteral("Apply"), this);
  for (QPushButton* b : {btEdit, btApply}) b->setAutoDefault(false);

  pnlApply = new QFrame(this);
  pnlApply->setFrameShape(QFrame::StyledPanel);
  cbPrimary = new QCheckBox(QStringLiteral("Update the primary mailing address"), pnlApply);
  cbPrimary->setChecked(true);
  cbSecondary = new QCheckBox(QStringLiteral("Update the secondary mailing address"), pnlApply);
  btGoApply = new QPushButton(QStringLiteral("Start"), pnlApply);
  Button1 = new QPushButton(QStringLiteral("Cancel"), pnlApply);
  ui::setDropsEdits(Button1);
  for (QPushButton* b : {btGoApply, Button1}) b->setAutoDefault(false);
  auto* applyLayout = new QGridLayout(pnlApply);
  applyLayout->addWidget(cbPrimary, 0, 0, 1, 2);
  applyLayout->addWidget(cbSecondary, 1, 0, 1, 2);
  applyLayout->addWidget(btGoApply, 2, 0);
  applyLayout->addWidget(Button1, 2, 1);
  // The panel stays hidden until Apply is pressed.
  pnlApply->hide();

  auto* memos = new QGridLayout;
  memos->addWidget(new QLabel(QStringLiteral("Format"), this), 0, 0);
  memos->addWidget(new QLabel(QStringLiteral("Sample"), this), 0, 1);
  memos->addWidget(Memo1, 1, 0);
  memos->addWidget(Memo2, 1, 1);
  auto* top = new QHBoxLayout;
  top->addWidget(formats);
  auto* switches = new QVBoxLayout;
  for (QWidget* w : {static_cast<QWidget*>(cbUseSalutation), static_cast<QWidget*>(cbUseHonor),
                     static_cast<QWidget*>(cbAsk), static_cast<QWidget*>(cbUpper)})
    switches->addWidget(w);
  switches->addStretch();
  top->addLayout(switches, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(memos, 1);
  layout->addWidget(pnlApply);
  layout->addLayout(buttonRow({btEdit, btApply}));

  connect(btEdit, &QPushButton::clicked, this, &TfrmAddress::btEditClick);
  connect(btApply, &QPushButton::clicked, this, &TfrmAddress::btApplyClick);
  connect(Button1, &QPushButton::clicked, this, &TfrmAddress::Button1Click);
  connect(btGoApply, &QPushButton::clicked, this, &TfrmAddress::btGoApplyClick);
}

TfrmAddress::~TfrmAddress() = default;

int TfrmAddress::formatWhich() const {
  const dbe::Cursor* row = dsSettings->cursor();
  const dbe::Field* f = row ? row->findField("FormatWhich") : nullptr;
  const int n = f && !f->isNull() ? static_cast<int>(f->asInteger()) : 0;
  // A missing, null or out-of-range value means format 0.
  return n >= 0 && n < common::kAddressFormatCount ? n : 0;
}

void TfrmAddress::setFormat(int format) {
  QRadioButton* radios[] = {rbUSA, rbCanada, rbUK, rbLatin, rbEurope, rbSpecial};
  // format must be from 0 to 5; both callers pass a radio index or formatWhich's result.
  radios[format]->setChecked(true);
  try {
    if (dbe::Cursor* row = dsSettings->cursor()) {
      // A row in browse mode is put into edit. The change stays pending in the row, and any
      // failure is shown without stopping the radio, memo and caption updates below.
      if (row->state() == dbe::State::Browse) row->edit();
      row->fieldByName("FormatWhich").setAsInteger(format);
    }
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  Memo1->setDataField(common::AddressFormatField(format));
  btEdit->setText(QString::fromUtf8(kEditCaption).arg(QString::fromLatin1(kEditNames[format])));
  showSample();
}

void TfrmAddress::internalInitSample() {
  common::AddressLabels labels;
  if (const dbe::Cursor* row = dsSettings->cursor()) labels = common::AddressSettings::read(*row).labels;
  // The check boxes' current states set the tags, so a click shows its effect before anything is
  // saved.
  common::SetAddressTags(common::SampleAddressValues(), cbUseSalutation->isChecked(), cbUseHonor->isChecked(),
                         labels);
}

void TfrmAddress::showSample() {
  internalInitSample();
  const dbe::Cursor* row = dsSettings->cursor();
  // The format text comes from the field FormatWhich names in the row, which setFormat has just
  // written.
  const dbe::Field* f = row ? row->findField(common::AddressFormatField(formatWhich()).toStdString()) : nullptr;
  Memo2->setPlainText(common::FillAddressMemo(f ? QString::fromStdString(f->asString()) : QString(),
                                              cbUpper->isChecked()));
}

void TfrmAddress::showEvent(QShowEvent* event) {
  TSettingsDialog::showEvent(event);
  if (!event->spontaneous()) setFormat(formatWhich());
}

void TfrmAddress::rbClick(int format) { setFormat(format); }

void TfrmAddress::btEditClick() {
  // Pending edits are posted first; if posting fails, the edit dialog does not open.
  if (!setrows::PostEdits(sources_)) return;
  {
    // The block destroys the edit dialog before the sample is redrawn from what it changed.
    TfrmEditFormat dlg(dsSettings, this);
    dlg.exec();
  }
  showSample();
}

void TfrmAddress::btApplyClick() {
  pnlApply->show();
  pnlApply->raise();
}

void TfrmAddress::Button1Click() {
  // While a walk runs, the panel stays open; Button1 is also disabled then.
  if (applying) return;
  pnlApply->hide();
}

void TfrmAddress::btGoApplyClick() {
  if (applying) return;
  if (!cbPrimary->isChecked() && !cbSecondary->isChecked()) {
    ui::messageBox(QString::fromUtf8(kNoChoice), QString(), ui::Icon::Error, ui::Buttons::Ok, ui::Sound::Exclamation,
                   this);
    return;
  }
  dbe::Cursor* settingsRow = dsSettings->cursor();
  // With no settings row or no contact table, nothing happens and no message is shown.
  if (!settingsRow || !main_.tblContact) return;
  applying = true;
  Button1->setEnabled(false);
  TfrmAbort* abort = AbortWindow(this);
  addrfmt::RemakeResult result;
  try {
    // A second table on the same database is opened once and kept, so the walk does not move the
    // main window's cursor.
    if (!tblContact) tblContact = main_.tblContact->database().table("CONTACT.DB");
    if (!tblContact->isOpen()) tblContact->open();
    addrfmt::RemakeRun run;
    run.primary = cbPrimary->isChecked();
    run.secondary = cbSecondary->isChecked();
    run.database = globals::CurrentDB;
    ContactScreen* m = &main_;
    run.ask = [m](const QString& city, const QString& state, const QString& zip, const QString& country) {
      return m->callUpCountryFormat(city, state, zip, country);
    };
    ui::PumpTimer pump;
    // The count is shown and events are pumped only when the pump timer is due. That pumping lets
    // the abort window record a request, and a request makes the walk stop.
    run.step = [&](int count) {
      if (pump.due()) {
        abort->Panel1->setText(QString::number(count));
        ui::processMessages();
      }
      return !TfrmAbort::abortRequested();
    };
    abort->Panel1->clear();
    abort->show();
    ui::HourGlass wait;
    // Settings are read from the row as it is now, including changes not yet posted.
    result = addrfmt::RemakeAddresses(*tblContact, common::AddressSettings::read(*settingsRow), run);
  } catch (const std::exception& e) {
    result.error = QString::fromUtf8(e.what());
  }
  // This cleanup runs after success and failure alike, since every exception above is caught.
  abort->hide();
  pnlApply->hide();
  Button1->setEnabled(true);
  applying = false;
  try {
    // Refreshing lets the main window show the rebuilt addresses.
    if (main_.tblContact->isOpen()) main_.tblContact->refresh();
  } catch (const std::exception&) {
    // The main window shows what it has.
  }
  if (!result.error.isEmpty())
    ui::messageBox(result.error, QString(), ui::Icon::Error, ui::Buttons::Ok, ui::Sound::Exclamation, this);
}

void TfrmAddress::btOKClick() {
  if (!applying) TSettingsDialog::btOKClick();
}

void TfrmAddress::btCancelClick() {
  if (!applying) TSettingsDialog::btCancelClick();
}

void TfrmAddress::done(int result) {
  // done is blocked as well, so the dialog cannot be closed by code while the walk runs.
  if (!applying) TSettingsDialog::done(result);
}

void TfrmAddress::closeEvent(QCloseEvent* event) {
  if (applying) {
    event->ignore();
    return;
  }
  TSettingsDialog::closeEvent(event);
}
