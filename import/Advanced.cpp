/*
 * Builds the two dialogs around field assignment: the one before it, which chooses between
 * assigning by hand and opening a saved .IMP file, and the one after it, which offers to save the
 * assignment as such a file. Both lay out their texts and buttons through layOut and open their
 * file dialogs in SpecFileFolder. In each, both main buttons accept the dialog, so the result code
 * does not say which was clicked; SpecFilePath carries the file asked for.
 */
#include "import/Advanced.h"

#include "import/Forms.h"
#include "import/Impgen.h"
#include "platform/sys/Paths.h"
#include "platform/ui/Dialogs.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace obimport {

namespace {

// Closing paragraph shared by both dialogs.
const char* const kReuseText =
    "Using an existing *.IMP file will save time and is especially useful if you are importing information from the "
    "same source on a regular basis.";

QLabel* wrapped(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  return label;
}

// The texts above a row of buttons, each control with the window's help context.
void layOut(QDialog* dialog, const QStringList& texts, std::initializer_list<QPushButton*> buttons, int helpContext) {
  auto* layout = new QVBoxLayout(dialog);
  for (const QString& text : texts) layout->addWidget(wrapped(text, dialog));
  layout->addLayout(ButtonRow(buttons));
  // Runs once all labels and buttons exist, so each of them, buttons included, carries the
  // window's help context.
  for (QWidget* w : dialog->findChildren<QWidget*>()) w->setProperty("helpContext", helpContext);
  // Fixed width, so the wrapped labels set the height.
  dialog->setFixedWidth(480);
}

}  // namespace

QString SpecFileFolder() {
  const QString program = sys::programDir();
  const QString import = sys::joinPath(program, QStringLiteral("import"));
  return QDir(import).exists() ? import : program;
}

TfrmAdvanced::TfrmAdvanced(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Start assigning fields"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  btStart = new QPushButton(QStringLiteral("S&tart assigning fields"), this);
  btSelect = new QPushButton(QStringLiteral("&Select an *.IMP file"), this);
  // Enter picks Select rather than Start.
  btSelect->setDefault(true);
  btHelp = new QPushButton(QStringLiteral("&Help"), this);
  layOut(this,
         {QStringLiteral("Start assigning fields or select an *.IMP file."),
          QStringLiteral("Now that you have chosen the source file and the target database, you have a choice of "
                         "using a predefined import file (*.imp) or start assigning fields yourself. "),
          QStringLiteral("If you have saved an *.IMP file from a previous import session, choose the Select an *.IMP "
                         "File button below. If you have never imported a file with the same field definations, you "
                         "must choose the Start Assigning Fields button."),
          QLatin1String(kReuseText)},
         {btStart, btSelect, btHelp}, 2341);
  // Start accepts with SpecFilePath left as it was.
  connect(btStart, &QPushButton::clicked, this, &QDialog::accept);
  connect(btSelect, &QPushButton::clicked, this, &TfrmAdvanced::btSelectClick);
  connect(btHelp, &QPushButton::clicked, this, &TfrmAdvanced::btHelpClick);
}

void TfrmAdvanced::btSelectClick() {
  SpecFilePath = ui::getOpenFileName(this, QStringLiteral("Open"), SpecFileFolder(),
                                     QStringLiteral("Import Spec (*.IMP)|*.IMP"), 1, true);
  // Accepted whether or not a file was picked, so a cancelled file dialog also ends here.
  accept();
}

// The Help button opens topic 2305, not the 2341 its controls carry.
void TfrmAdvanced::btHelpClick() { ShowHelpContext(2305, this); }

TFrmSaveImp::TFrmSaveImp(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Save the import specification file"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  btAccept = new QPushButton(QStringLiteral("&Start accepting records"), this);
  btSave = new QPushButton(QStringLiteral("S&ave this configuration"), this);
  // Enter picks Save rather than Start accepting records.
  btSave->setDefault(true);
  btHelp = new QPushButton(QStringLiteral("&Help"), this);
  layOut(this,
         {QStringLiteral("Save *.IMP file, if you are certain all the fields are assigned properly."),
          QStringLiteral("If you are completely sure that you have assigned all the fields from the source file to "
                         "their proper Ombrex location, you can save the settings of this import. "),
          QLatin1String(kReuseText)},
         {btAccept, btSave, btHelp}, 2344);
  // Accepting without saving leaves SpecFilePath as it was.
  connect(btAccept, &QPushButton::clicked, this, &QDialog::accept);
  connect(btSave, &QPushButton::clicked, this, &TFrmSaveImp::btSaveClick);
  connect(btHelp, &QPushButton::clicked, this, &TFrmSaveImp::btHelpClick);
}

void TFrmSaveImp::btSaveClick() {
  SpecFilePath = ui::getSaveFileName(this, QStringLiteral("Import File Save"), SpecFileFolder(),
                                     QStringLiteral("Import Files (*.imp)|*.imp"), QStringLiteral("imp"));
  // Accepted whatever name, if any, came back.
  accept();
}

// Opens topic 2308, not the 2344 the controls carry.
void TFrmSaveImp::btHelpClick() { ShowHelpContext(2308, this); }

}  // namespace obimport
