#pragma once
// Tfrmfltpick, "Select a filter": the saved contact filters of SELECT.DB,
// activated, deactivated, added, edited, deleted and counted. One instance
// lives for the whole run (made at start-up after the main window); every
// window that offers a filter calls selectinit and shows it modally. OK
// (Activate, Deactivate, a double click) asks the opener to apply the
// filter record's state to its cursor; Add, Edit and Delete work on
// SELECT.DB at once.
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QListWidget;
class TTabListBox;
class TAnimated;
struct filterstruct;
namespace dbe {
class Cursor;
class RowView;
}  // namespace dbe

class Tfrmfltpick : public QDialog {
  Q_OBJECT
 public:
  explicit Tfrmfltpick(QWidget* parent = nullptr);
  ~Tfrmfltpick() override;

  // Before showing: binds the filter record, makes contactTable the tested
  // cursor, and keeps the kind of filter offered ("CONTACT").
  void selectinit(dbe::Cursor* contactTable, filterstruct* ref, const QString& kind, const QString& dbName);
  // After a filter was chosen: binds the record and prepares it for the rows
  // of dataSet (so "TODAY" is evaluated anew).
  void filterinit(dbe::Cursor& dataSet, filterstruct* ref);
  // Loads and activates the saved filter `name` against the tested cursor.
  bool activatethisfilter(const QString& name);
  // The row test of the bound record.
  bool applyselection(const dbe::RowView& row);

  // Opens the filter editor on SELECT.DB's current row (inserted for Add);
  // the editor posts or cancels the row itself.
  std::function<void(dbe::Cursor& selectTable, QWidget* parent)> openEditor;

  TTabListBox* lbSelections = nullptr;
  QListWidget* lbselectlist = nullptr;  // hidden: the full names, same order
  QLabel* PFiltername = nullptr;
  QLabel* LblCounting = nullptr;
  QPushButton* btActivate = nullptr;
  QPushButton* btDeactivate = nullptr;
  QPushButton* Btcount = nullptr;
  QPushButton* btHelp = nullptr;
  QPushButton* btClose = nullptr;
  QPushButton* btAdd = nullptr;
  QPushButton* btDelete = nullptr;
  QPushButton* btEdit = nullptr;
  TAnimated* aniFilter = nullptr;
  std::unique_ptr<dbe::Cursor> wwTblselect;  // SELECT.DB

  void preparelist(const QString& name);
  void SetButtons();
  void showActiveFilter();
  // Whether a count runs.
  bool counting() const { return counting_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QString selectedName() const;
  void openSelect();
  void btActivateClick();
  void btDeactivateClick();
  void btAddClick();
  void btEditClick();
  void btDeleteClick();
  void BtcountClick();

  filterstruct* filter_ = nullptr;
  dbe::Cursor* tested_ = nullptr;
  QString kind_ = QStringLiteral("CONTACT");
  bool counting_ = false;
};
