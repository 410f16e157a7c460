/*
 * Quick-pick dialog and the list rules behind it. Named lists of entries are stored in the popup
 * table under a (group, list, text) key, shown sorted in a list box, and either picked into a line
 * edit or note or added, modified and deleted in place. A caller arms the shared window with
 * popupInit or popupNoteInit; ShowQuickPick then calls popupRead to load the list and runs the
 * window modally, and OK writes the pick into the armed target. The window swaps among control,
 * edit, list-action and delete panels, and popupAction records which action the shared action OK
 * completes. The free functions hold the rules and the table access without touching any widget.
 */
#include "core/windows/Popup.h"

#include <QAbstractScrollArea>

#include "core/MainUtil.h"
#include "core/Alias.h"
#include "core/Globals.h"
#include "core/Tables.h"
#include "core/Util2.h"
#include "core/Utility.h"
#include "core/windows/Startup.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/ui/Application.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"
#include "platform/ui/data/FieldLink.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr const char* kCaption = "Quick Pick Data Entry";
constexpr const char* kEditCaption = "Quick Pick for %1";
constexpr const char* kNoteCaption = "Quick Note Pick for %1";
constexpr const char* kDebugInit = "DEBUG error in popupInit";
constexpr const char* kDuplicate = "Error: duplicate entry - %1";
constexpr const char* kAddLabel = "Add a new item";
constexpr const char* kModifyLabel = "Modify current item";
constexpr const char* kDeleteLabel = "Delete current item";
constexpr const char* kDeleteHelp =
    "Select multiple items to delete by dragging the mouse and/or using the shift/ctrl keys while clicking the mouse.";

using mainutil::tr8;

// Converts through toStdString, which encodes as UTF-8.
std::string str(const QString& s) { return s.toStdString(); }

// The list box's order: as a Windows sorted list box, without regard to case
// first; entries differing only in case keep a fixed order.
bool entryLess(const QString& a, const QString& b) {
  // Case-insensitive order comes first, so "apple" sorts before "Banana". Only when two entries
  // differ in case alone does the plain comparison decide, putting "ABC" before "abc".
  const int c = a.compare(b, Qt::CaseInsensitive);
  return c != 0 ? c < 0 : a < b;
}

// Values in the popup table's field order: group, list, text. findKey uses this order.
std::vector<dbe::Value> keyOf(const QString& group, const QString& list, const QString& text) {
  return {str(group), str(list), str(text)};
}

// Set by the first TfrmPopup constructed and cleared when that window is destroyed; frmPopup
// returns it.
TfrmPopup* g_popup = nullptr;

}  // namespace

// ---- rules ---------------------------------------------------------------------

QString PopupListName(const QString& fieldName) {
  // Matching is by prefix, so "Phone2" and "Phone" both use the list "Phone1". FaxExt is tested
  // before Fax so that "FaxExt2" maps to "FaxExt1" and not "Fax1".
  static const char* const families[][2] = {{"Phone", "Phone1"},     {"PhExt", "PhExt1"}, {"PhDesc", "PhDesc1"},
                                            {"FaxExt", "FaxExt1"},   {"Fax", "Fax1"},     {"EmailExt", "EmailExt1"}};
  for (const auto& f : families)
    if (fieldName.startsWith(QLatin1String(f[0]), Qt::CaseInsensitive)) return QLatin1String(f[1]);
  return fieldName;
}

QString PopupGroup(const QString& listName, const QString& group) {
  // Only lists whose names start with "User" keep the caller's group; every other list lives in
  // the common group.
  return listName.startsWith(QLatin1String("User"), Qt::CaseInsensitive) ? group : tr8(kPopupCommonGroup);
}

// Example: maxLength 10, current "ab;" and entry "xyzwvutsrq". room is 7, so the result is
// "ab;xyzwvut". A current text not ending in ';' is replaced by the entry cut to maxLength. When
// room is 0 or less, current comes back unchanged.
QString PopupEditText(const QString& current, const QString& entry, int maxLength) {
  const QString text = entry.left(std::max(0, maxLength));
  if (current.isEmpty() || !current.endsWith(QLatin1Char(';'))) return text;
  const int room = maxLength - static_cast<int>(current.size());
  return room > 0 ? current + text.left(room) : current;
}

// Comparison is exact and case-sensitive. except skips the row being modified, so keeping an
// item's own text is not reported as a duplicate.
int PopupDuplicateAt(const QStringList& entries, const QString& text, int except) {
  for (int i = 0; i < entries.size(); ++i)
    if (i != except && entries[i] == text) return i;
  return -1;
}

// findNearest lands on the first record at or after (group, list). Reading stops at the end of the
// table, at the first record of another group or list, or when next() fails.
QStringList ReadPopupList(dbe::Cursor& popup, const QString& group, const QString& list) {
  QStringList out;
  const std::string g = str(group), l = str(list);
  popup.findNearest({g, l});
  while (!popup.eof() && popup.field(0).asString() == g && popup.field(1).asString() == l) {
    out << QString::fromStdString(popup.field(2).asString());
    if (!popup.next()) break;
  }
  return out;
}

void AddPopupEntry(dbe::Cursor& popup, const QString& group, const QString& list, const QString& text) {
  // If setting a field or posting throws, the pending append is cancelled before the error is
  // rethrown.
  popup.append();
  try {
    popup.field(0).setText(str(group));
    popup.field(1).setText(str(list));
    popup.field(2).setText(str(text));
    popup.post();
  } catch (...) {
    popup.cancel();
    throw;
  }
}

void ModifyPopupEntry(dbe::Cursor& popup, const QString& group, const QString& list, const QString& oldText,
                      const QString& newText) {
  // Unchanged text returns with nothing written. The add comes before the delete, so if the add
  // throws the old entry stays.
  if (oldText == newText) return;
  AddPopupEntry(popup, group, list, newText);
  DeletePopupEntry(popup, group, list, oldText);
}

bool DeletePopupEntry(dbe::Cursor& popup, const QString& group, const QString& list, const QString& text) {
  // Returns false with nothing deleted when no record has that exact key.
  if (!popup.findKey(keyOf(group, list, text))) return false;
  popup.deleteRecord();
  return true;
}

TfrmPopup* frmPopup() { return g_popup; }

// ---- window --------------------------------------------------------------------

TfrmPopup::TfrmPopup(QWidget* parent) : TfrmPopup(nullptr, parent) {}

// The window flags give a title bar without the system buttons.
TfrmPopup::TfrmPopup(std::unique_ptr<dbe::Cursor> table, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), tblPopup(std::move(table)) {
  build();
  // Only the first window becomes the shared one that frmPopup and ShowQuickPick use.
  if (!g_popup) g_popup = this;
}

TfrmPopup::~TfrmPopup() {
  if (g_popup == this) g_popup = nullptr;
}

void TfrmPopup::build() {
  setObjectName(QStringLiteral("frmPopup"));
  setWindowTitle(tr8(kCaption));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(3, 3, 3, 3);
  // The dialog's size follows the layout's size hint, so the adjustSize calls after panels are
  // shown or hidden resize the window.
  outer->setSizeConstraint(QLayout::SetFixedSize);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox1->setMinimumHeight(160);
  // The filter catches Insert and Delete on the list; see eventFilter.
  ListBox1->installEventFilter(this);
  outer->addWidget(ListBox1, 1);

  auto row = [this, outer](QWidget*& panel, const char* name) {
    panel = new QWidget(this);
    panel->setObjectName(QLatin1String(name));
    outer->addWidget(panel);
    return panel;
  };
  auto button = [](QWidget* owner, const char* text, const char* hint = nullptr) {
    auto* b = new QPushButton(tr8(text), owner);
    if (hint) b->setToolTip(tr8(hint));
    // Only btOK is made default; no other button takes Return by gaining focus.
    b->setAutoDefault(false);
    return b;
  };

  auto* hc = new QHBoxLayout(row(pnlControl, "pnlControl"));
  hc->setContentsMargins(0, 0, 0, 0);
  btEdit = button(pnlControl, "&Edit");
  btOK = button(pnlControl, "OK");
  btOK->setDefault(true);
  btCancel = button(pnlControl, "Cancel");
  for (QPushButton* b : {btEdit, btOK, btCancel}) hc->addWidget(b);

  auto* he = new QHBoxLayout(row(pnlEdit, "pnlEdit"));
  he->setContentsMargins(0, 0, 0, 0);
  btAdd = button(pnlEdit, "&Add...", "Add a new item");
  btModify = button(pnlEdit, "&Modify...", "Modify an item");
  btDelete = button(pnlEdit, "&Delete...", "Delete one or many items");
  for (QPushButton* b : {btAdd, btModify, btDelete}) he->addWidget(b);

  auto* va = new QVBoxLayout(row(pnlListAction, "pnlListAction"));
  va->setContentsMargins(0, 0, 0, 0);
  Label1 = new QLabel(pnlListAction);
  Edit1 = new QLineEdit(pnlListAction);
  // Typed entries are capped at the room of the stored text field.
  Edit1->setMaxLength(kPopupEntryRoom);
  Edit1->installEventFilter(this);
  auto* ha = new QHBoxLayout;
  btActionOK = button(pnlListAction, "OK");
  btFields = button(pnlListAction, "&Fields...", "Insert a merge field");
  btActionCancel = button(pnlListAction, "Cancel");
  for (QPushButton* b : {btActionOK, btFields, btActionCancel}) ha->addWidget(b);
  va->addWidget(Label1);
  va->addWidget(Edit1);
  va->addLayout(ha);

  auto* vd = new QVBoxLayout(row(pnlDelete, "pnlDelete"));
  vd->setContentsMargins(0, 0, 0, 0);
  Label2 = new QLabel(tr8(kDeleteHelp), pnlDelete);
  Label2->setWordWrap(true);
  auto* hd = new QHBoxLayout;
  btDeleteOK = button(pnlDelete, "OK");
  btDeleteCancel = button(pnlDelete, "Cancel");
  hd->addWidget(btDeleteOK);
  hd->addWidget(btDeleteCancel);
  vd->addWidget(Label2);
  vd->addLayout(hd);

  connect(btOK, &QPushButton::clicked, this, &TfrmPopup::btOKClick);
  connect(btCancel, &QPushButton::clicked, this, &TfrmPopup::btCancelClick);
  connect(btEdit, &QPushButton::clicked, this, &TfrmPopup::btEditClick);
  connect(btAdd, &QPushButton::clicked, this, &TfrmPopup::btAddClick);
  connect(btModify, &QPushButton::clicked, this, &TfrmPopup::btModifyClick);
  connect(btDelete, &QPushButton::clicked, this, &TfrmPopup::btDeleteClick);
  connect(btFields, &QPushButton::clicked, this, &TfrmPopup::btFieldsClick);
  connect(btActionOK, &QPushButton::clicked, this, &TfrmPopup::btActionOKClick);
  // Both panels' OK buttons lead to btActionOKClick, which branches on popupAction; the two Cancel
  // buttons likewise share btActionCancelClick.
  connect(btDeleteOK, &QPushButton::clicked, this, &TfrmPopup::btActionOKClick);
  connect(btActionCancel, &QPushButton::clicked, this, &TfrmPopup::btActionCancelClick);
  connect(btDeleteCancel, &QPushButton::clicked, this, &TfrmPopup::btActionCancelClick);
  // Selection changes, not clicks, drive ListBox1Click, so keyboard moves update the edit and the
  // buttons too.
  connect(ListBox1, &QListWidget::itemSelectionChanged, this, &TfrmPopup::ListBox1Click);
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, &TfrmPopup::ListBox1DblClick);
  ShowControlPanel(false);
}

bool TfrmPopup::ensureTable() {
  // An open cursor is reused. Otherwise the table is opened from the session. On failure the
  // cursor is reset so the next call retries, the error is shown, and the method returns false.
  if (tblPopup && tblPopup->isOpen()) return true;
  try {
    tblPopup = dbe::Session::instance().database(globals::kAlias).table(tables::kPopup);
    if (!tblPopup->isOpen()) tblPopup->open();
    return true;
  } catch (const std::exception& e) {
    tblPopup.reset();
    ui::showException(e);
    return false;
  }
}

// ---- arming ----

void TfrmPopup::popupInit(const QString& groupName, const QString& listName, int maxLength, QLineEdit* target,
                          ui::data::DataSource* dataSet) {
  // Cleared first so that a call rejected for an empty name does not leave the previous list
  // armed.
  popupList.clear();
  if (listName.isEmpty()) {
    utility::ShowInfoBox(tr8(kDebugInit));
    return;
  }
  const QString list = PopupListName(listName);
  // Group and list are cut to the room of their key fields.
  popupGroup = PopupGroup(list, groupName).left(kPopupGroupRoom);
  popupList = list.left(kPopupListRoom);
  popupMaxLength = maxLength;
  PopupTargetControl = target;
  popupTargetMemo = nullptr;
  popupDataSet = dataSet;
  popupMemoMode = false;
  // The target's vertical position is added to its window's y; showEvent starts the dialog's top
  // there. It is 0 without a target.
  popupTop = target && target->window() ? target->window()->y() + target->y() : 0;
  // Each arming turns translation back on, so turnOffTranslation only holds when called after
  // popupInit or popupNoteInit.
  popupTranslate = true;
  setWindowTitle(tr8(kEditCaption)
                     .arg(alias::FieldCaption(popupList, databaseRow ? databaseRow() : nullptr,
                                       settingsRow ? settingsRow() : nullptr)));
}

void TfrmPopup::popupNoteInit(const QString& listName, QPlainTextEdit* target, ui::data::DataSource* dataSet) {
  popupGroup = tr8(kPopupNoteGroup);
  popupList = listName.left(kPopupListRoom);
  popupMaxLength = kPopupEntryRoom;
  popupTargetMemo = target;
  PopupTargetControl = nullptr;
  popupTop = target && target->window() ? target->window()->y() + target->y() : 0;
  popupDataSet = dataSet;
  popupMemoMode = true;
  popupTranslate = true;
  setWindowTitle(tr8(kNoteCaption).arg(listName));
}

void TfrmPopup::turnOffTranslation() { popupTranslate = false; }

void TfrmPopup::disablePopup() { PopupTargetControl = nullptr; }

void TfrmPopup::popupRead() {
  Edit1->clear();
  Edit1->setMaxLength(kPopupEntryRoom);
  ListBox1->clear();
  QStringList list;
  // On a table or read error the list stays empty and the window still opens.
  if (ensureTable()) {
    try {
      list = ReadPopupList(*tblPopup, popupGroup, popupList);
    } catch (const std::exception& e) {
      ui::showException(e);
    }
  }
  QString select;
  // Preselects the entry that equals the target's text ignoring case, so a target holding "smith"
  // selects "Smith".
  if (PopupTargetControl && !PopupTargetControl->text().isEmpty()) {
    for (const QString& s : list)
      if (s.compare(PopupTargetControl->text(), Qt::CaseInsensitive) == 0) {
        select = s;
        break;
      }
  }
  setEntries(list, select);
  // The edit shows the preselected entry, or is left empty when there is none.
  Edit1->setText(select);
}

// ---- list ----

QStringList TfrmPopup::entries() const {
  QStringList out;
  for (int i = 0; i < ListBox1->count(); ++i) out << ListBox1->item(i)->text();
  return out;
}

void TfrmPopup::setEntries(const QStringList& list, const QString& select) {
  QStringList sorted = list;
  // A stable sort with entryLess, so the list box shows entries in the order described for
  // entryLess.
  std::stable_sort(sorted.begin(), sorted.end(), entryLess);
  // Blocks itemSelectionChanged while refilling, so ListBox1Click does not run on the temporary
  // states.
  const QSignalBlocker block(ListBox1);
  ListBox1->clear();
  ListBox1->addItems(sorted);
  // Row -1 is used when nothing is to be selected or select is not among the entries; the
  // selection is then cleared explicitly as well.
  const int at = select.isEmpty() ? -1 : static_cast<int>(sorted.indexOf(select));
  ListBox1->setCurrentRow(at);
  if (at < 0) ListBox1->clearSelection();
}

void TfrmPopup::singleSelection() { ListBox1->setSelectionMode(QAbstractItemView::SingleSelection); }

// ---- panels and sizes ----

void TfrmPopup::ShowControlPanel(bool withEdit) {
  pnlListAction->hide();
  pnlDelete->hide();
  pnlControl->show();
  pnlEdit->setVisible(withEdit);
  btEdit->setEnabled(!withEdit);
  ListBox1->setEnabled(true);
  // Restores the default list background that showPanel may have changed.
  ListBox1->setPalette(QPalette());
  adjustSize();
}

void TfrmPopup::showPanel(QWidget* panel) {
  pnlControl->hide();
  pnlEdit->hide();
  pnlListAction->setVisible(panel == pnlListAction);
  pnlDelete->setVisible(panel == pnlDelete);
  if (panel == pnlListAction) {
    QPalette p = ListBox1->palette();
    // While the add or modify panel is up, the list is painted in the button colour;
    // ShowControlPanel restores it.
    p.setColor(QPalette::Base, palette().color(QPalette::Button));
    ListBox1->setPalette(p);
  }
  adjustSize();
}

void TfrmPopup::AdjustButtons() {
  btEdit->setEnabled(true);
  // True when at least one item is selected; Modify and OK depend on it.
  const bool one = !ListBox1->selectedItems().isEmpty();
  btAdd->setEnabled(true);
  btDelete->setEnabled(true);
  btModify->setEnabled(one);
  btOK->setEnabled(one);
  btActionOK->setEnabled(true);
}

void TfrmPopup::adjustWidth() {
  const QFontMetrics fm(ListBox1->font());
  int widest = 0;
  for (int i = 0; i < ListBox1->count(); ++i) widest = std::max(widest, fm.horizontalAdvance(ListBox1->item(i)->text()));
  const int frame = ListBox1->frameWidth() * 2 + ListBox1->verticalScrollBar()->sizeHint().width();
  // Example: widest text 120, frame width 1 and scroll bar 17 give 2+17 = 19, so the minimum
  // becomes 149. The width only ever grows here; showEvent resets the minimum to 0 first.
  if (ListBox1->width() < widest + 10 + frame) ListBox1->setMinimumWidth(widest + 10 + frame);
  adjustSize();
}

void TfrmPopup::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  ListBox1->setMinimumWidth(0);
  singleSelection();
  ShowControlPanel(false);
  AdjustButtons();
  btOK->setEnabled(true);
  adjustWidth();
  ListBox1->setFocus();
  if (const QScreen* s = screen()) {
    const QRect r = s->availableGeometry();
    int left = x();
    // Pulls the window left when its frame would pass the screen's width, leaving 3 pixels.
    if (left + frameGeometry().width() > r.width()) left = r.width() - frameGeometry().width() - 3;
    int top = popupTop;
    const int editHeight = pnlEdit->sizeHint().height();
    // Room is kept for the edit panel, which may open later. Example: screen 1000, height 300,
    // edit 40, top 700: 700+300+40+5 = 1045 > 1000, so top becomes 1000-300-40-8 = 652. A negative
    // result falls back to 30.
    if (top + height() + editHeight + 5 > r.height()) top = r.height() - height() - editHeight - 8;
    if (top < 0) top = 30;
    move(left, top);
  }
}

// ---- keys and clicks ----

bool TfrmPopup::eventFilter(QObject* o, QEvent* e) {
  // Return and the keypad's Enter take the entry typed to add or modify, as
  // the panel's OK does (the window's default button is out of sight then).
  if (o == Edit1 && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    // Applies only while the add/modify panel is showing and its OK button is enabled.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !pnlListAction->isHidden() && btActionOK->isEnabled()) {
      btActionOKClick();
      return true;
    }
  }
  // Insert and Delete on the list act on key release, and only when the matching button is
  // enabled.
  if (o == ListBox1 && e->type() == QEvent::KeyRelease) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Insert && btAdd->isEnabled()) {
      btAddClick();
      return true;
    }
    if (key == Qt::Key_Delete && btDelete->isEnabled()) {
      btDeleteClick();
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

void TfrmPopup::mousePressEvent(QMouseEvent* e) {
  // A click on the dialog body drops any pending list action and returns to the plain control
  // panel.
  popupAction = 0;
  singleSelection();
  ShowControlPanel(false);
  QDialog::mousePressEvent(e);
}

void TfrmPopup::ListBox1Click() {
  const QList<QListWidgetItem*> sel = ListBox1->selectedItems();
  // The current item's text is preferred; otherwise the first selected item's text is used.
  if (!sel.isEmpty()) Edit1->setText(ListBox1->currentItem() ? ListBox1->currentItem()->text() : sel[0]->text());
  if (!pnlDelete->isHidden()) btDeleteOK->setEnabled(!sel.isEmpty());
  if (!pnlControl->isHidden()) AdjustButtons();
}

void TfrmPopup::ListBox1DblClick() {
  // With the edit panel showing, a double click modifies the item; otherwise it picks it.
  if (!pnlEdit->isHidden())
    btModifyClick();
  else if (!pnlControl->isHidden())
    btOKClick();
}

// ---- picking ----

void TfrmPopup::btOKClick() {
  // An item is used only when something is selected.
  QListWidgetItem* item = ListBox1->selectedItems().isEmpty() ? nullptr : ListBox1->currentItem();
  if (item && item->isSelected()) {
    Edit1->setText(item->text());
    if (popupDataSet) popupDataSet->edit();
    // In note mode with clickFirst, the stored click is posted to the note first, so the text is
    // posted at the clicked place.
    if (popupMemoMode && clickFirst && popupTargetMemo) util2::PostClick(popupTargetMemo->viewport(), clickX, clickY);
    QString text = item->text();
    // The optional translate hook runs only while translation is on for this arming.
    if (popupTranslate && translate) text = translate(text);
    // Cut to the armed maximum; a negative maximum gives an empty text, which the blank test
    // skips.
    text = text.left(std::max(0, popupMaxLength));
    if (!utility::IsBlankText(text)) {
      if (popupMemoMode) {
        if (popupTargetMemo) {
          QTextCursor c = popupTargetMemo->textCursor();
          c.clearSelection();
          popupTargetMemo->setTextCursor(c);
          util2::PostText(text, popupTargetMemo);
          popupTargetMemo->document()->setModified(true);
        }
      } else if (PopupTargetControl) {
        // PopupEditText appends after a trailing ';' and otherwise replaces the text; the control
        // is written only when the result differs.
        const QString now = PopupEditText(PopupTargetControl->text(), text, popupMaxLength);
        if (now != PopupTargetControl->text()) PopupTargetControl->setText(now);
        PopupTargetControl->setModified(true);
        // For a data-bound edit, its field link is also told of the user change.
        if (auto* bound = qobject_cast<ui::data::DbEdit*>(PopupTargetControl)) bound->link().userChanged();
      }
    }
  }
  // The dialog closes accepted even when nothing was selected.
  done(QDialog::Accepted);
}

void TfrmPopup::btCancelClick() {
  // Cancel first leaves the edit panel; only a second Cancel closes the window.
  if (!pnlEdit->isHidden()) {
    ShowControlPanel(false);
    AdjustButtons();
    return;
  }
  done(QDialog::Rejected);
}

void TfrmPopup::btEditClick() {
  ShowControlPanel(true);
  btEdit->setEnabled(false);
  AdjustButtons();
  // Disabled again because AdjustButtons always re-enables btEdit.
  btEdit->setEnabled(false);
}

// ---- list actions ----

void TfrmPopup::btAddClick() {
  // popupAction values: 1 add, 2 modify, 3 delete, 0 none.
  popupAction = 1;
  Edit1->clear();
  Edit1->setReadOnly(false);
  Label1->setText(tr8(kAddLabel));
  showPanel(pnlListAction);
  Edit1->setFocus();
}

void TfrmPopup::btModifyClick() {
  QListWidgetItem* item = ListBox1->currentItem();
  // Needs a current item that is also selected.
  if (!item || !item->isSelected()) return;
  popupAction = 2;
  Label1->setText(tr8(kModifyLabel));
  Edit1->setText(item->text());
  showPanel(pnlListAction);
  Edit1->setFocus();
}

void TfrmPopup::btDeleteClick() {
  popupAction = 3;
  Label1->setText(tr8(kDeleteLabel));
  // Extended selection allows several rows; OK stays disabled until ListBox1Click sees a
  // selection.
  ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  showPanel(pnlDelete);
  btDeleteOK->setEnabled(false);
}

void TfrmPopup::btFieldsClick() {
  QString field;
  // The optional pickMergeField hook returns the chosen field, which is appended to the edit's
  // text.
  if (pickMergeField && pickMergeField(this, field)) Edit1->setText(Edit1->text() + field);
}

void TfrmPopup::btActionOKClick() {
  const QString text = Edit1->text();
  const QStringList list = entries();
  try {
    if (popupAction == 1 || popupAction == 2) {
      if (utility::IsBlankText(text)) return;
      // For a modify, the current row is both the row to replace and the row skipped by the
      // duplicate test; for an add it is -1.
      const int selected = popupAction == 2 && ListBox1->currentItem() ? ListBox1->currentRow() : -1;
      if (PopupDuplicateAt(list, text, selected) >= 0) {
        utility::ShowErrorBox(tr8(kDuplicate).arg(text), this);
        Edit1->setFocus();
        return;
      }
      if (!ensureTable()) return;
      QStringList now = list;
      if (popupAction == 1) {
        AddPopupEntry(*tblPopup, popupGroup, popupList, text);
        now << text;
      } else {
        if (selected < 0) return;
        // list was taken from the list box before any change, so list[selected] is the old text.
        ModifyPopupEntry(*tblPopup, popupGroup, popupList, list[selected], text);
        now[selected] = text;
      }
      // Re-sorts the entries and selects the new text.
      setEntries(now, text);
      // After an add the panel stays open with an empty edit, ready for the next entry.
      if (popupAction == 1) {
        Edit1->clear();
        adjustWidth();
        Edit1->setFocus();
        return;
      }
    } else if (popupAction == 3) {
      QList<int> rows;
      for (QListWidgetItem* it : ListBox1->selectedItems()) rows << ListBox1->row(it);
      if (rows.isEmpty()) return;
      // Rows are sorted ascending. Table records are deleted by their text from list; list items
      // are then removed from the highest row down, so each removal leaves the rows still to
      // remove in place.
      std::sort(rows.begin(), rows.end());
      if (!ensureTable()) return;
      for (int r : rows) DeletePopupEntry(*tblPopup, popupGroup, popupList, list[r]);
      for (auto it = rows.crbegin(); it != rows.crend(); ++it) delete ListBox1->takeItem(*it);
      ListBox1->clearSelection();
    }
  } catch (const std::exception& e) {
    // On an error the panel stays open with the edit unchanged, so the user can correct the input
    // or cancel.
    ui::showException(e);
    return;
  }
  singleSelection();
  Edit1->clear();
  ShowControlPanel(false);
  AdjustButtons();
  adjustWidth();
}

void TfrmPopup::btActionCancelClick() {
  popupAction = 0;
  singleSelection();
  // Returns to the control panel with the edit panel showing, as after the Edit button.
  ShowControlPanel(true);
  AdjustButtons();
  btEdit->setEnabled(false);
}

int ShowQuickPick(bool clickFirst, QPoint at) {
  TfrmPopup* p = frmPopup();
  // Without the shared window, the call returns Rejected and nothing is shown.
  if (!p) return QDialog::Rejected;
  p->popupRead();
  // The click data is stored for btOKClick before the modal loop starts.
  p->clickFirst = clickFirst;
  p->clickX = at.x();
  p->clickY = at.y();
  return p->exec();
}

void ShowMemoQuickPick(QAbstractScrollArea* memo, bool clickFirst, QPoint at) {
  if (!frmPopup()) return;
  // btOKClick posts the stored click only on the accepted path; otherwise the click is delivered
  // to the memo here.
  if (ShowQuickPick(clickFirst, at) != QDialog::Accepted && clickFirst) util2::PostClick(memo->viewport(), at.x(), at.y());
}
