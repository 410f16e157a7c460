// Cursor: open and close, states and events, editing, fields, observers,
// master links. The seeks themselves are in CursorNav.cpp.
#include "platform/dbe/Cursor.h"
#include "platform/dbe/WalkFields.h"

#include "platform/dbe/CursorState.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/FilterExpr.h"
#include "platform/dbe/Folders.h"
#include "platform/dbe/LockManager.h"
#include "platform/dbe/Session.h"
#include "platform/dbe/TableFolder.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace dbe {

using detail::CursorState;
using detail::Row;

namespace detail {

namespace {

// Follows the master cursor of a detail cursor.
class MasterLinkObserver : public CursorObserver {
 public:
  // Holds the detail cursor's state by reference. That state owns this observer (masterObserver,
  // made in setMasterLink), and the detail cursor's destructor removes it from the master before
  // the state goes, so the reference outlives every callback the master makes.
  explicit MasterLinkObserver(CursorState& detail) : d_(detail) {}
  void recordChanged(Cursor&) override { d_.followMaster(); }
  // Only a master becoming Inactive is acted on here: followMaster then finds the master closed
  // and turns the detail's range off.
  void stateChanged(Cursor& m) override {
    if (m.state() == State::Inactive) d_.followMaster();   // other changes come with recordChanged
  }
  // Only a change to one of the linked master fields makes the detail follow again; names compare
  // without regard to case, and the return after the first match keeps one change to one refollow.
  void fieldChanged(Cursor&, Field& f) override {
    for (const auto& name : d_.masterFields)
      if (equalNoCase(name, f.name())) {
        d_.followMaster();
        return;
      }
  }
  // The pointer is cleared before following, so followMaster takes the no-master path and drops
  // the range instead of reading fields of a cursor being destroyed.
  void cursorDestroyed(Cursor&) override {
    d_.master = nullptr;
    d_.followMaster();
  }

 private:
  CursorState& d_;
};

// Builds the look-up cache key: a leading tag character ('0' plus the variant index) followed by
// the value's text for integer, double, string and Blob values. The tag keeps types apart: the
// integer 42 gives "142" while the text "42" gives "342". Other alternatives add no text after the
// tag.
std::string lookupCacheKey(const Value& v) {
  std::string k(1, static_cast<char>('0' + v.index()));
  switch (v.index()) {
    case 1: k += std::to_string(std::get<int64_t>(v)); break;
    case 2: k += exactNumberText(std::get<double>(v)); break;
    case 3: k += std::get<std::string>(v); break;
    case 7: k.append(std::get<Blob>(v).begin(), std::get<Blob>(v).end()); break;
    default: break;
  }
  return k;
}

}  // namespace

// Only the requested name is known here; fileName is filled in by open() once the table's path is
// resolved.
CursorState::CursorState(Cursor& c, Database& d, std::string name) : self(c), db(d), requested(std::move(name)) {}

// Turns a value as read from its SQLite column into the form the field type holds. A blank value
// becomes empty text for text types and stays blank otherwise. A stored type the field cannot take
// gives a blank, or empty text for Alpha and Memo.
Value fromStorage(const Value& v, FieldType type) {
  const bool text = isTextType(type);
  if (v.index() == 0) return text ? Value(std::string()) : Value();
  switch (type) {
    case FieldType::Alpha:
    case FieldType::Memo:
      if (v.index() == 3) return v;
      if (v.index() == 1) return std::to_string(std::get<int64_t>(v));
      // A double shown as text uses the session's decimal separator, so the text follows the
      // session's date formats setting.
      if (v.index() == 2) return numberText(std::get<double>(v), Session::instance().dateFormats().decimalSep);
      if (v.index() == 7) return std::string(std::get<Blob>(v).begin(), std::get<Blob>(v).end());
      return std::string();
    case FieldType::Short:
    case FieldType::Integer:
      if (v.index() == 1) return v;
      // Rounds half away from zero: 2.5 gives 3 and -2.5 gives -3.
      if (v.index() == 2) return static_cast<int64_t>(std::llround(std::get<double>(v)));
      return Value();
    case FieldType::Number:
    case FieldType::Money:
    case FieldType::DateTime:
      if (v.index() == 2) return v;
      if (v.index() == 1) return static_cast<double>(std::get<int64_t>(v));
      return Value();
    case FieldType::Date:
      // The cast truncates toward zero, so a stored 1234.9 gives the day count 1234; Time below
      // works the same way.
      if (v.index() == 1) return Date{static_cast<int32_t>(std::get<int64_t>(v))};
      if (v.index() == 2) return Date{static_cast<int32_t>(std::get<double>(v))};
      return Value();
    case FieldType::Time:
      if (v.index() == 1) return Time{static_cast<int32_t>(std::get<int64_t>(v))};
      if (v.index() == 2) return Time{static_cast<int32_t>(std::get<double>(v))};
      return Value();
    case FieldType::Logical:
      if (v.index() == 1) return std::get<int64_t>(v) != 0;
      if (v.index() == 2) return std::get<double>(v) != 0;
      return Value();
    case FieldType::Graphic:
    case FieldType::Blob:
      if (v.index() == 7) return v;
      if (v.index() == 3) return Blob(std::get<std::string>(v).begin(), std::get<std::string>(v).end());
      return Value();
  }
  return Value();
}

// ---- position and events -------------------------------------------------------------

void CursorState::setCurrent(Row r) {
  // The row being left goes to recycle, whose storage enterEdit and insert take back as their
  // buffer. moves counts every change of row, and calculated fields are only marked stale here.
  if (hasRow) recycle(std::move(cur));
  cur = std::move(r);
  hasRow = true;
  ++moves;
  calcFields();
}

// An empty cursor reports both bof and eof, and its calculated and look-up values are cleared so
// that no stale value is read.
void CursorState::setEmpty() {
  hasRow = false;
  cur = Row{};
  bof = eof = true;
  calcPending = false;
  std::fill(extraVals.begin(), extraVals.end(), Value());
}

// Used when the row the cursor stood on is gone or no longer visible. It first takes the row after
// key in the preferred direction, then the one before (with eof set, since nothing follows), else
// empties. `up` is preferForward XOR descending: moving forward on a descending index steps toward
// lower keys.
void CursorState::settleNear(const std::vector<Value>& key, int64_t, bool preferForward) {
  const bool up = preferForward != descending;
  if (auto r = stepFrom(up, key)) {
    setCurrent(std::move(*r));
    bof = eof = false;
    return;
  }
  if (auto r = stepFrom(!up, key)) {
    setCurrent(std::move(*r));
    bof = false;
    eof = true;
    return;
  }
  setEmpty();
}

// Every public operation starts here. When the table's schema generation moved since the cursor
// last looked, a chosen index that no longer exists is dropped together with the range. The order
// and range are then worked out again and the rows read ahead are discarded, since they were read
// under the old schema.
void CursorState::beginOp() {
  requireOpen();
  h->tick();
  if (h->schemaGeneration() != schemaGen) {
    schemaGen = h->schemaGeneration();
    if (!wantIndex.empty() && h->indexIndex(wantIndex) < 0) {
      wantIndex.clear();
      rangeOn = false;
    }
    resolveOrder();
    applyRangeValues();
    clearAhead();
  }
}

// Moving off an edited row first lets observers push what they hold (updateData). A buffer with
// changes is then posted and one without is cancelled. A post that throws stops the calling
// operation with the cursor still in Edit or Insert.
void CursorState::checkBrowseMode() {
  if (state != State::Edit && state != State::Insert) return;
  notifyUpdateData();
  if (modified) self.post();
  else self.cancel();
}

// Calculated and lookup fields are worked out when one of them is first read
// for the row: a walk that reads none of them (or only some of a row's
// fields) pays nothing for them.
void CursorState::calcFields() {
  // Only marks the values stale; ensureCalc works them out when a calculated or look-up field is
  // first read.
  if (extras.empty()) return;
  calcPending = true;
}

void CursorState::ensureCalc() {
  if (!calcPending) return;
  // The flag is cleared before the work, so a calculated field read from inside onCalcFields
  // returns the value being built instead of starting the calculation again.
  calcPending = false;
  for (size_t i = 0; i < extras.size(); ++i) {
    extraVals[i] = Value();
    if (extras[i].kind == Field::Kind::Lookup) extraVals[i] = lookupValue(extras[i]);
  }
  // onCalcFields is skipped in Insert; a new row's calculated fields stay as set explicitly or
  // blank.
  if (state != State::Insert && self.onCalcFields) self.onCalcFields(self);
}

void CursorState::notifyState() {
  // While disableControls is in force no observer hears anything; enableControls sends one
  // recordChanged when the count returns to zero.
  if (disabled) return;
  // The list is copied because an observer may add or remove observers, itself included, during
  // the call.
  auto copy = observers;
  for (auto* o : copy) o->stateChanged(self);
}

void CursorState::notifyRecord() {
  if (disabled) return;
  auto copy = observers;
  for (auto* o : copy) o->recordChanged(self);
}

void CursorState::notifyField(Field& f) {
  if (disabled) return;
  auto copy = observers;
  for (auto* o : copy) o->fieldChanged(self, f);
}

void CursorState::notifyUpdateData() {
  if (disabled) return;
  auto copy = observers;
  for (auto* o : copy) o->updateData(self);
}

// ---- fields ----------------------------------------------------------------------------

const Value& CursorState::stored(const Field& f) {
  // Returns where the field's value lives now: the row a record filter is testing, else the edit
  // buffer in Edit or Insert, else the current row, else a shared blank. A row read with the
  // walk's fields only is completed on demand when the field asked for was not among them.
  static const Value kNull;
  if (f.kind_ == Field::Kind::Data) {
    if (testRow) {
      // The rows a record filter tests are the cursor's own (read by fetch()).
      if (testRow->partial && !walkReads[f.slot_]) completeRow(const_cast<Row&>(*testRow));
      return testRow->v[f.slot_];
    }
    if (state == State::Edit || state == State::Insert) {
      // Only an Edit buffer can be partial, since insert sets bufPartial false. It is filled from
      // the table only for a field neither read by the walk nor changed, so typed values are never
      // overwritten.
      if (bufPartial && state == State::Edit && !walkReads[f.slot_] && !changed[f.slot_]) completeBuffer();
      return buf[f.slot_];
    }
    if (hasRow) {
      needField(f.slot_);
      return cur.v[f.slot_];
    }
    return kNull;
  }
  // Calculated and look-up fields read blank while a record filter tests a row; they belong to the
  // current row, not the tested one.
  if (testRow) return kNull;
  ensureCalc();
  return extraVals[f.slot_];
}

void CursorState::store(Field& f, Value v) {
  // Calculated values may be set in any state (typically from onCalcFields). Look-up values cannot
  // be set, and data fields only while editing or inserting.
  if (f.kind_ == Field::Kind::Calculated) {
    ensureCalc();   // the row's other values first: this one is not then overwritten
    extraVals[f.slot_] = std::move(v);
    return;
  }
  if (f.kind_ == Field::Kind::Lookup)
    throw InvalidState("Field '" + f.name() + "' is a lookup field and cannot be changed.", fileName);
  if (state != State::Edit && state != State::Insert)
    throw InvalidState("Table " + fileName + " is not in edit or insert mode.", fileName);
  buf[f.slot_] = std::move(v);
  noteStored(f);
}

// Takes the text-only path only when the buffer slot already holds a string, to reuse its memory;
// anything else goes through store, which makes the state and kind checks.
void CursorState::storeText(Field& f, std::string_view text) {
  // Into the text the edit buffer holds, keeping its memory.
  if (f.kind_ == Field::Kind::Data && (state == State::Edit || state == State::Insert)) {
    if (auto* s = std::get_if<std::string>(&buf[f.slot_])) {
      s->assign(text.data(), text.size());
      noteStored(f);
      return;
    }
  }
  store(f, std::string(text));
}

void CursorState::noteStored(Field& f) {
  // changed decides which columns writeRow's UPDATE sets, and modified decides whether
  // checkBrowseMode posts or cancels. In Insert the calculated fields are not marked stale.
  changed[f.slot_] = 1;
  modified = true;
  if (state == State::Edit) calcFields();
  notifyField(f);
}

// Called on each open. When the table's fields match the existing Field objects in name, type and
// order, the objects are kept and only their definitions refreshed, so Field references callers
// hold stay valid across a close and reopen. Otherwise all data fields are rebuilt.
void CursorState::buildFields() {
  const auto& fs = h->fields();
  bool same = dataFields.size() == fs.size();
  for (size_t i = 0; same && i < fs.size(); ++i)
    same = dataFields[i]->def_.name == fs[i].name && dataFields[i]->def_.type == fs[i].type;
  if (same) {
    for (size_t i = 0; i < fs.size(); ++i) dataFields[i]->def_ = fs[i];
    return;
  }
  // Rebuilding first refuses a table field whose name a calculated or look-up field already uses,
  // before any existing Field object is dropped.
  for (const auto& x : extras)
    if (h->fieldIndex(x.def.name) >= 0)
      throw InvalidState("Field " + x.def.name + " of " + fileName + " clashes with a calculated field.", fileName);
  dataFields.clear();
  for (size_t i = 0; i < fs.size(); ++i)
    dataFields.push_back(std::make_unique<Field>(&self, fs[i], Field::Kind::Data, static_cast<int>(i)));
  // The field list holds data fields in table order followed by calculated and look-up fields in
  // the order they were added; field(pos) indexes into it.
  list.clear();
  for (auto& f : dataFields) list.push_back(f.get());
  for (auto& f : extraFieldObjs) list.push_back(f.get());
}

// For each look-up field this finds the key field in this table and gets a handle on the looked-up
// table. It sets the field's type to the result field's, and prepares a single statement plus a
// grouped one. A missing key, look-up key or result field throws FieldNotFound.
void CursorState::openLookups() {
  for (size_t i = 0; i < extras.size(); ++i) {
    ExtraField& x = extras[i];
    if (x.kind != Field::Kind::Lookup) continue;
    LookupLink& link = *x.lookup;
    link.keyPos = h->fieldIndex(link.keyField);
    if (link.keyPos < 0) throw FieldNotFound("Field '" + link.keyField + "' not found in " + fileName + ".", fileName);
    // Look-ups of one table share the first one's opening of it.
    for (size_t j = 0; j < i && !link.handle; ++j)
      if (extras[j].kind == Field::Kind::Lookup && extras[j].lookup->handle &&
          equalNoCase(extras[j].lookup->table, link.table))
        link.handle = extras[j].lookup->handle;
    // The looked-up table is opened through a cursor of its own in Shared mode; holdOnly makes
    // open() skip its initial seek, since only its handle is used.
    if (!link.handle) {
      link.source = db.table(link.table);
      link.source->s_->holdOnly = true;
      link.source->open(OpenMode::Shared);
      link.handle = link.source->s_->h;
    }
    const int lk = link.handle->fieldIndex(link.lookupKeyField);
    const int rs = link.handle->fieldIndex(link.resultField);
    if (lk < 0 || rs < 0)
      throw FieldNotFound("Field '" + (lk < 0 ? link.lookupKeyField : link.resultField) + "' not found in " +
                              link.handle->fileName() + ".",
                          link.handle->fileName());
    const FieldDef& rdef = link.handle->fields()[rs];
    x.def.type = rdef.type;
    // A size of 0 given to addLookupField means the result field's size is used.
    if (x.def.size == 0) x.def.size = rdef.size;
    extraFieldObjs[i]->def_ = x.def;
    link.resultColumn = quoteIdent(rdef.name);
    link.keyColumn = quoteIdent(link.handle->fields()[lk].name);
    link.sql = "SELECT " + link.resultColumn + " FROM data WHERE " + link.keyColumn + " = ? LIMIT 1";
    link.cache.clear();
    link.cacheVersion = -1;
  }
  // Look-ups on the same handle, key position and key column are grouped. Each one's groupSql
  // selects its own result first and then its siblings' in order, so column i+1 belongs to
  // siblings[i]. With look-ups A, B and C on one key, a miss on A also fills B's and C's caches.
  for (auto& x : extras) {
    if (x.kind != Field::Kind::Lookup) continue;
    LookupLink& link = *x.lookup;
    link.siblings.clear();
    std::string columns = link.resultColumn;
    for (auto& y : extras) {
      if (&y == &x || y.kind != Field::Kind::Lookup) continue;
      LookupLink& other = *y.lookup;
      if (other.handle != link.handle || other.keyPos != link.keyPos || other.keyColumn != link.keyColumn) continue;
      link.siblings.push_back(&other);
      columns += ", " + other.resultColumn;
    }
    link.groupSql = "SELECT " + columns + " FROM data WHERE " + link.keyColumn + " = ? LIMIT 1";
  }
}

// Only the look-up that opened the source table closes it; the others just drop their share of the
// handle. Errors from closing are swallowed so that closing this cursor goes on.
void CursorState::closeLookups() {
  for (auto& x : extras) {
    if (x.kind != Field::Kind::Lookup) continue;
    x.lookup->handle.reset();
    if (x.lookup->source) {
      try {
        x.lookup->source->close();
      } catch (...) {
      }
      x.lookup->source.reset();
    }
  }
}

// A blank key gives a blank result without a query. The cache is dropped when this process wrote
// through the handle or it holds over 4096 entries. Once kAheadRecheckMs have passed since the
// last check, it is also dropped when the table's data version moved, which catches writes by
// other programs.
Value CursorState::lookupValue(ExtraField& x) {
  LookupLink& link = *x.lookup;
  if (!link.handle) return Value();
  if (state != State::Edit && state != State::Insert && hasRow) needField(link.keyPos);   // added during the walk
  // Editing and inserting look up the key as typed in the buffer, so a changed key shows its new
  // result before the post.
  const Value& key = (state == State::Edit || state == State::Insert) ? buf[link.keyPos]
                                                                          : (hasRow ? cur.v[link.keyPos] : Value());
  if (isBlank(key)) return Value();
  const auto now = CoarseClock::now();
  if (link.handle->writeCount() != link.cacheWrites || link.cache.size() > 4096) link.cache.clear();
  if (!link.cache.empty() && now - link.cacheChecked >= std::chrono::milliseconds(kAheadRecheckMs)) {
    if (link.handle->dataVersion() != link.cacheVersion) link.cache.clear();
    else link.cacheChecked = now;
  }
  link.cacheWrites = link.handle->writeCount();
  const std::string ck = lookupCacheKey(key);
  auto it = link.cache.find(ck);
  if (it != link.cache.end()) return it->second;
  // One statement reads the results of every look-up of the same row; theirs
  // are kept as valid as of this one's check.
  sqlite3_stmt* st = link.handle->prepare(link.siblings.empty() ? link.sql : link.groupSql);
  Value out;
  {
    StmtUse use(st);
    bindValue(st, 1, key);
    const int rc = sqlite3_step(st);
    const bool found = rc == SQLITE_ROW;
    // Any step result other than a row or done raises the handle's error; a key that is not found
    // is cached as a blank result.
    if (!found && rc != SQLITE_DONE) link.handle->fail(sqlite3_extended_errcode(link.handle->db()), "looking up");
    // A cache begun with this row is as current as what the statement read.
    if (link.cache.empty()) {
      link.cacheVersion = link.handle->readVersion();
      link.cacheChecked = now;
    }
    if (found) out = columnValue(st, 0);
    for (size_t i = 0; i < link.siblings.size(); ++i) {
      LookupLink& other = *link.siblings[i];
      // A sibling's cache from another version or write count is cleared and aligned with this
      // one's before the new entry goes in, so entries of different versions never mix in one
      // cache.
      if (other.cacheVersion != link.cacheVersion || other.cacheWrites != link.cacheWrites ||
          other.cache.size() > 4096) {
        other.cache.clear();
        other.cacheVersion = link.cacheVersion;
        other.cacheWrites = link.cacheWrites;
        other.cacheChecked = link.cacheChecked;
      }
      other.cache.emplace(ck, found ? columnValue(st, static_cast<int>(i + 1)) : Value());
    }
  }
  link.cache.emplace(ck, out);
  return out;
}

// ---- master link ---------------------------------------------------------------------------

void CursorState::followMaster() {
  // An inactive detail ignores its master, and pending edits are settled first. The range becomes
  // the master's current values for the linked fields, with low equal to high. With a master on Id
  // 7 linked by "Id", only rows whose first order field is 7 remain, and the cursor moves to the
  // first of them.
  if (state == State::Inactive) return;
  checkBrowseMode();
  if (!master || !master->isOpen()) {
    rangeOn = false;
  } else {
    std::vector<Value> vals;
    for (const auto& name : masterFields) vals.push_back(master->fieldByName(name).value());
    rangeLowIn = vals;
    rangeHighIn = std::move(vals);
    rangeOn = true;
  }
  applyRangeValues();
  clearAhead();
  seekEnd(true);
  notifyRecord();
}

// ---- writing ---------------------------------------------------------------------------------

void CursorState::releaseRowLock() {
  // Any lock deferred by editWithoutLock is forgotten along with the held one.
  lockPending = false;
  if (!rowLocked) return;
  rowLocked = false;
  // A row written in a transaction still open stays locked until it is
  // committed: another program must not read it before.
  if (h && h->hasPending()) {
    h->holdRowLock(db.physicalPath(), lockKey);
    return;
  }
  try {
    LockManager::forFolder(db.physicalPath()).unlockRecord(h->lockName(), lockKey);
  } catch (...) {
  }
}

void CursorState::takeRowLock(int64_t rid) {
  const std::string key = rowLockKey(rid);
  // When the handle does not take the lock itself, the lock manager is asked, waiting up to the
  // session's busy timeout. A failure there throws before rowLocked is set, so nothing needs
  // releasing.
  if (!h->takeRowLock(key))
    LockManager::forFolder(db.physicalPath()).lockRecord(h->lockName(), key, Session::instance().busyTimeout());
  rowLocked = true;
  lockKey = key;
}

// Runs inside the handle's write; the caller ends it with endWrite. The result is false when no
// row had that id, for example when another program deleted it first, and noteDeletedRow is called
// either way.
bool CursorState::deleteInWrite(int64_t rid) {
  sqlite3_stmt* st = h->prepare("DELETE FROM data WHERE _rid = ?");
  h->beginWrite();
  int rc;
  {
    detail::StmtUse use(st);
    detail::bindValue(st, 1, Value(rid));
    rc = sqlite3_step(st);
  }
  if (rc != SQLITE_DONE) h->failWrite(sqlite3_extended_errcode(h->db()), "deleting");
  const bool removed = sqlite3_changes(h->db()) > 0;
  h->noteDeletedRow(rid);
  return removed;
}

// An edit writes only the changed columns, in field order, with _rid bound last. An edit with
// nothing changed returns before touching the table, so the handle's write count stays put, which
// post reads as "nothing written". An insert binds the whole buffer to the handle's shared insert
// statement.
void CursorState::writeRow() {
  const auto& fs = h->fields();
  const bool inserting = state == State::Insert;
  std::string update;
  if (!inserting) {
    std::string sets;
    for (size_t i = 0; i < fs.size(); ++i) {
      if (!changed[i]) continue;
      if (!sets.empty()) sets += ", ";
      sets += quoteIdent(fs[i].name) + " = ?";
    }
    if (sets.empty()) return;
    update = "UPDATE data SET " + sets + " WHERE _rid = ?";
  }
  h->tick();
  sqlite3_stmt* st = inserting ? h->insertRowStatement() : h->prepare(update);
  h->beginWrite();
  // The transaction the write went into is kept; writtenRow tags the new row with it only while
  // that transaction is still open.
  lastWriteTxn = h->openTxn();
  int rc;
  // The values are bound in place: buf stays unchanged until the statement
  // is reset.
  if (inserting) {
    // The guard resets the handle's shared insert statement when the block ends, before any error
    // is raised below.
    struct Reset {
      TableHandle& h;
      ~Reset() { h.resetInsert(); }
    } reset{*h};
    rc = sqlite3_step(h->bindInsertRow(buf));
  } else {
    StmtUse use(st);
    int n = 0;
    for (size_t i = 0; i < fs.size(); ++i)
      if (changed[i]) bindStored(st, ++n, buf[i], isTextType(fs[i].type));
    sqlite3_bind_int64(st, ++n, cur.rid);
    rc = sqlite3_step(st);
  }
  if (rc != SQLITE_DONE) h->failWrite(sqlite3_extended_errcode(h->db()), "posting");
  if (inserting) h->noteRowInserted();
  // An UPDATE that changed no row means no row with this _rid remains. RecordDeleted is thrown
  // only after endWrite, so the write is closed first.
  const bool gone = state == State::Edit && sqlite3_changes(h->db()) == 0;
  const int64_t rid = inserting ? sqlite3_last_insert_rowid(h->db()) : cur.rid;
  h->endWrite(true);
  if (gone) throw RecordDeleted("The row was deleted by another user.", fileName);
  cur.rid = rid;
}

void CursorState::needField(int slot) {
  // Only a partial row lacking the field does any work; a complete row or a field read by the walk
  // returns at once.
  if (!cur.partial || walkReads[static_cast<size_t>(slot)]) return;
  completeRow(cur);
  clearAhead();   // read ahead as partial rows: read again whole
}

// The flag is cleared first, so the fill happens at most once per edit. Only fields neither
// changed nor read by the walk take the values read here.
void CursorState::completeBuffer() {
  bufPartial = false;
  Row whole;
  whole.rid = cur.rid;
  completeRow(whole);   // read under the edit's row lock: the stored values
  if (whole.v.size() != buf.size()) return;   // gone: the post says so
  for (size_t i = 0; i < buf.size(); ++i)
    if (!changed[i] && !walkReads[i]) buf[i] = std::move(whole.v[i]);
}

// True when the edit changed a field of the active order, so the row may move; post then drops the
// rows read ahead.
bool CursorState::orderChanged() const {
  for (const OrderCol& c : order)
    if (c.field >= 0 && static_cast<size_t>(c.field) < changed.size() && changed[static_cast<size_t>(c.field)])
      return true;
  return false;
}

// The row SQLite holds after writing the edit buffer, made from the buffer
// itself: every value was bound (or, unchanged, read) with the storage type
// its column keeps, so a read would give it back unchanged (blank text as '',
// -0.0 as 0.0). Empty when a value's type does not match its column; the row
// is then read.
std::optional<Row> CursorState::writtenRow(int64_t rid) {
  // columnKinds uses the same numbering as the value's variant index, so a value matches its
  // column when the two are equal. For the buffer {blank, 3.0, -0.0} in columns {text, double,
  // double}, the row becomes {"", 3.0, 0.0}. A blank in a double column stays blank.
  const auto& columns = h->columnKinds();
  if (buf.size() != columns.size()) return std::nullopt;
  // One pass turns the buffer into what a read gives back; the buffer is
  // dropped after the post either way.
  for (size_t i = 0; i < columns.size(); ++i) {
    Value& v = buf[i];
    const size_t kind = v.index();
    if (kind == 0) {
      if (columns[i] == 3) v.emplace<std::string>();
    } else if (kind != columns[i]) {
      return std::nullopt;
    } else if (kind == 2 && std::get<double>(v) == 0) {
      v = 0.0;
    }
  }
  Row r;
  r.rid = rid;
  // The buffer's storage moves into the row, leaving buf empty; post clears it afterwards in any
  // case.
  r.v = std::move(buf);
  // An inserted row is complete; an edited one is as partial as its buffer.
  r.partial = state == State::Edit && bufPartial;
  buf.clear();
  r.txn = lastWriteTxn != 0 && lastWriteTxn == h->openTxn() ? lastWriteTxn : 0;
  r.writes = h->writeCount();
  return r;
}

}  // namespace detail

// ==== Cursor =======================================================================================

Cursor::Cursor(Database& db, std::string_view table)
    : s_(std::make_unique<CursorState>(*this, db, std::string(table))) {}

Cursor::~Cursor() {
  // Observers hear of the destruction first, so a detail linked to this cursor clears its master
  // pointer and drops its range. Then this cursor leaves its own master, and errors from closing
  // are swallowed.
  auto copy = s_->observers;
  for (auto* o : copy) o->cursorDestroyed(*this);
  if (s_->master && s_->masterObserver) s_->master->removeObserver(s_->masterObserver.get());
  s_->master = nullptr;
  try {
    close();
  } catch (...) {
  }
}

Database& Cursor::database() const { return s_->db; }
// Before open() resolves the file, the name as requested is returned.
std::string Cursor::tableName() const { return s_->fileName.empty() ? s_->requested : s_->fileName; }

sys::OpenFolder tableFolder(const Cursor& c) {
  // Gives an empty folder when the cursor has no handle (closed) or the handle has no folder;
  // otherwise a duplicate the caller holds on its own.
  const std::shared_ptr<detail::TableHandle> h = detail::CursorState::handleOf(const_cast<Cursor&>(c));
  if (!h || !h->folder()) return sys::OpenFolder();
  return h->folder()->duplicate();
}
bool Cursor::isOpen() const { return s_->state != State::Inactive; }
OpenMode Cursor::openMode() const { return s_->mode; }
State Cursor::state() const { return s_->state; }
bool Cursor::modified() const { return s_->modified; }
bool Cursor::readOnly() const { return s_->readOnly; }

void Cursor::setReadOnly(bool ro) { s_->readOnly = ro; }

TableSchema Cursor::schema() const {
  s_->requireOpen();
  return s_->h->schema();
}

// Takes the table lock (exclusive or shared) before anything else. Any failure after that,
// including a missing password, closes the look-ups, drops the handle and releases the lock before
// rethrowing, leaving the cursor Inactive. Observers hear of the open only once it has succeeded.
void Cursor::open(OpenMode mode) {
  auto& s = *s_;
  if (isOpen()) return;
  const std::string path = s.db.tablePath(s.requested);
  if (path.empty())
    throw TableNotFound("Table " + s.requested + " does not exist in " + s.db.physicalPath() + ".", s.requested);
  s.fileName = detail::baseName(path);
  LockManager& lm = LockManager::forFolder(s.db.physicalPath());
  const std::string lockName = detail::upperAscii(s.fileName);
  lm.acquireTable(lockName, mode == OpenMode::Exclusive);
  s.mode = mode;
  s.tableLocked = true;
  try {
    // Leftovers are removed only when the session has no handle for this path yet, so a table
    // another cursor has open is not touched.
    if (!Session::instance().findHandle(path)) detail::removeLeftovers(s.db.physicalPath(), s.fileName);
    s.h = Session::instance().handle(path);
    if (s.h->schema().passwordProtected && !Session::instance().knowsPasswordHash(s.h->passwordHash()))
      throw PasswordRequired("Table " + s.fileName + " is protected by a password that has not been given.", s.fileName);
    s.schemaGen = s.h->schemaGeneration();
    s.buildFields();
    // A setIndexFields call made while closed is turned into an index name now that the table's
    // indexes are known.
    if (!s.wantFields.empty()) {
      const std::string fields = s.wantFields;
      s.wantFields.clear();
      s.wantIndex = s.h->indexNameForFields(fields);
    }
    s.resolveOrder();
    s.compileFilter();
    // changed and extraVals are sized to the table's fields and the extras before anything can
    // read or store a value.
    s.changed.assign(s.h->fields().size(), 0);
    s.extraVals.assign(s.extras.size(), Value());
    s.openLookups();
    s.state = State::Browse;
    s.modified = false;
    if (s.master) {
      if (s.master->isOpen()) {
        std::vector<Value> vals;
        for (const auto& name : s.masterFields) vals.push_back(s.master->fieldByName(name).value());
        s.rangeLowIn = vals;
        s.rangeHighIn = std::move(vals);
        s.rangeOn = true;
      } else {
        s.rangeOn = false;
      }
    }
    s.applyRangeValues();
    s.clearAhead();
    // A holdOnly cursor (a look-up's source) opens without moving to a row.
    if (!s.holdOnly) s.seekEnd(true);
  } catch (...) {
    s.closeLookups();
    s.h.reset();
    s.state = State::Inactive;
    s.tableLocked = false;
    lm.releaseTable(lockName, mode == OpenMode::Exclusive);
    throw;
  }
  s.notifyState();
  s.notifyRecord();
}

void Cursor::close() {
  auto& s = *s_;
  if (!isOpen()) return;
  // A buffer in Edit or Insert is dropped here without being posted, and the row lock goes with
  // it.
  s.releaseRowLock();
  s.closeLookups();
  s.clearAhead();
  s.shapes.clear();
  s.walkSelect.clear();
  s.hasRow = false;
  s.cur = Row{};
  s.buf.clear();
  s.modified = false;
  s.bof = s.eof = true;
  // The handle is kept alive in a local until the table lock is released, then dropped; s.h is
  // already empty when observers hear of the close.
  std::shared_ptr<detail::TableHandle> h = std::move(s.h);
  s.state = State::Inactive;
  if (s.tableLocked) {
    s.tableLocked = false;
    LockManager::forFolder(s.db.physicalPath()).releaseTable(detail::upperAscii(s.fileName), s.mode == OpenMode::Exclusive);
  }
  h.reset();
  s.notifyState();
}

// ---- order ----

void Cursor::setIndexName(std::string_view name) {
  // While closed, the name is only stored for open(). It replaces any pending setIndexFields and
  // turns off any range, since the range's values are in the old order's fields.
  auto& s = *s_;
  if (!isOpen()) {
    s.wantIndex = std::string(name);
    s.wantFields.clear();
    s.rangeOn = false;
    return;
  }
  s.beginOp();
  s.checkBrowseMode();
  const std::string old = s.wantIndex;
  s.wantIndex = std::string(name);
  try {
    // If the new index cannot be resolved, the old one is restored and the error passed on, so the
    // cursor keeps a working order.
    s.resolveOrder();
  } catch (...) {
    s.wantIndex = old;
    s.resolveOrder();
    throw;
  }
  s.clearAhead();
  // A linked detail rebuilds its range from the master in the new order's fields. Otherwise the
  // range goes, and the cursor stays on its row when it has one.
  if (s.master) {
    s.followMaster();
    return;
  }
  s.rangeOn = false;
  s.applyRangeValues();
  if (!s.hasRow) {
    s.seekEnd(true, false);
  }
  s.notifyRecord();
}

void Cursor::setIndexFields(std::string_view fields) {
  auto& s = *s_;
  if (!isOpen()) {
    s.wantFields = std::string(fields);
    s.wantIndex.clear();
    s.rangeOn = false;
    return;
  }
  // Picks the index whose fields match the list and goes through setIndexName, with the same
  // rules.
  setIndexName(s.h->indexNameForFields(fields));
}

std::string Cursor::indexName() const { return s_->wantIndex; }

IndexDef Cursor::activeIndex() const {
  auto& s = *s_;
  s.requireOpen();
  // With no index chosen (indexPos below 0) the order is the primary key: the first keyFieldCount
  // fields, unique only when there is at least one key field.
  if (s.indexPos >= 0) return s.h->indexes()[s.indexPos].def;
  IndexDef d;
  d.primary = true;
  d.unique = s.h->schema().keyFieldCount > 0;
  for (int i = 0; i < s.h->schema().keyFieldCount; ++i) d.fields.push_back(s.h->fields()[i].name);
  return d;
}

std::vector<std::string> Cursor::indexFieldNames() const { return activeIndex().fields; }

// ---- range ----

void Cursor::setRange(std::vector<Value> low, std::vector<Value> high) {
  auto& s = *s_;
  // While closed, the bounds are only stored and take effect in open().
  if (!isOpen()) {
    s.rangeLowIn = std::move(low);
    s.rangeHighIn = std::move(high);
    s.rangeOn = true;
    return;
  }
  s.beginOp();
  s.checkBrowseMode();
  auto oldLow = std::move(s.rangeLowIn), oldHigh = std::move(s.rangeHighIn);
  const bool oldOn = s.rangeOn;
  s.rangeLowIn = std::move(low);
  s.rangeHighIn = std::move(high);
  s.rangeOn = true;
  try {
    // Bounds that cannot be applied are rolled back to the previous ones before the error is
    // passed on; a good range moves the cursor to its first row.
    s.applyRangeValues();
  } catch (...) {
    s.rangeLowIn = std::move(oldLow);
    s.rangeHighIn = std::move(oldHigh);
    s.rangeOn = oldOn;
    s.applyRangeValues();
    throw;
  }
  s.clearAhead();
  s.seekEnd(true);
  s.notifyRecord();
}

// The cursor keeps its current row when it has one; only an empty cursor moves to the first row.
void Cursor::cancelRange() {
  auto& s = *s_;
  if (!isOpen()) {
    s.rangeOn = false;
    return;
  }
  s.beginOp();
  s.checkBrowseMode();
  s.rangeOn = false;
  s.applyRangeValues();
  s.clearAhead();
  if (!s.hasRow) {
    s.seekEnd(true, false);
  }
  s.notifyRecord();
}

bool Cursor::hasRange() const { return s_->rangeOn; }

// ---- filters ----

void Cursor::setFilter(std::string_view expression) {
  // The text is compiled only while open. A compile error restores the previous text and filter,
  // and the cursor moves only when filtering is on.
  auto& s = *s_;
  if (!isOpen()) {
    s.filterText = std::string(expression);
    return;
  }
  s.beginOp();
  s.checkBrowseMode();
  const std::string oldText = s.filterText;
  s.filterText = std::string(expression);
  try {
    s.compileFilter();
  } catch (...) {
    s.filterText = oldText;
    s.compileFilter();
    throw;
  }
  if (s.filtered) first();
}

const std::string& Cursor::filter() const { return s_->filterText; }

void Cursor::setFiltered(bool on) {
  auto& s = *s_;
  // Switching to the current setting does nothing, not even a move to the first row.
  if (s.filtered == on) return;
  if (!isOpen()) {
    s.filtered = on;
    return;
  }
  s.beginOp();
  s.checkBrowseMode();
  s.filtered = on;
  first();
}

bool Cursor::filtered() const { return s_->filtered; }

// The callback is handed a RowView of the row under test; stored() serves that row's data fields
// and blanks for calculated and look-up fields.
void Cursor::setRecordFilter(std::function<bool(const RowView&)> accept) {
  auto& s = *s_;
  if (!isOpen()) {
    s.recordFilter = std::move(accept);
    return;
  }
  s.beginOp();
  s.checkBrowseMode();
  s.recordFilter = std::move(accept);
  if (s.filtered) first();
}

// The linked master fields pair up by position with the detail's order fields: insert copies
// master field i into the detail's order field i. One observer object is reused across masters,
// and a null master turns the range off.
void Cursor::setMasterLink(Cursor* master, std::vector<std::string> masterFields) {
  auto& s = *s_;
  if (s.master && s.masterObserver) s.master->removeObserver(s.masterObserver.get());
  s.master = master;
  s.masterFields = std::move(masterFields);
  if (master) {
    if (!s.masterObserver) s.masterObserver = std::make_unique<detail::MasterLinkObserver>(s);
    master->addObserver(s.masterObserver.get());
  } else {
    s.rangeOn = false;
  }
  if (isOpen()) {
    if (master) s.followMaster();
    else first();
  }
}

Cursor* Cursor::master() const { return s_->master; }

// ---- navigation ----

bool CursorState::seekEnd(bool atStart, bool emptyIfNone) {
  // seekStart's argument is the direction to read in: the first row of a descending order is read
  // downward from the top. On a single-row table first() sets bof true and eof false, and next()
  // then fails and sets eof.
  if (auto r = seekStart(atStart ? !descending : descending)) {
    setCurrent(std::move(*r));
    bof = atStart;
    eof = !atStart;
    return true;
  }
  // With emptyIfNone false a seek that finds no row leaves the cursor as it was.
  if (emptyIfNone) setEmpty();
  return false;
}

void Cursor::first() {
  auto& s = *s_;
  s.beginOp();
  s.checkBrowseMode();
  s.clearAhead();
  s.seekEnd(true);
  s.notifyRecord();
}

void Cursor::last() {
  auto& s = *s_;
  s.beginOp();
  s.checkBrowseMode();
  s.clearAhead();
  s.seekEnd(false);
  s.notifyRecord();
}

namespace {
// One step forwards or backwards; a step off the end sets eof (forwards) or
// bof (backwards) and leaves the cursor where it stood.
bool stepOnce(CursorState& s, bool forward) {
  // Without a current row the step fails at once: the matching flag is set and no observer is
  // told.
  s.beginOp();
  s.checkBrowseMode();
  if (!s.hasRow || !s.stepCursor(forward)) {
    (forward ? s.eof : s.bof) = true;
    return false;
  }
  s.bof = s.eof = false;
  s.notifyRecord();
  return true;
}
}  // namespace

bool Cursor::next() { return stepOnce(*s_, true); }

bool Cursor::prior() { return stepOnce(*s_, false); }

bool Cursor::bof() const { return s_->bof; }
bool Cursor::eof() const { return s_->eof; }
// An insert on an empty table does not count as empty.
bool Cursor::isEmpty() const { return !s_->hasRow && s_->state != State::Insert; }

// Finds the first row whose leading index fields equal the key, after converting each key value to
// the storage form of its order field. An empty key returns false without moving, and more key
// fields than the index has throws. On failure the cursor stays where it was.
bool Cursor::findKey(const std::vector<Value>& key) {
  auto& s = *s_;
  s.beginOp();
  s.checkBrowseMode();
  const int k = static_cast<int>(key.size());
  if (k == 0) return false;
  if (k > s.indexFieldCount)
    throw InvalidState("The key has more fields than index " +
                           (s.wantIndex.empty() ? std::string("(primary)") : s.wantIndex) + ".",
                       s.fileName);
  const auto& fmt = Session::instance().dateFormats();
  std::vector<Value> sk;
  for (int i = 0; i < k; ++i) sk.push_back(detail::toStorage(key[i], s.h->fields()[s.order[i].field], fmt));
  // The key's fields are fixed; so are the range's equal prefix fields.
  detail::Prefix pre;
  pre.values = sk;
  if (s.rangeOn)
    for (int i = k; i < s.prefix; ++i) pre.values.push_back(s.low[i]);
  pre.count = static_cast<int>(pre.values.size());
  std::vector<Value> start;
  if (s.rangeOn) {
    // The key must lie within the range: compare it with both bounds over the
    // fields they share; when it is a prefix of the low bound, seek from there.
    for (int pass = 0; pass < 2; ++pass) {
      const auto& b = pass == 0 ? s.low : s.high;
      int c = 0;
      for (size_t i = 0; i < std::min(sk.size(), b.size()) && c == 0; ++i)
        c = detail::compareStored(sk[i], b[i], s.order[i].nocase);
      if (pass == 0 && c < 0) return false;
      if (pass == 1 && c > 0) return false;
      if (pass == 0 && c == 0 && static_cast<int>(b.size()) > pre.count) start = b;
    }
  }
  auto r = s.scan(true, pre, start, true, nullptr, false, false);
  if (!r) return false;
  s.clearAhead();
  s.setCurrent(std::move(*r));
  s.bof = s.eof = false;
  s.notifyRecord();
  return true;
}

// Moves to the first row at or after the key in index order, within range and filter. When none is
// left, it moves to the last row with eof set, and when there is no row at all the cursor becomes
// empty. An empty key goes to the start.
void Cursor::findNearest(const std::vector<Value>& key) {
  auto& s = *s_;
  s.beginOp();
  s.checkBrowseMode();
  s.clearAhead();
  const int k = static_cast<int>(key.size());
  if (k > s.indexFieldCount)
    throw InvalidState("The key has more fields than index " +
                           (s.wantIndex.empty() ? std::string("(primary)") : s.wantIndex) + ".",
                       s.fileName);
  const auto& fmt = Session::instance().dateFormats();
  std::vector<Value> sk;
  for (int i = 0; i < k; ++i) sk.push_back(detail::toStorage(key[i], s.h->fields()[s.order[i].field], fmt));
  const bool up = !s.descending;
  bool fromStart = k == 0, pastEnd = false;
  if (s.rangeOn && !fromStart) {
    const auto& start = up ? s.low : s.high;
    int c = 0;
    for (size_t i = 0; i < std::min(sk.size(), start.size()) && c == 0; ++i)
      c = detail::compareStored(sk[i], start[i], s.order[i].nocase);
    // A key before the range's start, or equal to it on fewer fields, starts at the range's first
    // row. A key differing from the range's fixed fields must lie past the range, since one before
    // it was caught above, and goes to the last row. A key that matches the fixed fields only also
    // goes to the start.
    if ((up ? c < 0 : c > 0) || (c == 0 && sk.size() < start.size())) {
      fromStart = true;
    } else {
      for (int i = 0; i < std::min(k, s.prefix); ++i)
        if (detail::compareStored(sk[i], s.low[i], s.order[i].nocase) != 0) pastEnd = true;
      if (!pastEnd && k <= s.prefix) fromStart = true;
    }
  }
  std::optional<Row> r;
  if (!pastEnd && fromStart) {
    r = s.seekStart(up);
  } else if (!pastEnd) {
    const detail::Prefix pre = s.rangePrefix();
    // The row is nearly always found within the given key's own prefix: the
    // deepest level alone is one plain index seek. The statement that also
    // looks past the prefix runs only when that seek finds nothing.
    if (k - pre.count >= 2 && s.readAhead == 1 && !s.recordFilterActive()) {
      s.deepestLevelOnly = true;
      struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
      } reset{s.deepestLevelOnly};
      r = s.scan(up, pre, sk, true, nullptr, true, true);
    }
    if (!r) r = s.scan(up, pre, sk, true, nullptr, true, true);
  }
  if (r) {
    s.setCurrent(std::move(*r));
    s.bof = s.eof = false;
  } else if (auto l = s.seekStart(!up)) {
    s.clearAhead();
    s.setCurrent(std::move(*l));
    s.bof = false;
    s.eof = true;
  } else {
    s.setEmpty();
  }
  s.notifyRecord();
}

// Builds an SQL predicate with one term per field, joined by AND, and scans from the range's start
// in index order for the first match. Field names and values must pair up one to one. A blank
// non-text value matches NULL, and NOCASE in SQLite folds ASCII letters only.
bool Cursor::locate(std::string_view fields, const std::vector<Value>& values, LocateOptions options) {
  auto& s = *s_;
  s.beginOp();
  s.checkBrowseMode();
  const auto names = detail::splitFields(fields);
  if (names.size() != values.size() || names.empty())
    throw InvalidState("locate needs one value per field.", s.fileName);
  const auto& fmt = Session::instance().dateFormats();
  detail::ExtraPred x;
  for (size_t i = 0; i < names.size(); ++i) {
    const int pos = s.h->fieldIndex(names[i]);
    if (pos < 0) throw FieldNotFound("Field '" + names[i] + "' not found in " + s.fileName + ".", s.fileName);
    const FieldDef& f = s.h->fields()[pos];
    const Value v = detail::toStorage(values[i], f, fmt);
    const std::string col = detail::quoteIdent(f.name);
    const char* coll = options.caseInsensitive ? " COLLATE NOCASE" : " COLLATE BINARY";
    if (!x.sql.empty()) x.sql += " AND ";
    if (detail::isTextType(f.type)) {
      const std::string& t = std::get<std::string>(v);
      if (options.partialKey) {
        int chars = 0;
        // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx), since substr counts
        // characters: "Mü" is 3 bytes but 2 characters, so the test is substr(col, 1, 2) = 'Mü'.
        for (unsigned char c : t) chars += (c & 0xC0) != 0x80;
        x.sql += "substr(" + col + ", 1, ?) = ?" + coll;
        x.params.push_back(Value(int64_t{chars}));
      } else {
        x.sql += col + " = ?" + coll;
      }
      x.params.push_back(v);
    } else if (v.index() == 0) {
      x.sql += col + " IS NULL";
    } else {
      x.sql += col + " = ?";
      x.params.push_back(v);
    }
  }
  const bool up = !s.descending;
  auto r = s.scan(up, s.rangePrefix(), s.rangeOn ? (up ? s.low : s.high) : std::vector<Value>{}, true, &x, true, false);
  if (!r) return false;
  s.clearAhead();
  s.setCurrent(std::move(*r));
  s.bof = s.eof = false;
  s.notifyRecord();
  return true;
}

// Without a row the bookmark carries rowid 0.
Bookmark Cursor::bookmark() const { return Bookmark{s_->hasRow ? s_->cur.rid : 0}; }

void Cursor::gotoBookmark(const Bookmark& b) {
  auto& s = *s_;
  s.beginOp();
  s.checkBrowseMode();
  std::optional<Row> r;
  // visibleRow applies the range and filters, so a row outside them fails like a deleted one and
  // the cursor does not move.
  if (b.valid()) r = s.visibleRow(b.rid);
  if (!r) throw RecordNotFound("The row is no longer in the table, or lies outside the range or filter.", s.fileName);
  s.clearAhead();
  s.setCurrent(std::move(*r));
  s.bof = s.eof = false;
  s.notifyRecord();
}

// Reads the current row again; when it is gone or no longer visible, the cursor settles on its
// neighbour by the old order key. An empty cursor goes to its first row.
void Cursor::refresh() {
  auto& s = *s_;
  s.beginOp();
  s.checkBrowseMode();
  s.clearAhead();
  if (!s.hasRow) {
    first();
    return;
  }
  if (auto r = s.visibleRow(s.cur.rid)) {
    s.setCurrent(std::move(*r));
  } else {
    const auto key = s.orderKey(s.cur);
    s.settleNear(key, s.cur.rid, true);
  }
  s.notifyRecord();
}

// ---- counts ----

int64_t Cursor::recordCount() {
  auto& s = *s_;
  s.beginOp();
  // Without a range this is count(*) over the whole table; the filters play no part in it.
  if (!s.rangeOn) {
    sqlite3_stmt* st = s.h->prepare("SELECT count(*) FROM data");
    detail::StmtUse use(st);
    if (sqlite3_step(st) != SQLITE_ROW) s.h->fail(sqlite3_extended_errcode(s.h->db()), "counting");
    return sqlite3_column_int64(st, 0);
  }
  const int64_t n = s.countBefore(s.high, true, &s.low, false);
  // With a range, the rows at or below the high bound are counted starting from the low bound. A
  // negative result from countBefore is reported as 0.
  return n < 0 ? 0 : n;
}

std::optional<int64_t> Cursor::sequenceNumber() {
  auto& s = *s_;
  s.beginOp();
  // Inserting or on no row there is no position. The rest is 1-based in index order: with 10 rows
  // in range on a descending index and 3 with smaller keys, 10 - 3 gives 7.
  if (!s.hasRow || s.state == State::Insert) return std::nullopt;
  const auto key = s.orderKey(s.cur);
  int64_t before = s.countBefore(key, false, s.rangeOn ? &s.low : nullptr, false);
  if (s.descending) return recordCount() - before;
  return before + 1;
}

// ---- editing ----

void Cursor::edit() {
  auto& s = *s_;
  s.beginOp();
  if (s.readOnly) throw InvalidState("Table " + s.fileName + " is open read-only.", s.fileName);
  if (s.state == State::Edit || s.state == State::Insert) return;
  if (!s.hasRow) {
    insert();
    return;
  }
  s.takeRowLock(s.cur.rid);
  // The row is read again under its lock, so that the values edited are the
  // stored ones, unless it is known to hold them already.
  if (!s.isCurrent(s.cur)) {
    std::optional<Row> r;
    try {
      r = s.readRow(s.cur.rid, false);
    } catch (...) {
      s.releaseRowLock();
      throw;
    }
    // The row vanished between its read and its lock: the lock is released and the cursor moves to
    // its neighbour, with observers told, before RecordDeleted is thrown.
    if (!r) {
      s.releaseRowLock();
      const auto anchor = s.orderKey(s.cur);
      s.clearAhead();
      s.settleNear(anchor, s.cur.rid, true);
      s.notifyRecord();
      throw RecordDeleted("The row was deleted by another user.", s.fileName);
    }
    // Rows read ahead still follow the row while its place in the order stays.
    if (s.orderKey(*r) != s.orderKey(s.cur)) s.clearAhead();
    s.cur = std::move(*r);
  }
  s.enterEdit();
}

// Takes no lock and reads nothing; post takes the lock and merges in the untouched fields.
void Cursor::editWithoutLock() {
  auto& s = *s_;
  s.beginOp();
  if (s.readOnly) throw InvalidState("Table " + s.fileName + " is open read-only.", s.fileName);
  if (s.state == State::Edit || s.state == State::Insert) return;
  if (!s.hasRow) throw InvalidState("There is no row to edit in " + s.fileName + ".", s.fileName);
  s.enterEdit();
  s.lockPending = true;
}

// The buffer starts as a copy of the current row; slots blank in the row are cleared in the
// buffer, since reused storage may hold old values.
void detail::CursorState::enterEdit() {
  auto& s = *this;
  // A row read with the walk's fields alone is edited as it is: the fields
  // it lacks are read when first asked for, and a post writes the changed
  // fields only.
  s.bufPartial = s.cur.partial;
  // The buffer takes the storage of a row the cursor has left when it has
  // none (a post hands its own to the row written): a walk that edits its
  // rows copies their values without allocating.
  if (s.buf.capacity() < s.cur.v.size() && !s.spare.empty()) {
    s.buf = std::move(s.spare.back().v);
    s.spare.pop_back();
  }
  s.buf.resize(s.cur.v.size());
  for (size_t i = 0; i < s.buf.size(); ++i) {
    const Value& from = s.cur.v[i];
    Value& to = s.buf[i];
    if (from.index() != 0) to = from;
    else if (to.index() != 0) to.emplace<std::monostate>();   // blank, or not read in a partial row
  }
  s.changed.assign(s.buf.size(), 0);
  s.state = State::Edit;
  s.modified = false;
  s.calcFields();
  s.notifyState();
  s.notifyRecord();
}

// Any pending edit is settled first, and a beforeInsert returning false stops the insert with
// nothing changed. The current row's id and order key are kept, so cancel() can return to it or to
// its neighbour.
void Cursor::insert() {
  auto& s = *s_;
  s.beginOp();
  if (s.readOnly) throw InvalidState("Table " + s.fileName + " is open read-only.", s.fileName);
  s.checkBrowseMode();
  if (beforeInsert && !beforeInsert(*this)) return;
  s.hadRowBeforeInsert = s.hasRow;
  s.rowBeforeInsert.rid = s.cur.rid;   // cancel() goes back to the row by its id
  if (s.hasRow) s.orderKeyInto(s.cur, s.anchorBeforeInsert);
  else s.anchorBeforeInsert.clear();
  const auto& fs = s.h->fields();
  // The new row's values go in the value list of a row the cursor left, so
  // a run of inserts allocates next to nothing.
  if (s.buf.capacity() < fs.size() && !s.spare.empty()) {
    s.buf = std::move(s.spare.back().v);
    s.spare.pop_back();
  }
  const auto& columns = s.h->columnKinds();
  s.buf.resize(fs.size());
  s.bufPartial = false;
  // Text columns (kind 3) start as empty text, matching what a read gives back for them; other
  // columns start blank. Existing storage is reused.
  for (size_t i = 0; i < fs.size(); ++i) {
    Value& v = s.buf[i];
    if (columns[i] != 3) {
      if (v.index() != 0) v.emplace<std::monostate>();
    } else if (auto* text = std::get_if<std::string>(&v)) {
      text->clear();
    } else {
      v.emplace<std::string>();
    }
  }
  s.changed.assign(fs.size(), 0);
  s.clearAhead();
  s.state = State::Insert;
  s.calcPending = false;
  std::fill(s.extraVals.begin(), s.extraVals.end(), Value());
  // For a linked detail the linked fields take the master's current values and are marked changed,
  // so the post writes them and the row falls inside the range.
  if (s.master && s.master->isOpen()) {
    const auto& fmt = Session::instance().dateFormats();
    for (size_t i = 0; i < s.masterFields.size() && i < s.order.size(); ++i) {
      const int f = s.order[i].field;
      if (f < 0) continue;
      s.buf[f] = detail::toStorage(s.master->fieldByName(s.masterFields[i]).value(), fs[f], fmt);
      s.changed[f] = 1;
    }
  }
  try {
    if (onNewRecord) onNewRecord(*this);
  } catch (...) {
    // If onNewRecord throws, the cursor returns to Browse without a buffer; the row it was on
    // stays current.
    s.state = State::Browse;
    s.buf.clear();
    throw;
  }
  // modified is reset after onNewRecord, so values set there or taken from the master do not count
  // as typed: a move away (checkBrowseMode) cancels such an insert instead of posting it.
  s.modified = false;
  s.notifyState();
  s.notifyRecord();
  if (afterInsert) afterInsert(*this);
}

void Cursor::append() { insert(); }

// Posting in Browse does nothing. beforePost may throw to stop the post with the buffer kept.
// Required fields are checked against the buffer, and a partial Edit buffer is first completed
// when a required field was never read, so a stored value is not taken for blank.
void Cursor::post() {
  auto& s = *s_;
  s.requireOpen();
  if (s.state == State::Browse) return;
  s.notifyUpdateData();
  if (s.lockPending) {
    // An edit begun without its lock (editWithoutLock) takes it now; while
    // it cannot, the cursor stays in Edit with what was typed.
    s.takeRowLock(s.cur.rid);
    // If reading under the lock fails or finds the row gone, the lock is released and the edit
    // stays pending, so a later post tries again.
    std::optional<Row> r;
    try {
      r = s.readRow(s.cur.rid, false);
    } catch (...) {
      s.releaseRowLock();
      s.lockPending = true;
      throw;
    }
    if (!r) {
      s.releaseRowLock();
      s.lockPending = true;
      throw RecordDeleted("The row was deleted by another user.", s.fileName);
    }
    // The fields this edit left alone take what the row holds now.
    for (size_t i = 0; i < s.buf.size() && i < r->v.size(); ++i)
      if (!s.changed[i]) s.buf[i] = r->v[i];
    s.bufPartial = r->partial;
    s.cur = std::move(*r);
    s.lockPending = false;
  }
  if (beforePost) beforePost(*this);
  const auto& fs = s.h->fields();
  if (s.state == State::Edit && s.bufPartial)
    for (size_t i = 0; i < fs.size(); ++i)
      if (fs[i].required && !s.walkReads[i] && !s.changed[i]) {
        s.completeBuffer();
        break;
      }
  for (size_t i = 0; i < fs.size(); ++i)
    if (fs[i].required && isBlank(s.buf[i]))
      throw RequiredFieldMissing("Field '" + fs[i].name + "' must have a value.", s.fileName);
  const bool inserting = s.state == State::Insert;
  // An edited row's buffer is what the table holds after the write when the
  // row was current in the transaction the write goes into; the rows read
  // ahead stay the following ones when the edit leaves the row's place.
  const bool editCurrent = !inserting && s.isCurrent(s.cur);
  // Rows read ahead can stay only when no filter applies, the edit changed no order field and they
  // are still valid.
  const bool keepAhead = !inserting && !s.filterActive() && !s.orderChanged() && s.aheadValid();
  const uint64_t writesBefore = s.h->writeCount();
  s.lastWriteTxn = 0;
  s.writeRow();
  const bool wrote = s.h->writeCount() != writesBefore;
  const int64_t rid = s.cur.rid;
  // The row is taken from what was written unless an SQL filter must judge
  // it, or it may hold values this program has not seen.
  std::optional<Row> written;
  // The written buffer becomes the new current row only without an SQL filter, and for an edit
  // only when the row was current and, if anything was written, in the same transaction.
  if (!s.filterActive() && (inserting || (editCurrent && (!wrote || s.lastWriteTxn == s.cur.txn))))
    written = s.writtenRow(rid);
  s.releaseRowLock();
  s.state = State::Browse;
  s.modified = false;
  s.buf.clear();
  // A write count at most one above the old one means no write but this post's happened, so the
  // rows read ahead still hold.
  if (keepAhead && s.h->writeCount() <= writesBefore + 1) s.aheadWrites = s.h->writeCount();
  else s.clearAhead();
  std::optional<Row> r;
  if (!written) r = s.visibleRow(rid);
  else if (s.inRange(*written) && s.passesRecordFilter(*written)) r = std::move(written);
  if (r) {
    s.setCurrent(std::move(*r));
    s.bof = s.eof = false;
  } else {
    s.clearAhead();
    auto raw = written ? std::move(written) : s.readRow(rid, false);
    const auto key = s.orderKey(raw ? *raw : s.cur);
    s.settleNear(key, rid, true);
  }
  s.notifyState();
  s.notifyRecord();
  if (afterPost) afterPost(*this);
}

// A beforeCancel returning false keeps the buffer. Cancelling an edit reads the row again from the
// table; cancelling an insert returns to the row before it, or its neighbour, or the first row
// when there was none.
void Cursor::cancel() {
  auto& s = *s_;
  s.requireOpen();
  if (s.state == State::Browse) return;
  if (beforeCancel && !beforeCancel(*this)) return;
  const bool wasInsert = s.state == State::Insert;
  s.releaseRowLock();
  s.state = State::Browse;
  s.modified = false;
  s.buf.clear();
  s.clearAhead();
  const bool had = wasInsert ? s.hadRowBeforeInsert : s.hasRow;
  const Row row = wasInsert ? s.rowBeforeInsert : s.cur;
  const auto key = wasInsert ? s.anchorBeforeInsert : (s.hasRow ? s.orderKey(s.cur) : std::vector<Value>{});
  if (!had) {
    s.seekEnd(true);
  } else if (auto r = s.visibleRow(row.rid)) {
    s.setCurrent(std::move(*r));
  } else {
    s.settleNear(key, row.rid, true);
  }
  s.notifyState();
  s.notifyRecord();
  if (afterCancel) afterCancel(*this);
}

// Deleting while inserting cancels the insert and returns false. The lock is taken only when an
// edit does not already hold it, and released on failure only when taken here. The result is false
// when no row was removed, for example one another program deleted first.
bool Cursor::deleteRecord() {
  auto& s = *s_;
  s.beginOp();
  if (s.readOnly) throw InvalidState("Table " + s.fileName + " is open read-only.", s.fileName);
  if (s.state == State::Insert) {
    cancel();
    return false;
  }
  if (!s.hasRow) throw InvalidState("There is no row to delete in " + s.fileName + ".", s.fileName);
  if (beforeDelete && !beforeDelete(*this)) return false;
  const bool lockedHere = !s.rowLocked;
  if (lockedHere) s.takeRowLock(s.cur.rid);
  const int64_t rid = s.cur.rid;
  const auto key = s.orderKey(s.cur);
  // The rows read ahead past this one are still the next ones once it is
  // gone (the delete touches none of them): the cursor moves on to them
  // instead of looking its place up again.
  const bool keepAhead = s.state == State::Browse && !s.ahead.empty() && s.aheadUp != s.descending && s.aheadValid();
  bool removed = false;
  try {
    s.h->tick();
    removed = s.deleteInWrite(rid);
    s.h->endWrite(true);
  } catch (...) {
    if (lockedHere) s.releaseRowLock();
    throw;
  }
  const bool stateChanged = s.state != State::Browse;
  s.releaseRowLock();
  s.state = State::Browse;
  s.modified = false;
  s.buf.clear();
  if (keepAhead) s.aheadWrites = s.h->writeCount();
  else s.clearAhead();
  // The cursor moves to the next row read ahead; failing that, it settles next to the deleted
  // row's key.
  if (!s.ahead.empty() && s.stepCursor(true)) s.bof = s.eof = false;
  else s.settleNear(key, rid, true);
  if (stateChanged) s.notifyState();
  s.notifyRecord();
  if (afterDelete) afterDelete(*this);
  return removed;
}

// Deletes the bookmarked row without moving the cursor. Its lock passes to the handle until the
// commit; if anything fails before that, it is released at once.
bool Cursor::deleteRow(const Bookmark& row) {
  auto& s = *s_;
  s.beginOp();
  if (s.readOnly) throw InvalidState("Table " + s.fileName + " is open read-only.", s.fileName);
  s.checkBrowseMode();
  if (!row.valid()) throw InvalidState("There is no row to delete in " + s.fileName + ".", s.fileName);
  const std::string folder = s.db.physicalPath();
  const std::string key = s.rowLockKey(row.rid);
  if (!s.h->takeRowLock(key))
    LockManager::forFolder(folder).lockRecord(s.h->lockName(), key, Session::instance().busyTimeout());
  bool removed = false, held = false;
  try {
    removed = s.deleteInWrite(row.rid);
    // The row stays locked until its deletion is committed.
    s.h->holdRowLock(folder, key);
    held = true;
    s.h->endWrite(true);
  } catch (...) {
    if (!held) {
      try {
        LockManager::forFolder(folder).unlockRecord(s.h->lockName(), key);
      } catch (...) {
      }
    }
    throw;
  }
  s.clearAhead();
  return removed;
}

void Cursor::flush() {
  s_->requireOpen();
  // Commits the handle's pending transaction; row locks the handle holds until then are released
  // with it.
  s_->h->commitPending();
}

void Cursor::keepRowLocked() {
  auto& s = *s_;
  s.beginOp();
  if (!s.hasRow) throw InvalidState("There is no row to lock in " + s.fileName + ".", s.fileName);
  const std::string key = s.rowLockKey(s.cur.rid);
  // Nothing is done when the row's lock is already kept or is the one the current edit holds.
  if (s.h->rowLockKept(key) || (s.rowLocked && s.lockKey == key)) return;
  LockManager::forFolder(s.db.physicalPath()).lockRecord(s.h->lockName(), key, Session::instance().busyTimeout());
  s.h->keepRowLock(s.db.physicalPath(), key);
}

// Skips invalid bookmarks, repeats and rows already locked, then asks for the rest in one call.
// The number refused comes back: of 5 bookmarks with one invalid and one repeated, 3 are asked
// for, and with one refused the result is 1 while 2 are kept.
int Cursor::keepRowsLocked(const std::vector<Bookmark>& rows) {
  auto& s = *s_;
  s.beginOp();
  std::vector<std::string> keys;
  std::unordered_set<std::string> seen;
  for (const Bookmark& b : rows) {
    if (!b.valid()) continue;
    std::string key = s.rowLockKey(b.rid);
    if (s.h->rowLockKept(key) || (s.rowLocked && s.lockKey == key) || !seen.insert(key).second) continue;
    keys.push_back(std::move(key));
  }
  const std::string folder = s.db.physicalPath();
  const std::vector<std::string> refused =
      LockManager::forFolder(folder).lockRecords(s.h->lockName(), keys, Session::instance().busyTimeout());
  const std::unordered_set<std::string> notTaken(refused.begin(), refused.end());
  for (const std::string& key : keys)
    if (!notTaken.count(key)) s.h->keepRowLock(folder, key);
  return static_cast<int>(refused.size());
}

void Cursor::releaseKeptRows() {
  s_->requireOpen();
  s_->h->releaseKeptRowLocks();
}

bool Cursor::lockAllRows(const std::string& purpose, int waitMs) {
  auto& s = *s_;
  s.beginOp();
  // True when every row was locked within waitMs.
  return LockManager::forFolder(s.db.physicalPath()).holdAllRecords(s.h->lockName(), purpose, waitMs);
}

void Cursor::unlockAllRows() {
  auto& s = *s_;
  s.requireOpen();
  LockManager::forFolder(s.db.physicalPath()).releaseAllRecords(s.h->lockName());
}

// ---- fields ----

int Cursor::fieldCount() const { return static_cast<int>(s_->list.size()); }

// Positions run from 0 to fieldCount() - 1: the data fields first, then calculated and look-up
// fields in the order added.
Field& Cursor::field(int pos) const {
  if (pos < 0 || pos >= fieldCount())
    throw FieldNotFound("There is no field at position " + std::to_string(pos) + " in " + tableName() + ".",
                        s_->fileName);
  return *s_->list[pos];
}

Field* Cursor::findField(std::string_view name) const {
  for (auto* f : s_->list)
    if (detail::equalNoCase(f->name(), name)) return f;
  return nullptr;
}

Field& Cursor::fieldByName(std::string_view name) const {
  if (Field* f = findField(name)) return *f;
  throw FieldNotFound("Field '" + std::string(name) + "' not found in " + tableName() + ".", s_->fileName);
}

// The name must be new among the cursor's fields, compared without regard to case. The slot
// indexes extras and extraVals, and it may be added while closed; open() then refuses a table
// field with the same name.
Field& Cursor::addCalculatedField(std::string name, FieldType type, int size) {
  auto& s = *s_;
  if (findField(name)) throw InvalidState("Field " + name + " already exists in " + tableName() + ".", s.fileName);
  detail::ExtraField x;
  x.def.name = std::move(name);
  x.def.type = type;
  x.def.size = size;
  x.kind = Field::Kind::Calculated;
  const int slot = static_cast<int>(s.extras.size());
  s.extraFieldObjs.push_back(std::make_unique<Field>(this, x.def, Field::Kind::Calculated, slot));
  s.extras.push_back(std::move(x));
  s.extraVals.push_back(Value());
  s.list.push_back(s.extraFieldObjs.back().get());
  return *s.extraFieldObjs.back();
}

Field& Cursor::addLookupField(std::string name, std::string table, std::string keyField, std::string lookupKeyField,
                              std::string resultField, int size) {
  auto& s = *s_;
  if (findField(name)) throw InvalidState("Field " + name + " already exists in " + tableName() + ".", s.fileName);
  detail::ExtraField x;
  x.def.name = std::move(name);
  // Alpha stands only until openLookups gives the field the result field's type.
  x.def.type = FieldType::Alpha;
  x.def.size = size;
  x.kind = Field::Kind::Lookup;
  x.lookup = std::make_unique<detail::LookupLink>();
  x.lookup->table = std::move(table);
  x.lookup->keyField = std::move(keyField);
  x.lookup->lookupKeyField = std::move(lookupKeyField);
  x.lookup->resultField = std::move(resultField);
  const int slot = static_cast<int>(s.extras.size());
  s.extraFieldObjs.push_back(std::make_unique<Field>(this, x.def, Field::Kind::Lookup, slot));
  s.extras.push_back(std::move(x));
  s.extraVals.push_back(Value());
  s.walkSelect.clear();   // its key field is always read
  s.clearAhead();
  s.list.push_back(s.extraFieldObjs.back().get());
  // When open, the look-up is opened at once; on failure the four lists are rolled back together,
  // so the cursor is as before.
  if (isOpen()) {
    try {
      s.openLookups();
    } catch (...) {
      s.list.pop_back();
      s.extras.pop_back();
      s.extraVals.pop_back();
      s.extraFieldObjs.pop_back();
      throw;
    }
    s.calcFields();
  }
  return *s.extraFieldObjs.back();
}

// ---- observers ----

void Cursor::addObserver(CursorObserver* o) {
  // A null observer and one already listed are ignored.
  auto& v = s_->observers;
  if (o && std::find(v.begin(), v.end(), o) == v.end()) v.push_back(o);
}

void Cursor::removeObserver(CursorObserver* o) {
  auto& v = s_->observers;
  v.erase(std::remove(v.begin(), v.end(), o), v.end());
}

// Calls nest: each disableControls needs one enableControls, and extra enables are ignored.
void Cursor::disableControls() { ++s_->disabled; }

void Cursor::enableControls() {
  if (s_->disabled == 0) return;
  if (--s_->disabled == 0) s_->notifyRecord();
}

bool Cursor::controlsDisabled() const { return s_->disabled > 0; }

// Limited to 1..1024: 0 gives 1 and 5000 gives 1024.
void Cursor::setReadAhead(int rows) { s_->readAhead = std::clamp(rows, 1, 1024); }

int Cursor::readAhead() const { return s_->readAhead; }

// Closed cursors and those without a handle are skipped. Each handle is held by shared pointer, so
// the scope still ends on it after its cursor closes, and scopes end in the reverse order of their
// start.
ReadScope::ReadScope(std::initializer_list<Cursor*> cursors) {
  for (Cursor* c : cursors) {
    if (!c || !c->isOpen()) continue;
    std::shared_ptr<detail::TableHandle> h = detail::CursorState::handleOf(*c);
    if (!h) continue;
    h->beginReadScope();
    handles_.push_back(std::move(h));
  }
}

ReadScope::~ReadScope() {
  for (auto it = handles_.rbegin(); it != handles_.rend(); ++it) (*it)->endReadScope();
}

void ReadScope::yield() {
  for (const auto& h : handles_) h->yieldRead();
}

void ReadScope::release() {
  for (const auto& h : handles_) h->dropRead();
}

void setWalkFields(Cursor& c, std::vector<std::string> names) {
  detail::CursorState::setWalkFields(c, std::move(names));
}

void detail::CursorState::setWalkFields(Cursor& c, std::vector<std::string> names) {
  CursorState& s = *c.s_;
  // The names are checked only while open, and only data fields are accepted. The cached
  // selection, row shapes and rows read ahead are dropped, so the next read uses the new list.
  if (c.isOpen())
    for (const std::string& n : names)
      if (!c.findField(n) || c.findField(n)->kind() != Field::Kind::Data)
        throw FieldNotFound("Field '" + n + "' not found in " + s.fileName + ".", s.fileName);
  s.walkNames = std::move(names);
  s.walkDropped = false;
  s.walkSelect.clear();
  s.shapes.clear();
  s.clearAhead();
}

// ---- RowView ----

Field& RowView::field(int pos) const { return c_->field(pos); }
Field& RowView::fieldByName(std::string_view name) const { return c_->fieldByName(name); }
Field* RowView::findField(std::string_view name) const { return c_->findField(name); }
int RowView::fieldCount() const { return c_->fieldCount(); }
// Outside a record filter's test there is no tested row, and the bookmark carries 0.
Bookmark RowView::bookmark() const { return Bookmark{c_->s_->testRow ? c_->s_->testRow->rid : 0}; }

}  // namespace dbe
