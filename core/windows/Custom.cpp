/*
 * Converts between field numbers and the display names shown in the thirty slots, and runs the
 * dialog that arranges them. FormShow fills the slot edits and the list of unplaced fields from
 * the data source's current row. The event filter turns presses and moves into drags and hands
 * each drop to DragDrop, which changes only widgets. Defaults and Clear write the row at once,
 * while OK turns slot texts back into numbers with FieldNumberOf, so that function and
 * FieldDisplayName must stay inverse.
 */
#include "core/windows/Custom.h"

#include "core/windows/Custclr.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace custom {

namespace {

const char* const kUndefined = "(*undefined*)";

// A block of field numbers: offset+1 through offset+count carry the prefix `code` and the label
// field `labelField`, numbered from 1 within the block.
struct Range {
  const char* code;
  const char* labelField;
  int offset;
  int count;
};
constexpr Range kRanges[] = {
    {"Usr", "User", 0, 10}, {"Dat", "Date", 10, 10}, {"Num", "Num", 20, 5}, {"Mon", "Money", 25, 5}};

// Finds the block whose range holds `field`; for example 13 lies in 11..20 of Dat, while 0,
// negatives and anything above 30 give nullptr.
const Range* rangeOf(int field) {
  for (const Range& r : kRanges)
    if (field > r.offset && field <= r.offset + r.count) return &r;
  return nullptr;
}

}  // namespace

QString FieldDisplayName(int field, const QString& label) {
  const Range* r = rangeOf(field);
  if (!r) return QString();
  // The number within the block: field 27 lies in Mon (offset 25), so it becomes Mon2.
  const QString code = QLatin1String(r->code) + QString::number(field - r->offset);
  if (label.isEmpty()) return code + QLatin1Char(' ') + QLatin1String(kUndefined);
  return code + QStringLiteral(" (") + label + QLatin1Char(')');
}

// Only digits before the first parenthesis count, so digits in a label are ignored; without a
// parenthesis left(-1) keeps the whole text. "Dat3 (Birthday)" gives 3 plus 10 for Dat, so 13; an
// empty slot matches no prefix and gives 0.
int FieldNumberOf(const QString& displayName) {
  const QString head = displayName.left(displayName.indexOf(QLatin1Char('(')));
  QString digits;
  for (QChar ch : head)
    if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) digits += ch;
  const int n = digits.isEmpty() ? 0 : digits.toInt();
  for (const Range& r : kRanges)
    if (displayName.startsWith(QLatin1String(r.code))) return n + r.offset;
  return 0;
}

QString LabelFieldOf(int field) {
  const Range* r = rangeOf(field);
  return r ? QLatin1String(r->labelField) + QString::number(field - r->offset) : QString();
}

bool IsUndefinedName(const QString& displayName) { return displayName.contains(QLatin1String(kUndefined)); }

}  // namespace custom

namespace {

const char* const kCaption = "Custom Tab and Fields";
const char* const kListHint = "List of unassigned fields";
const char* const kTabNameHint = "Name of TAB (will appear on main screen)";
const char* const kDefaults = "&Defaults";
const char* const kClear = "&Clear";
const char* const kTabPanel = "Tab %1";
const char* const kTabName = "Tab name:";
const char* const kInstructions =
    "Drag a field from the list onto a position of a tab; drag a position onto another one to move its field, "
    "or back onto the list to empty it.";
const char* const kAskDefaults = "Really set ALL positions to basic defaults?";
const char* const kUndefinedShown =
    "You have selected to display some fields that have not yet been defined.  Use the Define User Fields menu.";
const char* const kAskCancel = "Really cancel all changes?";
const char* const kDefaultTabNames[3] = {"Tab &1", "Tab &2", "Tab &3"};
// Drags carry this MIME type, which lets the filter tell them from other drags; the payload (the
// source's object name) is never read, because the drop takes its source widget from the event.
const char* const kDragFormat = "application/x-ombrex-userfield";

constexpr int kHelpContext = 2230;

// A slot shows its name from the start.
void showInSlot(QLineEdit* slot, const QString& displayName) {
  slot->setText(displayName);
  // Without this, a long name would show scrolled to its end.
  slot->setCursorPosition(0);
}

}  // namespace

// Builds three framed panels, each with a tab-name editor bound to the data source and ten
// read-only slot edits, then the list on the right. The slots take no focus, and every slot and
// the list's viewport go through this dialog's event filter, which does all the dragging.
TfrmCustomPositions::TfrmCustomPositions(QWidget* parent) : TSettingsDialog(parent, kHelpContext) {
  setWindowTitle(QString::fromUtf8(kCaption));
  cancelQuestion_ = QString::fromUtf8(kAskCancel);
  dsDatabase = newSource();

  auto* tabs = new QHBoxLayout;
  for (int t = 0; t < 3; ++t) {
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(panel);
    grid->addWidget(new QLabel(QString::fromUtf8(kTabPanel).arg(t + 1), panel), 0, 0, 1, 2);
    auto* nameLabel = new QLabel(QString::fromUtf8(kTabName), panel);
    DBEdit[t] = new ui::data::DbEdit(panel);
    DBEdit[t]->setObjectName(QStringLiteral("DBEdit%1").arg(t + 1));
    DBEdit[t]->setDataSource(dsDatabase);
    DBEdit[t]->setDataField(QStringLiteral("PageName%1").arg(t + 1));
    DBEdit[t]->setToolTip(QString::fromUtf8(kTabNameHint));
    nameLabel->setBuddy(DBEdit[t]);
    grid->addWidget(nameLabel, 1, 0);
    grid->addWidget(DBEdit[t], 1, 1);
    for (int k = 0; k < 10; ++k) {
      auto* e = new QLineEdit(panel);
      // The second tab (t = 1) at k = 7 gives slot 17, object name Edit18, placed in row 2 + 7 % 5
      // = 4 of column 1.
      const int slot = t * 10 + k;
      e->setObjectName(QStringLiteral("Edit%1").arg(slot + 1));
      e->setReadOnly(true);
      e->setFocusPolicy(Qt::NoFocus);
      e->setAcceptDrops(true);
      e->setMinimumWidth(140);
      e->installEventFilter(this);
      Edit[slot] = e;
      // The first five places fill the left column, the next five the right one.
      grid->addWidget(e, 2 + k % 5, k / 5);
    }
    tabs->addWidget(panel);
  }

  lbAvailable = new QListWidget(this);
  lbAvailable->setObjectName(QStringLiteral("lbAvailable"));
  lbAvailable->setSortingEnabled(true);
  lbAvailable->setToolTip(QString::fromUtf8(kListHint));
  lbAvailable->setAcceptDrops(true);
  // A QListWidget gets mouse and drop events on its viewport, so the viewport is filtered and
  // accepts drops, and the filter maps it back to the list.
  lbAvailable->viewport()->setAcceptDrops(true);
  lbAvailable->viewport()->installEventFilter(this);
  lbAvailable->setMinimumWidth(160);
  tabs->addWidget(lbAvailable);

  lblInstructions = new QLabel(QString::fromUtf8(kInstructions), this);
  lblInstructions->setWordWrap(true);
  btDefaults = new QPushButton(QString::fromUtf8(kDefaults), this);
  btClear = new QPushButton(QString::fromUtf8(kClear), this);
  for (QPushButton* b : {btDefaults, btClear}) b->setAutoDefault(false);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(tabs);
  layout->addWidget(lblInstructions);
  layout->addLayout(buttonRow({btDefaults, btClear}));

  connect(btDefaults, &QPushButton::clicked, this, &TfrmCustomPositions::btDefaultsClick);
  connect(btClear, &QPushButton::clicked, this, &TfrmCustomPositions::btClearClick);
}

// Spontaneous shows come from the window system, such as a restore after minimising; reloading
// only on programmatic shows keeps unsaved drags in place.
void TfrmCustomPositions::showEvent(QShowEvent* event) {
  TSettingsDialog::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

// Null when the source has no cursor or its cursor is closed; each caller treats that as no row to
// read or write.
dbe::Cursor* TfrmCustomPositions::row() const {
  dbe::Cursor* c = dsDatabase->cursor();
  return c && c->isOpen() ? c : nullptr;
}

// Empty when there is no row, the number is outside 1..30, or the row lacks the label field; an
// empty label makes FieldDisplayName mark the field undefined.
QString TfrmCustomPositions::labelOf(int field) const {
  const dbe::Cursor* c = row();
  const QString name = custom::LabelFieldOf(field);
  const dbe::Field* f = c && !name.isEmpty() ? c->findField(name.toStdString()) : nullptr;
  return f ? QString::fromStdString(f->asString()) : QString();
}

void TfrmCustomPositions::FormShow() {
  const dbe::Cursor* c = row();
  // Indexed by field number 0 to 30; index 0 is never set, because field 0 yields an empty name.
  bool used[custom::kSlots + 1] = {};
  for (int n = 1; n <= custom::kSlots; ++n) {
    const dbe::Field* f = c ? c->findField("FldSlot" + std::to_string(n)) : nullptr;
    // A missing or NULL slot counts as field 0; a number outside 1..30 also shows empty and stays
    // out of `used`, so it cannot index past the array.
    const int field = f && !f->isNull() ? static_cast<int>(f->asInteger()) : 0;
    const QString name = custom::FieldDisplayName(field, labelOf(field));
    showInSlot(Edit[n - 1], name);
    if (!name.isEmpty()) used[field] = true;
  }
  lbAvailable->clear();
  // Each field 1..30 that sits in no slot goes to the list; a field stored in two slots shows in
  // both slots and not in the list.
  for (int field = 1; field <= custom::kSlots; ++field)
    if (!used[field]) lbAvailable->addItem(custom::FieldDisplayName(field, labelOf(field)));
}

int TfrmCustomPositions::slotOf(const QObject* control) const {
  for (int i = 0; i < custom::kSlots; ++i)
    if (Edit[i] == control) return i;
  return -1;
}

// An empty slot's text is skipped, so dropping onto an empty slot adds nothing to the list.
void TfrmCustomPositions::returnToList(const QString& displayName) {
  if (!displayName.isEmpty()) lbAvailable->addItem(displayName);
}

void TfrmCustomPositions::takeFromList(const QString& displayName) {
  const QList<QListWidgetItem*> found = lbAvailable->findItems(displayName, Qt::MatchExactly);
  if (!found.isEmpty()) delete found.first();
}

// The displaced field is not swapped back: dropping slot 3's field on slot 12, which holds Num2,
// sends Num2 to the list, shows the moved field in slot 12 and empties slot 3. Only widgets
// change; the row is written by OK.
void TfrmCustomPositions::DragDrop(QWidget* target, QWidget* source) {
  if (!target || !source || target == source) return;
  const int to = slotOf(target);
  const int from = slotOf(source);
  if (from < 0 && source != lbAvailable) return;
  if (to < 0 && target != lbAvailable) return;
  QString moved;
  if (from >= 0) {
    moved = Edit[from]->text();
  } else if (QListWidgetItem* item = lbAvailable->currentItem()) {
    moved = item->text();
  }
  if (moved.isEmpty()) return;
  // The source must be a slot here, because a list dropped on itself was rejected above.
  if (to < 0) {   // a slot back onto the list
    Edit[from]->clear();
    returnToList(moved);
    return;
  }
  returnToList(Edit[to]->text());
  showInSlot(Edit[to], moved);
  if (from >= 0)
    Edit[from]->clear();
  else
    takeFromList(moved);
}

// exec() runs until the drag ends, and the drop is handled inside it through the event filter;
// only a move is offered.
void TfrmCustomPositions::startDrag(QWidget* source) {
  auto* mime = new QMimeData;
  mime->setData(QLatin1String(kDragFormat), source->objectName().toUtf8());
  auto* drag = new QDrag(source);
  drag->setMimeData(mime);
  drag->exec(Qt::MoveAction);
}

// A left press records the control and its position; a move of at least the start-drag distance
// with the button held starts a drag, and clearing pressed_ first keeps it to one drag per press.
// List positions are viewport coordinates, as itemAt expects.
bool TfrmCustomPositions::eventFilter(QObject* watched, QEvent* event) {
  const bool isList = watched == lbAvailable->viewport();
  if (!isList && slotOf(watched) < 0) return TSettingsDialog::eventFilter(watched, event);
  QWidget* control = isList ? static_cast<QWidget*>(lbAvailable) : static_cast<QWidget*>(watched);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* m = static_cast<QMouseEvent*>(event);
      if (m->button() == Qt::LeftButton) {
        pressed_ = control;
        pressAt_ = m->position().toPoint();
      }
      break;
    }
    case QEvent::MouseMove: {
      auto* m = static_cast<QMouseEvent*>(event);
      if (pressed_ == control && (m->buttons() & Qt::LeftButton) &&
          (m->position().toPoint() - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
        pressed_ = nullptr;
        // A press on the list's empty area starts no drag.
        if (isList && !lbAvailable->itemAt(pressAt_)) break;
        if (isList) lbAvailable->setCurrentItem(lbAvailable->itemAt(pressAt_));
        startDrag(control);
        return true;
      }
      break;
    }
    case QEvent::MouseButtonRelease:
      pressed_ = nullptr;
      break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* d = static_cast<QDropEvent*>(event);
      const QObject* source = d->source();
      // Accepts only this dialog's format coming from the list or a slot and never onto its own
      // control; both branches return true, so the control's own drag handling never runs.
      const bool ours = d->mimeData()->hasFormat(QLatin1String(kDragFormat)) &&
                        (source == lbAvailable || slotOf(source) >= 0) && source != control;
      if (ours) {
        d->setDropAction(Qt::MoveAction);
        d->accept();
      } else {
        d->ignore();
      }
      return true;
    }
    case QEvent::Drop: {
      auto* d = static_cast<QDropEvent*>(event);
      if (auto* source = qobject_cast<QWidget*>(d->source())) DragDrop(control, source);
      d->setDropAction(Qt::MoveAction);
      d->accept();
      return true;
    }
    default:
      break;
  }
  return TSettingsDialog::eventFilter(watched, event);
}

// After a Yes, slot n gets field n: tab 1 holds User1-User10, tab 2 Date1-Date10, tab 3 Num1-Num5
// and Money1-Money5, and the tabs get default names. The row is written at once, and FormShow
// reloads from it even after a write error.
void TfrmCustomPositions::btDefaultsClick() {
  if (ui::messageBox(QString::fromUtf8(kAskDefaults), QString(), ui::Icon::Information, ui::Buttons::YesNo,
                     ui::Sound::None, this) != ui::IdYes)
    return;
  dbe::Cursor* c = row();
  // Nothing changes when there is no open row or edit() returns false.
  if (!c || !dsDatabase->edit()) return;
  try {
    for (int n = 1; n <= custom::kSlots; ++n) c->fieldByName("FldSlot" + std::to_string(n)).setAsInteger(n);
    for (int t = 0; t < 3; ++t) c->fieldByName("PageName" + std::to_string(t + 1)).setAsString(kDefaultTabNames[t]);
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  FormShow();
}

// Unlike a drag, this writes 0 to the slot's field in the row at once; the widget is emptied and
// its field listed only after the write succeeds.
void TfrmCustomPositions::clearSlot(int slot) {
  dbe::Cursor* c = row();
  if (!c || !dsDatabase->edit()) return;
  try {
    c->fieldByName("FldSlot" + std::to_string(slot + 1)).setAsInteger(0);
  } catch (const std::exception& e) {
    ui::showException(e);
    return;
  }
  returnToList(Edit[slot]->text());
  Edit[slot]->clear();
}

void TfrmCustomPositions::btClearClick() {
  int chosen = -1;
  {
    TfrmClearCustomPage ask(this);
    ask.exec();
    chosen = ask.result;
  }
  if (chosen < 0) return;
  for (int slot = 0; slot < custom::kSlots; ++slot) {
    // Items 0-2 pick a tab by slot / 10, so item 1 clears slots 10..19 (Edit11..Edit20); item 3
    // clears all slots, item 4 only slots whose name carries the undefined marker.
    const bool clear = chosen <= 2 ? slot / 10 == chosen
                       : chosen == 3 ? true
                                     : custom::IsUndefinedName(Edit[slot]->text());
    if (clear) clearSlot(slot);
  }
}

bool TfrmCustomPositions::cancelNeedsQuestion() const { return setrows::IsEditing(dsDatabase); }

void TfrmCustomPositions::btOKClick() {
  for (QLineEdit* e : Edit) {
    // The warning is shown at most once and does not stop the save.
    if (custom::IsUndefinedName(e->text())) {
      ui::messageBox(QString::fromUtf8(kUndefinedShown), QString(), ui::Icon::Warning, ui::Buttons::Ok,
                     ui::Sound::None, this);
      break;
    }
  }
  dbe::Cursor* c = row();
  // Without an open row, or when edit() returns false, the dialog stays open and nothing is saved.
  if (!c || !dsDatabase->edit()) return;
  try {
    for (int n = 1; n <= custom::kSlots; ++n)
      c->fieldByName("FldSlot" + std::to_string(n)).setAsInteger(custom::FieldNumberOf(Edit[n - 1]->text()));
  } catch (const std::exception& e) {
    ui::showException(e);
    return;
  }
  TSettingsDialog::btOKClick();
}
