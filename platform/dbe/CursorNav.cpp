// Seeks of a cursor over its index.
//
// The cursor's position is the order key of its row (index fields, the
// primary-key fields after them, the row id when those do not make the order
// total). A move is one statement from that key: a UNION ALL of one seek per
// key level, deepest level first, each an equality prefix plus one strict
// comparison, so SQLite answers every part with one index seek wherever the
// key lies. Row-value or OR-combined comparisons are never used: the planner
// turns them into scans from the start of the range.
//
// NULL (the blank of non-text fields) sorts first. "After a NULL" is
// IS NOT NULL; "before a value" is split into "< value" and "IS NULL" (in
// that order when walking down), because an OR of the two falls back to a
// scan. Text is never NULL. Every comparison carries the index column's
// collation, else the index would not be used.
//
// The range's equal prefix is added to every seek; the other bounds are
// checked here on the returned rows (and bound the first free level, which
// keeps filtered seeks from running past the range).
#include "platform/dbe/CursorState.h"

#include "platform/dbe/FilterExpr.h"
#include "platform/dbe/Session.h"

#include <sqlite3.h>

namespace dbe::detail {

namespace {
const Value kNullValue;

void andWith(std::string& where, const std::string& cond) {
  if (!where.empty()) where += " AND ";
  where += cond;
}
}  // namespace

void CursorState::requireOpen() const {
  if (state == State::Inactive) throw InvalidState("The table " + requested + " is not open.", fileName);
}

// ---- order -------------------------------------------------------------------------------

void CursorState::resolveOrder() {
  shapes.clear();
  walkSelect.clear();   // the order's fields are always read
  const auto& fields = h->fields();
  const int keyCount = h->schema().keyFieldCount;
  std::vector<OrderCol> cols;
  std::string by;
  int width = 0;
  bool desc = false;
  auto col = [&](int f, bool ci) {
    OrderCol c;
    c.field = f;
    c.text = isTextType(fields[f].type);
    c.nocase = ci && c.text;
    c.nullable = !c.text;
    return c;
  };
  if (wantIndex.empty()) {
    if (keyCount > 0) {
      for (int i = 0; i < keyCount; ++i) cols.push_back(col(i, false));
      by = " INDEXED BY pk";
    } else {
      cols.push_back(OrderCol{});
      by = " NOT INDEXED";
    }
    width = keyCount;
    indexPos = -1;
  } else {
    const int pos = h->indexIndex(wantIndex);
    if (pos < 0) throw IndexNotFound("Index " + wantIndex + " does not exist on " + fileName + ".", fileName);
    const IndexInfo& info = h->indexes()[pos];
    for (int f : info.fieldPos) cols.push_back(col(f, info.def.caseInsensitive));
    width = static_cast<int>(info.fieldPos.size());
    bool total = info.def.unique;
    if (!info.def.unique && keyCount > 0) {
      total = true;
      for (int i = 0; i < keyCount; ++i) {
        bool among = false;
        for (int f : info.fieldPos) among = among || f == i;
        if (!among) cols.push_back(col(i, false));
        else if (info.def.caseInsensitive && isTextType(fields[i].type)) total = false;
      }
    }
    if (!total) cols.push_back(OrderCol{});
    by = " INDEXED BY " + quoteIdent(info.sqlName);
    desc = info.def.descending;
    indexPos = pos;
    wantIndex = info.def.name;
  }
  std::string asc, dsc;
  for (const auto& c : cols) {
    std::string term = c.field < 0 ? std::string("_rid") : quoteIdent(fields[c.field].name);
    if (c.text) term += c.nocase ? " COLLATE NOCASE" : " COLLATE BINARY";
    if (!asc.empty()) {
      asc += ", ";
      dsc += ", ";
    }
    asc += term;
    dsc += term + " DESC";
  }
  order = std::move(cols);
  indexFieldCount = width;
  indexedBy = std::move(by);
  orderAsc = std::move(asc);
  orderDesc = std::move(dsc);
  descending = desc;
}

void CursorState::applyRangeValues() {
  if (!rangeOn) {
    low.clear();
    high.clear();
    prefix = 0;
    return;
  }
  if (static_cast<int>(rangeLowIn.size()) > indexFieldCount || static_cast<int>(rangeHighIn.size()) > indexFieldCount)
    throw InvalidState("The range names more fields than index " + (wantIndex.empty() ? std::string("(primary)") : wantIndex) +
                           " has.",
                       fileName);
  const auto& fmt = Session::instance().dateFormats();
  std::vector<Value> lo, hi;
  for (size_t i = 0; i < rangeLowIn.size(); ++i) lo.push_back(toStorage(rangeLowIn[i], h->fields()[order[i].field], fmt));
  for (size_t i = 0; i < rangeHighIn.size(); ++i)
    hi.push_back(toStorage(rangeHighIn[i], h->fields()[order[i].field], fmt));
  int p = 0;
  while (p < static_cast<int>(std::min(lo.size(), hi.size())) && compareStored(lo[p], hi[p], order[p].nocase) == 0) ++p;
  low = std::move(lo);
  high = std::move(hi);
  prefix = p;
}

void CursorState::compileFilter() {
  shapes.clear();
  if (filterText.empty()) {
    filterSql.clear();
    filterParams.clear();
    return;
  }
  CompiledFilter cf = dbe::compileFilter(filterText, h->fields(), Session::instance().dateFormats());
  filterSql = std::move(cf.sql);
  filterParams = std::move(cf.params);
}

Prefix CursorState::rangePrefix() const {
  Prefix p;
  if (!rangeOn) return p;
  p.count = prefix;
  p.values.assign(low.begin(), low.begin() + prefix);
  return p;
}

const Value& CursorState::orderValue(const Row& r, int i) const {
  const int f = order[i].field;
  if (f >= 0) return r.v[f];
  static thread_local Value rid;
  rid = r.rid;
  return rid;
}

std::vector<Value> CursorState::orderKey(const Row& r) const {
  std::vector<Value> key;
  orderKeyInto(r, key);
  return key;
}

void CursorState::orderKeyInto(const Row& r, std::vector<Value>& key) const {
  key.resize(order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    const int f = order[i].field;
    if (f < 0) key[i] = r.rid;
    else key[i] = r.v[static_cast<size_t>(f)];
  }
}

int CursorState::compareToBound(const Row& r, const std::vector<Value>& bound) const {
  for (size_t i = 0; i < bound.size(); ++i) {
    const int c = compareStored(orderValue(r, static_cast<int>(i)), bound[i], order[i].nocase);
    if (c) return c;
  }
  return 0;
}

bool CursorState::withinEnd(const Row& r, bool up) const {
  if (!rangeOn) return true;
  return up ? compareToBound(r, high) <= 0 : compareToBound(r, low) >= 0;
}

bool CursorState::inRange(const Row& r) const {
  return !rangeOn || (compareToBound(r, low) >= 0 && compareToBound(r, high) <= 0);
}

bool CursorState::passesRecordFilter(const Row& r) {
  if (!recordFilterActive()) return true;
  struct Reset {
    const Row*& p;
    ~Reset() { p = nullptr; }
  } reset{testRow};
  testRow = &r;
  return recordFilter(RowView(self));
}

// ---- SQL ---------------------------------------------------------------------------------

std::string CursorState::condSql(int i, const char* op) const {
  const OrderCol& c = order[i];
  std::string s = c.field < 0 ? std::string("_rid") : quoteIdent(h->fields()[c.field].name);
  s += ' ';
  s += op;
  s += " ?";
  if (c.text) s += c.nocase ? " COLLATE NOCASE" : " COLLATE BINARY";
  return s;
}

namespace {
// Equality on an order column: '=' with the collation for text and the row
// id, IS for columns that may hold NULL.
void addEq(const CursorState& s, std::string& w, std::vector<Value>& ps, int i, const Value& v) {
  const OrderCol& c = s.order[i];
  andWith(w, s.condSql(i, c.nullable ? "IS" : "="));
  ps.push_back(v);
}
std::string colName(const CursorState& s, int i) {
  const OrderCol& c = s.order[i];
  return c.field < 0 ? std::string("_rid") : quoteIdent(s.h->fields()[c.field].name);
}
}  // namespace

std::vector<Row> CursorState::fetch(bool up, const Prefix& pre, const std::vector<Value>& key, bool inclusive,
                                    int limit, const ExtraPred* extra, bool boundOpt) {
  const int p = pre.count;
  const int k = static_cast<int>(key.size());
  // Every key column fixed: a start seek reads the prefix's first row; a step
  // from a row has nowhere to go.
  if (k <= p && !inclusive) return {};
  const bool upBound = boundOpt && rangeOn && static_cast<int>(high.size()) > p && p < static_cast<int>(order.size()) &&
                       !isNullStored(high[p]);
  const bool downBound = boundOpt && rangeOn && static_cast<int>(low.size()) > p && p < static_cast<int>(order.size()) &&
                         !isNullStored(low[p]);

  // The statement's text depends only on this shape; the values are bound.
  std::string shape;
  shape.reserve(24 + k);
  shape += static_cast<char>(up);
  shape += static_cast<char>(inclusive);
  shape += static_cast<char>(p);
  shape += static_cast<char>(k);
  shape.append(reinterpret_cast<const char*>(&limit), sizeof limit);
  shape += static_cast<char>(upBound);
  shape += static_cast<char>(downBound);
  shape += static_cast<char>(filterActive());
  shape += static_cast<char>(deepestLevelOnly);
  for (int L = p; L < k; ++L) shape += static_cast<char>(isNullStored(key[L]));
  if (extra) {
    shape += '\x01';
    shape += extra->sql;
  }
  sqlite3_stmt* cached = nullptr;
  if (auto it = shapes.find(shape); it != shapes.end() && it->second.generation == h->statementGeneration())
    cached = it->second.st;
  const bool build = cached == nullptr;

  std::string sql, single, where;
  std::vector<const Value*>& params = scratchParams;
  std::vector<const Value*>& level = scratchLevel;
  params.clear();
  int subs = 0;
  const std::string lim = build ? std::to_string(limit) : std::string();
  auto cond = [&](auto&& text, const Value* v) {
    if (build) andWith(where, text());
    if (v) level.push_back(v);
  };
  auto startLevel = [&]() {
    where.clear();
    level.clear();
    for (int i = 0; i < p; ++i)
      cond([&] { return condSql(i, order[i].nullable ? "IS" : "="); }, &pre.values[i]);
  };
  auto emit = [&](const std::string& w, const std::vector<const Value*>& ps) {
    params.insert(params.end(), ps.begin(), ps.end());
    if (filterActive())
      for (const auto& v : filterParams) params.push_back(&v);
    if (extra)
      for (const auto& v : extra->params) params.push_back(&v);
    ++subs;
    if (!build) return;
    std::string full = w;
    if (filterActive()) andWith(full, "(" + filterSql + ")");
    if (extra && !extra->sql.empty()) andWith(full, "(" + extra->sql + ")");
    std::string sub = "SELECT " + fetchColumns() + " FROM data" + indexedBy;
    if (!full.empty()) sub += " WHERE " + full;
    sub += " ORDER BY " + (up ? orderAsc : orderDesc) + " LIMIT " + lim;
    sql += subs == 1 ? "SELECT * FROM (" : " UNION ALL SELECT * FROM (";
    sql += sub;
    sql += ")";
    single = std::move(sub);
  };

  if (k <= p) {
    startLevel();
    if (up && upBound && !order[p].nullable)   // "<=" would also drop the NULLs
      cond([&] { return condSql(p, "<="); }, &high[p]);
    if (!up && downBound) cond([&] { return condSql(p, ">="); }, &low[p]);
    emit(where, level);
  } else {
    const int lowest = deepestLevelOnly ? k - 1 : p;
    for (int L = k - 1; L >= lowest; --L) {
      startLevel();
      for (int i = p; i < L; ++i) cond([&] { return condSql(i, order[i].nullable ? "IS" : "="); }, &key[i]);
      const Value& v = key[L];
      const bool incl = inclusive && L == k - 1;
      if (up) {
        const bool keepsNulls = isNullStored(v) && incl;
        if (isNullStored(v)) {
          if (!incl) cond([&] { return colName(*this, L) + " IS NOT NULL"; }, nullptr);
        } else {
          cond([&] { return condSql(L, incl ? ">=" : ">"); }, &v);
        }
        if (L == p && upBound && !(keepsNulls && order[L].nullable)) cond([&] { return condSql(p, "<="); }, &high[p]);
        emit(where, level);
      } else {
        const bool bounded = L == p && downBound;
        if (isNullStored(v)) {
          if (!incl || bounded) continue;
          cond([&] { return colName(*this, L) + " IS NULL"; }, nullptr);
          emit(where, level);
        } else {
          const std::string w0 = where;
          const std::vector<const Value*> l0 = level;
          cond([&] { return condSql(L, incl ? "<=" : "<"); }, &v);
          if (bounded) cond([&] { return condSql(p, ">="); }, &low[p]);
          emit(where, level);
          if (order[L].nullable && !bounded) {
            where = w0;
            level = l0;
            cond([&] { return colName(*this, L) + " IS NULL"; }, nullptr);
            emit(where, level);
          }
        }
      }
    }
  }
  std::vector<Row> rows;
  if (subs == 0) return rows;
  sqlite3_stmt* st = cached;
  if (!st) {
    st = h->prepare(subs == 1 ? single : sql + " LIMIT " + lim);
    if (shapes.size() > 256) shapes.clear();
    shapes[shape] = ShapeStmt{st, h->statementGeneration()};
  }
  StmtUse use(st);
  // The values outlive the statement's use: bound without copies.
  for (size_t i = 0; i < params.size(); ++i) bindStored(st, static_cast<int>(i + 1), *params[i], false);
  const int ncols = static_cast<int>(h->fields().size());
  const bool partial = walking();
  if (partial) fetchColumns();   // walkCols current with the columns read
  int rc;
  rows.reserve(static_cast<size_t>(std::min(limit, 1024)));
  const uint64_t txn = h->openTxn(), writes = h->writeCount();   // see isCurrent
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    Row r;
    if (!spare.empty()) {
      r = std::move(spare.back());
      spare.pop_back();
    }
    r.rid = sqlite3_column_int64(st, 0);
    r.v.resize(static_cast<size_t>(ncols));
    if (partial) {
      // Only the walk's columns hold values; the others are blank (already,
      // in a row read before with the same columns).
      if (!r.partial || r.walkGen != walkGen)
        for (Value& v : r.v)
          if (v.index() != 0) v.emplace<std::monostate>();
      r.walkGen = walkGen;
      for (size_t k = 0; k < walkCols.size(); ++k)
        columnValueInto(st, static_cast<int>(k + 1), r.v[static_cast<size_t>(walkCols[k])]);
    } else {
      for (int c = 0; c < ncols; ++c) columnValueInto(st, c + 1, r.v[static_cast<size_t>(c)]);
    }
    r.txn = txn;
    r.writes = writes;
    r.partial = partial;
    rows.push_back(std::move(r));
  }
  if (rc != SQLITE_DONE) h->fail(sqlite3_extended_errcode(h->db()), "reading");
  return rows;
}

std::optional<Row> CursorState::scan(bool up, const Prefix& pre, std::vector<Value> key, bool inclusive,
                                     const ExtraPred* extra, bool boundOpt, bool keepAhead, int rows) {
  const bool rf = recordFilterActive();
  const int want = std::max(rows, readAhead);
  int limit = rf ? std::max(32, want) : want;
  for (;;) {
    const bool stash = keepAhead && limit > 1;
    std::vector<Row> got = fetch(up, pre, key, inclusive, limit, extra, boundOpt);
    for (size_t i = 0; i < got.size(); ++i) {
      if (!withinEnd(got[i], up)) return std::nullopt;
      if (passesRecordFilter(got[i])) {
        if (stash) {
          clearAhead();
          // Fewer rows than asked for: the rows kept reach the end.
          aheadEnd = static_cast<int>(got.size()) < limit;
          for (size_t j = i + 1; j < got.size(); ++j) ahead.push_back(std::move(got[j]));
          aheadUp = up;
          aheadWrites = h->writeCount();
          aheadVersion = h->readVersion();   // the version the rows were read at
          aheadChecked = CoarseClock::now();
        }
        return std::move(got[i]);
      }
    }
    if (static_cast<int>(got.size()) < limit) return std::nullopt;
    key = orderKey(got.back());
    inclusive = false;
    if (rf) limit = std::min(limit * 2, std::max(256, want));
  }
}

std::optional<Row> CursorState::seekStart(bool up) {
  const Prefix pre = rangePrefix();
  if (!rangeOn) return scan(up, pre, {}, true, nullptr, true, true);
  return scan(up, pre, up ? low : high, true, nullptr, true, true);
}

std::optional<Row> CursorState::stepFrom(bool up, const std::vector<Value>& key) {
  return scan(up, rangePrefix(), key, false, nullptr, true, true);
}

// Rows read ahead are served while nothing has changed the table: this
// program's writes are counted exactly; other programs' commits are seen
// through PRAGMA data_version, asked again once the rows' last check is
// kAheadRecheckMs old (asking on every row would cost a read transaction,
// the very cost read-ahead saves).
bool CursorState::aheadValid() {
  if (ahead.empty() && !aheadEnd) return false;
  if (aheadWrites != h->writeCount()) {
    clearAhead();
    return false;
  }
  const auto now = CoarseClock::now();
  if (now - aheadChecked >= std::chrono::milliseconds(kAheadRecheckMs)) {
    if (aheadVersion != h->dataVersion()) {
      clearAhead();
      return false;
    }
    aheadChecked = now;
  }
  return true;
}

bool CursorState::stepCursor(bool forward) {
  const bool up = forward != descending;
  // Still the run of the last step: same direction, not moved since.
  const bool run = moves == runMoves && up == runUp;
  std::optional<std::vector<Value>> from;   // the last row looked at, when not the current one
  if ((!ahead.empty() || aheadEnd) && aheadUp == up && aheadValid()) {
    while (!ahead.empty()) {
      Row r = std::move(ahead.front());
      ahead.pop_front();
      ++runServed;
      r.writes = aheadWrites;
      if (!withinEnd(r, up)) {
        clearAhead();
        return false;
      }
      if (passesRecordFilter(r)) {
        setCurrent(std::move(r));
        if (run) runMoves = moves;
        return true;
      }
      from = orderKey(r);
    }
    // The rows read ahead were the last ones: nothing lies beyond.
    if (aheadEnd) {
      if (run) runMoves = moves;
      return false;
    }
  }
  // The run's reads grow while what they read ahead was used up.
  runAhead = run && runServed >= runStashed ? std::min(runAhead * 4, 256) : 1;
  clearAhead();
  auto r = scan(up, rangePrefix(), from ? std::move(*from) : orderKey(cur), false, nullptr, true, true, runAhead);
  if (!r) return false;
  setCurrent(std::move(*r));
  runMoves = moves;
  runUp = up;
  runStashed = ahead.size();
  runServed = 0;
  return true;
}

const std::string& CursorState::fetchColumns() {
  if (!walking()) return h->selectColumns();
  if (walkSelect.empty() || walkSchemaGen != h->schemaGeneration()) {
    const auto& fields = h->fields();
    walkReads.assign(fields.size(), 0);
    for (const std::string& n : walkNames)
      if (const int f = h->fieldIndex(n); f >= 0) walkReads[static_cast<size_t>(f)] = 1;
    for (const OrderCol& c : order)
      if (c.field >= 0) walkReads[static_cast<size_t>(c.field)] = 1;
    for (const ExtraField& e : extras)
      if (e.lookup && e.lookup->keyPos >= 0) walkReads[static_cast<size_t>(e.lookup->keyPos)] = 1;
    walkSelect = "_rid";
    walkCols.clear();
    ++walkGen;
    for (size_t f = 0; f < fields.size(); ++f)
      if (walkReads[f]) {
        walkSelect += ", " + quoteIdent(fields[f].name);
        walkCols.push_back(static_cast<int>(f));
      }
    walkSchemaGen = h->schemaGeneration();
  }
  return walkSelect;
}

void CursorState::completeRow(Row& r) {
  if (!walkDropped) {
    walkDropped = true;
    shapes.clear();
  }
  if (auto whole = readRow(r.rid, false)) r.v = std::move(whole->v);
  r.partial = false;
}

std::optional<Row> CursorState::readRow(int64_t rid, bool applyFilter) {
  const bool filter = applyFilter && filterActive();
  sqlite3_stmt* st;
  if (filter) {
    st = h->prepare("SELECT " + h->selectColumns() + " FROM data WHERE _rid = ? AND (" + filterSql + ")");
  } else {
    st = h->rowByIdStatement();
  }
  StmtUse use(st);
  sqlite3_bind_int64(st, 1, rid);
  if (filter)
    for (size_t i = 0; i < filterParams.size(); ++i) bindValue(st, static_cast<int>(i + 2), filterParams[i]);
  const int rc = sqlite3_step(st);
  if (rc == SQLITE_DONE) return std::nullopt;
  if (rc != SQLITE_ROW) h->fail(sqlite3_extended_errcode(h->db()), "reading");
  Row r;
  r.rid = sqlite3_column_int64(st, 0);
  const int ncols = static_cast<int>(h->fields().size());
  r.v.reserve(ncols);
  for (int c = 0; c < ncols; ++c) r.v.push_back(columnValue(st, c + 1));
  stamp(r);
  return r;
}

std::optional<Row> CursorState::visibleRow(int64_t rid) {
  auto r = readRow(rid, true);
  if (!r || !inRange(*r)) return std::nullopt;
  if (!passesRecordFilter(*r)) return std::nullopt;
  return r;
}

// Rows in the range's prefix whose first k order values lie below `key`
// (or at it on the last level when inclusive): one count per level, summed.
// Rows before `key` in the order (up to it, when inclusive), less those
// before `less` when given: both counts in one statement, one read.
int64_t CursorState::countBefore(const std::vector<Value>& key, bool inclusive, const std::vector<Value>* less,
                                 bool lessInclusive) {
  const Prefix pre = rangePrefix();
  const int p = pre.count;
  std::vector<Value> params;
  auto terms = [&](const std::vector<Value>& at, bool atInclusive) {
    std::string sum;
    auto base = [&](std::string& w, std::vector<Value>& ps) {
      for (int i = 0; i < p; ++i) addEq(*this, w, ps, i, pre.values[i]);
    };
    auto emit = [&](const std::string& w, const std::vector<Value>& ps) {
      if (!sum.empty()) sum += " + ";
      sum += "(SELECT count(*) FROM data" + indexedBy + (w.empty() ? std::string() : " WHERE " + w) + ")";
      params.insert(params.end(), ps.begin(), ps.end());
    };
    const int k = static_cast<int>(at.size());
    if (k <= p) {
      if (!atInclusive) return sum;
      std::string w;
      std::vector<Value> ps;
      base(w, ps);
      emit(w, ps);
      return sum;
    }
    for (int L = p; L < k; ++L) {
      std::string w;
      std::vector<Value> ps;
      base(w, ps);
      for (int i = p; i < L; ++i) addEq(*this, w, ps, i, at[i]);
      const bool incl = atInclusive && L == k - 1;
      const Value& v = at[L];
      if (isNullStored(v)) {
        if (!incl) continue;
        andWith(w, colName(*this, L) + " IS NULL");
        emit(w, ps);
        continue;
      }
      std::string w1 = w;
      std::vector<Value> ps1 = ps;
      andWith(w1, condSql(L, incl ? "<=" : "<"));
      ps1.push_back(v);
      emit(w1, ps1);
      if (order[L].nullable) {
        andWith(w, colName(*this, L) + " IS NULL");
        emit(w, ps);
      }
    }
    return sum;
  };
  const std::string plus = terms(key, inclusive);
  const std::string minus = less ? terms(*less, lessInclusive) : std::string();
  if (plus.empty() && minus.empty()) return 0;
  std::string sql = "SELECT " + (plus.empty() ? std::string("0") : plus);
  if (!minus.empty()) sql += " - (" + minus + ")";
  sqlite3_stmt* st = h->prepare(sql);
  StmtUse use(st);
  for (size_t i = 0; i < params.size(); ++i) bindValue(st, static_cast<int>(i + 1), params[i]);
  if (sqlite3_step(st) != SQLITE_ROW) h->fail(sqlite3_extended_errcode(h->db()), "counting");
  return sqlite3_column_int64(st, 0);
}

}  // namespace dbe::detail
