/*
 * Presents a DataSource's cursor as a table model, reading rows by index through a dbe::RowWindow
 * that is rebuilt whenever the source's cursor changes. Columns either follow the cursor's fields,
 * with width, title and visibility written back to each Field, or come from an explicit GridColumn
 * list. While the source is in Insert an extra view row, insertRow_, stands for the new record,
 * and windowRow and applyCount shift the other rows around it. The source's signals drive resets,
 * row changes and repaints; syncCursor finds the cursor's record and reports it by
 * cursorRowChanged.
 */
#include "platform/ui/data/CursorModel.h"

#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/RowWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/FieldLink.h"

#include <QBrush>
#include <QFont>
#include <QMetaObject>

#include <climits>

namespace ui::data {

namespace {

// One below INT_MAX, so rowCount, which adds the insert row to rows_, still fits in an int.
int clampRows(int64_t n) { return n > INT_MAX - 1 ? INT_MAX - 1 : static_cast<int>(n); }

bool isNumeric(dbe::FieldType t) {
  using dbe::FieldType;
  return t == FieldType::Short || t == FieldType::Integer || t == FieldType::Number || t == FieldType::Money;
}

bool isBinary(dbe::FieldType t) { return t == dbe::FieldType::Graphic || t == dbe::FieldType::Blob; }

// A field's width in characters when none is set.
int defaultWidth(const dbe::Field& f) {
  using dbe::FieldType;
  switch (f.type()) {
    // Capped at 40: a size of 60 gives 40; a size of 0 or less gives 20.
    case FieldType::Alpha: return f.size() > 0 ? std::min(f.size(), 40) : 20;
    case FieldType::Memo: return 20;
    case FieldType::Short: return 6;
    case FieldType::Integer: return 11;
    case FieldType::Number:
    case FieldType::Money: return 12;
    case FieldType::Date: return 10;
    case FieldType::Time: return 11;
    case FieldType::DateTime: return 20;
    case FieldType::Logical: return 5;
    default: return 10;
  }
}

}  // namespace

CursorModel::CursorModel(QObject* parent) : QAbstractTableModel(parent) {}

CursorModel::~CursorModel() = default;

void CursorModel::setDataSource(DataSource* ds) {
  if (ds == ds_) return;
  if (ds_) disconnect(ds_, nullptr, this, nullptr);
  ds_ = ds;
  if (ds_) {
    connect(ds_, &DataSource::cursorChanged, this, &CursorModel::onCursorChanged);
    connect(ds_, &DataSource::stateChanged, this, &CursorModel::onStateChanged);
    connect(ds_, &DataSource::dataChanged, this, &CursorModel::onDataChanged);
    // A source destroyed while set clears the pointer and rebuilds with no window, so no row is
    // read from it afterwards.
    connect(ds_, &QObject::destroyed, this, [this] {
      ds_ = nullptr;
      onCursorChanged();
    });
  }
  onCursorChanged();
}

// ---- columns ----------------------------------------------------------------------------------

void CursorModel::setColumns(const QList<GridColumn>& columns) {
  Busy busy(busy_);
  // A reset, as the column count may change; an explicit list also ends field-following columns
  // until useFieldColumns is called again.
  beginResetModel();
  fieldColumns_ = false;
  cols_ = columns;
  endResetModel();
  emit columnsChanged();
  syncCursor();
}

void CursorModel::useFieldColumns() {
  fieldColumns_ = true;
  reloadColumns();
}

void CursorModel::reloadColumns() {
  Busy busy(busy_);
  // Explicit columns stay as they are; only headers and layout are announced again, since titles
  // may come from field labels.
  if (!fieldColumns_) {
    emit headerDataChanged(Qt::Horizontal, 0, std::max(0, static_cast<int>(cols_.size()) - 1));
    emit columnsChanged();
    return;
  }
  QList<GridColumn> cols;
  if (ds_ && ds_->cursor()) {
    dbe::Cursor& c = *ds_->cursor();
    for (int i = 0; i < c.fieldCount(); ++i) {
      GridColumn col;
      col.field = QString::fromStdString(c.field(i).name());
      col.visible = c.field(i).visible;
      cols << col;
    }
  }
  // Compared by field name at each position: equal lists keep the view's state and only refresh
  // headers; any difference resets the model and then finds the cursor row again.
  bool same = cols.size() == cols_.size();
  for (int i = 0; same && i < cols.size(); ++i) same = cols[i].field == cols_[i].field;
  if (!same) {
    beginResetModel();
    cols_ = cols;
    endResetModel();
  } else {
    cols_ = cols;
    if (!cols_.isEmpty()) emit headerDataChanged(Qt::Horizontal, 0, static_cast<int>(cols_.size()) - 1);
  }
  emit columnsChanged();
  if (!same) syncCursor();
}

int CursorModel::columnOf(const QString& field) const {
  for (int i = 0; i < cols_.size(); ++i)
    if (cols_[i].field.compare(field, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

dbe::Field* CursorModel::fieldAt(int column) const {
  if (!ds_ || !ds_->cursor() || column < 0 || column >= cols_.size()) return nullptr;
  dbe::Cursor& c = *ds_->cursor();
  // In field mode a column's index is its field's position; otherwise, or past the cursor's
  // fields, the field is looked up by name and may be null.
  if (fieldColumns_ && column < c.fieldCount()) return &c.field(column);
  return c.findField(cols_[column].field.toStdString());
}

bool CursorModel::moveColumn(int from, int to) {
  Busy busy(busy_);
  const int n = static_cast<int>(cols_.size());
  if (from < 0 || from >= n || to < 0 || to >= n) return false;
  if (from == to) return true;
  if (fieldColumns_) {
    if (dbe::Field* f = fieldAt(from)) f->setPosition(to);
  }
  // Qt's destination is the index before which the column goes in the old order, hence to + 1 when
  // moving right: moving 1 to 3 gives 4, and cols_.move(1, 3) leaves it at index 3.
  beginMoveColumns(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
  cols_.move(from, to);
  endMoveColumns();
  emit columnsChanged();
  return true;
}

bool CursorModel::setColumnWidth(int column, int chars) {
  if (column < 0 || column >= cols_.size() || chars < 0) return false;
  cols_[column].width = chars;
  if (fieldColumns_) {
    if (dbe::Field* f = fieldAt(column)) f->displayWidth = chars;
  }
  emit columnsChanged();
  return true;
}

bool CursorModel::setColumnTitle(int column, const QString& title) {
  if (column < 0 || column >= cols_.size()) return false;
  cols_[column].title = title;
  if (fieldColumns_) {
    if (dbe::Field* f = fieldAt(column)) f->displayLabel = title.toStdString();
  }
  emit headerDataChanged(Qt::Horizontal, column, column);
  return true;
}

bool CursorModel::setColumnVisible(int column, bool visible) {
  if (column < 0 || column >= cols_.size()) return false;
  cols_[column].visible = visible;
  if (fieldColumns_) {
    if (dbe::Field* f = fieldAt(column)) f->visible = visible;
  }
  emit columnsChanged();
  return true;
}

bool CursorModel::setColumnReadOnly(int column, bool ro) {
  if (column < 0 || column >= cols_.size()) return false;
  // Kept in the column only; unlike width, title and visibility it is not written to the field.
  cols_[column].readOnly = ro;
  return true;
}

int CursorModel::displayWidth(int column) const {
  if (column < 0 || column >= cols_.size()) return 0;
  const dbe::Field* f = fieldAt(column);
  // A width of 0 or less falls back per type: an Integer field with no width shows 11 characters,
  // a column without a field 10.
  int w = fieldColumns_ && f ? f->displayWidth : cols_[column].width;
  if (w <= 0) w = f ? defaultWidth(*f) : 10;
  return w;
}

bool CursorModel::columnVisible(int column) const {
  if (column < 0 || column >= cols_.size()) return false;
  const dbe::Field* f = fieldAt(column);
  return fieldColumns_ && f ? f->visible : cols_[column].visible;
}

QString CursorModel::title(int column) const {
  if (column < 0 || column >= cols_.size()) return QString();
  const dbe::Field* f = fieldAt(column);
  // Field mode always shows the field's label; an explicit column prefers its own title, then the
  // field's label, then its field name.
  if (fieldColumns_ && f) return QString::fromStdString(f->displayLabel);
  if (!cols_[column].title.isEmpty()) return cols_[column].title;
  return f ? QString::fromStdString(f->displayLabel) : cols_[column].field;
}

void CursorModel::setReadOnly(bool ro) {
  readOnly_ = ro;
  if (rowCount() > 0 && !cols_.isEmpty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

bool CursorModel::editable(int column) const {
  if (readOnly_ || column < 0 || column >= cols_.size() || cols_[column].readOnly) return false;
  const dbe::Field* f = fieldAt(column);
  // fieldAt returns null without a source or cursor, so a non-null field means ds_->cursor() can
  // be dereferenced.
  return f && f->kind() == dbe::Field::Kind::Data && !isBinary(f->type()) && !ds_->cursor()->readOnly();
}

// ---- rows -------------------------------------------------------------------------------------

int CursorModel::windowRow(int row) const {
  // With insertRow_ 2, view rows 0 and 1 stay, row 2 has no window row (-1), and row 5 reads
  // window row 4.
  if (insertRow_ < 0) return row;
  if (row == insertRow_) return -1;
  return row > insertRow_ ? row - 1 : row;
}

void CursorModel::onCursorChanged() {
  Busy busy(busy_);
  beginResetModel();
  win_.reset();
  // With rows_ back at 0, applyCount below adds all the new window's rows as one insertion after
  // the reset.
  if (ds_ && ds_->cursor()) win_ = std::make_unique<dbe::RowWindow>(*ds_->cursor());
  rows_ = 0;
  insertRow_ = -1;
  cursorRow_ = -1;
  wasEditing_ = false;
  endResetModel();
  reloadColumns();
  applyCount();
  syncCursor();
}

void CursorModel::onStateChanged() {
  Busy busy(busy_);
  const dbe::State st = ds_ ? ds_->state() : dbe::State::Inactive;
  if (fieldColumns_ && ds_ && ds_->cursor() && cols_.size() != ds_->cursor()->fieldCount()) reloadColumns();
  if (st == dbe::State::Insert && insertRow_ < 0) {
    // The cursor's view row, or 0 when none is known, kept within 0..rows_ so the new row can also
    // follow the last one.
    const int r = std::clamp(cursorRow_ >= 0 ? cursorRow_ : 0, 0, rows_);
    beginInsertRows(QModelIndex(), r, r);
    insertRow_ = r;
    endInsertRows();
    cursorRow_ = r;
    emit cursorRowChanged(r, true);
  } else if (st != dbe::State::Insert && insertRow_ >= 0) {
    beginRemoveRows(QModelIndex(), insertRow_, insertRow_);
    insertRow_ = -1;
    endRemoveRows();
    // Leaving Insert may have posted or dropped a record, so the window is checked against the
    // table and the cursor row found again.
    validate();
    syncCursor();
  } else if (st == dbe::State::Inactive) {
    validate();
    syncCursor();
  } else if (cursorRow_ >= 0 && !cols_.isEmpty()) {
    emit dataChanged(index(cursorRow_, 0), index(cursorRow_, columnCount() - 1));
  }
  wasEditing_ = st == dbe::State::Edit || st == dbe::State::Insert;
}

void CursorModel::onDataChanged(dbe::Field* f) {
  Busy busy(busy_);
  if (f) {
    if (cursorRow_ >= 0 && !cols_.isEmpty()) emit dataChanged(index(cursorRow_, 0), index(cursorRow_, columnCount() - 1));
    return;
  }
  validate();
  syncCursor();
}

void CursorModel::applyCount() {
  Busy busy(busy_);
  const int n = win_ && ds_ && ds_->isActive() ? clampRows(win_->rowCount()) : 0;
  // Window rows at or after the insert row sit one view row further: with insertRow_ 0, rows_ 3
  // and a count of 5, view rows 4 and 5 are inserted.
  auto viewRow = [this](int w) { return insertRow_ >= 0 && w >= insertRow_ ? w + 1 : w; };
  if (n > rows_) {
    beginInsertRows(QModelIndex(), viewRow(rows_), viewRow(n - 1));
    rows_ = n;
    endInsertRows();
  } else if (n < rows_) {
    beginRemoveRows(QModelIndex(), viewRow(n), viewRow(rows_ - 1));
    rows_ = n;
    endRemoveRows();
  }
}

bool CursorModel::validate() {
  Busy busy(busy_);
  if (!win_ || insertRow_ >= 0) return false;
  bool changed = false;
  try {
    changed = win_->validate();
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  // Changes are taken even after an exception, and the count applied, so the view follows whatever
  // the window did read.
  changed = win_->takeChanged() || changed;
  applyCount();
  if (!changed) return false;
  if (rowCount() > 0 && !cols_.isEmpty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
  return true;
}

void CursorModel::refresh() {
  Busy busy(busy_);
  if (!win_ || insertRow_ >= 0) return;
  try {
    win_->refresh();
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  win_->takeChanged();
  applyCount();
  if (rowCount() > 0 && !cols_.isEmpty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
  syncCursor(false);
}

// A block read while painting found the table changed: the row count the
// view knows may be wrong. Tell it once the paint is over.
void CursorModel::postCountCheck() const {
  if (countCheckPosted_) return;
  // One queued check at a time, however many cells of one paint find changes.
  countCheckPosted_ = true;
  auto* self = const_cast<CursorModel*>(this);
  // Queued, so the count changes happen from the event loop after the current paint, not inside
  // it.
  QMetaObject::invokeMethod(
      self,
      [self] {
        Busy busy(self->busy_);
        self->countCheckPosted_ = false;
        self->applyCount();
        if (self->rowCount() > 0 && !self->cols_.isEmpty())
          emit self->dataChanged(self->index(0, 0), self->index(self->rowCount() - 1, self->columnCount() - 1));
        self->syncCursor(false);
      },
      Qt::QueuedConnection);
}

bool CursorModel::fetchAll(const std::function<bool()>& keepGoing) {
  Busy busy(busy_);
  if (!win_) return true;
  while (win_->canFetchMore()) {
    win_->fetchMore();
    applyCount();
    // The caller may stop between blocks; the result then says whether the last fetch already
    // reached the end.
    if (keepGoing && !keepGoing()) return !win_->canFetchMore();
  }
  return true;
}

void CursorModel::syncCursor(bool reveal) {
  Busy busy(busy_);
  int r = -1;
  if (win_ && ds_ && ds_->isActive()) {
    if (insertRow_ >= 0) {
      r = insertRow_;
    } else if (!ds_->cursor()->isEmpty()) {
      try {
        const dbe::Bookmark b = ds_->cursor()->bookmark();
        // After a step the row is usually next to the one the grid had.
        const int64_t near = cursorRow_ >= 0 ? cursorRow_ + 1 : -1;
        auto at = win_->indexOf(b, near);
        // A lazy window may not hold the record yet: blocks are fetched until it turns up or none
        // remain, and the grown count is then applied.
        if (!at && win_->lazy()) {
          while (!at && win_->canFetchMore()) {
            win_->fetchMore();
            at = win_->indexOf(b);
          }
          applyCount();
        }
        // Only a row the view already counts is reported; otherwise, or on an error, the row is
        // -1.
        if (at && *at < rows_) r = static_cast<int>(*at);
      } catch (const std::exception&) {
        r = -1;
      }
    }
  }
  cursorRow_ = r;
  emit cursorRowChanged(r, reveal);
}

bool CursorModel::moveCursorTo(int row) {
  if (!win_ || !ds_ || !ds_->isActive() || row < 0) return false;
  if (row == cursorRow_) return true;
  const int w = windowRow(row);
  // The insert row has no record to go to; the cursor already stands on it.
  if (w < 0) return true;
  dbe::Bookmark b;
  try {
    b = win_->bookmark(w);
  } catch (const std::exception& e) {
    ui::showException(e);
    return false;
  }
  if (!b.valid()) return false;
  try {
    ds_->cursor()->gotoBookmark(b);
  } catch (const dbe::RecordNotFound&) {
    refresh();
    return false;
  } catch (const std::exception& e) {
    ui::showException(e);
    syncCursor();
    return false;
  }
  return true;
}

int CursorModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return rows_ + (insertRow_ >= 0 ? 1 : 0);
}

int CursorModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(cols_.size());
}

QVariant CursorModel::cellData(dbe::Field& f, int column, int role) const {
  switch (role) {
    case Qt::DisplayRole: {
      if (f.type() == dbe::FieldType::Logical) return QVariant();
      if (isBinary(f.type())) return f.isNull() ? QString() : QStringLiteral("(picture)");
      QString t = shownFieldText(f);
      // Only the display turns CRLF into LF; EditRole keeps the field's text unchanged.
      if (f.type() == dbe::FieldType::Memo) t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
      return t;
    }
    case Qt::EditRole:
      if (isBinary(f.type())) return QVariant();
      return shownFieldText(f);
    case Qt::CheckStateRole:
      if (f.type() != dbe::FieldType::Logical) return QVariant();
      return f.asBoolean() ? Qt::Checked : Qt::Unchecked;
    default: {
      // The remaining roles come from the styler, called with the cursor and the column's field
      // name; a bold style is the only thing the font role answers.
      if (!styler_) return QVariant();
      CellStyle st;
      styler_(*ds_->cursor(), cols_[column].field, st);
      if (role == Qt::BackgroundRole) return st.background.isValid() ? QVariant(QBrush(st.background)) : QVariant();
      if (role == Qt::ForegroundRole) return st.foreground.isValid() ? QVariant(QBrush(st.foreground)) : QVariant();
      if (st.bold) {
        QFont font;
        font.setBold(true);
        return font;
      }
      return QVariant();
    }
  }
}

QVariant CursorModel::data(const QModelIndex& idx, int role) const {
  // Roles are filtered first, so unsupported ones never read a row.
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::CheckStateRole:
    case Qt::BackgroundRole:
    case Qt::ForegroundRole:
    case Qt::FontRole:
    case Qt::TextAlignmentRole:
      break;
    default:
      return QVariant();
  }
  if (!idx.isValid() || !win_ || !ds_ || !ds_->isActive() || idx.column() >= cols_.size()) return QVariant();
  dbe::Field* f = fieldAt(idx.column());
  if (!f) return QVariant();
  // Alignment needs only the field's type, not the row: numbers right, everything else left.
  if (role == Qt::TextAlignmentRole)
    return isNumeric(f->type()) ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
  if ((role == Qt::BackgroundRole || role == Qt::ForegroundRole || role == Qt::FontRole) && !styler_) return QVariant();
  const int r = idx.row();
  try {
    const dbe::State st = ds_->state();
    // The insert row, and the cursor's row while editing, are read from the cursor's current field
    // values rather than through the window.
    if ((insertRow_ >= 0 && r == insertRow_) || (st == dbe::State::Edit && r == cursorRow_))
      return cellData(*f, idx.column(), role);   // the edit buffer
    QVariant out;
    {
      // The scope reads the window row for this view row; a scope that tests false leaves the cell
      // empty.
      dbe::RowWindow::RowScope scope(*win_, windowRow(r));
      if (scope) out = cellData(*f, idx.column(), role);
    }
    if (win_->takeChanged()) postCountCheck();
    return out;
  } catch (const std::exception&) {
    return QVariant();   // a row that cannot be read draws empty; the next validation reports it
  }
}

QVariant CursorModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return title(section);
  return QVariant();
}

Qt::ItemFlags CursorModel::flags(const QModelIndex& idx) const {
  if (!idx.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (editable(idx.column())) {
    // editable guarantees a field here; Logical fields get a check box instead of a text editor.
    const dbe::Field* f = fieldAt(idx.column());
    fl |= f->type() == dbe::FieldType::Logical ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
  }
  return fl;
}

bool CursorModel::setData(const QModelIndex& idx, const QVariant& value, int role) {
  if (!idx.isValid() || !editable(idx.column())) return false;
  if (role != Qt::EditRole && role != Qt::CheckStateRole) return false;
  // The cursor goes to the row first and the source enters Edit next, so the field set below
  // belongs to that row's record.
  if (!moveCursorTo(idx.row())) return false;
  if (!ds_->edit()) return false;
  dbe::Field* f = fieldAt(idx.column());
  if (!f) return false;
  try {
    if (role == Qt::CheckStateRole) f->setAsBoolean(value.toInt() == Qt::Checked);
    else setTypedFieldText(*f, value.toString());
  } catch (const std::exception& e) {
    ui::showException(e);
    return false;
  }
  if (cursorRow_ >= 0) emit dataChanged(index(cursorRow_, 0), index(cursorRow_, columnCount() - 1));
  return true;
}

bool CursorModel::canFetchMore(const QModelIndex& parent) const {
  if (parent.isValid() || !win_) return false;
  try {
    return win_->canFetchMore();
  } catch (const std::exception&) {
    return false;
  }
}

void CursorModel::fetchMore(const QModelIndex& parent) {
  Busy busy(busy_);
  if (parent.isValid() || !win_) return;
  try {
    win_->fetchMore();
  } catch (const std::exception& e) {
    ui::showException(e);
  }
  // The count is applied even when the fetch failed; a window reporting changes also gets a full
  // repaint and the cursor row found again.
  applyCount();
  if (win_->takeChanged()) {
    if (rowCount() > 0 && !cols_.isEmpty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    syncCursor(false);
  }
}

}  // namespace ui::data
