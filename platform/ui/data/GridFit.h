#pragma once
// Column widths that show each column's title and the rows in view without
// cutting them, within the grid's width.
#include <QList>

class QTableView;

namespace ui::data {

// The rule, for columns now `current` pixels wide that need `needed` for
// their title and contents: when every column can keep or grow to its need
// within `available`, it does (wider columns stay as wide); else when the
// needs fit, each column gets its need and the rest goes back to the columns
// that were wider; else the narrow columns stay whole and the widest share
// what is left equally.
QList<int> fittedWidths(const QList<int>& current, const QList<int>& needed, int available);

// The pixel widths the grid's columns take by that rule; hidden columns keep
// theirs.
QList<int> fittedColumnWidths(QTableView& grid);

// Sizes the grid's columns by that rule; a grid not shown yet is sized when
// it is shown.
void fitColumns(QTableView& grid);

// Runs `fit` on the grid now when it is shown, else once it is shown.
void whenShown(QTableView& grid, void (*fit)(QTableView&));

}  // namespace ui::data
