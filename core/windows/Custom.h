#pragma once
// TfrmCustomPositions ("Custom Tab and Fields"): which user field sits in
// which of the thirty slots of the main window's three user tabs, and the
// tabs' names, edited in the main window's current DATABASE.DB row
// (FldSlot1..FldSlot30, PageName1..PageName3).
//
// Field numbers: 0 none, 1-10 User1-User10, 11-20 Date1-Date10, 21-25
// Num1-Num5, 26-30 Money1-Money5. Slots 1-10 are on tab 1, 11-20 on tab 2,
// 21-30 on tab 3. Fields are dragged between the slots (read-only edits) and
// the list of the fields in no slot; the drags change only the dialog until
// OK writes the slots and posts the row.
#include "core/windows/SetRows.h"

class QLabel;
class QLineEdit;
class QListWidget;
namespace dbe {
class Cursor;
}
namespace ui::data {
class DbEdit;
}

namespace custom {

inline constexpr int kSlots = 30;
// The display name of a field: its code ("Usr3", "Dat1", "Num2", "Mon5") and
// " (label)", or " (*undefined*)" for an empty label; empty for field 0 and
// numbers outside 1..30.
QString FieldDisplayName(int field, const QString& label);
// The field number back from a display name: the digits of the text before
// its first "(", plus 0 for "Usr", 10 for "Dat", 20 for "Num", 25 for
// "Mon"; anything else (an empty slot) gives 0.
int FieldNumberOf(const QString& displayName);
// The DATABASE.DB field holding a field number's label ("User3", "Date1",
// "Num2", "Money5"); empty outside 1..30.
QString LabelFieldOf(int field);
// A display name that stands for a field without a label.
bool IsUndefinedName(const QString& displayName);

}  // namespace custom

class TfrmCustomPositions : public TSettingsDialog {
  Q_OBJECT
 public:
  explicit TfrmCustomPositions(QWidget* parent = nullptr);

  ui::data::DataSource* dsDatabase;
  QLineEdit* Edit[custom::kSlots];   // Edit1..Edit30, the slots
  QListWidget* lbAvailable;          // the fields in no slot, sorted
  ui::data::DbEdit* DBEdit[3];       // PageName1..PageName3
  QPushButton* btDefaults;
  QPushButton* btClear;
  QLabel* lblInstructions;

  // Fills the slots and the list from the row.
  void FormShow();
  // A drop of `source` (a slot edit, or the list with its current item) on
  // `target` (a slot edit or the list); nothing when they are the same
  // control or the source holds no field.
  void DragDrop(QWidget* target, QWidget* source);
  void btDefaultsClick();
  void btClearClick();
  void btOKClick() override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Cancel asks "Really cancel all changes?" while the row is being edited.
  bool cancelNeedsQuestion() const override;

 private:
  dbe::Cursor* row() const;
  QString labelOf(int field) const;
  void returnToList(const QString& displayName);
  void takeFromList(const QString& displayName);
  void clearSlot(int slot);
  int slotOf(const QObject* control) const;
  void startDrag(QWidget* source);
  QPoint pressAt_;
  QWidget* pressed_ = nullptr;
};
