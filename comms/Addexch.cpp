/*
 * The add-or-modify dialog for one exchange row. The constructor builds and wires the widgets. The
 * first programmatic show puts the data source's cursor into insert or edit. While that edit is
 * open, the typed exchange and the local/special choice are copied into the row. OK normalises and
 * checks the text, then posts. done() cancels whatever edit is still open, so only a successful
 * post keeps the changes.
 */
#include "comms/Addexch.h"

#include "comms/Dialsys.h"
#include "core/MainUtil.h"
#include "core/Utility.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/ui/Application.h"
#include "platform/ui/Help.h"
#include "platform/ui/data/DataSource.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

namespace text {
const char* const kAddCaption = "Add a new 3 digit exchange";
const char* const kModifyCaption = "Modify existing 3 digit exchange";
const char* const kExchange = "3 digit &exchange";
const char* const kNote =
    "Type in a 3 digit local exchange or use a '?'  in the third position to indicate a wildcard.  I.e. '77?' will "
    "match '770', '771', '772', ... '779'.";
const char* const kLocal = "L&ocal exchange - dial phone number normally";
const char* const kLocalHint = "Area code is stripped off.";
const char* const kSpecial = "&Special exchange - process area code";
const char* const kSpecialHint = "Area code is processed according to the method you specify";
const char* const kBlank = "The exchange cannot be blank";
const char* const kIncomplete = "The exchange must be two digits followed by a digit or '?'.";
const char* const kDuplicate = "Exchange already in system.";
}  // namespace text

constexpr int kHelpContext = 2235;

using mainutil::tr8;

}  // namespace

TfrmAddExchange::TfrmAddExchange(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmAddExchange"));
  auto* label = new QLabel(tr8(text::kExchange), this);
  exchange = new QLineEdit(this);
  exchange->setObjectName(QStringLiteral("exchange"));
  exchange->setMaxLength(3);
  // While typing this accepts an empty text, one or two digits, or two digits followed by any
  // non-blank character: "77?" and "77X" pass, "7a" does not. Whether the third character is
  // storable is only checked on OK.
  exchange->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}|[0-9]{2}\\S")), exchange));
  // Wide enough for four "M" glyphs plus 12 pixels, so three characters always fit.
  exchange->setFixedWidth(exchange->fontMetrics().horizontalAdvance(QStringLiteral("MMMM")) + 12);
  label->setBuddy(exchange);
  auto* note = new QLabel(tr8(text::kNote), this);
  note->setWordWrap(true);
  rbLocal = new QRadioButton(tr8(text::kLocal), this);
  rbLocal->setToolTip(tr8(text::kLocalHint));
  rbSpecial = new QRadioButton(tr8(text::kSpecial), this);
  rbSpecial->setToolTip(tr8(text::kSpecialHint));
  rbLocal->setChecked(true);
  btOK = new QPushButton(QStringLiteral("OK"), this);
  btOK->setDefault(true);
  btCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btHelp = new QPushButton(tr8("&Help"), this);
  // Only OK is a default button, so Enter in the exchange field presses OK rather than Cancel or
  // Help.
  for (QPushButton* b : {btCancel, btHelp}) b->setAutoDefault(false);

  auto* entry = new QHBoxLayout;
  entry->addWidget(label);
  entry->addWidget(exchange);
  entry->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  buttons->addWidget(btHelp);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(entry);
  outer->addWidget(note);
  outer->addWidget(rbLocal);
  outer->addWidget(rbSpecial);
  outer->addLayout(buttons);
  setMinimumWidth(420);

  // textEdited fires for user typing but not for setText, so this upper-casing does not call
  // itself again; "77x" becomes "77X".
  connect(exchange, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (t != t.toUpper()) exchange->setText(t.toUpper());
  });
  connect(exchange, &QLineEdit::editingFinished, this, &TfrmAddExchange::exchangeExit);
  connect(rbLocal, &QRadioButton::clicked, this, [this] { setSpecial(false); });
  connect(rbSpecial, &QRadioButton::clicked, this, [this] { setSpecial(true); });
  connect(btOK, &QPushButton::clicked, this, &TfrmAddExchange::btOKClick);
  connect(btCancel, &QPushButton::clicked, this, &TfrmAddExchange::reject);
  connect(btHelp, &QPushButton::clicked, this, [] { ui::HelpService::showContext(kHelpContext); });
  setProperty("helpContext", kHelpContext);
}

void TfrmAddExchange::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous shows come from the window system, such as a restore after minimising. Skipping
  // them keeps the row from being inserted or put into edit a second time.
  if (!event->spontaneous()) FormShow();
}

void TfrmAddExchange::FormShow() {
  dbe::Cursor* row = dsExchange ? dsExchange->cursor() : nullptr;
  // Without a data source or cursor the dialog keeps its defaults: Local checked, empty text and
  // no focus set.
  if (!row) return;
  try {
    if (adding) {
      row->insert();
      row->fieldByName("Exchange").setAsString("");
      setWindowTitle(tr8(text::kAddCaption));
      // setChecked does not emit clicked, so IsSpecial is written explicitly to match the checked
      // button.
      rbSpecial->setChecked(true);
      setSpecial(true);
    } else {
      row->edit();
      setWindowTitle(tr8(text::kModifyCaption));
      exchange->setText(mainutil::fieldText(*row, "Exchange"));
      const dbe::Field& special = row->fieldByName("IsSpecial");
      (!special.isNull() && special.asBoolean() ? rbSpecial : rbLocal)->setChecked(true);
    }
  } catch (const std::exception& e) {
    // The dialog stays open after the error box, and the row may not be in edit.
    ui::showException(e);
  }
  exchange->setFocus();
}

void TfrmAddExchange::setSpecial(bool special) {
  dbe::Cursor* row = dsExchange ? dsExchange->cursor() : nullptr;
  // The flag is written only while the row is in edit or insert; otherwise the choice stays on the
  // widgets.
  if (row && mainutil::editing(*row)) row->fieldByName("IsSpecial").setAsBoolean(special);
}

void TfrmAddExchange::exchangeExit() {
  // A blank entry is neither normalised nor written, so the field keeps its previous value.
  if (exchange->text().isEmpty()) return;
  exchange->setText(dialsys::ExchangeFromEntry(exchange->text()));
  dbe::Cursor* row = dsExchange ? dsExchange->cursor() : nullptr;
  if (row && mainutil::editing(*row)) row->fieldByName("Exchange").setAsString(exchange->text().toStdString());
}

void TfrmAddExchange::btOKClick() {
  // Run again here so the row holds the normalised text however OK was reached.
  exchangeExit();
  const QString typed = exchange->text();
  if (typed.isEmpty() || !dialsys::IsStorableExchange(typed)) {
    // A blank text gets the blank message and any other rejected text gets the incomplete one; the
    // row stays in edit so the user can correct it.
    utility::ShowErrorBox(tr8(typed.isEmpty() ? text::kBlank : text::kIncomplete), this);
    exchange->setFocus();
    return;
  }
  dbe::Cursor* row = dsExchange ? dsExchange->cursor() : nullptr;
  if (row && mainutil::editing(*row)) {
    try {
      row->post();
    } catch (const dbe::KeyViolation&) {
      utility::ShowErrorBox(tr8(text::kDuplicate), this);
      exchange->setFocus();
      return;
    } catch (const std::exception& e) {
      // Any other failure is shown and the dialog stays open with the row still being edited.
      ui::showException(e);
      return;
    }
  }
  // After a successful post the cursor is no longer editing, so done() has nothing to cancel.
  accept();
}

// accept, reject and closing the window all end here. Any insert or edit still open is cancelled,
// so an added row that was never posted disappears. If the cancel fails, its error is shown and
// the dialog still closes.
void TfrmAddExchange::done(int result) {
  dbe::Cursor* row = dsExchange ? dsExchange->cursor() : nullptr;
  if (row && mainutil::editing(*row)) {
    try {
      row->cancel();
    } catch (const std::exception& e) {
      ui::showException(e);
    }
  }
  QDialog::done(result);
}
