/*
 * Builds the word processor's small formatting dialogs on a shared pattern: a titled form layout,
 * one row per value, and an OK/Cancel button box at the bottom. The decimal rows come from
 * number(), which fixes their range, step and decimals. OK first commits every number entry and
 * then runs an optional check; the dialog closes only when both succeed. MarginsProblem is that
 * check for the page size dialog and also writes the message the user sees. Creators load the
 * fields before exec() and read them afterwards.
 */
#include "letters/wpDialogs.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/NumberEntry.h"
#include "platform/ui/Refusal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLocale>
#include <QSpinBox>

#include <algorithm>
#include <functional>

namespace wpdialogs {
namespace {

// The new QFormLayout is given the dialog as its parent, which makes it the dialog's layout; the
// caller only adds rows.
QFormLayout* formOf(QDialog* d, const char* title) {
  d->setWindowTitle(QString::fromUtf8(title));
  auto* form = new QFormLayout(d);
  return form;
}

// OK reads the number boxes, then asks `taken` (when given) of them together.
void addButtons(QDialog* d, QFormLayout* form, std::function<bool()> taken = nullptr) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
  QObject::connect(buttons, &QDialogButtonBox::accepted, d, [d, taken] {
    // The check runs only after every number entry has been committed, so `taken` reads the final
    // values; if either step fails, the dialog stays open.
    if (ui::commitNumberEntries(d) && (!taken || taken())) d->accept();
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
  form->addRow(buttons);
}

// Each box starts with a minimum of 0; a caller that needs a higher floor raises it afterwards.
// The "&" in the label marks the row's keyboard mnemonic.
QDoubleSpinBox* number(QDialog* d, QFormLayout* form, const char* label, double max, double step, int decimals = 2) {
  auto* box = new ui::DecimalEntry(d);
  box->setRange(0, max);
  box->setSingleStep(step);
  box->setDecimals(decimals);
  form->addRow(QString::fromUtf8(label), box);
  return box;
}

namespace text {
const char* const kMarginsWide =
    "The left and right margins (%1 and %2 inches) leave no room on paper %3 inches wide.  Type margins of at most "
    "%4 inches together.";
const char* const kMarginsHigh =
    "The top and bottom margins (%1 and %2 inches) leave no room on paper %3 inches high.  Type margins of at most "
    "%4 inches together.";
}  // namespace text

// Formats a value with two decimals in the default locale, matching the hundredths the boxes hold.
QString inches(double v) { return ui::numberText(v, QLocale(), 2); }

}  // namespace

// Width is tested before height, so only one message is returned even when both directions fail.
// Example: paper 8.5 wide, margins 4 and 3.5 sum to 7.5, under the limit 8.5 − 1 + 0.005 = 7.505,
// so they are accepted; margins 4 and 3.51 sum to 7.51 and are refused, the message offering at
// most 7.50 together.
QString MarginsProblem(double width, double height, double left, double top, double right, double bottom,
                       bool* across) {
  // The boxes hold hundredths: a sum within half of one of the limit is on it.
  constexpr double kSlack = 0.005;
  const bool wide = left + right > width - kLeastTextInches + kSlack;
  // `across` is written before anything else, so it is false both when there is no problem and
  // when only the top and bottom margins fail.
  if (across) *across = wide;
  if (wide)
    return QString::fromUtf8(text::kMarginsWide)
        .arg(inches(left), inches(right), inches(width), inches(std::max(0.0, width - kLeastTextInches)));
  if (top + bottom > height - kLeastTextInches + kSlack)
    return QString::fromUtf8(text::kMarginsHigh)
        .arg(inches(top), inches(bottom), inches(height), inches(std::max(0.0, height - kLeastTextInches)));
  // An empty string tells the caller the margins are accepted.
  return QString();
}

// The table starts at two columns by two rows with borders on; columns range over 1–30 and rows
// over 1–200.
TfrmTableSize::TfrmTableSize(QWidget* parent) : QDialog(parent) {
  QFormLayout* form = formOf(this, "Create Table");
  edColumns = new ui::NumberEntry(this);
  edColumns->setRange(1, 30);
  edColumns->setValue(2);
  edRows = new ui::NumberEntry(this);
  edRows->setRange(1, 200);
  edRows->setValue(2);
  cbBorders = new QCheckBox(QStringLiteral("&Borders"), this);
  cbBorders->setChecked(true);
  form->addRow(QStringLiteral("&Columns:"), edColumns);
  form->addRow(QStringLiteral("&Rows:"), edRows);
  form->addRow(cbBorders);
  addButtons(this, form);
}

TfrmPageSize::TfrmPageSize(QWidget* parent) : QDialog(parent) {
  QFormLayout* form = formOf(this, "Page Size");
  // Paper sizes run up to 22 inches in half-inch steps and margins up to 5 inches in quarter-inch
  // steps, all with two decimals.
  edWidth = number(this, form, "Paper &width (inches):", 22, 0.5);
  edHeight = number(this, form, "Paper &height (inches):", 22, 0.5);
  edLeft = number(this, form, "&Left margin:", 5, 0.25);
  edTop = number(this, form, "&Top margin:", 5, 0.25);
  edRight = number(this, form, "&Right margin:", 5, 0.25);
  edBottom = number(this, form, "&Bottom margin:", 5, 0.25);
  // Raised after number() has set a minimum of 0, so the paper can never be narrower or shorter
  // than one inch.
  edWidth->setMinimum(1);
  edHeight->setMinimum(1);
  // On a refusal the error is shown and focus returns to the left margin box when the width
  // failed, or to the top margin box when the height failed; returning false keeps the dialog
  // open.
  addButtons(this, form, [this] {
    bool across = false;
    const QString problem = MarginsProblem(edWidth->value(), edHeight->value(), edLeft->value(), edTop->value(),
                                           edRight->value(), edBottom->value(), &across);
    if (problem.isEmpty()) return true;
    ui::messageBox(problem, QString(), ui::Icon::Error, ui::Buttons::Ok, ui::Sound::Exclamation, this);
    ui::takeFocusBack(across ? edLeft : edTop, false);
    return false;
  });
}

TfrmSpacing::TfrmSpacing(QWidget* parent) : QDialog(parent) {
  QFormLayout* form = formOf(this, "Spacing");
  // Paragraph spacing is in points from 0 to 144, with one decimal and a step of 1.
  edBefore = number(this, form, "Space &before (points):", 144, 1, 1);
  edAfter = number(this, form, "Space &after (points):", 144, 1, 1);
  cbLineSpacing = new QComboBox(this);
  // The order of these entries is the index that lineHeightOf and indexOfLineHeight translate.
  cbLineSpacing->addItems({QStringLiteral("Single"), QStringLiteral("1.5 lines"), QStringLiteral("Double")});
  form->addRow(QStringLiteral("&Line spacing:"), cbLineSpacing);
  edIndentLeft = number(this, form, "Indent l&eft (inches):", 10, 0.25);
  edIndentRight = number(this, form, "Indent r&ight (inches):", 10, 0.25);
  edIndentFirst = number(this, form, "&First line (inches):", 10, 0.25);
  addButtons(this, form);
}

// Index 1 gives 150 and 2 gives 200; every other index, including −1 for no selection, gives 100
// (single).
int TfrmSpacing::lineHeightOf(int index) { return index == 1 ? 150 : index == 2 ? 200 : 100; }

// Rounds down to the nearest entry: 250 gives 2, 175 gives 1, and 120 or anything under 150 gives
// 0.
int TfrmSpacing::indexOfLineHeight(int percent) { return percent >= 200 ? 2 : percent >= 150 ? 1 : 0; }

TfrmBorder::TfrmBorder(QWidget* parent) : QDialog(parent) {
  QFormLayout* form = formOf(this, "Change Border");
  // Border width is in points from 0 to 12, with one decimal.
  edWidth = number(this, form, "&Width (points):", 12, 0.5, 1);
  cbStyle = new QComboBox(this);
  cbStyle->addItems({QStringLiteral("None"), QStringLiteral("Solid"), QStringLiteral("Dotted"), QStringLiteral("Dashed")});
  form->addRow(QStringLiteral("&Style:"), cbStyle);
  addButtons(this, form);
}

}  // namespace wpdialogs
