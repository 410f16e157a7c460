#pragma once
// A table model over a data source's cursor, for DbGrid: rows come from a
// dbe::RowWindow (blocks of rows, exact or lazy), columns are fields.
//
// Columns are either the cursor's fields (the default: all fields in field
// order, hidden ones included, with their display labels, widths and
// visibility; changing a column changes the field's display settings) or a
// list the window sets (persistent columns). Column positions count hidden
// columns too.
//
// The cursor's row is the model's current row: cursorRowChanged tells the
// view where it is, moveCursorTo moves the cursor to a row the user picked
// (posting a pending edit first, as any move does). The row being edited
// shows the cursor's edit buffer; a row being inserted is shown at the
// cursor's place until it is posted or cancelled.
#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace dbe {
class Cursor;
class Field;
class RowWindow;
}  // namespace dbe

namespace ui::data {

class DataSource;

struct GridColumn {
  QString field;
  QString title;        // empty: the field's display label
  int width = 0;        // characters; 0: the field's display width, else a width by type
  bool readOnly = false;
  bool visible = true;
};

// How one cell is drawn; the styler may change any part.
struct CellStyle {
  QColor background;    // invalid: the grid's own
  QColor foreground;
  bool bold = false;
};
// Called for each cell drawn, with the cursor's fields reading that cell's row.
using CellStyler = std::function<void(dbe::Cursor& row, const QString& field, CellStyle& style)>;

class CursorModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit CursorModel(QObject* parent = nullptr);
  ~CursorModel() override;

  void setDataSource(DataSource* ds);
  DataSource* dataSource() const { return ds_; }
  // The row access of the current cursor; nullptr without one.
  dbe::RowWindow* window() const { return win_.get(); }

  // ---- columns ----
  void setColumns(const QList<GridColumn>& columns);
  void useFieldColumns();
  bool fieldColumns() const { return fieldColumns_; }
  const QList<GridColumn>& columns() const { return cols_; }
  // The column of a field (without regard to case), -1 when none.
  int columnOf(const QString& field) const;
  // Changes a column; false when the column or the position does not exist.
  bool moveColumn(int from, int to);
  bool setColumnWidth(int column, int chars);
  bool setColumnTitle(int column, const QString& title);
  bool setColumnVisible(int column, bool visible);
  bool setColumnReadOnly(int column, bool readOnly);
  // The width in characters and the title the column shows.
  int displayWidth(int column) const;
  QString title(int column) const;
  bool columnVisible(int column) const;
  dbe::Field* fieldAt(int column) const;
  // Rebuilds field columns from the cursor's fields (after fields were added or moved).
  void reloadColumns();

  void setReadOnly(bool ro);
  bool readOnly() const { return readOnly_; }
  void setCellStyler(CellStyler styler) { styler_ = std::move(styler); }

  // ---- rows ----
  int cursorRow() const { return cursorRow_; }
  // True while the model changes its rows or columns on its own (the view's
  // current row may move then; that is no choice of the user's).
  bool updating() const { return busy_ > 0; }
  // Moves the cursor to a row; false when it stayed (the row is gone, or the
  // pending edit could not be posted: the error was shown).
  bool moveCursorTo(int row);
  // Shows changes made since the rows were read (other programs, this
  // program's writes, the cursor's range, index or filters). Cheap when
  // nothing changed; true when rows were read again.
  bool validate();
  // Reads every row again.
  void refresh();
  // Lazy mode: fetches to the end while keepGoing() says so.
  bool fetchAll(const std::function<bool()>& keepGoing);
  // Tells the view again where the cursor is; `reveal`: the cursor moved, so
  // the view should bring its row into sight.
  void syncCursor(bool reveal = true);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 signals:
  void cursorRowChanged(int row, bool reveal);   // row -1: no row
  void columnsChanged();

 private:
  void onCursorChanged();
  void onStateChanged();
  void onDataChanged(dbe::Field* f);
  void applyCount();
  void postCountCheck() const;
  bool editable(int column) const;
  int windowRow(int row) const;   // -1 for the row being inserted
  QVariant cellData(dbe::Field& f, int column, int role) const;

  DataSource* ds_ = nullptr;
  std::unique_ptr<dbe::RowWindow> win_;
  QList<GridColumn> cols_;
  bool fieldColumns_ = true;
  bool readOnly_ = false;
  CellStyler styler_;
  int rows_ = 0;          // rows of the window the view knows of
  int cursorRow_ = -1;
  int insertRow_ = -1;    // where a row being inserted is shown
  bool wasEditing_ = false;
  mutable bool countCheckPosted_ = false;
  int busy_ = 0;
  struct Busy {
    int& n;
    explicit Busy(int& c) : n(c) { ++n; }
    ~Busy() { --n; }
  };
};

}  // namespace ui::data
