#pragma once
// The question asked before a contact is deleted: keep or delete the letter
// files of its letters, or do not delete at all.
#include <QDialog>

class QPushButton;

class TfrmDeleteContact : public QDialog {
  Q_OBJECT
 public:
  // Results besides Rejected (Cancel).
  enum { KeepLetterFiles = 1, DeleteLetterFiles = 2 };
  explicit TfrmDeleteContact(const QString& name, QWidget* parent = nullptr);
  QPushButton *btRetain, *btDelete, *btCancel;
};

// Asks about deleting the contact `name`. True for either delete button;
// deleteLetterFiles is true only for "&Delete contact and delete existing
// letter files".
bool AskDeleteContact(const QString& name, bool& deleteLetterFiles, QWidget* parent = nullptr);
