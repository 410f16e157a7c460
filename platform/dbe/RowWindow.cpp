// Grid access over a cursor: blocks of rows by number, read with the same
// per-level seeks as the cursor's own moves (see CursorNav.cpp), plus an
// offset for jumps and per-level counts for row numbers.
//
// Row numbers and the visible set. The rows the cursor shows are those of the
// range's equal prefix (fields 0..p-1 of the order) whose next order field p
// lies between the bounds' values at p, that pass the expression filter, less
// the rows at the very edges that lie outside a bound reaching deeper than p
// (counted per level, like the cursor's sequence numbers). Every statement
// names the active index and compares with its collations, so each part is
// one index seek or one walk along the index.
#include "platform/dbe/RowWindow.h"

#include "platform/dbe/CursorState.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>

namespace dbe {

using detail::CursorState;
using detail::Row;

namespace {

struct Entry {
  Row row;
  std::vector<Value> extra;   // calculated and lookup values
};

struct Block {
  std::vector<Entry> rows;
  uint64_t used = 0;
};

// What the rows were read under.
struct Signature {
  const void* handle = nullptr;
  uint64_t schemaGen = 0;
  int indexPos = -2;
  bool descending = false;
  bool rangeOn = false;
  std::vector<Value> low, high;
  int prefix = 0;
  bool filterOn = false;
  std::string filterSql;
  std::vector<Value> filterParams;
  bool recordFilterOn = false;
  size_t extras = 0;
};

// A statement being built: WHERE terms and their parameters.
struct Where {
  std::string sql;
  std::vector<Value> params;
  void add(const std::string& term) {
    if (!sql.empty()) sql += " AND ";
    sql += term;
  }
  void add(const std::string& term, const Value& v) {
    add(term);
    params.push_back(v);
  }
};

constexpr size_t kMaxBlocks = 32;

}  // namespace

struct RowWindow::Impl {
  Cursor* cursor = nullptr;
  Signature sig;
  bool known = false;   // sig and counts are current
  int64_t version = -1;
  uint64_t writes = 0;
  std::vector<std::pair<int64_t, uint64_t>> lookupVersions;
  bool lazyMode = false;

  // exact mode
  int64_t count = 0;
  int64_t edgeLow = 0, edgeHigh = 0;   // rows of the bounds' edge levels outside the range
  bool empty = false;                  // inverted range
  std::map<int64_t, Block> blocks;
  uint64_t clock = 0;

  // lazy mode
  std::vector<Entry> fetched;
  std::vector<Value> lazyKey;
  bool lazyStarted = false;
  bool lazyEnd = false;

  bool changed = false;
  int scopes = 0;
  struct Saved {
    Row cur;
    std::vector<Value> extra;
    bool hasRow;
    State state;
    const Row* testRow;
    Entry* entry;
    bool calcPending = false;
  };
  std::vector<Saved> saved;
  Stats stats;

  CursorState& st() { return RowWindow::stateOf(*cursor); }
  bool usable() { return cursor && cursor->isOpen(); }

  // ---- signature and versions ----

  Signature makeSig() {
    CursorState& s = st();
    Signature g;
    g.handle = s.h.get();
    g.schemaGen = s.h->schemaGeneration();
    g.indexPos = s.indexPos;
    g.descending = s.descending;
    g.rangeOn = s.rangeOn;
    if (s.rangeOn) {
      g.low = s.low;
      g.high = s.high;
      g.prefix = s.prefix;
    }
    g.filterOn = s.filterActive();
    if (g.filterOn) {
      g.filterSql = s.filterSql;
      g.filterParams = s.filterParams;
    }
    g.recordFilterOn = s.recordFilterActive();
    g.extras = s.extras.size();
    return g;
  }

  // The same as makeSig() == sig, without copying.
  bool sigMatches() {
    CursorState& s = st();
    if (sig.handle != s.h.get() || sig.schemaGen != s.h->schemaGeneration() || sig.indexPos != s.indexPos ||
        sig.descending != s.descending || sig.rangeOn != s.rangeOn || sig.filterOn != s.filterActive() ||
        sig.recordFilterOn != s.recordFilterActive() || sig.extras != s.extras.size())
      return false;
    if (s.rangeOn && (sig.prefix != s.prefix || sig.low != s.low || sig.high != s.high)) return false;
    if (sig.filterOn && (sig.filterSql != s.filterSql || sig.filterParams != s.filterParams)) return false;
    return true;
  }

  // One stamp for each look-up field; a table several look-ups read (the
  // names and database of a contact) is asked once: each question is a read
  // transaction of its own.
  std::vector<std::pair<int64_t, uint64_t>> lookupStamps() {
    std::vector<std::pair<int64_t, uint64_t>> out;
    std::vector<std::pair<detail::TableHandle*, int64_t>> asked;
    for (auto& x : st().extras) {
      if (!x.lookup || !x.lookup->handle) continue;
      detail::TableHandle* h = x.lookup->handle.get();
      auto it = std::find_if(asked.begin(), asked.end(), [h](const auto& a) { return a.first == h; });
      if (it == asked.end()) it = asked.insert(asked.end(), {h, h->dataVersion()});
      out.emplace_back(it->second, h->writeCount());
    }
    return out;
  }

  bool dataMoved() {
    CursorState& s = st();
    return s.h->dataVersion() != version || s.h->writeCount() != writes || lookupStamps() != lookupVersions;
  }

  // ---- SQL building blocks ----

  std::string col(int i) {
    CursorState& s = st();
    const int f = s.order[i].field;
    return f < 0 ? std::string("_rid") : detail::quoteIdent(s.h->fields()[f].name);
  }
  void eq(Where& w, int i, const Value& v) {
    CursorState& s = st();
    w.add(s.condSql(i, s.order[i].nullable ? "IS" : "="), v);
  }
  int p() { return st().rangeOn ? st().prefix : 0; }
  void prefixTerms(Where& w) {
    CursorState& s = st();
    for (int i = 0; i < p(); ++i) eq(w, i, s.low[i]);
  }
  void filterTerms(Where& w) {
    CursorState& s = st();
    if (!s.filterActive()) return;
    w.add("(" + s.filterSql + ")");
    w.params.insert(w.params.end(), s.filterParams.begin(), s.filterParams.end());
  }
  bool hasLevelP() { return p() < static_cast<int>(st().order.size()); }
  // Field p not below the low bound's value; false when there is no such bound.
  bool lowerTerm(Where& w) {
    CursorState& s = st();
    const int q = p();
    if (!s.rangeOn || !hasLevelP() || static_cast<int>(s.low.size()) <= q || detail::isNullStored(s.low[q])) return false;
    w.add(s.condSql(q, ">="), s.low[q]);
    return true;
  }
  // Field p not above the high bound's value.
  void upperTerm(Where& w, bool belowIsBounded) {
    CursorState& s = st();
    const int q = p();
    if (!s.rangeOn || !hasLevelP() || static_cast<int>(s.high.size()) <= q) return;
    if (detail::isNullStored(s.high[q])) {
      w.add(col(q) + " IS NULL");
    } else if (belowIsBounded || !s.order[q].nullable) {
      w.add(s.condSql(q, "<="), s.high[q]);
    } else {
      w.add("(" + s.condSql(q, "<=") + " OR " + col(q) + " IS NULL)");
      w.params.push_back(s.high[q]);
    }
  }
  Where visibleWhere() {
    Where w;
    prefixTerms(w);
    const bool lowered = lowerTerm(w);
    upperTerm(w, lowered);
    filterTerms(w);
    return w;
  }

  std::string from() { return " FROM data" + st().indexedBy; }

  int64_t runCount(const std::vector<Where>& parts) {
    if (parts.empty()) return 0;
    std::string sql = "SELECT ";
    std::vector<Value> params;
    for (size_t i = 0; i < parts.size(); ++i) {
      if (i) sql += " + ";
      sql += "(SELECT count(*)" + from() + (parts[i].sql.empty() ? std::string() : " WHERE " + parts[i].sql) + ")";
      params.insert(params.end(), parts[i].params.begin(), parts[i].params.end());
    }
    CursorState& s = st();
    sqlite3_stmt* stmt = s.h->prepare(sql);
    detail::StmtUse use(stmt);
    for (size_t i = 0; i < params.size(); ++i) detail::bindValue(stmt, static_cast<int>(i + 1), params[i]);
    if (sqlite3_step(stmt) != SQLITE_ROW) s.h->fail(sqlite3_extended_errcode(s.h->db()), "counting");
    ++stats.statements;
    ++stats.counts;
    return sqlite3_column_int64(stmt, 0);
  }

  std::vector<Row> runRows(const std::string& sql, const std::vector<Value>& params) {
    CursorState& s = st();
    sqlite3_stmt* stmt = s.h->prepare(sql);
    detail::StmtUse use(stmt);
    for (size_t i = 0; i < params.size(); ++i) detail::bindValue(stmt, static_cast<int>(i + 1), params[i]);
    const int ncols = static_cast<int>(s.h->fields().size());
    std::vector<Row> rows;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      Row r;
      r.rid = sqlite3_column_int64(stmt, 0);
      r.v.reserve(ncols);
      for (int c = 0; c < ncols; ++c) r.v.push_back(detail::columnValue(stmt, c + 1));
      rows.push_back(std::move(r));
    }
    if (rc != SQLITE_DONE) s.h->fail(sqlite3_extended_errcode(s.h->db()), "reading");
    ++stats.statements;
    stats.rowsRead += static_cast<int64_t>(rows.size());
    return rows;
  }

  // Rows of a bound's edge levels (below `low` or above `high` on the fields
  // after p, with field p equal to the bound's).
  int64_t edgeCount(bool lowSide) {
    CursorState& s = st();
    if (!s.rangeOn) return 0;
    const auto& b = lowSide ? s.low : s.high;
    const int q = p();
    std::vector<Where> parts;
    for (int L = q + 1; L < static_cast<int>(b.size()); ++L) {
      Where w;
      prefixTerms(w);
      for (int i = q; i < L; ++i) eq(w, i, b[i]);
      if (lowSide) {
        if (detail::isNullStored(b[L])) continue;
        Where lt = w;
        lt.add(s.condSql(L, "<"), b[L]);
        filterTerms(lt);
        parts.push_back(std::move(lt));
        if (s.order[L].nullable) {
          w.add(col(L) + " IS NULL");
          filterTerms(w);
          parts.push_back(std::move(w));
        }
      } else {
        if (detail::isNullStored(b[L])) w.add(col(L) + " IS NOT NULL");
        else w.add(s.condSql(L, ">"), b[L]);
        filterTerms(w);
        parts.push_back(std::move(w));
      }
    }
    return runCount(parts);
  }

  bool rangeInverted() {
    CursorState& s = st();
    const int q = p();
    if (!s.rangeOn || !hasLevelP()) return false;
    if (static_cast<int>(s.low.size()) <= q || static_cast<int>(s.high.size()) <= q) return false;
    return detail::compareStored(s.low[q], s.high[q], s.order[q].nocase) > 0;
  }

  // Visible rows before an order key, in index (ascending) order.
  int64_t ascendingBefore(const std::vector<Value>& key) {
    CursorState& s = st();
    const int q = p();
    std::vector<Where> parts;
    for (int L = q; L < static_cast<int>(key.size()); ++L) {
      if (detail::isNullStored(key[L])) continue;
      Where w;
      prefixTerms(w);
      for (int i = q; i < L; ++i) eq(w, i, key[i]);
      Where lt = w;
      bool lowered = false;
      if (L == q) lowered = lowerTerm(lt);
      lt.add(s.condSql(L, "<"), key[L]);
      filterTerms(lt);
      parts.push_back(std::move(lt));
      if (s.order[L].nullable && !lowered) {
        w.add(col(L) + " IS NULL");
        filterTerms(w);
        parts.push_back(std::move(w));
      }
    }
    return runCount(parts) - edgeLow;
  }

  // Rows from the start of the visible set in one direction (`up`: index
  // order), skipping `skip` visible rows.
  std::vector<Row> readFromEnd(bool up, int64_t skip, int n) {
    CursorState& s = st();
    Where w = visibleWhere();
    const int64_t edge = up ? edgeLow : edgeHigh;
    std::string sql = "SELECT " + s.h->selectColumns() + from();
    if (!w.sql.empty()) sql += " WHERE " + w.sql;
    sql += " ORDER BY " + (up ? s.orderAsc : s.orderDesc) + " LIMIT ? OFFSET ?";
    w.params.push_back(Value(int64_t{n}));
    w.params.push_back(Value(edge + skip));
    return cutAtEnd(runRows(sql, w.params), up);
  }

  // Rows strictly after `key` in one direction, skipping `skip` rows: one
  // sub-query per key level, deepest first, in order.
  std::vector<Row> readAfter(bool up, const std::vector<Value>& key, int64_t skip, int n) {
    CursorState& s = st();
    const int q = p();
    const std::string ord = up ? s.orderAsc : s.orderDesc;
    const std::string cols = s.h->selectColumns();
    std::vector<Where> subs;
    for (int L = static_cast<int>(key.size()) - 1; L >= q; --L) {
      Where w;
      prefixTerms(w);
      for (int i = q; i < L; ++i) eq(w, i, key[i]);
      const Value& v = key[L];
      if (up) {
        if (detail::isNullStored(v)) w.add(col(L) + " IS NOT NULL");
        else w.add(s.condSql(L, ">"), v);
        if (L == q) upperTerm(w, true);
        filterTerms(w);
        subs.push_back(std::move(w));
      } else {
        if (detail::isNullStored(v)) continue;
        Where lt = w;
        bool lowered = false;
        lt.add(s.condSql(L, "<"), v);
        if (L == q) lowered = lowerTerm(lt);
        filterTerms(lt);
        subs.push_back(std::move(lt));
        if (s.order[L].nullable && !lowered) {
          w.add(col(L) + " IS NULL");
          filterTerms(w);
          subs.push_back(std::move(w));
        }
      }
    }
    if (subs.empty()) return {};
    std::string sql;
    std::vector<Value> params;
    for (size_t i = 0; i < subs.size(); ++i) {
      sql += i == 0 ? "SELECT * FROM (" : " UNION ALL SELECT * FROM (";
      sql += "SELECT " + cols + from();
      if (!subs[i].sql.empty()) sql += " WHERE " + subs[i].sql;
      sql += " ORDER BY " + ord + " LIMIT ?)";
      params.insert(params.end(), subs[i].params.begin(), subs[i].params.end());
      params.push_back(Value(skip + n));
    }
    sql += " LIMIT ? OFFSET ?";
    params.push_back(Value(int64_t{n}));
    params.push_back(Value(skip));
    return cutAtEnd(runRows(sql, params), up);
  }

  // Drops the rows past the range's far bound (checked on the fields after p).
  std::vector<Row> cutAtEnd(std::vector<Row> rows, bool up) {
    CursorState& s = st();
    for (size_t i = 0; i < rows.size(); ++i)
      if (!s.withinEnd(rows[i], up)) {
        rows.resize(i);
        break;
      }
    return rows;
  }

  // ---- calculated fields ----

  Entry makeEntry(Row r) {
    Entry e;
    e.row = std::move(r);
    CursorState& s = st();
    if (s.extras.empty()) return e;
    // Present the row as the cursor's own while its onCalcFields runs.
    struct Swap {
      CursorState& s;
      Row& row;
      std::vector<Value> extra;
      bool hasRow;
      State state;
      const Row* testRow;
      bool calcPending;
      Swap(CursorState& st, Row& r)
          : s(st), row(r), extra(st.extraVals), hasRow(st.hasRow), state(st.state), testRow(st.testRow),
            calcPending(st.calcPending) {
        std::swap(s.cur, row);
        s.hasRow = true;
        s.state = State::Browse;
        s.testRow = nullptr;
      }
      ~Swap() {
        std::swap(s.cur, row);
        s.extraVals.swap(extra);
        s.hasRow = hasRow;
        s.state = state;
        s.testRow = testRow;
        s.calcPending = calcPending;
      }
    };
    {
      Swap swap(s, e.row);
      s.calcFields();
      s.ensureCalc();
      e.extra = s.extraVals;
    }
    return e;
  }

  // ---- state ----

  void reset() {
    ++stats.resets;
    blocks.clear();
    const size_t hadLazy = fetched.size();
    fetched.clear();
    lazyKey.clear();
    lazyStarted = lazyEnd = false;
    count = edgeLow = edgeHigh = 0;
    empty = false;
    known = false;
    if (!usable()) return;
    CursorState& s = st();
    sig = makeSig();
    version = s.h->dataVersion();
    writes = s.h->writeCount();
    lookupVersions = lookupStamps();
    lazyMode = sig.recordFilterOn;
    known = true;
    // Looked-up values are read again with the rows.
    for (auto& x : s.extras)
      if (x.lookup) x.lookup->cache.clear();
    empty = rangeInverted();
    if (empty) {
      lazyEnd = true;
      return;
    }
    edgeLow = edgeCount(true);
    edgeHigh = edgeCount(false);
    if (lazyMode) {
      // Keep the view where it was: fetch as many rows as it had.
      while (fetched.size() < std::max<size_t>(hadLazy, 1) && !lazyEnd) fetchLazy(kFetchRows);
      return;
    }
    Where w = visibleWhere();
    count = std::max<int64_t>(0, runCount({w}) - edgeLow - edgeHigh);
  }

  void ensure() {
    if (scopes > 0) return;   // a RowScope holds a row: nothing is dropped under it
    if (!usable()) {
      if (known || !blocks.empty() || !fetched.empty()) {
        blocks.clear();
        fetched.clear();
        count = 0;
        known = false;
      }
      return;
    }
    st().beginOp();
    if (!known) {
      reset();
    } else if (!sigMatches()) {
      reset();
      changed = true;
    }
  }

  bool validate() {
    if (scopes > 0) return false;
    if (!usable()) {
      const bool had = known;
      ensure();
      return had;
    }
    st().beginOp();
    if (!known || !sigMatches() || dataMoved()) {
      reset();
      return true;
    }
    return false;
  }

  // ---- lazy mode ----

  int fetchLazy(int want) {
    if (lazyEnd) return 0;
    CursorState& s = st();
    const bool up = !s.descending;
    int added = 0;
    while (added < want && !lazyEnd) {
      const int n = kFetchRows;
      std::vector<Row> rows = lazyStarted ? readAfter(up, lazyKey, 0, n) : readFromEnd(up, 0, n);
      const bool full = static_cast<int>(rows.size()) == n;
      lazyStarted = true;
      size_t i = 0;
      for (; i < rows.size() && added < want; ++i) {
        lazyKey = s.orderKey(rows[i]);
        if (s.passesRecordFilter(rows[i])) {
          fetched.push_back(makeEntry(std::move(rows[i])));
          ++added;
        }
      }
      if (!full && i == rows.size()) lazyEnd = true;
    }
    return added;
  }

  // ---- exact mode ----

  void evict(int64_t keep) {
    while (blocks.size() > kMaxBlocks) {
      auto victim = blocks.end();
      for (auto it = blocks.begin(); it != blocks.end(); ++it)
        if (it->first != keep && (victim == blocks.end() || it->second.used < victim->second.used)) victim = it;
      if (victim == blocks.end()) return;
      blocks.erase(victim);
    }
  }

  Block* loadBlock(int64_t b) {
    auto it = blocks.find(b);
    if (it != blocks.end()) {
      it->second.used = ++clock;
      return &it->second;
    }
    if (scopes > 0) return nullptr;   // a RowScope holds a row of the window
    if (dataMoved()) {
      reset();
      changed = true;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
      const int64_t first = b * kBlockRows;
      if (first < 0 || first >= count) return nullptr;
      const int n = static_cast<int>(std::min<int64_t>(kBlockRows, count - first));
      std::vector<Row> rows = readBlock(b, first, n);
      if (static_cast<int>(rows.size()) == n) {
        Block blk;
        blk.rows.reserve(rows.size());
        for (auto& r : rows) blk.rows.push_back(makeEntry(std::move(r)));
        blk.used = ++clock;
        Block& placed = blocks[b] = std::move(blk);
        evict(b);
        return &placed;
      }
      // The table changed under the count: read it again from scratch.
      reset();
      changed = true;
    }
    return nullptr;
  }

  // Rows first..first+n-1 (visible order) of block b, from the cheapest start:
  // either end of the visible set or the nearest cached block.
  std::vector<Row> readBlock(int64_t b, int64_t first, int n) {
    CursorState& s = st();
    const bool up = !s.descending;   // visible order in index terms
    const int64_t last = first + n - 1;
    int64_t best = first;            // rows skipped from the start
    int how = 0;                     // 0 start, 1 end, 2 after a block, 3 before a block
    const int64_t fromEnd = count - 1 - last;
    if (fromEnd < best) {
      best = fromEnd;
      how = 1;
    }
    const Block* anchor = nullptr;
    for (const auto& [nb, blk] : blocks) {
      if (blk.rows.empty()) continue;
      if (nb < b) {
        const int64_t edge = nb * kBlockRows + static_cast<int64_t>(blk.rows.size()) - 1;
        if (first - edge - 1 < best) {
          best = first - edge - 1;
          how = 2;
          anchor = &blk;
        }
      } else if (nb > b) {
        const int64_t edge = nb * kBlockRows;
        if (edge - last - 1 < best) {
          best = edge - last - 1;
          how = 3;
          anchor = &blk;
        }
      }
    }
    std::vector<Row> rows;
    switch (how) {
      case 0:
        rows = readFromEnd(up, best, n);
        break;
      case 1:
        rows = readFromEnd(!up, best, n);
        std::reverse(rows.begin(), rows.end());
        break;
      case 2:
        rows = readAfter(up, s.orderKey(anchor->rows.back().row), best, n);
        break;
      default:
        rows = readAfter(!up, s.orderKey(anchor->rows.front().row), best, n);
        std::reverse(rows.begin(), rows.end());
        break;
    }
    if (best == 0) ++stats.continuations;
    else ++stats.jumps;
    return rows;
  }

  Entry* entry(int64_t i) {
    ensure();
    if (!known || i < 0) return nullptr;
    if (lazyMode) {
      if (i >= static_cast<int64_t>(fetched.size())) return nullptr;
      return &fetched[static_cast<size_t>(i)];
    }
    if (i >= count) return nullptr;
    const int64_t b = i / kBlockRows;
    Block* blk = loadBlock(b);
    if (!blk) return nullptr;
    const size_t at = static_cast<size_t>(i - b * kBlockRows);
    return at < blk->rows.size() ? &blk->rows[at] : nullptr;
  }
};

// ==== RowWindow ===================================================================================

CursorState& RowWindow::stateOf(Cursor& c) { return *c.s_; }

RowWindow::RowWindow(Cursor& cursor) : d_(std::make_unique<Impl>()) { d_->cursor = &cursor; }

RowWindow::~RowWindow() = default;

Cursor& RowWindow::cursor() const { return *d_->cursor; }

bool RowWindow::lazy() {
  d_->ensure();
  return d_->known && d_->lazyMode;
}

int64_t RowWindow::rowCount() {
  d_->ensure();
  if (!d_->known) return 0;
  return d_->lazyMode ? static_cast<int64_t>(d_->fetched.size()) : d_->count;
}

bool RowWindow::canFetchMore() {
  d_->ensure();
  return d_->known && d_->lazyMode && !d_->lazyEnd;
}

int RowWindow::fetchMore(int rows) {
  Impl& d = *d_;
  d.ensure();
  if (!d.known || !d.lazyMode || d.scopes > 0) return 0;
  if (d.dataMoved()) {
    // The rows fetched so far are read again first.
    const int64_t before = static_cast<int64_t>(d.fetched.size());
    d.reset();
    d.changed = true;
    if (static_cast<int64_t>(d.fetched.size()) > before) return 0;
  }
  return d.fetchLazy(std::max(1, rows));
}

bool RowWindow::fetchAll(const std::function<bool()>& keepGoing) {
  while (canFetchMore()) {
    fetchMore(kFetchRows);
    if (keepGoing && !keepGoing()) return !canFetchMore();
  }
  return true;
}

bool RowWindow::hasRow(int64_t i) { return d_->entry(i) != nullptr; }

Bookmark RowWindow::bookmark(int64_t i) {
  const Entry* e = d_->entry(i);
  return Bookmark{e ? e->row.rid : 0};
}

std::optional<int64_t> RowWindow::indexOf(const Bookmark& b, int64_t near) {
  Impl& d = *d_;
  d.ensure();
  if (!d.known || !b.valid()) return std::nullopt;
  if (d.lazyMode) {
    for (size_t i = 0; i < d.fetched.size(); ++i)
      if (d.fetched[i].row.rid == b.rid) return static_cast<int64_t>(i);
    return std::nullopt;
  }
  // A row read already needs no statement.
  auto cached = [&]() -> std::optional<int64_t> {
    for (const auto& [nb, blk] : d.blocks)
      for (size_t i = 0; i < blk.rows.size(); ++i)
        if (blk.rows[i].row.rid == b.rid) return nb * kBlockRows + static_cast<int64_t>(i);
    return std::nullopt;
  };
  if (auto at = cached()) return at;
  if (near >= 0 && near < d.count && d.scopes == 0 && !d.blocks.count(near / kBlockRows)) {
    if (d.entry(near)) {
      if (auto at = cached()) return at;
    }
  }
  CursorState& s = d.st();
  auto r = s.readRow(b.rid, true);
  ++d.stats.statements;
  if (!r || !s.inRange(*r) || d.empty) return std::nullopt;
  const int64_t asc = d.ascendingBefore(s.orderKey(*r));
  const int64_t pos = s.descending ? d.count - 1 - asc : asc;
  if (pos < 0 || pos >= d.count) return std::nullopt;
  return pos;
}

bool RowWindow::validate() { return d_->validate(); }

void RowWindow::refresh() {
  d_->ensure();
  if (d_->usable() && d_->scopes == 0) d_->reset();
}

bool RowWindow::takeChanged() {
  const bool c = d_->changed;
  d_->changed = false;
  return c;
}

const RowWindow::Stats& RowWindow::stats() const { return d_->stats; }
void RowWindow::resetStats() { d_->stats = Stats{}; }

// ---- RowScope ----

RowWindow::RowScope::RowScope(RowWindow& w, int64_t row) : w_(&w) {
  Impl& d = *w.d_;
  Entry* e = d.entry(row);
  if (!e) return;
  CursorState& s = d.st();
  Impl::Saved sv{Row{}, {}, s.hasRow, s.state, s.testRow, e, s.calcPending};
  s.calcPending = false;   // the entry's values were worked out when it was read
  std::swap(sv.cur, s.cur);
  std::swap(s.cur, e->row);
  sv.extra.swap(s.extraVals);
  s.extraVals.swap(e->extra);
  s.hasRow = true;
  s.state = State::Browse;
  s.testRow = nullptr;
  d.saved.push_back(std::move(sv));
  ++d.scopes;
  active_ = true;
}

RowWindow::RowScope::~RowScope() {
  if (!active_) return;
  Impl& d = *w_->d_;
  Impl::Saved sv = std::move(d.saved.back());
  d.saved.pop_back();
  --d.scopes;
  if (!d.cursor) return;
  CursorState& s = d.st();
  std::swap(s.cur, sv.entry->row);
  std::swap(s.cur, sv.cur);
  s.extraVals.swap(sv.entry->extra);
  s.extraVals.swap(sv.extra);
  s.hasRow = sv.hasRow;
  s.state = sv.state;
  s.testRow = sv.testRow;
  s.calcPending = sv.calcPending;
}

}  // namespace dbe
