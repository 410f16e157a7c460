/*
 * Wires a QTableView to a CursorModel, which holds the column list and the link to the data
 * source. The grid copies the model's columns into header sections and hidden flags, and turns the
 * user's header drags and resizes back into model calls. The applying_ flag breaks the loop
 * between the two: while it is set, the header handlers return at once, and so does applyColumns
 * when the model reports a column change. Rows are kept in step both ways: cursorRowChanged
 * selects the cursor's row with syncing_ set, so currentChanged does not move the cursor back, and
 * a row the user picks calls moveCursorTo. Widths go between characters and pixels through the
 * font's average character width plus a fixed padding.
 */
#include "platform/ui/data/DbGrid.h"

#include "platform/dbe/Cursor.h"
#include "platform/dbe/RowWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/GridFit.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

#include <cmath>

namespace ui::data {

namespace {
// Pixels added to a width in characters; charsToPixels adds it and pixelsToChars takes it off, so
// both must use this one value.
constexpr int kCellPadding = 4;
}

DbGrid::DbGrid(QWidget* parent) : QTableView(parent), model_(new CursorModel(this)) {
  setModel(model_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  setWordWrap(false);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Row height is the font's line height plus 4 pixels; changeEvent sets it again when the font
  // changes.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  horizontalHeader()->setSectionsMovable(true);
  horizontalHeader()->setHighlightSections(false);

  // The column kept is the current one, or 0 when there is none (currentIndex().column() is then
  // -1); only a real row is scrolled to.
  connect(model_, &CursorModel::cursorRowChanged, this, [this](int row, bool reveal) {
    selectCursorRow(row);
    if (reveal && row >= 0) scrollTo(model_->index(row, std::max(0, currentIndex().column())));
  });
  connect(model_, &CursorModel::columnsChanged, this, &DbGrid::applyColumns);
  connect(model_, &QAbstractItemModel::modelReset, this, &DbGrid::applyColumns);
  // A width the user drags becomes characters in the model. For example, with an average character
  // width of 7, a 74-pixel column is stored as lround((74 - 4) / 7) = 10. Resizes made by
  // applyColumns or fitColumns set applying_, so they are not stored back here as rounded widths.
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
    if (applying_) return;
    applying_ = true;
    model_->setColumnWidth(logical, pixelsToChars(size));
    applying_ = false;
    emit columnsEdited();
  });
  connect(horizontalHeader(), &QHeaderView::sectionMoved, this, [this](int, int from, int to) {
    if (applying_) return;
    // The model's order is the column order: undo the header's own move and
    // move the column instead.
    applying_ = true;
    // This undo raises sectionMoved again, and applying_ makes that second call return at once.
    horizontalHeader()->moveSection(to, from);
    applying_ = false;
    model_->moveColumn(from, to);
    emit columnsEdited();
  });
  // Scrolling syncs the model with the cursor, passing false, but only when the model's validate()
  // returns true.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (model_->validate()) model_->syncCursor(false);
  });
}

void DbGrid::setDataSource(DataSource* ds) { model_->setDataSource(ds); }
DataSource* DbGrid::dataSource() const { return model_->dataSource(); }

// ---- columns ----

void DbGrid::setColumns(const QList<GridColumn>& columns) { model_->setColumns(columns); }
void DbGrid::useFieldColumns() { model_->useFieldColumns(); }
int DbGrid::columnCount() const { return model_->columnCount(); }

QString DbGrid::columnField(int position) const {
  // A position out of range gives an empty string.
  return position >= 0 && position < model_->columns().size() ? model_->columns()[position].field : QString();
}

int DbGrid::columnPosition(const QString& field) const { return model_->columnOf(field); }

bool DbGrid::setColumnPosition(const QString& field, int position) {
  const int c = model_->columnOf(field);
  // An unknown field gives -1 from columnOf and a result of false; moveColumn judges the target
  // position.
  return c >= 0 && model_->moveColumn(c, position);
}

int DbGrid::columnWidth(const QString& field) const {
  const int c = model_->columnOf(field);
  return c >= 0 ? model_->displayWidth(c) : 0;
}

bool DbGrid::setColumnWidth(const QString& field, int chars) {
  // These setters pass columnOf's result straight to the model, so a field without a column
  // reaches it as -1.
  return model_->setColumnWidth(model_->columnOf(field), chars);
}

QString DbGrid::columnTitle(const QString& field) const {
  const int c = model_->columnOf(field);
  return c >= 0 ? model_->title(c) : QString();
}

bool DbGrid::setColumnTitle(const QString& field, const QString& title) {
  return model_->setColumnTitle(model_->columnOf(field), title);
}

bool DbGrid::columnVisible(const QString& field) const { return model_->columnVisible(model_->columnOf(field)); }

bool DbGrid::setColumnVisible(const QString& field, bool visible) {
  return model_->setColumnVisible(model_->columnOf(field), visible);
}

bool DbGrid::setColumnReadOnly(const QString& field, bool readOnly) {
  return model_->setColumnReadOnly(model_->columnOf(field), readOnly);
}

QString DbGrid::columnItem(int position) const {
  if (position < 0 || position >= model_->columnCount()) return QString();
  // For example, field NAME titled Name, 20 characters wide and visible, gives
  // "NAME\tName\t20\t1".
  return QStringList{model_->columns()[position].field, model_->title(position),
                     QString::number(model_->displayWidth(position)),
                     model_->columnVisible(position) ? QStringLiteral("1") : QStringLiteral("0")}
      .join(QLatin1Char('\t'));
}

bool DbGrid::setColumnItem(int position, const QString& item) {
  const QStringList parts = item.split(QLatin1Char('\t'));
  // An item must split into exactly four parts and have a non-empty field; anything else returns
  // false before the columns are touched.
  if (position < 0 || position >= model_->columnCount() || parts.size() != 4 || parts[0].isEmpty()) return false;
  bool okWidth = false;
  const int width = parts[2].toInt(&okWidth);
  // The width must be a whole number of 0 or more, and the visibility exactly "0" or "1".
  if (!okWidth || width < 0 || (parts[3] != QLatin1String("0") && parts[3] != QLatin1String("1"))) return false;
  // The grid keeps a list of its own from now on.
  QList<GridColumn> cols;
  for (int i = 0; i < model_->columnCount(); ++i)
    cols << GridColumn{model_->columns()[i].field, model_->title(i), model_->displayWidth(i),
                       model_->columns()[i].readOnly, model_->columnVisible(i)};
  // The item carries no read-only flag, so the replaced column loses any read-only setting. For
  // example, "CODE\tCode\t8\t0" puts a hidden CODE column, 8 characters wide, at this position.
  cols[position] = GridColumn{parts[0], parts[1], width, false, parts[3] == QLatin1String("1")};
  model_->setColumns(cols);
  return true;
}

int DbGrid::charsToPixels(int chars) const { return chars * fontMetrics().averageCharWidth() + kCellPadding; }

int DbGrid::pixelsToChars(int pixels) const {
  // At least 1, so a font that reports an average width of zero cannot cause a division by zero.
  const int avg = std::max(1, fontMetrics().averageCharWidth());
  return std::max(0, static_cast<int>(std::lround(double(pixels - kCellPadding) / avg)));
}

void DbGrid::fitColumns() {
  // The lambda gets the view as a QTableView, so it casts back to DbGrid to reach the model and
  // the flag.
  whenShown(*this, [](QTableView& view) {
    auto& grid = static_cast<DbGrid&>(view);
    const QList<int> widths = fittedColumnWidths(grid);
    const int avg = std::max(1, grid.fontMetrics().averageCharWidth());
    // The grid shows the exact widths; the columns keep them in characters,
    // rounded up, for the next time they are applied.
    grid.applying_ = true;
    for (int c = 0; c < widths.size(); ++c) {
      // Hidden columns, and columns already at their fitted width, are left as they are.
      if (grid.isColumnHidden(c) || widths[c] == view.columnWidth(c)) continue;
      // Rounding up keeps the stored width from being narrower than the fitted one. For example,
      // 75 pixels with an average width of 7 gives (71 + 6) / 7 = 11 characters, and charsToPixels
      // shows that as 81 pixels.
      grid.model_->setColumnWidth(c, (std::max(0, widths[c] - kCellPadding) + avg - 1) / avg);
      grid.horizontalHeader()->resizeSection(c, widths[c]);
    }
    grid.applying_ = false;
  });
}

// Copies the model's visibility and character widths into the header. applying_ makes the
// sectionResized handler ignore these resizes, so the model's widths are not rewritten from the
// pixel values.
void DbGrid::applyColumns() {
  if (applying_) return;
  applying_ = true;
  for (int i = 0; i < model_->columnCount(); ++i) {
    setColumnHidden(i, !model_->columnVisible(i));
    horizontalHeader()->resizeSection(i, charsToPixels(model_->displayWidth(i)));
  }
  applying_ = false;
}

void DbGrid::setReadOnly(bool ro) { model_->setReadOnly(ro); }
bool DbGrid::isReadOnly() const { return model_->readOnly(); }

void DbGrid::setCellStyler(CellStyler styler) {
  model_->setCellStyler(std::move(styler));
  viewport()->update();
}

void DbGrid::refresh() { model_->refresh(); }

// ---- the current row ----

void DbGrid::selectCursorRow(int row) {
  // While syncing_ is set, currentChanged does not move the cursor to the row selected here.
  syncing_ = true;
  if (row < 0) {
    selectionModel()->clear();
  } else if (currentIndex().row() != row || !selectionModel()->isRowSelected(row, QModelIndex())) {
    int col = currentIndex().column();
    // The current column is kept unless there is none or it is hidden. Then the first visible
    // column is used, or the last column when every one is hidden.
    if (col < 0 || isColumnHidden(col)) {
      col = 0;
      while (col < model_->columnCount() - 1 && isColumnHidden(col)) ++col;
    }
    selectionModel()->setCurrentIndex(model_->index(row, col),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  syncing_ = false;
}

void DbGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  // Only a row change made by the user moves the cursor. Selections made by selectCursorRow,
  // changes while the model is updating, invalid indexes and the cursor's own row are skipped.
  if (syncing_ || model_->updating() || !current.isValid() || current.row() == model_->cursorRow()) return;
  model_->moveCursorTo(current.row());
}

void DbGrid::keyPressEvent(QKeyEvent* e) {
  DataSource* ds = model_->dataSource();
  // Escape cancels the row's edit only when no cell editor is open (an open editor takes the key
  // itself) and the source is editing. Errors from the cancel are shown, and the key is used up
  // either way.
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier && state() != QAbstractItemView::EditingState &&
      ds && ds->isEditing()) {
    try {
      ds->cursor()->cancel();
    } catch (const std::exception& ex) {
      ui::showException(ex);
    }
    e->accept();
    return;
  }
  // Ctrl+End with more rows left to fetch. fetchAll gets a callback that handles pending events
  // and returns false once an abort is requested. resetAbort first clears any earlier request. The
  // base class then moves to the last row as usual.
  if (e->key() == Qt::Key_End && (e->modifiers() & Qt::ControlModifier) && model_->window() &&
      model_->window()->canFetchMore()) {
    // A filtered grid learns its end by fetching to it; the user may stop.
    ui::resetAbort();
    model_->fetchAll([] {
      ui::processMessages();
      return !ui::abortRequested();
    });
  }
  QTableView::keyPressEvent(e);
}

void DbGrid::changeEvent(QEvent* e) {
  QTableView::changeEvent(e);
  // Row height and column pixels both come from the font metrics, so both are set again. The
  // stored character widths stay the same.
  if (e->type() == QEvent::FontChange) {
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    applyColumns();
  }
}

}  // namespace ui::data
