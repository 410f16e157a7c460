#pragma once
// The quick-pick window: stored entries (POPUP.DB) for a field or a memo,
// picked with a double click (or Alt+Down / Alt+Enter where the caller binds
// them), extended, corrected and pruned in the same window. One window serves
// the whole program; a caller arms it when one of its fields gets the focus
// (popupInit, popupNoteInit, turnOffTranslation) and shows it with popupRead
// and exec(). The rules below work without a window.
#include <QDialog>
#include <QPoint>
#include <QStringList>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace dbe {
class Cursor;
}
namespace ui::data {
class DataSource;
}

// Groups of POPUP.DB: the common lists, and the lists of every memo.
inline constexpr const char* kPopupCommonGroup = "ALL!!!!!";
inline constexpr const char* kPopupNoteGroup = "CONTACT";
inline constexpr int kPopupGroupRoom = 20;
inline constexpr int kPopupListRoom = 30;
inline constexpr int kPopupEntryRoom = 80;

// The list a field uses: the phone, extension, description, fax and e-mail
// extension families share their first field's list (tested in this order,
// so FaxExt2 is "FaxExt1"); every other field uses its own name.
QString PopupListName(const QString& fieldName);
// The group of a (mapped) list: the given group for the user fields' lists
// (a name beginning with "User", ignoring case), else the common group.
QString PopupGroup(const QString& listName, const QString& group);
// An edit's text after picking `entry`: the entry replaces a text that is
// empty or does not end in ";", and is appended to one that does, cut to the
// room left of maxLength. The entry is first cut to maxLength.
QString PopupEditText(const QString& current, const QString& entry, int maxLength);
// Index of an entry equal to `text` (case-sensitive) other than `except`, or -1.
int PopupDuplicateAt(const QStringList& entries, const QString& text, int except = -1);

// The entries of one list, in key order; `popup` is an open POPUP.DB cursor.
QStringList ReadPopupList(dbe::Cursor& popup, const QString& group, const QString& list);
// Appends one entry (KeyViolation when it is there already).
void AddPopupEntry(dbe::Cursor& popup, const QString& group, const QString& list, const QString& text);
// Replaces an entry: the new row is posted first, so a failing post keeps the
// old one; then the old row (when found) is deleted.
void ModifyPopupEntry(dbe::Cursor& popup, const QString& group, const QString& list, const QString& oldText,
                      const QString& newText);
// Deletes one entry's row; false when it is not there.
bool DeletePopupEntry(dbe::Cursor& popup, const QString& group, const QString& list, const QString& text);

class TfrmPopup : public QDialog {
  Q_OBJECT
 public:
  // Opens POPUP.DB of alias OMBRX; a table that cannot be opened leaves the
  // window with empty lists (the failure is reported when it is used).
  explicit TfrmPopup(QWidget* parent = nullptr);
  // The same on a given open table (tests).
  TfrmPopup(std::unique_ptr<dbe::Cursor> table, QWidget* parent = nullptr);
  ~TfrmPopup() override;

  // Arming; see the header comment.
  void popupInit(const QString& groupName, const QString& listName, int maxLength, QLineEdit* target,
                 ui::data::DataSource* dataSet);
  void popupNoteInit(const QString& listName, QPlainTextEdit* target, ui::data::DataSource* dataSet);
  void turnOffTranslation();
  void disablePopup();
  void popupRead();

  // Set by callers before exec().
  bool clickFirst = false;
  int clickX = 0, clickY = 0;

  // Field captions for the window's caption (the main window's DATABASE.DB
  // and SETTINGS.DB rows); none gives the field names.
  std::function<const dbe::Cursor*()> databaseRow, settingsRow;
  // Replaces merge fields in a picked entry (for the main window's current
  // contact), and offers the merge-field list behind the Fields button;
  // given by the program that makes the window. Without them entries go in
  // as they are and the Fields button adds nothing.
  std::function<QString(const QString&)> translate;
  std::function<bool(QWidget* parent, QString& chosenField)> pickMergeField;

  // Pick state.
  QString popupGroup, popupList;
  int popupMaxLength = 0;
  QLineEdit* PopupTargetControl = nullptr;
  QPlainTextEdit* popupTargetMemo = nullptr;
  ui::data::DataSource* popupDataSet = nullptr;
  bool popupMemoMode = false;
  bool popupTranslate = true;
  int popupTop = 0;
  int popupAction = 0;   // 0 none, 1 add, 2 modify, 3 delete

  QListWidget* ListBox1;
  QWidget *pnlControl, *pnlEdit, *pnlListAction, *pnlDelete;
  QPushButton *btEdit, *btOK, *btCancel, *btAdd, *btModify, *btDelete;
  QLabel *Label1, *Label2;
  QLineEdit* Edit1;
  QPushButton *btActionOK, *btFields, *btActionCancel, *btDeleteOK, *btDeleteCancel;
  std::unique_ptr<dbe::Cursor> tblPopup;

  void btOKClick();
  void btCancelClick();
  void btEditClick();
  void btAddClick();
  void btModifyClick();
  void btDeleteClick();
  void btFieldsClick();
  void btActionOKClick();
  void btActionCancelClick();
  void ListBox1Click();
  void ListBox1DblClick();

 protected:
  void showEvent(QShowEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void build();
  QStringList entries() const;
  void setEntries(const QStringList& list, const QString& select);
  bool ensureTable();
  void showPanel(QWidget* panel);   // pnlControl (with or without pnlEdit), pnlListAction or pnlDelete
  void ShowControlPanel(bool withEdit);
  void AdjustButtons();
  void adjustWidth();
  void singleSelection();
};

// The long-lived quick-pick window (nullptr when start-up made none).
TfrmPopup* frmPopup();
// Shows the armed quick pick; `clickFirst` and `at` tell where a double click
// opened it. Its result (Rejected when there is no window).
int ShowQuickPick(bool clickFirst, QPoint at);

// Shows the quick pick armed for a memo (popupNoteInit). `clickFirst` and `at`
// tell where a double click opened it: when the pick is cancelled, the click is
// handed back to the memo so the caret lands where it was clicked.
class QAbstractScrollArea;
void ShowMemoQuickPick(QAbstractScrollArea* memo, bool clickFirst, QPoint at);
