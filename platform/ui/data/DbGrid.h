#pragma once
// A grid over a data source: one row per row of the cursor (read in blocks,
// see dbe::RowWindow), whole-row selection, and the grid's current row is
// the cursor's row: picking a row moves the cursor there (posting a pending
// edit), moving the cursor selects its row.
//
// Columns: the cursor's fields by default, or a list set by the window (see
// CursorModel). Widths are in characters of the grid's font. Logical fields
// show as check boxes. Columns may be read-only; a styler may colour cells.
// The column calls below name columns by field; positions count hidden
// columns too. Dragging and sizing column titles changes the columns the
// same way.
//
// Changes by other programs show after the next scroll, refresh or cursor
// move; the grid keeps the cursor's row selected.
#include <QList>
#include <QTableView>

#include "platform/ui/data/CursorModel.h"

namespace ui::data {

class DataSource;

class DbGrid : public QTableView {
  Q_OBJECT
 public:
  explicit DbGrid(QWidget* parent = nullptr);

  void setDataSource(DataSource* ds);
  DataSource* dataSource() const;
  CursorModel* cursorModel() const { return model_; }

  // ---- columns ----
  void setColumns(const QList<GridColumn>& columns);
  void useFieldColumns();
  int columnCount() const;
  QString columnField(int position) const;
  // -1 when no column shows the field.
  int columnPosition(const QString& field) const;
  // Each setter returns false (changing nothing) for a field without a column
  // or a position out of range.
  bool setColumnPosition(const QString& field, int position);
  int columnWidth(const QString& field) const;   // characters
  bool setColumnWidth(const QString& field, int chars);
  QString columnTitle(const QString& field) const;
  bool setColumnTitle(const QString& field, const QString& title);
  bool columnVisible(const QString& field) const;
  bool setColumnVisible(const QString& field, bool visible);
  bool setColumnReadOnly(const QString& field, bool readOnly);
  // A column as one text (field, title, width and visibility, separated by
  // tabs), for windows that store the grid's columns as a list of items; and
  // back: setting an item replaces that column (another field may take its
  // place). False for a position out of range or an item that does not read.
  QString columnItem(int position) const;
  bool setColumnItem(int position, const QString& item);
  // Widens the columns that cut their title or the rows in view, within the
  // grid's width (see GridFit.h); a grid not shown yet does so when shown.
  void fitColumns();
  // Pixels of a width in characters, and back.
  int charsToPixels(int chars) const;
  int pixelsToChars(int pixels) const;

  void setReadOnly(bool ro);
  bool isReadOnly() const;
  void setCellStyler(CellStyler styler);

  // Reads the rows again, keeping the cursor's row selected.
  void refresh();

 signals:
  // The user sized or moved a column.
  void columnsEdited();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void changeEvent(QEvent* e) override;

 private:
  void applyColumns();
  void selectCursorRow(int row);
  CursorModel* model_;
  bool syncing_ = false;
  bool applying_ = false;
};

}  // namespace ui::data
