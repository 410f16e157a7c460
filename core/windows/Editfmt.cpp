/*
 * Edits the address-block template of one address format, kept in a settings row reached through
 * `settings_`. The dialog reads the format number from that row's FormatWhich field and loads the
 * format's template field into Memo1. Memo2 shows a filled-in sample produced by
 * common::FillAddressMemo. Tags can be inserted from the list, or a per-format default can be
 * loaded. OK writes Memo1 back into the row and posts it; reject cancels any pending edit on the
 * row. Templates use CRLF line ends throughout.
 */
#include "core/windows/Editfmt.h"

#include "core/Address.h"
#include "core/Util2.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/ui/Application.h"
#include "platform/ui/Help.h"
#include "platform/ui/Refusal.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

const char* const kCaption = "%1 address format";
const char* const kInstruction =
    "Use the Transfer button to place available fields into the Formatted Address Block or edit the Formatted "
    "Address Block directly.";
constexpr int kHelpContext = 2250;

// QPlainTextEdit gives LF line ends, so they are turned into CRLF to match the templates
// DefaultTemplate builds; "a\nb" becomes "a\r\nb".
QString memoText(const QPlainTextEdit* memo) {
  QString text = memo->toPlainText();
  text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  return text;
}

}  // namespace

namespace editfmt {

// The index picks the name in this order; a format outside 0 to kAddressFormatCount-1 gives an
// empty string.
QString AddressFormatName(int format) {
  static const char* const names[] = {"United States", "Canadian", "United Kingdom", "Latin American", "European",
                                      "Special"};
  return format >= 0 && format < common::kAddressFormatCount ? QString::fromLatin1(names[format]) : QString();
}

QString DefaultTemplate(int format) {
  const auto& tags = common::AddressTagTable();
  auto t = [&](int i) { return tags[static_cast<size_t>(i)].tag.toLower(); };
  // The table's order: company, name, title, address1, address2, city,
  // state, zip, country, dear.
  const QString city = t(5), state = t(6), zip = t(7), country = t(8);
  // Every format starts with name, title, company, address1 and address2 (table indexes 1, 2, 0,
  // 3, 4); only the city/state/zip part differs.
  QStringList lines = {t(1), t(2), t(0), t(3), t(4)};
  switch (format) {
    case common::kFormatCanada: lines << city + QLatin1Char(' ') + state << zip << country; break;
    case common::kFormatUK: lines << city << state << zip << country; break;
    case common::kFormatLatin: lines << city << state + QLatin1Char(' ') + zip << country; break;
    case common::kFormatEurope:
      lines << zip + QLatin1Char(' ') + city + QLatin1Char(' ') + state << country;
      break;
    // Any format without its own case gets this line, for example "city, state  zip" with two
    // spaces before the zip, followed by the country.
    default: lines << city + QLatin1String(", ") + state + QLatin1String("  ") + zip << country; break;
  }
  return lines.join(QLatin1String("\r\n"));
}

}  // namespace editfmt

TfrmEditFormat::TfrmEditFormat(ui::data::DataSource* settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
  setProperty("helpContext", kHelpContext);
  Label1 = new QLabel(this);
  Label1->setWordWrap(true);
  ListBox1 = new QListWidget(this);
  // The list shows the tags lower-cased, the same form DefaultTemplate writes, so transferred and
  // default tags look alike.
  for (const common::AddressTag& tag : common::AddressTagTable()) ListBox1->addItem(tag.tag.toLower());
  Memo1 = new QPlainTextEdit(this);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo2 = new QPlainTextEdit(this);
  Memo2->setReadOnly(true);
  // Memo0 stays hidden; showEvent binds it to the field of the current format.
  Memo0 = new ui::data::DbMemo(this);
  Memo0->setReadOnly(true);
  Memo0->hide();
  auto button = [this](const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setAutoDefault(false);
    return b;
  };
  btTransfer = button("&Transfer");
  btClear = button("&Clear");
  btDefaults = button("&Load Defaults");
  btSample = button("&Show Sample");
  btOK = button("OK");
  btCancel = button("Cancel");
  ui::setDropsEdits(btCancel);
  BitBtn1 = button("&Help");
  // Transfer stays disabled until a list item is selected; the selection handler below keeps it in
  // step.
  btTransfer->setEnabled(false);

  auto* grid = new QGridLayout;
  grid->addWidget(ListBox1, 0, 0);
  auto* middle = new QVBoxLayout;
  for (QPushButton* b : {btTransfer, btClear, btDefaults, btSample}) middle->addWidget(b);
  middle->addStretch();
  grid->addLayout(middle, 0, 1);
  grid->addWidget(Memo1, 0, 2);
  grid->addWidget(Memo2, 0, 3);
  grid->setColumnStretch(2, 1);
  grid->setColumnStretch(3, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  for (QPushButton* b : {btOK, btCancel, BitBtn1}) buttons->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addLayout(grid, 1);
  layout->addLayout(buttons);

  connect(ListBox1, &QListWidget::itemSelectionChanged, this,
          [this] { btTransfer->setEnabled(!ListBox1->selectedItems().isEmpty()); });
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { btTransferClick(); });
  connect(btTransfer, &QPushButton::clicked, this, &TfrmEditFormat::btTransferClick);
  connect(btClear, &QPushButton::clicked, this, &TfrmEditFormat::btClearClick);
  connect(btDefaults, &QPushButton::clicked, this, &TfrmEditFormat::btDefaultsClick);
  connect(btSample, &QPushButton::clicked, this, &TfrmEditFormat::btSampleClick);
  connect(btOK, &QPushButton::clicked, this, &TfrmEditFormat::btOKClick);
  connect(btCancel, &QPushButton::clicked, this, &TfrmEditFormat::reject);
  connect(BitBtn1, &QPushButton::clicked, this, [] { ui::HelpService::showContext(kHelpContext); });
}

int TfrmEditFormat::format() const {
  const dbe::Cursor* row = settings_ ? settings_->cursor() : nullptr;
  const dbe::Field* f = row ? row->findField("FormatWhich") : nullptr;
  // No data source, no row, no FormatWhich field or a null value all count as format 0.
  const int n = f && !f->isNull() ? static_cast<int>(f->asInteger()) : 0;
  // An out-of-range stored value such as -1 also falls back to format 0, so the other methods
  // always get a valid index.
  return n >= 0 && n < common::kAddressFormatCount ? n : 0;
}

bool TfrmEditFormat::upperCase() const {
  const dbe::Cursor* row = settings_ ? settings_->cursor() : nullptr;
  const dbe::Field* f = row ? row->findField("Flag2") : nullptr;
  return f && !f->isNull() && f->asBoolean();
}

void TfrmEditFormat::renderSample(bool upper) {
  Memo2->setPlainText(common::FillAddressMemo(memoText(Memo1), upper));
}

void TfrmEditFormat::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show, one the window system causes, skips the reload so unsaved edits in Memo1
  // survive.
  if (event->spontaneous()) return;
  Label1->setText(QString::fromUtf8(kInstruction));
  const int n = format();
  setWindowTitle(QString::fromUtf8(kCaption).arg(editfmt::AddressFormatName(n)));
  Memo0->setDataSource(settings_);
  Memo0->setDataField(common::AddressFormatField(n));
  const dbe::Cursor* row = settings_ ? settings_->cursor() : nullptr;
  const dbe::Field* f = row ? row->findField(common::AddressFormatField(n).toStdString()) : nullptr;
  // When the row lacks the format's field, Memo1 starts empty.
  Memo1->setPlainText(f ? QString::fromStdString(f->asString()) : QString());
  // The first sample is always upper-case, while Load Defaults and Show Sample follow the Flag2
  // setting.
  renderSample(true);
}

void TfrmEditFormat::btTransferClick() {
  const QList<QListWidgetItem*> picked = ListBox1->selectedItems();
  if (picked.isEmpty()) return;
  Memo1->setFocus();
  // Memo1 takes focus first so the posted tag and its CR land there.
  util2::PostText(picked.first()->text() + QLatin1Char('\r'), Memo1);
}

void TfrmEditFormat::btClearClick() {
  Memo1->clear();
  Memo2->clear();
}

void TfrmEditFormat::btDefaultsClick() {
  Memo1->setPlainText(editfmt::DefaultTemplate(format()));
  renderSample(upperCase());
}

void TfrmEditFormat::btSampleClick() { renderSample(upperCase()); }

void TfrmEditFormat::btOKClick() {
  dbe::Cursor* row = settings_ ? settings_->cursor() : nullptr;
  // Without a row, OK does nothing and the dialog stays open.
  if (!row) return;
  try {
    // A row already in an edit or insert state is written as it is, without a second edit().
    if (row->state() == dbe::State::Browse) row->edit();
    // The field is chosen by format() at click time, the same field showEvent loaded.
    row->fieldByName(common::AddressFormatField(format()).toStdString()).setAsString(memoText(Memo1).toStdString());
    row->post();
  } catch (const std::exception& e) {
    // On failure the dialog stays open, and the row may stay in its edit state until Cancel calls
    // reject.
    ui::showException(e);
    return;
  }
  accept();
}

void TfrmEditFormat::reject() {
  dbe::Cursor* row = settings_ ? settings_->cursor() : nullptr;
  try {
    // Any pending edit or insert is cancelled so the row is not left mid-edit. An error is shown,
    // and the dialog still closes.
    if (row && row->state() != dbe::State::Browse) row->cancel();
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  QDialog::reject();
}
