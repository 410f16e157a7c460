/*
 * Maps the source file type dialog's choice to a source type and open-dialog filter entry, and
 * builds that dialog with one radio button per choice. Clicking a button records its choice, and
 * double-clicking one picks it and accepts the dialog in one step.
 */
#include "import/Filetype.h"

#include "import/Forms.h"
#include "import/Impgen.h"

#include <QEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace obimport {

// The filter index counts from 1 in kSourceFileFilter's entries; kAll falls through to one field
// per line with the all-files entry.
SourceFileChoice SourceFileChoiceOf(Tfrmfiletype::Choice choice) {
  switch (choice) {
    case Tfrmfiletype::kCsv: return {kCommaDelimited, 3};
    // The text choice is read as comma-delimited too; only its filter entry, 2, differs from the
    // CSV choice's.
    case Tfrmfiletype::kText: return {kCommaDelimited, 2};
    case Tfrmfiletype::kDBase: return {kDBaseTable, 4};
    case Tfrmfiletype::kParadox: return {kParadoxTable, 5};
    case Tfrmfiletype::kAll: break;
  }
  return {kOneFieldPerLine, 1};
}

Tfrmfiletype::Tfrmfiletype(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Select source file type"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setProperty("helpContext", 200);
  rbAll = new QRadioButton(QStringLiteral("Pick from all files (*.*)"), this);
  rbTXT = new QRadioButton(QStringLiteral("Comma-delimited ASCII files (*.csv)"), this);
  RBFixed = new QRadioButton(QStringLiteral("Text or ASCII Files (*.txt)"), this);
  rbDBF = new QRadioButton(QStringLiteral("Dbase/Xbase files (*.dbf)"), this);
  rbDB = new QRadioButton(QStringLiteral("Paradox files (*.db)"), this);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  btHelp = new QPushButton(QStringLiteral("&Help"), this);
  // Matches choice_'s starting value, so accepting without a click gives kAll.
  rbAll->setChecked(true);

  auto* layout = new QVBoxLayout(this);
  const std::pair<QRadioButton*, Choice> buttons[] = {
      {rbAll, kAll}, {rbTXT, kCsv}, {RBFixed, kText}, {rbDBF, kDBase}, {rbDB, kParadox}};
  for (const auto& [button, choice] : buttons) {
    layout->addWidget(button);
    button->setProperty("helpContext", 2320);
    // The dialog watches each button for double clicks in eventFilter.
    button->installEventFilter(this);
    connect(button, &QRadioButton::clicked, this, [this, c = choice] { choice_ = c; });
  }
  layout->addLayout(ButtonRow({OKBtn, CancelBtn, btHelp}));
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(btHelp, &QPushButton::clicked, this, &Tfrmfiletype::btHelpClick);
}

bool Tfrmfiletype::eventFilter(QObject* watched, QEvent* event) {
  // A double click on a choice takes it and closes the dialog.
  if (event->type() == QEvent::MouseButtonDblClick) {
    if (auto* button = qobject_cast<QRadioButton*>(watched)) {
      // click() runs the clicked connection first, so choice_ holds this button's choice when
      // accept() closes the dialog.
      button->click();
      accept();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void Tfrmfiletype::btHelpClick() { ShowHelpContext(2302, this); }

}  // namespace obimport
