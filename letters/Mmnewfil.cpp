/*
 * Asks for the name and description of a new form letter and checks the name before accepting it.
 * The caller sets fileName, description, formExt and formPath, runs the dialog, and reads fileName
 * and description back after acceptance. showEvent loads the fields. btOKClick checks the name
 * through mmnewfil::FormFileNameProblem and keeps the dialog open with an error until the name
 * passes.
 */
#include "letters/Mmnewfil.h"

#include "core/Common.h"
#include "core/Utility.h"
#include "platform/ui/data/FieldLink.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

const char* const kCaption = "New form file name";
const char* const kNote =
    "Note: Filenames can be up to 8 characters and may include letters and digits.  The description can be up to "
    "40 characters and is important for purposes of identifying the file.";
const char* const kExample = "Example:";
const char* const kExampleName = "filename: \"THANKS\"";
const char* const kExampleDescription = "description: \"Thank you letter after initial contact.\"";
const char* const kPeriod =
    "Do not include a period in the filename. The 3 letter extension \"%1\" will be added automatically.";
const char* const kIllegal =
    "Illegal filename.  Filename can only contain letters and digits.  Correct and try again.";
const char* const kExists = "File %1 already exists ... correct and try again.";

constexpr int kNameLength = 8;
constexpr int kDescriptionLength = 40;

QString tr8(const char* text) { return QString::fromUtf8(text); }

}  // namespace

namespace mmnewfil {

bool IsValidFormFileName(const QString& text) {
  // A blank or all-space name fails. The loop then allows only ASCII letters and digits, so
  // "Thanks2" passes while "a_b" or a name with an accented letter fails.
  if (text.trimmed().isEmpty()) return false;
  for (const QChar ch : text) {
    const char16_t c = ch.unicode();
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

QString FormFileNameProblem(const QString& name, const QString& formExt, const QString& formPath) {
  // Checked first, so "THANKS.DOC" gets the extension message rather than the general one.
  if (name.contains(QLatin1Char('.'))) return tr8(kPeriod).arg(formExt);
  if (!IsValidFormFileName(name)) return tr8(kIllegal);
  // Case is ignored: with ".frm", the name "thanks" is refused when "THANKS.FRM" exists, and the
  // message names the file that was found.
  const QString found = common::FindFileIgnoringCase(formPath, name + formExt);
  if (!found.isEmpty()) return tr8(kExists).arg(found);
  // An empty result means the name can be used.
  return {};
}

}  // namespace mmnewfil

TfrmNewFilename::TfrmNewFilename(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr8(kCaption));
  edFilename = new QLineEdit(this);
  // The limits of 8 and 40 match the ones the note states.
  edFilename->setMaxLength(kNameLength);
  edDescription = new QLineEdit(this);
  edDescription->setMaxLength(kDescriptionLength);
  for (QLineEdit* e : {edFilename, edDescription}) ui::data::applyFocusColours(e);
  btOK = new QPushButton(QStringLiteral("OK"), this);
  btOK->setDefault(true);
  btCancel = new QPushButton(QStringLiteral("Cancel"), this);

  auto* note = new QLabel(tr8(kNote), this);
  note->setWordWrap(true);
  auto* fields = new QGridLayout;
  auto* nameLabel = new QLabel(QStringLiteral("&Filename:"), this);
  nameLabel->setBuddy(edFilename);
  auto* descriptionLabel = new QLabel(QStringLiteral("&Description:"), this);
  descriptionLabel->setBuddy(edDescription);
  fields->addWidget(nameLabel, 0, 0);
  fields->addWidget(edFilename, 0, 1);
  fields->addWidget(descriptionLabel, 1, 0);
  fields->addWidget(edDescription, 1, 1);
  fields->setColumnMinimumWidth(1, 280);
  auto* example = new QVBoxLayout;
  for (const char* text : {kExample, kExampleName, kExampleDescription}) example->addWidget(new QLabel(tr8(text), this));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(note);
  layout->addLayout(fields);
  layout->addLayout(example);
  layout->addLayout(buttons);

  connect(btOK, &QPushButton::clicked, this, &TfrmNewFilename::btOKClick);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmNewFilename::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Shows the system generates, such as restoring a minimised window, keep what was typed; only
  // shows the program starts reload the caller's values.
  if (event->spontaneous()) return;
  edFilename->setText(fileName);
  edDescription->setText(description);
  edFilename->setFocus();
}

void TfrmNewFilename::btOKClick() {
  const QString name = edFilename->text();
  const QString problem = mmnewfil::FormFileNameProblem(name, formExt, formPath);
  // A refused name keeps the dialog open with focus on the name field; the caller's fileName and
  // description change only on acceptance.
  if (!problem.isEmpty()) {
    utility::ShowErrorBox(problem, this);
    edFilename->setFocus();
    return;
  }
  fileName = name;
  description = edDescription->text();
  accept();
}
