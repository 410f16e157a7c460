#pragma once
// A search box over a data source: each change of its text moves the cursor
// to the nearest row at or after the text on the search field, one of the
// active index's fields. The index fields before the search field keep the
// current row's values (the logical database of the contact indexes, which
// the range fixes), so the search stays inside the range.
#include <QLineEdit>

namespace ui::data {

class DataSource;

class IncrementalSearch : public QLineEdit {
  Q_OBJECT
 public:
  explicit IncrementalSearch(QWidget* parent = nullptr);
  void setDataSource(DataSource* ds) { ds_ = ds; }
  DataSource* dataSource() const { return ds_; }
  // The field searched (matched without regard to case); not a field of the
  // active index: typing does nothing.
  void setSearchField(const QString& name) { field_ = name; }
  const QString& searchField() const { return field_; }
  // Runs the search for a text as typing it does; false when nothing was searched.
  bool search(const QString& text);

 private:
  DataSource* ds_ = nullptr;
  QString field_;
};

}  // namespace ui::data
