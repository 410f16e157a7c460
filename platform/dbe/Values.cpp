// Storage values, conversions, calendar and text helpers of the table engine.
#include "platform/dbe/DbeInternal.h"
#include "platform/dbe/FilterExpr.h"

#include <sqlite3.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace dbe::detail {

// ---- text ---------------------------------------------------------------------

std::string upperAscii(std::string_view s) {
  // Only the ASCII letters a to z are raised, by subtracting 32. Bytes of 0x80 and above, such as
  // UTF-8 sequences, are copied unchanged.
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

// Strings of different byte lengths never match. Otherwise each byte pair is compared after
// folding ASCII a to z to upper case, so "Name" equals "NAME" but non-ASCII letters must match
// exactly.
bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Wraps the name in double quotes and doubles each embedded quote, so a"b becomes "a""b". SQLite
// then reads it as one identifier whatever characters it holds.
std::string quoteIdent(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// Either '/' or '\' ends a directory part. A path ending in a separator, such as "dir/", gives an
// empty name.
std::string baseName(std::string_view path) {
  const size_t p = path.find_last_of("/\\");
  return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

// "a/b/c" gives "a/b", "/x" gives "/" so the root is kept, and a bare "x" with no separator gives
// an empty string.
std::string dirName(std::string_view path) {
  const size_t p = path.find_last_of("/\\");
  if (p == std::string_view::npos) return {};
  if (p == 0) return "/";
  return std::string(path.substr(0, p));
}

std::string cutToChars(std::string_view text, int chars) {
  // A character takes at least one byte, so text whose byte count is within the limit cannot be
  // too long and is returned whole. A limit of zero or less also means no limit.
  if (chars <= 0 || static_cast<int>(text.size()) <= chars) return std::string(text);
  int count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80) {  // a character starts here
      // Cuts just before the lead byte of character number chars+1. For "héllo" with chars 2, 'h'
      // and the two-byte 'é' are counted, and the cut falls at byte 3, giving "hé".
      if (count == chars) return std::string(text.substr(0, i));
      ++count;
    }
  }
  return std::string(text);
}

// Splits on ';', trims spaces (not tabs) from both ends of each part and drops parts left empty,
// so "a; ;b;" gives ["a", "b"] and empty text gives no fields.
std::vector<std::string> splitFields(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  // Using <= lets the last part after the final ';' be read. Once a part ends at text.size(),
  // start becomes size + 1 and the loop stops.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(start, end - start);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    if (!part.empty()) out.emplace_back(part);
    start = end + 1;
  }
  return out;
}

// ---- SHA-256 (password hashes in table metadata) --------------------------------

namespace {
// The 64 per-round constants, added one per step in the compression loop of sha256Hex.
constexpr uint32_t kSha[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
// Callers must pass n from 1 to 31. With n of 0 the left shift would be by 32 bits, which C++ does
// not define for a 32-bit value.
inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
}  // namespace

// Returns the digest as 64 lowercase hex characters. The input is padded, each 64-byte block is
// mixed into the eight state words h, and the words are printed in order.
std::string sha256Hex(std::string_view data) {
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::string msg(data);
  const uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
  // Padding is a 0x80 byte, then zeros up to 56 bytes past a multiple of 64, then the bit length.
  // Empty input fills one block. A 56-byte input needs two blocks (56 + 1 + 63 zeros + 8 = 128).
  msg += static_cast<char>(0x80);
  while (msg.size() % 64 != 56) msg += '\0';
  // The 64-bit bit count is appended most significant byte first.
  for (int i = 7; i >= 0; --i) msg += static_cast<char>((bits >> (i * 8)) & 0xff);
  for (size_t off = 0; off < msg.size(); off += 64) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
      const auto* p = reinterpret_cast<const unsigned char*>(msg.data() + off + i * 4);
      // Each block gives 16 big-endian words. The loop below extends them to the 64-entry
      // schedule.
      w[i] = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    }
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // The eight working variables start from the running state. k holds the eighth word here; it
    // is not the constant table.
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t t1 = k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kSha[i] + w[i];
      const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      k = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
    }
    // Each block's result is added into the state, so the blocks are chained in order.
    h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += k;
  }
  char out[65];
  // Each snprintf writes 8 hex digits plus a terminator. The last terminator lands in out[64],
  // which the returned 64-character string leaves out.
  for (int i = 0; i < 8; ++i) std::snprintf(out + i * 8, 9, "%08x", h[i]);
  return std::string(out, 64);
}

// ---- SQLite ---------------------------------------------------------------------

namespace {

// Builds an exception of type E with the message and table, records how many rows were not saved,
// and throws it.
template <class E>
[[noreturn]] void raise(std::string message, const std::string& table, int64_t lost) {
  E e(std::move(message), table);
  e.setRowsNotSaved(lost);
  throw e;
}

}  // namespace

// The connection's last error message is preferred. With no connection, SQLite's generic text for
// the code is used, and no rows are counted as lost.
void throwSqlite(int rc, sqlite3* db, const std::string& table, std::string_view what) {
  throwSqliteText(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), table, what, 0);
}

// Turns a SQLite result code into one of the engine's error types. name falls back to "the table",
// context prefixes detail, and tail appends what in parentheses or just ends the sentence.
void throwSqliteText(int rc, const std::string& detail, const std::string& table, std::string_view what,
                     int64_t lost) {
  const std::string name = table.empty() ? std::string("the table") : table;
  const std::string context = what.empty() ? std::string() : std::string(what) + ": ";
  const std::string tail = what.empty() ? std::string(".") : " (" + std::string(what) + ").";
  // Masking with 0xff reduces an extended code to its primary code, so every constraint variant
  // lands in one case. Callers should pass the extended code so that the not-null case below can
  // be told apart.
  switch (rc & 0xff) {
    case SQLITE_CONSTRAINT:
      // Only the full extended not-null code gives RequiredFieldMissing. Any other constraint
      // failure, such as a unique key, is reported as a key violation.
      if (rc == SQLITE_CONSTRAINT_NOTNULL)
        raise<RequiredFieldMissing>("A required field of " + name + " has no value.", table, lost);
      raise<KeyViolation>("Key violation in " + name + ".", table, lost);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      raise<TableBusy>(name + " is in use by another program; try again later" + tail, table, lost);
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      raise<CorruptTable>(name + " is damaged or not a table file (" + context + detail + ").", table, lost);
    case SQLITE_FULL:
      raise<DiskFull>("The disk holding " + name + " is full" + tail, table, lost);
    case SQLITE_READONLY:
      raise<IoError>(name + " cannot be changed: its file or the data folder is read-only" + tail, table, lost);
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      raise<IoError>("Cannot read or write " + name + ": " + context + detail + ".", table, lost);
    default:
    {
      Error e(Code::Unknown, "Table engine error on " + name + ": " + context + detail + ".", table);
      e.setRowsNotSaved(lost);
      throw e;
    }
  }
}

// Runs SQL text that returns no rows through sqlite3_exec. The returned message is freed unread,
// because throwSqlite takes its text from the connection instead.
void execSimple(sqlite3* db, const char* sql, const std::string& table) {
  char* err = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
  if (err) sqlite3_free(err);
  // The extended code is passed so that throwSqliteText can tell a not-null failure from other
  // constraint errors.
  if (rc != SQLITE_OK) throwSqlite(sqlite3_extended_errcode(db), db, table);
}

// Variant alternatives map as 0 null, 1 int64, 2 double, 3 string, 4 bool, 5 Date, 6 Time, 7 Blob.
// Bool, Date and Time are bound as integers: 0/1, the day number and milliseconds. Text and blobs
// are copied by SQLite (SQLITE_TRANSIENT), so v may change right after.
void bindValue(sqlite3_stmt* st, int index, const Value& v) {
  switch (v.index()) {
    case 0: sqlite3_bind_null(st, index); break;
    case 1: sqlite3_bind_int64(st, index, std::get<int64_t>(v)); break;
    case 2: sqlite3_bind_double(st, index, std::get<double>(v)); break;
    case 3: {
      const auto& s = std::get<std::string>(v);
      sqlite3_bind_text(st, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      break;
    }
    // Bound as an integer 0 or 1, matching how toStorage stores Logical fields.
    case 4: sqlite3_bind_int64(st, index, std::get<bool>(v) ? 1 : 0); break;
    case 5: sqlite3_bind_int64(st, index, std::get<Date>(v).day); break;
    case 6: sqlite3_bind_int64(st, index, std::get<Time>(v).ms); break;
    case 7: {
      const auto& b = std::get<Blob>(v);
      sqlite3_bind_blob(st, index, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
      break;
    }
  }
}

// Text and blobs are bound without copying (SQLITE_STATIC). v must stay alive and unchanged until
// the statement has run and its bindings are cleared, as StmtUse's destructor does. All other
// kinds go through bindValue.
void bindStored(sqlite3_stmt* st, int index, const Value& v, bool text) {
  switch (v.index()) {
    case 0:
      // A null in a text field is bound as an empty string, as toStorage stores it, rather than
      // SQL NULL.
      if (text) sqlite3_bind_text(st, index, "", 0, SQLITE_STATIC);
      else sqlite3_bind_null(st, index);
      break;
    case 3: {
      const auto& s = std::get<std::string>(v);
      sqlite3_bind_text(st, index, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
      break;
    }
    case 7: {
      const auto& b = std::get<Blob>(v);
      sqlite3_bind_blob(st, index, b.data(), static_cast<int>(b.size()), SQLITE_STATIC);
      break;
    }
    default: bindValue(st, index, v); break;
  }
}

// Reads a cell by its stored type. Integers stay int64, floats become double, text becomes string,
// blobs become Blob, and NULL becomes an empty variant. Date, Time and bool never come back from
// here.
Value columnValue(sqlite3_stmt* st, int col) {
  switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER: return int64_t{sqlite3_column_int64(st, col)};
    case SQLITE_FLOAT: return sqlite3_column_double(st, col);
    case SQLITE_TEXT: {
      // The text pointer is fetched before the byte count, the order in which SQLite's count is
      // sure to match the pointer's converted form.
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
      return std::string(p, static_cast<size_t>(sqlite3_column_bytes(st, col)));
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(st, col));
      return Blob(p, p + sqlite3_column_bytes(st, col));
    }
    default: return std::monostate{};
  }
}

void columnValueInto(sqlite3_stmt* st, int col, Value& out) {
  // The column is looked up once and its value read in place (a statement is
  // stepped by one thread at a time): each sqlite3_column_* call would look
  // it up, and check the connection's state, again.
  sqlite3_value* cell = sqlite3_column_value(st, col);
  switch (sqlite3_value_type(cell)) {
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(cell));
      const auto n = static_cast<size_t>(sqlite3_value_bytes(cell));
      // When out already holds a string, assign reuses its buffer, so reading the same column row
      // after row avoids a fresh allocation each time.
      if (auto* s = std::get_if<std::string>(&out)) {
        s->assign(p, n);
        return;
      }
      out.emplace<std::string>(p, n);
      return;
    }
    // The commonest values go in place, without a temporary or a second look at the type.
    case SQLITE_INTEGER: out.emplace<int64_t>(sqlite3_value_int64(cell)); return;
    case SQLITE_NULL:
      if (out.index() != 0) out.emplace<std::monostate>();
      return;
    // Floats and blobs fall back to columnValue's second lookup of the column.
    default: out = columnValue(st, col);
  }
}

namespace {

#if defined(__x86_64__) || defined(__i386__)
// Code SQLite runs (the C library's string functions, picked for the
// processor) may leave the upper halves of the AVX registers in use. Until
// something clears them, every SSE instruction of this program's own code
// pays for a transition on processors that track them: a walk reading a few
// fields of every row took 1.6 times as long. Each statement's use clears
// them as it ends (one instruction).
__attribute__((target("avx"))) void zeroUpper() { _mm256_zeroupper(); }

void clearVectorState() {
  // The CPU check runs once, on first use. Every later call only tests the cached flag.
  static const bool avx = __builtin_cpu_supports("avx");
  if (avx) zeroUpper();
}
#else
void clearVectorState() {}
#endif

}  // namespace

StmtUse::~StmtUse() {
  if (st_) {
    // Resetting and clearing the bindings make the statement ready for its next use. They also end
    // bindStored's borrowing of the caller's strings and blobs.
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
  }
  // This runs even when no statement was held.
  clearVectorState();
}

// ---- comparison -------------------------------------------------------------------

namespace {
// Order of kinds when compared: null, then every numeric kind (int, double, bool, Date, Time)
// together, then text, then blobs.
int typeRank(const Value& v) {
  switch (v.index()) {
    case 0: return 0;
    case 1: case 2: case 4: case 5: case 6: return 1;
    case 3: return 2;
    default: return 3;
  }
}
// Every numeric kind as a double, for comparisons involving a double.
double numberOf(const Value& v) {
  switch (v.index()) {
    case 1: return static_cast<double>(std::get<int64_t>(v));
    case 2: return std::get<double>(v);
    case 4: return std::get<bool>(v) ? 1 : 0;
    case 5: return std::get<Date>(v).day;
    case 6: return std::get<Time>(v).ms;
    default: return 0;
  }
}
// Every integer-valued kind as int64, so that comparisons without a double stay exact.
int64_t intOf(const Value& v) {
  switch (v.index()) {
    case 1: return std::get<int64_t>(v);
    case 4: return std::get<bool>(v) ? 1 : 0;
    case 5: return std::get<Date>(v).day;
    case 6: return std::get<Time>(v).ms;
    default: return 0;
  }
}
}  // namespace

// Only the empty variant counts as null. The empty string that toStorage stores for a text field
// is not null.
bool isNullStored(const Value& v) { return v.index() == 0; }

// Returns -1, 0 or 1. Values of different kinds are ordered by typeRank alone. Numeric kinds
// compare by value, so true equals integer 1 and a Date of day 5 equals 5.
int compareStored(const Value& a, const Value& b, bool nocase) {
  const int ra = typeRank(a), rb = typeRank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  switch (ra) {
    case 0: return 0;
    case 1: {
      // Exact int64 comparison is used when neither side is a double. As doubles, 2^53 and 2^53 +
      // 1 would compare equal.
      if (a.index() != 2 && b.index() != 2) {
        const int64_t x = intOf(a), y = intOf(b);
        return x < y ? -1 : (x > y ? 1 : 0);
      }
      const double x = numberOf(a), y = numberOf(b);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    case 2: {
      const auto& x = std::get<std::string>(a);
      const auto& y = std::get<std::string>(b);
      const size_t n = std::min(x.size(), y.size());
      int r = 0;
      // The case-free comparison folds only ASCII A to Z to lower case. So 'B' becomes 'b' (0x62)
      // and sorts after '_' (0x5F).
      if (nocase) {
        for (size_t i = 0; i < n && r == 0; ++i) {
          auto cx = static_cast<unsigned char>(x[i]), cy = static_cast<unsigned char>(y[i]);
          if (cx >= 'A' && cx <= 'Z') cx = static_cast<unsigned char>(cx + 32);
          if (cy >= 'A' && cy <= 'Z') cy = static_cast<unsigned char>(cy + 32);
          r = static_cast<int>(cx) - static_cast<int>(cy);
        }
      } else if (n) {
        r = std::memcmp(x.data(), y.data(), n);
      }
      // When the shared prefix is equal, the shorter string sorts first, so "ab" comes before
      // "abc".
      if (r == 0) r = x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
      return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    default: {
      const auto& x = std::get<Blob>(a);
      const auto& y = std::get<Blob>(b);
      const size_t n = std::min(x.size(), y.size());
      int r = n ? std::memcmp(x.data(), y.data(), n) : 0;
      if (r == 0) r = x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
      return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
  }
}

// ---- types ----------------------------------------------------------------------------

const char* typeCode(FieldType t) {
  switch (t) {
    case FieldType::Alpha: return "A";
    case FieldType::Short: return "S";
    case FieldType::Integer: return "I";
    case FieldType::Number: return "N";
    case FieldType::Money: return "$";
    case FieldType::Date: return "D";
    case FieldType::Time: return "T";
    case FieldType::Logical: return "L";
    case FieldType::Memo: return "M";
    case FieldType::Graphic: return "G";
    case FieldType::Blob: return "B";
    case FieldType::DateTime: return "@";
  }
  // Reached only for a value outside the listed enumerators.
  return "A";
}

// Searches the twelve types for an exact, case-sensitive one-character match. On failure out is
// left untouched.
bool typeFromCode(std::string_view code, FieldType& out) {
  static const FieldType all[] = {FieldType::Alpha, FieldType::Short, FieldType::Integer, FieldType::Number,
                                  FieldType::Money, FieldType::Date, FieldType::Time, FieldType::Logical,
                                  FieldType::Memo, FieldType::Graphic, FieldType::Blob, FieldType::DateTime};
  for (FieldType t : all)
    if (code == typeCode(t)) {
      out = t;
      return true;
    }
  return false;
}

// ---- calendar and formats -----------------------------------------------------------------

namespace {
// Days from 1970-01-01 of a civil date (H. Hinnant's algorithm).
int64_t epochDays(int64_t y, unsigned m, unsigned d) {
  // Counting years from March puts the leap day last in each year. For 1970-01-01 the year becomes
  // 1969, era 4, year of era 369 and day of year 306, giving 719468 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year counted from 1 March. For January, (153 * 10 + 2) / 5 = 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day count of 1970-01-01 from 0000-03-01, so the result counts from 1970.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
constexpr int64_t kEpochOffset = 25569;  // 1970-01-01 is day 25569 after 1899-12-30

const char* const kMonthNames[] = {"January", "February", "March", "April", "May", "June", "July",
                                   "August", "September", "October", "November", "December"};
const char* const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Length of the run of equal characters starting at i, such as 3 for "MMM".
int runLength(const std::string& f, size_t i) {
  size_t j = i;
  while (j < f.size() && f[j] == f[i]) ++j;
  return static_cast<int>(j - i);
}
// Zero-pads the magnitude to width digits and then puts back any minus sign: pad(-5, 3) gives
// "-005".
std::string pad(int64_t v, int width) {
  std::string s = std::to_string(v < 0 ? -v : v);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  return v < 0 ? "-" + s : s;
}
}  // namespace

// Day number from 1899-12-30: 1970-01-01 gives 0 + 25569 = 25569, and 1899-12-30 gives 0. Months
// and days are not range-checked.
int64_t daysFromCivil(int y, int m, int d) {
  return epochDays(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) + kEpochOffset;
}

// The inverse of daysFromCivil: day 25569 gives 1970-01-01 and negative days give dates before
// 1899-12-30.
void civilFromDays(int64_t days, int& y, int& m, int& d) {
  // Shifts the count back to days from 0000-03-01, the origin the March-based arithmetic below
  // uses.
  const int64_t z = days - kEpochOffset + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

// Expands fmt.shortDate run by run. d and dd give the day number, with dd padded to two digits.
// ddd and dddd give the short or full weekday name. M works the same way for months. '/' becomes
// fmt.dateSep, text in quotes is copied as is, and other characters are kept.
std::string formatDate(Date date, const DateFormats& fmt) {
  int y, m, d;
  civilFromDays(date.day, y, m, d);
  const std::string& f = fmt.shortDate;
  std::string out;
  for (size_t i = 0; i < f.size();) {
    const char c = f[i];
    const int n = runLength(f, i);
    if (c == 'd') {
      // The double modulo keeps negative days in range: day -1 gives (-2 % 7 + 7) % 7 = 5, Friday.
      if (n >= 4) out += kDayNames[((date.day - 1) % 7 + 7) % 7];   // day 0 was a Saturday
      else if (n == 3) out += std::string(kDayNames[((date.day - 1) % 7 + 7) % 7], 3);
      else out += pad(d, n);
      i += n;
    } else if (c == 'M') {
      if (n >= 4) out += kMonthNames[m - 1];
      else if (n == 3) out += std::string(kMonthNames[m - 1], 3);
      else out += pad(m, n);
      i += n;
    } else if (c == 'y') {
      // One or two y's give a two-digit year that stays non-negative for negative years. Three or
      // more give at least four digits.
      out += n <= 2 ? pad(((y % 100) + 100) % 100, 2) : pad(y, 4);
      i += n;
    } else if (c == '/') {
      out += fmt.dateSep;
      ++i;
    } else if (c == '\'') {
      // Without a closing quote, the rest of the format is copied literally.
      const size_t end = f.find('\'', i + 1);
      out += f.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
      i = end == std::string::npos ? f.size() : end + 1;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// Expands fmt.longTime. h and H give hours, m and n give minutes and s gives seconds, each padded
// to two digits at most. z gives milliseconds, and AP or ap gives the half of the day.
std::string formatTime(Time time, const DateFormats& fmt) {
  const std::string& f = fmt.longTime;
  // Wraps any count into one day: -1 ms becomes 86399999, shown as 23:59:59.999.
  const int ms = ((time.ms % 86400000) + 86400000) % 86400000;
  const int h = ms / 3600000, mi = ms / 60000 % 60, s = ms / 1000 % 60, z = ms % 1000;
  // An AP or ap anywhere in the format switches lowercase h to the 12-hour clock. H always stays
  // 24-hour.
  const bool twelve = f.find("AP") != std::string::npos || f.find("ap") != std::string::npos;
  std::string out;
  for (size_t i = 0; i < f.size();) {
    const char c = f[i];
    const int n = runLength(f, i);
    if (c == 'h' || c == 'H') {
      int hh = h;
      // Hours 0 and 12 both show as 12, and 13 shows as 1.
      if (c == 'h' && twelve) hh = h % 12 == 0 ? 12 : h % 12;
      out += pad(hh, std::min(n, 2));
      i += n;
    } else if (c == 'm' || c == 'n') {
      out += pad(mi, std::min(n, 2));
      i += n;
    } else if (c == 's') {
      out += pad(s, std::min(n, 2));
      i += n;
    } else if (c == 'z') {
      // Three or more z's give three padded digits. Fewer give milliseconds without padding, so 5
      // ms shows as "5".
      out += n >= 3 ? pad(z, 3) : std::to_string(z);
      i += n;
    } else if ((c == 'A' || c == 'a') && i + 1 < f.size() && (f[i + 1] == 'P' || f[i + 1] == 'p')) {
      const bool upper = c == 'A';
      out += h < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
      i += 2;
    } else if (c == '\'') {
      const size_t end = f.find('\'', i + 1);
      out += f.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
      i = end == std::string::npos ? f.size() : end + 1;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// ---- conversions ------------------------------------------------------------------------------

std::string numberText(double d, char decimalSep) {
  // Fifteen significant digits, the exponent only for very large or small
  // numbers ("%.15g" as the C library writes it under the C locale).
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
  std::string s(buf, r.ptr);
  for (char& c : s)
    if (c == '.') c = decimalSep;
  return s;
}

// The shortest text that reads back to the same double, always with '.'. For 0.1 + 0.2 it gives
// "0.30000000000000004", where numberText gives "0.3".
std::string exactNumberText(double d) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

namespace {

// Only spaces and tabs are trimmed.
std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

[[noreturn]] void badValue(const std::string& text, const char* kind) {
  throw ConversionError("'" + text + "' is not a valid " + kind);
}

// Accepts an optional sign and decimal digits with surrounding blanks. Anything else, an empty
// string or a bare sign throws ConversionError quoting the original text.
int64_t parseInt(const std::string& text) {
  const std::string t = trimmed(text);
  if (t.empty()) badValue(text, "integer value");
  size_t i = 0;
  bool neg = false;
  if (t[0] == '+' || t[0] == '-') {
    neg = t[0] == '-';
    i = 1;
  }
  if (i >= t.size()) badValue(text, "integer value");
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') badValue(text, "integer value");
    // Rejects the digit before it can overflow. With v = 922337203685477580, a 7 still fits and
    // gives the int64 maximum, but an 8 exceeds (max - 8) / 10 and is rejected.
    if (v > (std::numeric_limits<int64_t>::max() - (t[i] - '0')) / 10) badValue(text, "integer value");
    v = v * 10 + (t[i] - '0');
  }
  return neg ? -v : v;
}

// The locale's decimal separator is accepted in place of '.'. When it differs from '.', a '.' is
// rejected. Letters other than e/E are refused, so "inf" and "nan" never parse.
double parseDouble(const std::string& text, char decimalSep) {
  std::string t = trimmed(text);
  // A sign may lead; digits, the decimal separator and an exponent follow.
  if (!t.empty() && t[0] == '+' && (t.size() == 1 || t[1] != '-')) t.erase(0, 1);
  if (t.empty()) badValue(text, "floating point value");
  for (char& c : t) {
    if (c == decimalSep) c = '.';
    else if (c == '.' && decimalSep != '.') badValue(text, "floating point value");
    else if (!(c >= '0' && c <= '9') && c != '-' && c != '+' && c != 'e' && c != 'E') badValue(text, "floating point value");
  }
  double d = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
  // Rejected unless the whole text was consumed and the result is finite. An out-of-range value
  // such as 1e400 fails through ec.
  if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(d)) badValue(text, "floating point value");
  return d;
}

// Short fields allow -32768 to 32767 and every other field the 32-bit int range. 40000 stored in a
// Short field throws with the allowed range in its message.
int64_t checkRange(int64_t v, const FieldDef& f) {
  int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  if (f.type == FieldType::Short) {
    lo = -32768;
    hi = 32767;
  }
  if (v < lo || v > hi)
    throw ConversionError(std::to_string(v) + " is not a valid value for field '" + f.name +
                          "'. The allowed range is " + std::to_string(lo) + " to " + std::to_string(hi));
  return v;
}

// The bounds keep llround within int64. llround rounds halves away from zero, so 2.5 gives 3 and
// -2.5 gives -3.
int64_t roundToInt(double d, const FieldDef& f) {
  if (!std::isfinite(d) || d > 9.2e18 || d < -9.2e18)
    throw ConversionError("The value is out of range for field '" + f.name + "'");
  return std::llround(d);
}

// Date part of a date-time number (days since 1899-12-30, time as the
// fraction's magnitude, as date-time numbers before day 0 are written).
int64_t datePart(double dt) { return static_cast<int64_t>(std::trunc(dt)); }
// The fraction's magnitude as milliseconds: 0.25 and -1.25 both give 21600000 (06:00).
int64_t timePart(double dt) {
  double frac = std::fabs(dt - std::trunc(dt));
  auto ms = static_cast<int64_t>(std::llround(frac * 86400000.0));
  // A fraction that rounds up to a whole day is held at the day's last millisecond.
  if (ms >= 86400000) ms = 86399999;
  return ms;
}

// Accepts T/TRUE/Y/YES/1 and F/FALSE/N/NO/0 in any ASCII case with surrounding blanks. On other
// text it returns false and leaves out untouched.
bool parseLogical(const std::string& text, bool& out) {
  const std::string t = upperAscii(trimmed(text));
  if (t == "T" || t == "TRUE" || t == "Y" || t == "YES" || t == "1") {
    out = true;
    return true;
  }
  if (t == "F" || t == "FALSE" || t == "N" || t == "NO" || t == "0") {
    out = false;
    return true;
  }
  return false;
}

// Thrown when a value's kind has no conversion to the field's type.
[[noreturn]] void badType(const FieldDef& f) {
  throw ConversionError("Cannot store that kind of value in field '" + f.name + "'");
}

}  // namespace

// Converts a value to what field f stores: strings for Alpha and Memo, int64 for Short, Integer,
// Date, Time and Logical, double for Number, Money and DateTime, and Blob for Graphic and Blob.
// Blank text stores null in non-text fields, and a value that fails to convert throws
// ConversionError.
Value toStorage(const Value& v, const FieldDef& f, const DateFormats& fmt) {
  // A null becomes an empty string in a text field, which bindStored binds as text, and stays null
  // otherwise.
  if (v.index() == 0) return isTextType(f.type) ? Value(std::string()) : Value();
  // Each inner switch either returns or calls a function that never returns, so control never
  // falls through to the next field type. A new inner case must keep this.
  switch (f.type) {
    case FieldType::Alpha:
    case FieldType::Memo:
      switch (v.index()) {
        case 1: return std::to_string(std::get<int64_t>(v));
        case 2: return numberText(std::get<double>(v), fmt.decimalSep);
        case 3: return v;
        case 4: return std::string(std::get<bool>(v) ? "True" : "False");
        case 5: return formatDate(std::get<Date>(v), fmt);
        case 6: return formatTime(std::get<Time>(v), fmt);
        default: {
          const auto& b = std::get<Blob>(v);
          return std::string(b.begin(), b.end());
        }
      }
    case FieldType::Short:
    case FieldType::Integer:
      switch (v.index()) {
        case 1: return checkRange(std::get<int64_t>(v), f);
        case 2: return checkRange(roundToInt(std::get<double>(v), f), f);
        case 3:
          if (trimmed(std::get<std::string>(v)).empty()) return {};
          return checkRange(parseInt(std::get<std::string>(v)), f);
        // A bool is stored as 0 or 1, which fits every range, so no range check is needed.
        case 4: return int64_t{std::get<bool>(v) ? 1 : 0};
        default: badType(f);
      }
    case FieldType::Number:
    case FieldType::Money:
    case FieldType::DateTime:
      switch (v.index()) {
        case 1: return static_cast<double>(std::get<int64_t>(v));
        case 2:
          if (!std::isfinite(std::get<double>(v))) badValue("nan", "floating point value");
          return v;
        case 3: {
          const std::string& s = std::get<std::string>(v);
          if (trimmed(s).empty()) return {};
          if (f.type != FieldType::DateTime) return parseDouble(s, fmt.decimalSep);
          const DateAndTime dt = parseDateTime(s, fmt);
          double out = dt.date.day;
          // The time is added as a fraction of a day with the date's sign, as datePart and
          // timePart read it back: day -1 at 06:00 gives -1.25.
          if (dt.time) out += (dt.date.day < 0 ? -1.0 : 1.0) * dt.time->ms / 86400000.0;
          return out;
        }
        case 5: return static_cast<double>(std::get<Date>(v).day);
        case 6: return std::get<Time>(v).ms / 86400000.0;
        default: badType(f);
      }
    case FieldType::Date:
      switch (v.index()) {
        // Integers are taken as day numbers as they are. Doubles keep only their date part.
        case 1: return v;
        case 2: return datePart(std::get<double>(v));
        case 3: {
          const std::string t = trimmed(std::get<std::string>(v));
          if (t.empty()) return {};
          // A time after the date (a date-time's text) is read and dropped.
          return int64_t{parseDateTime(t, fmt).date.day};
        }
        case 5: return int64_t{std::get<Date>(v).day};
        default: badType(f);
      }
    case FieldType::Time:
      switch (v.index()) {
        case 1: {
          const int64_t ms = std::get<int64_t>(v);
          // An integer is taken as milliseconds since midnight and must lie within one day.
          if (ms < 0 || ms >= 86400000) throw ConversionError("Time value out of range for field '" + f.name + "'");
          return v;
        }
        case 2: return timePart(std::get<double>(v));
        case 3: {
          const std::string t = trimmed(std::get<std::string>(v));
          if (t.empty()) return {};
          return int64_t{parseTime(t, fmt).ms};
        }
        case 6: {
          const int32_t ms = std::get<Time>(v).ms;
          if (ms < 0 || ms >= 86400000) throw ConversionError("Time value out of range for field '" + f.name + "'");
          return int64_t{ms};
        }
        default: badType(f);
      }
    case FieldType::Logical:
      switch (v.index()) {
        // Any non-zero number stores 1 and zero stores 0.
        case 1: return int64_t{std::get<int64_t>(v) != 0 ? 1 : 0};
        case 2: return int64_t{std::get<double>(v) != 0 ? 1 : 0};
        case 3: {
          const std::string& s = std::get<std::string>(v);
          if (trimmed(s).empty()) return {};
          bool b = false;
          if (!parseLogical(s, b)) badValue(s, "boolean value");
          return int64_t{b ? 1 : 0};
        }
        case 4: return int64_t{std::get<bool>(v) ? 1 : 0};
        default: badType(f);
      }
    case FieldType::Graphic:
    case FieldType::Blob:
      switch (v.index()) {
        case 3: {
          const auto& s = std::get<std::string>(v);
          return Blob(s.begin(), s.end());
        }
        case 7: return v;
        default: badType(f);
      }
  }
  // Reached only for a field type outside the listed enumerators.
  badType(f);
}

}  // namespace dbe::detail
