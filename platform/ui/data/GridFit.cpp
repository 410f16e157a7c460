/*
 * Fits a grid's column widths: fitColumns passes a sizing step to whenShown, which runs it now on
 * a visible grid or else leaves a FitOnShow child that runs it on the first Show; the step gathers
 * the shown columns' widths and needs and applies fittedWidths.
 */
#include "platform/ui/data/GridFit.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>

namespace ui::data {
namespace {

const char* const kWatcherName = "ombrexFitOnShow";

// Runs a fit once, when the grid is first shown.
class FitOnShow : public QObject {
 public:
  FitOnShow(QTableView& grid, void (*fit)(QTableView&)) : QObject(&grid), grid_(grid), fit_(fit) {
    setObjectName(QLatin1String(kWatcherName));
    grid.installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &grid_ && event->type() == QEvent::Show) {
      // Unhooked and deleted later before fit runs, so the fit happens once.
      grid_.removeEventFilter(this);
      deleteLater();
      fit_(grid_);
    }
    // False lets the grid still get its Show event.
    return false;
  }

 private:
  QTableView& grid_;
  void (*fit_)(QTableView&);
};

}  // namespace

QList<int> fittedWidths(const QList<int>& current, const QList<int>& needed, int available) {
  const int n = static_cast<int>(current.size());
  QList<int> need(n, 0);
  long grown = 0, bare = 0, spare = 0;
  for (int i = 0; i < n; ++i) {
    // A column without an entry in needed needs 0.
    need[i] = i < needed.size() ? needed[i] : 0;
    grown += std::max(current[i], need[i]);
    bare += need[i];
    spare += std::max(0, current[i] - need[i]);
  }
  QList<int> out = current;
  if (grown <= available) {
    // Room for all: columns only grow.
    for (int i = 0; i < n; ++i) out[i] = std::max(current[i], need[i]);
  } else if (bare <= available) {
    // Each column gets what it needs; the rest goes back to the columns that
    // were wider than that.
    const long rest = available - bare;
    // Example: current (100, 50), needs (80, 70), available 160: rest 10, spare 20, giving (90,
    // 70); truncated shares can leave a few pixels unused.
    for (int i = 0; i < n; ++i)
      out[i] = need[i] + (spare > 0 ? static_cast<int>(std::max(0, current[i] - need[i]) * rest / spare) : 0);
  } else {
    // Not all fits: narrow columns stay whole and the widest share the rest
    // equally (the highest cap that fits).
    QList<int> sorted = need;
    std::sort(sorted.begin(), sorted.end());
    long used = 0;
    int cap = 0;
    // Example: needs (20, 80, 90), available 150: 20 fits whole (60 ≤ 150), then 20 + 80·2 > 150,
    // so cap = (150 − 20)/2 = 65, giving (20, 65, 65); as the needs sum past available, the loop
    // always breaks.
    for (int i = 0; i < n; ++i) {
      const int left = n - i;
      if (used + static_cast<long>(sorted[i]) * left > available) {
        cap = static_cast<int>(std::max(0L, (available - used) / left));
        break;
      }
      used += sorted[i];
    }
    for (int i = 0; i < n; ++i) out[i] = std::min(need[i], cap);
  }
  return out;
}

QList<int> fittedColumnWidths(QTableView& grid) {
  const int columns = grid.model() ? grid.model()->columnCount() : 0;
  QList<int> out, shown, current, needed;
  const QAbstractItemView& view = grid;   // its size hints are public there
  for (int c = 0; c < columns; ++c) {
    out << grid.columnWidth(c);
    if (grid.isColumnHidden(c)) continue;
    shown << c;
    current << out[c];
    const int title = grid.horizontalHeader()->isHidden() ? 0 : grid.horizontalHeader()->sectionSizeHint(c);
    needed << std::max(title, view.sizeHintForColumn(c));
  }
  const QList<int> fitted = fittedWidths(current, needed, grid.viewport()->width());
  // fitted lines up with shown, not with column numbers.
  for (int i = 0; i < shown.size(); ++i) out[shown[i]] = fitted[i];
  return out;
}

void whenShown(QTableView& grid, void (*fit)(QTableView&)) {
  if (grid.isVisible()) {
    fit(grid);
    return;
  }
  // A watcher left by an earlier call is dropped, so only the newest fit waits.
  delete grid.findChild<QObject*>(QLatin1String(kWatcherName), Qt::FindDirectChildrenOnly);
  new FitOnShow(grid, fit);
}

void fitColumns(QTableView& grid) {
  whenShown(grid, [](QTableView& g) {
    const QList<int> widths = fittedColumnWidths(g);
    for (int c = 0; c < widths.size(); ++c)
      if (!g.isColumnHidden(c) && widths[c] != g.columnWidth(c)) g.setColumnWidth(c, widths[c]);
  });
}

}  // namespace ui::data
