/*
 * Builds and runs three small modal mailing questions: which contacts to use, whether and how to
 * record a history note, and two label margins. The filter window acts on the ContactScreen it is
 * given before it accepts, so the caller only reads whether it was accepted. The description
 * window ends with one of its own result codes through done(). The margin window is set up by
 * setLimits and then setMargins, and read after OK through the boxes and the changed tests. All
 * buttons come from one helper, so only the button marked default answers Enter.
 */
#include "letters/Mmfltr.h"

#include "core/Filterrec.h"
#include "core/ContactScreen.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/NumberEntry.h"
#include "platform/ui/Refusal.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace {

namespace text {
const char* const kFilterCaption = "Select a filter";
const char* const kCurrentFilter = "Current filter:";
const char* const kNoFilter = "&Don't use a filter.  All contacts in database are selected.";
const char* const kUseCurrent = "&Use the current filter";
const char* const kDifferent = "&Select a different filter";
const char* const kSelectFilter = "Select a filter";
const char* const kNoFilterSelected = "No filter selected";
const char* const kCancel = "Cancel";

const char* const kDescriptionCaption = "Mailing description";
const char* const kRecordNote = "Do you wish to record a short note in history that a mailing was generated for the contact?";
const char* const kTypeReason = "If so, type in the reason for the mailing or a description here:";
const char* const kYes = "Yes";
const char* const kNo = "&No";
const char* const kOk = "OK";
const char* const kLetterNote = "You may change the description of the letter as stored in the contact history.";
const char* const kLetterType = "Type in a short description about the letter here:";

const char* const kMarginCaption = "Label printing margins";
const char* const kAdjust = "Adjust starting top and left label margins:";
const char* const kLeft = "Left print margin:";
const char* const kTop = "Top print margin:";
const char* const kLeftHint = "Inches from the left side of the page";
const char* const kTopHint = "Inches from the top of the page";
const char* const kInches = "inches";
}  // namespace text

// Turns the UTF-8 text constants above into QStrings.
QString tr8(const char* s) { return QString::fromUtf8(s); }

// The largest margin a box takes where the window names no limit.
constexpr double kMostMargin = 999.9;

// Every button is made with autoDefault off, so Enter always goes to the one button each window
// marks with setDefault and not to whichever button has focus.
QPushButton* button(const char* caption, const char* name, QWidget* parent) {
  auto* b = new QPushButton(tr8(caption), parent);
  b->setObjectName(QLatin1String(name));
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// ---- filter question -------------------------------------------------------------------

TfrmMMFilter::TfrmMMFilter(ContactScreen& main, QWidget* parent) : QDialog(parent), main_(main) {
  // Only "Use the current filter" accepts at once; the no-filter and different-filter buttons
  // first change the main window's filter and then accept. Cancel is the only way to reject.
  setObjectName(QStringLiteral("frmMMFilter"));
  setWindowTitle(tr8(text::kFilterCaption));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(tr8(text::kCurrentFilter), this));
  pnlFilter = new QLabel(this);
  pnlFilter->setObjectName(QStringLiteral("pnlFilter"));
  pnlFilter->setFrameShape(QFrame::Panel);
  pnlFilter->setFrameShadow(QFrame::Sunken);
  top->addWidget(pnlFilter, 1);
  layout->addLayout(top);
  btNoFilter = button(text::kNoFilter, "btNoFilter", this);
  btUseCurrent = button(text::kUseCurrent, "btUseCurrent", this);
  btDifferent = button(text::kDifferent, "btDifferent", this);
  btCancel = button(text::kCancel, "btCancel", this);
  ui::setDropsEdits(btCancel);
  // Enter keeps the current filter, unless FormShow hides this button when there is no active
  // filter.
  btUseCurrent->setDefault(true);
  for (QPushButton* b : {btNoFilter, btUseCurrent, btDifferent, btCancel}) layout->addWidget(b);
  connect(btNoFilter, &QPushButton::clicked, this, &TfrmMMFilter::btNoFilterClick);
  connect(btUseCurrent, &QPushButton::clicked, this, &QDialog::accept);
  connect(btDifferent, &QPushButton::clicked, this, &TfrmMMFilter::btDifferentClick);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmMMFilter::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}

// Runs on every show. With an active filter it only shows the filter's name. With no filter, or an
// inactive one, the use-current choice is hidden and the third button is relabelled, so the user
// sees only all contacts, pick a filter, or Cancel.
void TfrmMMFilter::FormShow() {
  const filterstruct* filter = main_.currentFilter;
  if (filter && filter->active) {
    pnlFilter->setText(filter->filterName);
    return;
  }
  btUseCurrent->hide();
  btDifferent->setText(tr8(text::kSelectFilter));
  pnlFilter->setText(tr8(text::kNoFilterSelected));
}

// The filter is turned off on the main window before accepting, so the caller's walk over the
// contact table sees every contact.
void TfrmMMFilter::btNoFilterClick() {
  main_.turnOffFilter();
  accept();
}

// Accepts whatever the saved-filter picker did, including when the user cancelled it.
void TfrmMMFilter::btDifferentClick() {
  main_.SpeedButton11Click();
  accept();
}

// ---- mailing description ---------------------------------------------------------------

TfrmMMLabelDescription::TfrmMMLabelDescription(QWidget* parent) : QDialog(parent) {
  // Yes, No and Cancel each end the window with done(), returning kOk, kNo (7) or kCancel from
  // exec(). Only Yes is the default for Enter.
  setObjectName(QStringLiteral("frmMMLabelDescription"));
  setWindowTitle(tr8(text::kDescriptionCaption));
  auto* layout = new QVBoxLayout(this);
  Label1 = new QLabel(tr8(text::kRecordNote), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  Label2 = new QLabel(tr8(text::kTypeReason), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setMaxLength(40);
  layout->addWidget(Label1);
  layout->addWidget(Label2);
  layout->addWidget(Edit1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btOK = button(text::kYes, "btOK", this);
  btNo = button(text::kNo, "btNo", this);
  btCancel = button(text::kCancel, "btCancel", this);
  ui::setDropsEdits(btCancel);
  btOK->setDefault(true);
  for (QPushButton* b : {btOK, btNo, btCancel}) buttons->addWidget(b);
  layout->addLayout(buttons);
  connect(btOK, &QPushButton::clicked, this, [this] { done(kOk); });
  connect(btNo, &QPushButton::clicked, this, [this] { done(kNo); });
  connect(btCancel, &QPushButton::clicked, this, [this] { done(kCancel); });
}

void TfrmMMLabelDescription::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}

// Does nothing unless letterMode was set before the window was shown. In letter mode only OK stays
// visible and the labels ask for the letter's description.
void TfrmMMLabelDescription::FormShow() {
  if (!letterMode) return;
  // OK takes Cancel's place, the only button left.
  if (auto* row = qobject_cast<QBoxLayout*>(layout()->itemAt(layout()->count() - 1)->layout())) {
    // The last item of the outer layout is the button row the constructor added last. Taking OK
    // out and putting it back after Cancel puts it where Cancel was once No and Cancel are hidden.
    // A second show moves it to the same place again.
    row->removeWidget(btOK);
    row->insertWidget(row->indexOf(btCancel) + 1, btOK);
  }
  btCancel->hide();
  btNo->hide();
  btOK->setText(tr8(text::kOk));
  Label1->setText(tr8(text::kLetterNote));
  Label2->setText(tr8(text::kLetterType));
}

// ---- margins ---------------------------------------------------------------------------

TfrmLabelMargin::TfrmLabelMargin(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmLabelMargin"));
  setWindowTitle(tr8(text::kMarginCaption));
  auto* layout = new QVBoxLayout(this);
  Label1 = new QLabel(tr8(text::kAdjust), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  layout->addWidget(Label1);
  auto* grid = new QGridLayout;
  // Both margin boxes are made the same way: one decimal, steps of 0.1, from 0 up to kMostMargin
  // until setLimits narrows the top of the range.
  auto number = [this](const char* name, const char* hint) {
    auto* n = new ui::DecimalEntry(this);
    n->setObjectName(QLatin1String(name));
    n->setDecimals(1);
    n->setRange(0, kMostMargin);
    n->setSingleStep(0.1);
    n->setToolTip(tr8(hint));
    return n;
  };
  numLeft = number("numLeft", text::kLeftHint);
  numTop = number("numTop", text::kTopHint);
  grid->addWidget(new QLabel(tr8(text::kLeft), this), 0, 0);
  grid->addWidget(numLeft, 0, 1);
  grid->addWidget(new QLabel(tr8(text::kInches), this), 0, 2);
  grid->addWidget(new QLabel(tr8(text::kTop), this), 1, 0);
  grid->addWidget(numTop, 1, 1);
  grid->addWidget(new QLabel(tr8(text::kInches), this), 1, 2);
  layout->addLayout(grid);
  btOK = button(text::kOk, "btOK", this);
  btOK->setDefault(true);
  layout->addWidget(btOK, 0, Qt::AlignRight);
  connect(btOK, &QPushButton::clicked, this, &TfrmLabelMargin::btOKClick);
}

// Each limit is rounded down to a tenth. For example, 8.05 gives floor(80.5...) = 80, so 8.0. The
// 1e-6 keeps a product that floating point leaves just under a whole number, such as 79.9999999,
// from dropping a whole tenth. A negative limit becomes 0, and one above kMostMargin becomes
// kMostMargin.
void TfrmLabelMargin::setLimits(double mostLeft, double mostTop,
                                std::function<QString(const QString&, const QString&)> refusal) {
  for (const auto& [box, most] : {std::pair{numLeft, mostLeft}, std::pair{numTop, mostTop}}) {
    // The box's largest is a tenth the window takes: one rounded up would
    // be named by the refusal and not taken.
    box->setMaximum(std::clamp(std::floor(most * 10 + 1e-6) / 10, 0.0, kMostMargin));
    // The cast holds because the constructor creates both boxes as ui::DecimalEntry.
    static_cast<ui::DecimalEntry*>(box)->setOutOfRangeWords(refusal);
  }
}

// Accepts only when commitNumberEntries reports success for the entries in this window. Otherwise
// the window stays open with the typed text.
void TfrmLabelMargin::btOKClick() {
  if (ui::commitNumberEntries(this)) accept();
}

// Reads each box's current largest value and restores it afterwards, so limits set earlier by
// setLimits stay in force.
void TfrmLabelMargin::setMargins(double left, double top) {
  for (const auto& [box, value, shown] :
       {std::tuple{numLeft, left, &shownLeft_}, std::tuple{numTop, top, &shownTop_}}) {
    // What the box holds after its rounding to a tenth is what an unedited
    // OK gives; a distance past the box's largest then shows the largest.
    const double most = box->maximum();
    // Raising the largest value first lets setValue keep a distance above the limit long enough
    // for shown to record the rounded value. For example, with limit 8.0 and 8.3 given, shown is
    // 8.3, and restoring 8.0 then leaves the box at 8.0.
    box->setMaximum(kMostMargin);
    box->setValue(value);
    *shown = box->value();
    box->setMaximum(most);
  }
}

// An exact comparison with the value setMargins recorded, so any edit that changes the box's value
// counts, even one that is later typed back to a nearby value.
bool TfrmLabelMargin::leftChanged() const { return numLeft->value() != shownLeft_; }
bool TfrmLabelMargin::topChanged() const { return numTop->value() != shownTop_; }
bool TfrmLabelMargin::changed() const { return leftChanged() || topChanged(); }
