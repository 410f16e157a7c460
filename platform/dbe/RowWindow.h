#pragma once
// Random row access for grids over a cursor: row i of what the cursor shows
// (its table, index, range and filters, followed when they change), read in
// blocks of 64 rows. One per grid.
//
// Exact mode (no record filter): rowCount() is the number of rows in the
// range that pass the expression filter, counted once per refresh. A block
// next to a cached one is read by continuing from that block's edge key; a
// block far from every cached one (a scroll-bar drag, Ctrl+End) is read with
// an offset from the nearest end or cached block, then continued by key.
// A page of a grid spans one block or two, so a jump reads at most 128 rows
// (each row read costs a seek into the table: a jump reading two blocks of
// 128 rows cost as much as 100 look-ups by key).
//
// Lazy mode (a record filter is active): rows are appended as the view asks
// for them (canFetchMore/fetchMore, 128 per step); the filter runs here, on
// the fetched rows, never inside SQLite.
//
// Rows are not re-read on every paint. validate() compares the table's data
// version (commits of other programs) and this program's write counter, those
// of looked-up tables, and the cursor's order, range and filters with what
// the rows were read under; on a change it drops the rows and recounts, and
// the view keeps its position by row number. A block read after such a change
// went unnoticed is read fresh too, and takeChanged() then reports it.
//
// Calculated and lookup fields are computed per row when its block is read.
//
// The cursor must outlive the window.
#include "platform/dbe/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace dbe {

class Cursor;
struct Bookmark;
namespace detail {
struct CursorState;
}

class RowWindow {
 public:
  static constexpr int kBlockRows = 64;
  static constexpr int kFetchRows = 128;   // lazy mode: rows per step

  explicit RowWindow(Cursor& cursor);
  ~RowWindow();
  RowWindow(const RowWindow&) = delete;
  RowWindow& operator=(const RowWindow&) = delete;

  Cursor& cursor() const;

  // A record filter is active: rows come in as they are fetched.
  bool lazy();

  // Exact mode: the rows the cursor shows. Lazy mode: the rows fetched so far.
  int64_t rowCount();
  // Lazy mode: more rows may follow.
  bool canFetchMore();
  // Lazy mode: appends up to `rows` rows; returns how many were added. When
  // the table changed since the rows were fetched, they are fetched again
  // first (takeChanged() then reports it).
  int fetchMore(int rows = kFetchRows);
  // Lazy mode: fetches to the end while keepGoing() says so (called after each
  // step; a long loop pumps messages and checks its abort flag there).
  // Returns false when stopped early.
  bool fetchAll(const std::function<bool()>& keepGoing = {});

  // Reads the block of row i when needed; false when there is no such row.
  bool hasRow(int64_t i);
  Bookmark bookmark(int64_t i);
  // The row number of a bookmark: exact mode finds it among the rows read or
  // counts the rows before it; lazy mode looks among the rows fetched so far.
  // nullopt when the row is not shown (or not fetched yet). `near`: a row
  // number the bookmark probably has (the cursor stepped from a neighbour);
  // its block is read first, which is cheaper than counting.
  std::optional<int64_t> indexOf(const Bookmark& b, int64_t near = -1);

  // See above. Returns true when rows were dropped.
  bool validate();
  // Drops every row and recounts (an explicit refresh of the view).
  void refresh();
  // True once after a fetch found the table changed and dropped the rows
  // (the row count may have changed with them).
  bool takeChanged();

  // While a RowScope lives, the cursor's fields (data, calculated and lookup)
  // read row i of the window instead of the cursor's own row, as a record
  // filter reads the row under test. The cursor must not be moved or edited
  // meanwhile, and no other row of the window is read.
  class RowScope {
   public:
    RowScope(RowWindow& w, int64_t row);
    ~RowScope();
    RowScope(const RowScope&) = delete;
    RowScope& operator=(const RowScope&) = delete;
    explicit operator bool() const { return active_; }

   private:
    RowWindow* w_;
    bool active_ = false;
  };

  // What the window has read, for benchmarks and tests.
  struct Stats {
    int64_t statements = 0;     // SELECTs run (counts included)
    int64_t rowsRead = 0;       // rows returned by them
    int64_t counts = 0;         // counting statements
    int64_t jumps = 0;          // blocks read with an offset
    int64_t continuations = 0;  // blocks read by key from a neighbour
    int64_t resets = 0;         // times the rows were dropped
  };
  const Stats& stats() const;
  void resetStats();

 private:
  struct Impl;
  // The cursor's table, order, range and filters (the window is the cursor's friend).
  static detail::CursorState& stateOf(Cursor& c);
  std::unique_ptr<Impl> d_;
};

}  // namespace dbe
