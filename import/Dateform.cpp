/*
 * Lets the user pick how a source field writes its dates, and the two-digit-year pivot. Twelve
 * radio buttons come from kChoices and sit in two columns of six, each beside its sample. A click
 * records that choice's date code, which differs from the button's index. OK first commits any
 * number typed into the pivot box, then stores the pivot in DateCodes[0] and accepts. Cancel
 * rejects and leaves DateCodes as they were.
 */
#include "import/Dateform.h"

#include "import/Forms.h"
#include "import/Impgen.h"
#include "platform/ui/NumberEntry.h"
#include "platform/ui/Refusal.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace obimport {

namespace {

// One row of the choice table: its button caption, the date code passed on to date parsing, and
// the sample text.
struct DateChoice {
  const char* caption;
  int code;
  const char* sample;
};

// Each sample is 3 December 1999 written in its own format.
constexpr DateChoice kChoices[12] = {
    {"yyyymmdd", 2, "1999/12/03 or 1999-12-03"},
    {"yymmdd", 1, "991203"},
    {"yyyy mmm dd", 8, "1999 December 03"},
    {"yy mmm dd", 7, "99 Dec 03"},
    {"mmddyyyy", 4, "12-03-1999"},
    {"mmddyy", 3, "12/03/99 or 12-03-99"},
    {"mmm dd yyyy", 10, "December 03 1999 or Dec 3 1999"},
    {"mmm dd yy", 9, "Dec 03 99"},
    {"ddmmyyyy", 6, "03-12-1999"},
    {"ddmmyy", 5, "031299"},
    {"dd mmm yyyy", 12, "03 Dec 1999"},
    {"dd mmm yy", 11, "03 December 99"},
};
}  // namespace

// i is not range-checked and must be 0 to 11.
QString TFrmdateform::captionOf(int i) { return QLatin1String(kChoices[i].caption); }
int TFrmdateform::codeOf(int i) { return kChoices[i].code; }
QString TFrmdateform::sampleOf(int i) { return QLatin1String(kChoices[i].sample); }

TFrmdateform::TFrmdateform(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Date Formats"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setProperty("helpContext", 2300);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Select the appropriate date format:"), this));
  auto* grid = new QGridLayout;
  for (int i = 0; i < 12; ++i) {
    RadioButtons[i] = new QRadioButton(QLatin1String(kChoices[i].caption), this);
    // Row i % 6, column pair (i / 6) * 2. For example, i = 7 ("mmm dd yy") goes in row 1, column
    // 2, with its sample in column 3.
    grid->addWidget(RadioButtons[i], i % 6, (i / 6) * 2);
    grid->addWidget(new QLabel(sampleOf(i), this), i % 6, (i / 6) * 2 + 1);
    // Only clicks change chosenCode_. The setChecked below emits no clicked signal, so the initial
    // code 2 must match button 0.
    connect(RadioButtons[i], &QRadioButton::clicked, this, [this, i] { chosenCode_ = kChoices[i].code; });
  }
  RadioButtons[0]->setChecked(true);
  layout->addLayout(grid);

  auto* panel = new QFrame(this);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Sunken);
  auto* panelLayout = new QHBoxLayout(panel);
  auto* pivotText =
      new QLabel(QStringLiteral("Two digit years after this year will be considered part of the 1900's."), panel);
  pivotText->setWordWrap(true);
  SpinEdit1 = new ui::NumberEntry(panel);
  // The pivot allows 0 to 80 and starts at 20.
  SpinEdit1->setRange(0, 80);
  SpinEdit1->setValue(20);
  panelLayout->addWidget(pivotText, 1);
  panelLayout->addWidget(SpinEdit1);
  layout->addWidget(panel);

  BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
  BitBtn1->setDefault(true);
  BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
  ui::setDropsEdits(BitBtn2);
  layout->addLayout(ButtonRow({BitBtn1, BitBtn2}));
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(BitBtn1, &QPushButton::clicked, this, &TFrmdateform::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmdateform::BitBtn1Click() {
  // A pivot typed into the box is read first; one it refuses keeps the window open.
  if (!ui::commitNumberEntries(this)) return;
  // Only the pivot is stored on OK; the chosen format is read through chosenCode().
  DateCodes[0] = SpinEdit1->value();
  accept();
}

}  // namespace obimport
