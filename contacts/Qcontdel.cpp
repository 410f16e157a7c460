/*
 * Asks before a contact is deleted, using three buttons that end the dialog with KeepLetterFiles,
 * DeleteLetterFiles or Rejected. AskDeleteContact runs the dialog modally and turns the result
 * into a yes/no answer plus a flag for the letter files.
 */
#include "contacts/Qcontdel.h"

#include <QPushButton>
#include <QVBoxLayout>

TfrmDeleteContact::TfrmDeleteContact(const QString& name, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmDeleteContact"));
  setWindowTitle(QStringLiteral("Delete contact %1").arg(name));
  auto* layout = new QVBoxLayout(this);
  btRetain = new QPushButton(QStringLiteral("Delete &contact and retain existing letter files"), this);
  btDelete = new QPushButton(QStringLiteral("&Delete contact and delete existing letter files"), this);
  btCancel = new QPushButton(QStringLiteral("Cancel.  Do not delete"), this);
  for (QPushButton* b : {btRetain, btDelete, btCancel}) {
    // Every button has auto-default turned off and Cancel is made the default, so pressing Enter
    // without choosing cancels.
    b->setAutoDefault(false);
    layout->addWidget(b);
  }
  btCancel->setDefault(true);
  connect(btRetain, &QPushButton::clicked, this, [this] { done(KeepLetterFiles); });
  connect(btDelete, &QPushButton::clicked, this, [this] { done(DeleteLetterFiles); });
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  setMinimumWidth(360);
}

bool AskDeleteContact(const QString& name, bool& deleteLetterFiles, QWidget* parent) {
  TfrmDeleteContact dlg(name, parent);
  const int result = dlg.exec();
  deleteLetterFiles = result == TfrmDeleteContact::DeleteLetterFiles;
  // Closing with Esc or the title bar gives Rejected, which returns false with deleteLetterFiles
  // false.
  return result == TfrmDeleteContact::KeepLetterFiles || result == TfrmDeleteContact::DeleteLetterFiles;
}
