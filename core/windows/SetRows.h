#pragma once
// The common ground of the settings dialogs that edit the main window's
// DATABASE.DB and SETTINGS.DB rows in place: OK posts each row that is being
// edited; Cancel cancels their edits, after a question when the dialog asks
// one and something was changed ("No" keeps the dialog open). Closing the
// window from its title bar or with Escape takes the Cancel path, so no edit
// stays pending in the main window's rows for a later, unrelated post.
#include <QDialog>
#include <QList>
#include <QString>

#include <initializer_list>

class QHBoxLayout;
class QPushButton;
namespace ui::data {
class DataSource;
}

namespace setrows {

// The source's cursor is open and in edit or insert mode.
bool IsEditing(const ui::data::DataSource* ds);
// Something was changed: a field of the row, or a control's content not yet
// written to its field.
bool HasChanges(const ui::data::DataSource* ds);
// Posts each row that is being edited. An error is shown (the standard
// exception box) and gives false; the rows already posted stay posted.
bool PostEdits(const QList<ui::data::DataSource*>& sources);
// Cancels the edits of each row (errors are shown).
void CancelEdits(const QList<ui::data::DataSource*>& sources);

}  // namespace setrows

class TSettingsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TSettingsDialog(QWidget* parent, int helpContext);
  ~TSettingsDialog() override;

  // The OK, Cancel and Help buttons the derived window places.
  QPushButton* btOK;
  QPushButton* btCancel;
  QPushButton* btHelp;

  // OK: posts the rows; the dialog closes with OK unless a post failed.
  virtual void btOKClick();
  // Cancel: see above.
  virtual void btCancelClick();
  void btHelpClick();
  // Escape and the title bar's close take Cancel's path.
  void reject() override;

 protected:
  // The rows the dialog edits.
  QList<ui::data::DataSource*> sources_;
  // Asked before cancelling changes; empty: no question.
  QString cancelQuestion_;
  // A caption naming the current logical database in place of %1, set at
  // each show; empty: the caption stays as it is.
  QString databaseCaption_;
  void setDatabaseCaption(const QString& format);
  // `leading` at the left, then OK, Cancel and Help at the right.
  QHBoxLayout* buttonRow(std::initializer_list<QWidget*> leading = {});
  void showEvent(QShowEvent* event) override;
  ui::data::DataSource* newSource();
  // Whether Cancel asks its question now (by default: when something changed).
  virtual bool cancelNeedsQuestion() const;
  // Cancels the edits and closes with Cancel.
  virtual void closeCancelled();

 private:
  int helpContext_;
};
