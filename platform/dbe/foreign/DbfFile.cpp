/*
 * Reads and writes dBase III and IV tables together with their memo files. Impl holds the parsed
 * header, the field layout, a cursor over records and a buffer of posted rows. open() checks the
 * header and field descriptors and opens the memo file. create() checks a field list, builds the
 * header and makes the files through one opened folder. Reading moves the cursor with first, next
 * or goTo and then calls value(). Writing runs append, setValue and post; posted rows wait in
 * memory and reach the file in writePosted, which runs when the buffer fills, before a held row is
 * read, and in commit, which close() or the destructor runs.
 */
#include "platform/dbe/foreign/DbfFile.h"

#include "platform/dbe/DbeInternal.h"
#include "platform/dbe/foreign/ForeignIo.h"
#include "platform/sys/OpenFolder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <optional>
#include <set>
#include <unistd.h>

namespace dbe {

using foreign::RawFile;

namespace {

// The header and each field descriptor take 32 bytes; memo files are written in 512-byte blocks.
constexpr size_t kHeaderSize = 32;
constexpr size_t kDescriptorSize = 32;
constexpr uint32_t kMemoBlock = 512;
constexpr unsigned char kLanguageDriver1252 = 0x03;  // Windows ANSI (code page 1252)

// Little-endian 16-bit read at offset at; the caller keeps at + 1 inside b. For example, bytes 34
// 12 give 0x1234.
uint16_t get16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

// Two little-endian halves, low half first: bytes 78 56 34 12 give 0x12345678.
uint32_t get32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(get16(b, at)) | static_cast<uint32_t>(get16(b, at + 2)) << 16;
}

// Stores only the low 16 bits of v, low byte first.
void put16(char* p, uint32_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>((v >> 8) & 0xFF);
}

void put32(char* p, uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}

// The code page a dBase language-driver byte names, for iconv.
std::string codePageOf(unsigned char ldid) {
  // Any byte not listed falls back to CP1252.
  switch (ldid) {
    case 0x01: return "CP437";
    case 0x02: return "CP850";
    case 0x64: return "CP852";
    case 0x65: return "CP866";
    case 0x66: return "CP865";
    case 0x67: return "CP861";
    case 0xC8: return "CP1250";
    case 0xC9: return "CP1251";
    default: return "CP1252";
  }
}

// ASCII letters, digits and underscore only; bytes above 0x7F never count as name characters.
bool isNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Changes only ASCII a to z, so bytes of multibyte UTF-8 text pass through unchanged.
std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return s;
}

// Milliseconds since midnight become HH:MM:SS with the fraction dropped: 45296789 gives 12 hours,
// 754 % 60 = 34 minutes and 45296 % 60 = 56 seconds, so "12:34:56".
std::string timeText(int32_t ms) {
  if (ms < 0 || ms >= 86400000) throw ConversionError("A time of day must lie between 00:00:00 and 23:59:59.");
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60);
  return buf;
}

// Used only to word error messages; N and F both read as numeric.
const char* typeName(char t) {
  switch (t) {
    case 'C': return "character";
    case 'N': case 'F': return "numeric";
    case 'D': return "date";
    case 'L': return "logical";
    case 'M': return "memo";
    default: return "unknown";
  }
}

}  // namespace

// State behind a DbfFile; every public method works through it.
struct DbfFile::Impl {
  std::string path;
  Level level = Level::DBase4;
  RawFile file;
  RawFile memo;
  bool writable = false;
  unsigned char version = 0x03;
  // Taken from header bytes 8 and 10 by open(), or computed by create(); each record starts with
  // one flag byte.
  uint32_t headerLen = 0;
  uint32_t recordLen = 0;
  // Counts every posted row, including those still held in posted; written counts only the rows
  // already in the file.
  uint32_t count = 0;
  // open() replaces this only for dBase IV memo files whose header names a block size of 64 or
  // more.
  uint32_t memoBlockSize = kMemoBlock;
  std::vector<Field> fields;
  std::vector<uint32_t> offsets;  // of each field inside a record
  std::unique_ptr<foreign::TextDecoder> decoder;
  bool utf8 = false;      // text written as UTF-8

  bool showDeleted = false;
  uint32_t pos = 0;       // current record; count means past the end
  bool loaded = false;    // rec holds record pos
  bool appending = false; // rec holds a new row not yet posted
  // Raw bytes of one record, recordLen long; byte 0 is '*' for a deleted row.
  std::string rec;
  // One slot per field, used only by memo fields: nullopt means the field was not set since
  // append(), and an empty string means it was cleared.
  std::vector<std::optional<std::string>> pendingMemos;
  // Posted rows not yet in the file: they are written together, with the
  // header's count, once this many bytes wait, before a record is read and
  // when the table closes.
  static constexpr size_t kRowsHeld = 256 * 1024;
  // Raw bytes of the rows posted since the last flush, in order.
  std::string posted;
  uint32_t written = 0;   // rows in the file

  // A created table's folder, opened once; a memo file of an earlier table
  // of this name that goes once the new table, which has none, is in place.
  std::shared_ptr<const sys::OpenFolder> folder;
  std::string staleMemo;
  bool complete = false;     // create() made the table whole
  int unwinding = 0;         // exceptions in flight when it was made

  // A table dropped without close() keeps the rows posted to it, unless an
  // exception drops it: then the new files go and earlier ones stay.
  ~Impl() {
    // A count of uncaught exceptions above the one create() recorded means this destructor runs
    // during unwinding, so nothing is committed; a table whose create() threw early has complete
    // still false.
    if (!writable || !complete || !file.isOpen() || std::uncaught_exceptions() > unwinding) return;
    try {
      // A destructor must not throw, so a failed commit is swallowed.
      commit();
    } catch (const std::exception&) {
      // The files not put in place are dropped with them.
    }
  }

  // Puts the new table and its memo file in place together: both reach the
  // disk before either is renamed, and a failed write of either keeps both
  // out, so an earlier table keeps its own memos.
  void commit() {
    writePosted();
    file.sync();
    memo.sync();
    file.close();
    memo.close();
    // The earlier memo file is removed only after both new files have synced and closed, so any
    // failure before this keeps it.
    if (!staleMemo.empty()) folder->removeFile(staleMemo);
    // Cleared so that a later commit removes nothing.
    staleMemo.clear();
  }

  // Writes the rows held after the file's last row, then the end-of-file
  // mark and the header's count. A failed write leaves the file marked as
  // failed, so that it never takes its place.
  void writePosted() {
    // Nothing waits when every counted row is already in the file.
    if (!writable || written == count) return;
    // Rows go right after the last written row, over its end-of-file byte: headerLen 97, recordLen
    // 31 and written 10 give offset 407.
    const uint64_t at = uint64_t(headerLen) + uint64_t(written) * recordLen;
    written = count;
    // Each flush ends with a 0x1A byte, which the next flush overwrites.
    posted += '\x1A';
    // The guard clears posted whether the write returns or throws.
    struct Empty {
      std::string& rows;
      ~Empty() { rows.clear(); }   // keeps the room for the next rows
    } empty{posted};
    file.writeAt(at, posted.data(), posted.size());
    // Rewrites the count so it matches the rows just written.
    writeHeader();
  }

  [[noreturn]] void corrupt(const std::string& what) const {
    throw CorruptTable("The dBase table " + path + " is damaged: " + what + ".", path);
  }

  // Case-insensitive linear search; the first match wins, and -1 means no match.
  int indexOf(std::string_view name) const {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (foreign::equalsNoCase(fields[i].name, name)) return static_cast<int>(i);
    }
    return -1;
  }

  void checkIndex(int i) const {
    if (i < 0 || static_cast<size_t>(i) >= fields.size()) {
      // The message numbers fields from 1.
      throw FieldNotFound("The dBase table " + path + " has no field number " + std::to_string(i + 1) + ".", path);
    }
  }

  // A view into rec that is valid only until rec is reassigned; i must already be checked.
  std::string_view raw(int i) const { return std::string_view(rec).substr(offsets[i], fields[i].width); }

  void load(uint32_t n) {
    // A row at or past written is still held in posted, so it is flushed first. With written 100
    // and count 130, load(120) writes rows 100 to 129 before reading.
    if (n >= written) writePosted();
    rec = file.readAt(uint64_t(headerLen) + uint64_t(n) * recordLen, recordLen, "a record");
    pos = n;
    loaded = true;
  }

  // Moves to the first record at or after n that the walk shows.
  bool seekFrom(uint32_t n) {
    appending = false;
    for (; n < count; ++n) {
      load(n);
      // Byte 0 of '*' marks a deleted row, which is skipped unless showDeleted is set.
      if (showDeleted || rec[0] != '*') return true;
    }
    // When no row qualifies, the cursor rests past the end with no current record.
    pos = count;
    loaded = false;
    return false;
  }

  // ---- header ----

  void writeHeader() {
    // Only the first 8 header bytes change: version, last-update year since 1900 kept below 256,
    // month, day, then the record count at bytes 4 to 7.
    char h[8];
    std::time_t now = std::time(nullptr);
    std::tm tm {};
    // localtime_r is the reentrant POSIX form.
    localtime_r(&now, &tm);
    h[0] = static_cast<char>(version);
    h[1] = static_cast<char>(tm.tm_year % 256);
    h[2] = static_cast<char>(tm.tm_mon + 1);
    h[3] = static_cast<char>(tm.tm_mday);
    put32(h + 4, count);
    file.writeAt(0, h, sizeof h);
  }

  // ---- memo file ----

  std::string readMemo(std::string_view pointer) const {
    // A pointer is 10 characters. Trailing spaces and NULs are dropped and leading spaces skipped,
    // so "       123" names block 123, and a blank pointer means no memo.
    const std::string_view digits = foreign::trimRight(pointer, std::string_view(" \0", 2));
    size_t start = digits.find_first_not_of(' ');
    if (start == std::string_view::npos) return {};
    uint64_t block = 0;
    const auto r = std::from_chars(digits.data() + start, digits.data() + digits.size(), block);
    // Any character other than digits after the leading spaces is damage.
    if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) corrupt("a memo field holds no block number");
    if (block == 0) return {};
    if (!memo.isOpen()) corrupt("its memo file is missing");
    // The block number times the block size gives the byte offset: block 3 with 512-byte blocks
    // starts at 1536.
    const uint64_t at = block * memoBlockSize;
    if (at >= memo.size()) {
      throw CorruptTable("The memo file " + memo.path() + " is damaged: memo block " + std::to_string(block) +
                             " lies beyond its end.", path);
    }
    const uint64_t left = memo.size() - at;
    // dBase IV blocks start with FF FF 08 00 and the length of header and text.
    if (left >= 8) {
      const std::string head = memo.readAt(at, 8, "a memo");
      if (static_cast<unsigned char>(head[0]) == 0xFF && static_cast<unsigned char>(head[1]) == 0xFF &&
          head[2] == 0x08 && head[3] == 0x00) {
        const uint32_t len = get32(head, 4);
        // The length counts the 8-byte head. It must be at least 8, and the text must fit in the
        // bytes left after the head; comparing against left - 8 avoids adding to at. A length of
        // 20 reads 12 bytes from at + 8.
        if (len < 8 || len - 8 > left - 8) {
          throw CorruptTable("The memo file " + memo.path() + " is damaged: the memo in block " + std::to_string(block) +
                                 " runs beyond its end.", path);
        }
        return decoder->decode(memo.readAt(at + 8, len - 8, "a memo"));
      }
    }
    // dBase III: the text runs to the first end-of-file byte.
    std::string text;
    // Reads block-sized chunks until the first 0x1A byte; reaching the end of the file first is
    // damage.
    for (uint64_t p = at; p < memo.size();) {
      const size_t chunk = static_cast<size_t>(std::min<uint64_t>(memoBlockSize, memo.size() - p));
      const std::string part = memo.readAt(p, chunk, "a memo");
      const size_t end = part.find('\x1A');
      if (end != std::string::npos) {
        text.append(part, 0, end);
        return decoder->decode(text);
      }
      text += part;
      p += chunk;
    }
    throw CorruptTable("The memo file " + memo.path() + " is damaged: the memo in block " + std::to_string(block) +
                           " has no end.", path);
  }

  uint32_t writeMemo(const std::string& text) {
    uint32_t next = 0;
    {
      // The first 4 memo-file bytes hold the next free block number.
      const std::string head = memo.readAt(0, 4, "the memo file header");
      next = get32(head, 0);
    }
    // Block 0 holds the memo-file header, so a zero counts as block 1.
    if (next == 0) next = 1;
    std::string data;
    // dBase IV memos carry an 8-byte head whose length includes the head; dBase III memos end with
    // two 0x1A bytes.
    if (level == Level::DBase4) {
      data.assign(8, '\0');
      data[0] = data[1] = '\xFF';
      data[2] = 0x08;
      put32(data.data() + 4, static_cast<uint32_t>(text.size() + 8));
      data += text;
    } else {
      data = text;
      data += "\x1A\x1A";
    }
    // Rounds up to whole blocks: 600 bytes with 512-byte blocks take 2.
    const uint64_t blocks = (data.size() + memoBlockSize - 1) / memoBlockSize;
    // Refuses any memo whose end block, times the block size, would not fit in 32 bits.
    if (uint64_t(next) + blocks > 0xFFFFFFFFull / memoBlockSize) {
      throw IoError("The memo file " + memo.path() + " is full.", path);
    }
    data.resize(blocks * memoBlockSize, '\0');
    memo.writeAt(uint64_t(next) * memoBlockSize, data.data(), data.size());
    char head[4];
    // Moves the next free block past this memo; the return value is the memo's first block, which
    // post() stores in the field.
    put32(head, next + static_cast<uint32_t>(blocks));
    memo.writeAt(0, head, 4);
    return next;
  }

  // ---- field values ----

  Value read(int i) const {
    const Field& f = fields[i];
    const std::string_view s = raw(i);
    switch (f.type) {
      // Trailing spaces and NULs are cut; leading spaces stay.
      case 'C': return decoder->decode(foreign::trimRight(s, std::string_view(" \0", 2)));
      case 'M': return readMemo(s);
      case 'N':
      case 'F': return readNumber(i, s);
      case 'D': return readDate(i, s);
      case 'L':
        // T, t, Y and y read as true; F, f, N and n read as false; any other byte, such as a blank
        // or '?', reads as null.
        switch (s[0]) {
          case 'T': case 't': case 'Y': case 'y': return true;
          case 'F': case 'f': case 'N': case 'n': return false;
          default: return std::monostate();
        }
      default: return std::monostate();
    }
  }

  [[noreturn]] void badValue(int i, std::string_view s, const char* kind) const {
    // The message numbers records from 1.
    throw ConversionError("Field " + fields[i].name + " of record " + std::to_string(pos + 1) + " in " + path +
                              " holds \"" + std::string(s) + "\", which is not " + kind + ".", path);
  }

  Value readNumber(int i, std::string_view s) const {
    std::string t(foreign::trimRight(s, std::string_view(" \0", 2)));
    const size_t start = t.find_first_not_of(' ');
    // A blank field reads as null.
    if (start == std::string::npos) return std::monostate();
    t.erase(0, start);
    if (t[0] == '+') t.erase(0, 1);
    for (char& c : t) {
      // A comma is read as the decimal point, so "3,5" gives 3.5.
      if (c == ',') c = '.';
    }
    const char* b = t.data();
    const char* e = b + t.size();
    // Text with no point or exponent is tried as an int64 first, so " 42" gives integer 42; a
    // value too large for int64 falls through to double.
    if (t.find_first_of(".eE") == std::string::npos) {
      int64_t n = 0;
      const auto r = std::from_chars(b, e, n);
      if (r.ec == std::errc() && r.ptr == e) return n;
    }
    double x = 0;
    const auto r = std::from_chars(b, e, x);
    // Trailing characters, a failed parse or an infinite or NaN result throw ConversionError.
    if (r.ec != std::errc() || r.ptr != e || !std::isfinite(x)) badValue(i, s, "a number");
    return x;
  }

  Value readDate(int i, std::string_view s) const {
    // A field of only spaces or zeros reads as null.
    if (s.find_first_not_of(" 0") == std::string_view::npos) return std::monostate();
    unsigned ymd[3] = {0, 0, 0};
    const int widths[3] = {4, 2, 2};
    size_t at = 0;
    // Reads a 4-digit year, a 2-digit month and a 2-digit day by position; any non-digit throws.
    for (int k = 0; k < 3; ++k) {
      for (int j = 0; j < widths[k]; ++j, ++at) {
        if (s[at] < '0' || s[at] > '9') badValue(i, s, "a date");
        ymd[k] = ymd[k] * 10 + static_cast<unsigned>(s[at] - '0');
      }
    }
    // Year 0 and impossible days such as month 13 are refused.
    if (ymd[0] == 0 || !foreign::isValidCivil(ymd[0], ymd[1], ymd[2])) badValue(i, s, "a date");
    return Date{static_cast<int32_t>(foreign::daysFromCivil(ymd[0], ymd[1], ymd[2]))};
  }

  [[noreturn]] void wrongType(int i, const char* what) const {
    throw ConversionError("A " + std::string(what) + " cannot be stored in the " + typeName(fields[i].type) +
                              " field " + fields[i].name + " of " + path + ".", path);
  }

  // Text as the file stores it, at most maxBytes long.
  std::string encode(const std::string& text, size_t maxBytes) const {
    // maxBytes of std::string::npos, as memos pass, sets no limit.
    return utf8 ? foreign::cutUtf8(text, maxBytes) : foreign::encodeCp1252(text, maxBytes);
  }

  // Blanks the whole field, then copies at most width bytes. Width 5 with "42" right-aligned gives
  // "   42"; longer text loses its tail.
  void put(int i, std::string_view text, bool rightAlign) {
    const Field& f = fields[i];
    char* p = rec.data() + offsets[i];
    std::fill(p, p + f.width, ' ');
    const size_t n = std::min<size_t>(text.size(), f.width);
    std::copy(text.begin(), text.begin() + n, rightAlign ? p + f.width - n : p);
  }

  void putNumber(int i, const Value& v) {
    const Field& f = fields[i];
    // The field's fixed decimals with "." whatever the locale: every dBase
    // reader reads this form.
    char buf[400];  // room for any double in fixed notation
    char* end = buf;
    if (const auto* n = std::get_if<int64_t>(&v)) {
      // Integers get the field's decimals as zeros: 7 in a field with 2 decimals becomes "7.00".
      end = std::to_chars(buf, buf + sizeof buf, *n).ptr;
      if (f.decimals > 0) {
        *end++ = '.';
        end = std::fill_n(end, f.decimals, '0');
      }
    } else if (const auto* x = std::get_if<double>(&v)) {
      if (!std::isfinite(*x)) wrongType(i, "value that is not a finite number");
      // Doubles are rounded to the field's decimals: 3.14159 with 2 decimals gives "3.14", and
      // -0.001 gives "-0.00", which the next step turns into "0.00".
      end = std::to_chars(buf, buf + sizeof buf, *x, std::chars_format::fixed, f.decimals).ptr;
      // A negative number that rounds to nothing is written as zero.
      if (buf[0] == '-' && std::all_of(buf + 1, end, [](char c) { return c == '0' || c == '.'; }))
        end = std::copy(buf + 1, end, buf);
    } else {
      wrongType(i, "value that is not a number");
    }
    const std::string_view t(buf, static_cast<size_t>(end - buf));
    // A number too wide is refused rather than cut, since a cut would change its value.
    if (t.size() > static_cast<size_t>(f.width)) {
      throw ConversionError("The number " + std::string(t) + " does not fit the field " + f.name + " of " + path +
                                " (" + std::to_string(f.width) + " characters).", path);
    }
    put(i, t, true);
  }

  void write(int i, const Value& v) {
    const Field& f = fields[i];
    // Null blanks the field; for a memo, the empty pending text makes post() write no block and
    // leave the pointer blank.
    if (std::holds_alternative<std::monostate>(v)) {
      if (f.type == 'M') pendingMemos[i] = std::string();
      put(i, {}, false);
      return;
    }
    switch (f.type) {
      case 'C': {
        std::string text;
        // Text, times, integers, doubles and logicals are turned into text; dates and other values
        // are refused.
        if (const auto* s = std::get_if<std::string>(&v)) {
          text = *s;
        } else if (const auto* t = std::get_if<Time>(&v)) {
          text = timeText(t->ms);
        } else if (const auto* n = std::get_if<int64_t>(&v)) {
          text = std::to_string(*n);
        } else if (const auto* x = std::get_if<double>(&v)) {
          text = detail::numberText(*x);
        } else if (const auto* b = std::get_if<bool>(&v)) {
          text = *b ? "T" : "F";
        } else {
          wrongType(i, "date or binary value");
        }
        put(i, encode(text, f.width), false);
        return;
      }
      case 'N':
      case 'F': return putNumber(i, v);
      case 'D': {
        const auto* d = std::get_if<Date>(&v);
        if (!d) wrongType(i, "value that is not a date");
        int64_t y;
        unsigned m, day;
        foreign::civilFromDays(d->day, y, m, day);
        // Only four-digit years fit the 8-character YYYYMMDD form.
        if (y < 1 || y > 9999) throw ConversionError("The date lies outside the years 1 to 9999.", path);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d%02u%02u", static_cast<int>(y), m, day);
        put(i, buf, false);
        return;
      }
      case 'L': {
        const auto* b = std::get_if<bool>(&v);
        if (!b) wrongType(i, "value that is not true or false");
        put(i, *b ? "T" : "F", false);
        return;
      }
      case 'M': {
        const auto* s = std::get_if<std::string>(&v);
        if (!s) wrongType(i, "value that is not text");
        // The text is encoded now but reaches the memo file only in post(), which also fills the
        // pointer; until then the field stays blank.
        pendingMemos[i] = encode(*s, std::string::npos);
        put(i, {}, false);
        return;
      }
      default: wrongType(i, "value");
    }
  }
};

// ---- field lists ----------------------------------------------------------------

std::vector<DbfFile::Field> DbfFile::exportFields(const std::vector<FieldDef>& defs) {
  // Builds dBase fields from general definitions. Characters other than name characters become
  // '_', names are uppercased, names not starting with a letter get an F, and each name is cut to
  // 10 characters; "1abc" becomes "F1ABC".
  std::vector<Field> out;
  std::set<std::string> used;
  for (const FieldDef& def : defs) {
    std::string name;
    for (char c : def.name) name += isNameChar(c) ? c : '_';
    name = upper(name);
    if (name.empty() || !(name[0] >= 'A' && name[0] <= 'Z')) name = "F" + name;
    const std::string base = name.substr(0, 10);
    name = base;
    // A repeated name gets a number over its tail: "Customer Name" and "Customer_Number" both cut
    // to "CUSTOMER_N", so the second becomes "CUSTOMER_1", or "CUSTOMER_2" if that is taken.
    for (int n = 1; used.count(name); ++n) {
      const std::string suffix = std::to_string(n);
      name = base.substr(0, 10 - suffix.size()) + suffix;
    }
    used.insert(name);
    Field f{name, 'C', 0, 0};
    switch (def.type) {
      case FieldType::Alpha: f.width = std::clamp(def.size, 1, 254); break;
      case FieldType::Short: f = {name, 'N', 6, 0}; break;
      case FieldType::Integer: f = {name, 'N', 11, 0}; break;
      case FieldType::Number:
      case FieldType::Money: f = {name, 'N', 20, 4}; break;
      case FieldType::Date:
      case FieldType::DateTime: f = {name, 'D', 8, 0}; break;
      // Times are kept as 8 characters of text, the HH:MM:SS form that write() produces.
      case FieldType::Time: f.width = 8; break;
      case FieldType::Logical: f = {name, 'L', 1, 0}; break;
      case FieldType::Memo: f = {name, 'M', 10, 0}; break;
      case FieldType::Graphic:
      case FieldType::Blob:
        throw Unsupported("The field " + def.name + " holds pictures or binary data, which a dBase table cannot hold.");
    }
    out.push_back(f);
  }
  return out;
}

// ---- open and create --------------------------------------------------------------

DbfFile::DbfFile(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
// Defaulted here, where Impl is complete; a moved-from DbfFile holds a null d, which close()
// checks.
DbfFile::DbfFile(DbfFile&& other) noexcept = default;
DbfFile& DbfFile::operator=(DbfFile&& other) noexcept = default;
DbfFile::~DbfFile() = default;

DbfFile DbfFile::create(const std::string& requested, const std::vector<Field>& fieldsIn, Level level,
                        TextEncoding encoding) {
  // The folder is opened once; the files are made, renamed and removed
  // through it.
  std::string folderPath, requestedName;
  // Splits the path into folder and file name; files are made, renamed and removed through the
  // opened folder.
  sys::splitPath(requested, folderPath, requestedName);
  auto folder = std::make_shared<sys::OpenFolder>(sys::OpenFolder::openFollowing(folderPath));
  if (!folder->ok()) {
    // errno still holds the reason the folder failed to open.
    throw IoError("Cannot create " + requested + ": " + std::strerror(errno) + ".", requested);
  }
  // A name already there in other letter case is the one replaced.
  const std::vector<std::string> present = folder->list();
  const auto existing = [&](const std::string& name) {
    if (std::find(present.begin(), present.end(), name) != present.end()) return name;
    for (const std::string& other : present)
      if (foreign::equalsNoCase(other, name)) return other;
    return name;
  };
  const std::string tableName = existing(requestedName);
  const std::string path = folder->pathOf(tableName);
  const auto bad = [&](const std::string& why) {
    throw Unsupported("Cannot create the dBase table " + path + ": " + why + ".", path);
  };
  // Up to 128 fields for dBase III and 255 for dBase IV.
  const size_t maxFields = level == Level::DBase3 ? 128 : 255;
  if (fieldsIn.empty()) bad("it has no fields");
  if (fieldsIn.size() > maxFields) bad("a dBase table holds at most " + std::to_string(maxFields) + " fields");

  auto d = std::make_unique<Impl>();
  d->path = path;
  d->level = level;
  d->writable = true;
  d->utf8 = encoding == TextEncoding::Utf8;
  d->decoder = std::make_unique<foreign::TextDecoder>();
  bool hasMemo = false;
  // Starts at 1 for the deletion-flag byte, so the first field's offset is 1.
  uint32_t recordLen = 1;
  for (Field f : fieldsIn) {
    if (f.name.empty() || f.name.size() > 10 || !(std::isalpha(static_cast<unsigned char>(f.name[0])))) {
      bad("the field name \"" + f.name + "\" is not 1 to 10 characters starting with a letter");
    }
    for (char c : f.name) {
      if (!isNameChar(c)) bad("the field name \"" + f.name + "\" holds characters other than letters, digits and _");
    }
    f.name = upper(f.name);
    // Checked after uppercasing, with a case-insensitive search, so "Name" and "NAME" clash.
    if (d->indexOf(f.name) >= 0) bad("two fields are named " + f.name);
    f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(f.type)));
    switch (f.type) {
      case 'C':
        if (f.width < 1 || f.width > 254) bad("the character field " + f.name + " must be 1 to 254 wide");
        f.decimals = 0;
        break;
      case 'N':
      case 'F':
        if (f.width < 1 || f.width > 20) bad("the numeric field " + f.name + " must be 1 to 20 wide");
        // At least a digit and the point must fit beside the decimals: width 5 allows at most 3
        // decimals.
        if (f.decimals < 0 || (f.decimals > 0 && f.decimals > f.width - 2)) {
          bad("the numeric field " + f.name + " has more decimals than its width allows");
        }
        break;
      // Dates, logicals and memo pointers get their fixed widths whatever was passed.
      case 'D': f.width = 8, f.decimals = 0; break;
      case 'L': f.width = 1, f.decimals = 0; break;
      case 'M': f.width = 10, f.decimals = 0, hasMemo = true; break;
      default: bad(std::string("the field type '") + f.type + "' of " + f.name + " is not one of C, N, F, D, L, M");
    }
    d->offsets.push_back(recordLen);
    recordLen += static_cast<uint32_t>(f.width);
    d->fields.push_back(f);
  }
  // The header keeps the record length in 16 bits.
  if (recordLen > 0xFFFF) bad("its rows would be wider than 65535 characters");
  d->recordLen = recordLen;
  // A 32-byte header, 32 bytes per field and one terminator byte: 3 fields give 32 + 96 + 1 = 129.
  d->headerLen = static_cast<uint32_t>(kHeaderSize + kDescriptorSize * d->fields.size() + 1);
  d->version = !hasMemo ? 0x03 : level == Level::DBase3 ? 0x83 : 0x8B;

  // One byte more than the header, for the end-of-file byte of a table with no rows; the zero fill
  // leaves unused name bytes NUL.
  std::string header(d->headerLen + 1, '\0');
  // The record length goes to bytes 10 and 11, the header length to bytes 8 and 9, and the
  // language-driver byte to byte 29.
  header[10] = static_cast<char>(recordLen & 0xFF);
  header[11] = static_cast<char>(recordLen >> 8);
  put16(header.data() + 8, d->headerLen);
  header[29] = static_cast<char>(d->utf8 ? 0 : kLanguageDriver1252);
  for (size_t i = 0; i < d->fields.size(); ++i) {
    char* p = header.data() + kHeaderSize + kDescriptorSize * i;
    const Field& f = d->fields[i];
    std::copy(f.name.begin(), f.name.end(), p);
    p[11] = f.type;
    p[16] = static_cast<char>(f.width);
    p[17] = static_cast<char>(f.decimals);
  }
  // 0x0D ends the field list, which is where open() stops reading descriptors.
  header[d->headerLen - 1] = '\x0D';
  header[d->headerLen] = '\x1A';

  // The memo file keeps the letter case of any file of that name already present.
  const std::string memoName = existing(foreign::siblingPath(tableName, "dbt"));
  d->folder = folder;
  // Recorded just before the first file is made, so the destructor can tell unwinding begun later.
  d->unwinding = std::uncaught_exceptions();
  d->file = RawFile::create(folder, tableName);
  d->file.writeAt(0, header.data(), header.size());
  // Fills in version, date and a count of 0.
  d->writeHeader();
  if (hasMemo) {
    d->memo = RawFile::create(folder, memoName);
    std::string mh(kMemoBlock, '\0');
    // New memo files give 1 as the next free block; block 0 is this header.
    put32(mh.data(), 1);
    if (level == Level::DBase4) {
      // The table's name without its extension, then the block size.
      const size_t slash = path.rfind('/');
      std::string base = upper(path.substr(slash == std::string::npos ? 0 : slash + 1));
      // The name stops at its first '.' and keeps at most 8 characters.
      base = base.substr(0, std::min<size_t>(base.find('.'), 8));
      std::copy(base.begin(), base.end(), mh.data() + 8);
      put16(mh.data() + 20, kMemoBlock);
    } else {
      mh[16] = 0x03;
    }
    d->memo.writeAt(0, mh.data(), mh.size());
  } else if (folder->exists(memoName)) {
    d->staleMemo = memoName;   // an earlier table's, removed once this one is in place
  }
  // One slot per field, needed by write() before any append().
  d->pendingMemos.resize(d->fields.size());
  // Set only at the end, so any throw above leaves complete false and the destructor commits
  // nothing.
  d->complete = true;
  return DbfFile(std::move(d));
}

DbfFile DbfFile::open(const std::string& requested) {
  auto d = std::make_unique<Impl>();
  // Resolves the path without regard to letter case.
  d->path = foreign::resolvePathNoCase(requested);
  d->file = RawFile::open(d->path, false);
  const uint64_t size = d->file.size();
  if (size < kHeaderSize) d->corrupt(size == 0 ? "the file is empty" : "the file is shorter than a dBase header");
  const std::string top = d->file.readAt(0, kHeaderSize, "the header");
  d->version = static_cast<unsigned char>(top[0]);
  // Listed version bytes choose the level; a second listed group is refused as another format; any
  // other byte counts as damage.
  switch (d->version) {
    case 0x03: case 0x83: d->level = Level::DBase3; break;
    case 0x8B: case 0x8E: case 0xCB: d->level = Level::DBase4; break;
    case 0x04: case 0x8C: case 0x30: case 0x31: case 0x32: case 0xF5: case 0xFB:
      throw Unsupported("The table " + d->path + " is not a dBase III or IV table.", d->path);
    default: d->corrupt("it does not start like a dBase table");
  }
  d->count = get32(top, 4);
  d->headerLen = get16(top, 8);
  d->recordLen = get16(top, 10);
  // The header must hold at least one descriptor and its terminator: 32 + 32 + 1 = 65 bytes.
  if (d->headerLen < kHeaderSize + kDescriptorSize + 1) d->corrupt("its header is too short to hold a field");
  if (d->headerLen > size) d->corrupt("its header runs beyond the end of the file");
  const std::string header = d->file.readAt(0, d->headerLen, "the header");
  // Byte 29 chooses the code page that text is decoded from.
  d->decoder = std::make_unique<foreign::TextDecoder>(codePageOf(static_cast<unsigned char>(header[29])));

  bool hasMemo = false;
  uint64_t width = 1;
  size_t at = kHeaderSize;
  // Reads 32-byte descriptors until a 0x0D byte or the end of the header.
  for (; at < d->headerLen && header[at] != '\x0D'; at += kDescriptorSize) {
    if (at + kDescriptorSize > d->headerLen) d->corrupt("its field list has no end marker");
    const char* p = header.data() + at;
    Field f;
    // Names run up to 11 bytes and stop at the first NUL.
    for (size_t k = 0; k < 11 && p[k] != '\0'; ++k) f.name += p[k];
    f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(p[11])));
    f.width = static_cast<unsigned char>(p[16]);
    f.decimals = static_cast<unsigned char>(p[17]);
    const std::string which = "field " + std::to_string(d->fields.size() + 1);
    if (f.name.empty()) d->corrupt(which + " has no name");
    for (char c : f.name) {
      if (static_cast<unsigned char>(c) < 0x20) d->corrupt(which + " has a damaged name");
    }
    // Types must be letters A to Z, '@' or '+'.
    if (!(f.type >= 'A' && f.type <= 'Z') && f.type != '@' && f.type != '+') d->corrupt(which + " has no valid type");
    if (f.type == 'C') {
      // Width byte 0x2C with decimals byte 0x01 gives a 300-character field.
      f.width |= f.decimals << 8;  // wide character fields keep the high byte in the decimals
      f.decimals = 0;
    }
    if (f.width == 0) d->corrupt(which + " has no width");
    if ((f.type == 'N' || f.type == 'F') && f.decimals >= f.width) d->corrupt(which + " has more decimals than digits");
    if ((f.type == 'D' && f.width != 8) || (f.type == 'L' && f.width != 1) || (f.type == 'M' && f.width != 10)) {
      d->corrupt(which + " has a width its type cannot have");
    }
    hasMemo = hasMemo || f.type == 'M';
    // Offsets start at 1, after the deletion-flag byte.
    d->offsets.push_back(static_cast<uint32_t>(width));
    width += static_cast<uint64_t>(f.width);
    d->fields.push_back(std::move(f));
  }
  if (at >= d->headerLen) d->corrupt("its field list has no end marker");
  if (d->fields.empty()) d->corrupt("it has no fields");
  // The widths plus the flag byte may not exceed the record length, which may be larger. Since
  // that sum is at least 2, a record length of 0 fails here, which keeps the division below from
  // dividing by zero.
  if (width > d->recordLen) d->corrupt("its fields are wider than its records");
  // Header and all counted records must fit in the file; extra bytes after them are allowed.
  const uint64_t need = uint64_t(d->headerLen) + uint64_t(d->count) * d->recordLen;
  if (need > size) {
    d->corrupt("its header counts " + std::to_string(d->count) + " records but the file holds " +
               std::to_string((size - d->headerLen) / d->recordLen));
  }
  if (hasMemo) {
    // The memo file has the table's name with a .dbt ending, found in any letter case; a missing
    // one is reported with the table's path.
    const std::string memoPath = foreign::resolvePathNoCase(foreign::siblingPath(d->path, "dbt"));
    try {
      d->memo = RawFile::open(memoPath, false);
    } catch (const TableNotFound&) {
      throw TableNotFound("The memo file " + memoPath + " of the dBase table " + d->path + " is missing.", d->path);
    }
    // dBase IV memo headers give the block size at bytes 20 and 21; values under 64 leave 512.
    if (d->level == Level::DBase4 && d->memo.size() >= 22) {
      const std::string mh = d->memo.readAt(0, 22, "the memo file header");
      const uint16_t block = get16(mh, 20);
      if (block >= 64) d->memoBlockSize = block;
    }
  }
  // The cursor starts at row 0 with no current record, so value() throws until first() or goTo()
  // loads a row.
  d->pos = 0;
  return DbfFile(std::move(d));
}

// ---- facts ----------------------------------------------------------------------------

const std::string& DbfFile::path() const { return d->path; }
DbfFile::Level DbfFile::level() const { return d->level; }
int DbfFile::fieldCount() const { return static_cast<int>(d->fields.size()); }
uint32_t DbfFile::recordCount() const { return d->count; }
int DbfFile::fieldIndex(std::string_view name) const { return d->indexOf(name); }

const DbfFile::Field& DbfFile::field(int i) const {
  d->checkIndex(i);
  return d->fields[i];
}

FieldDef DbfFile::fieldDef(int i) const {
  const Field& f = field(i);
  FieldDef def;
  def.name = f.name;
  switch (f.type) {
    case 'C': def.type = FieldType::Alpha, def.size = f.width; break;
    case 'N':
    case 'F':
      // Whole numbers up to width 4 map to Short and up to width 9 to Integer; anything with
      // decimals maps to Number. Width 3 gives Short, width 8 gives Integer.
      def.type = f.decimals == 0 && f.width <= 4 ? FieldType::Short
                 : f.decimals == 0 && f.width <= 9 ? FieldType::Integer
                                                   : FieldType::Number;
      break;
    case 'D': def.type = FieldType::Date; break;
    case 'L': def.type = FieldType::Logical; break;
    case 'M': def.type = FieldType::Memo; break;
    // Any type other than C, N, F, D, L or M maps to Blob.
    default: def.type = FieldType::Blob; break;
  }
  return def;
}

// ---- walking ----------------------------------------------------------------------------

void DbfFile::setShowDeleted(bool show) { d->showDeleted = show; }
bool DbfFile::first() { return d->seekFrom(0); }
// At the end it stays there; otherwise the walk goes on from the row after the current one. After
// post() the cursor is on the last row, so next() returns false.
bool DbfFile::next() { return d->pos < d->count && d->seekFrom(d->pos + 1); }
// A row being appended is never at the end.
bool DbfFile::eof() const { return !d->appending && d->pos >= d->count; }
uint32_t DbfFile::recordNumber() const { return d->pos; }

// Unlike first() and next(), this loads row n even when it is deleted.
bool DbfFile::goTo(uint32_t n) {
  d->appending = false;
  if (n >= d->count) {
    d->pos = d->count;
    d->loaded = false;
    return false;
  }
  d->load(n);
  return true;
}

// Without a current row nothing counts as deleted.
bool DbfFile::deleted() const { return (d->loaded || d->appending) && d->rec[0] == '*'; }

Value DbfFile::value(int i) const {
  d->checkIndex(i);
  if (!d->loaded && !d->appending) {
    throw InvalidState("The dBase table " + d->path + " has no current record.", d->path);
  }
  // While a row is being appended, memo fields return their pending text, because the pointer
  // stays blank until post(); a memo not yet set reads as empty text.
  if (d->appending && d->fields[i].type == 'M') {
    const auto& pending = d->pendingMemos[i];
    return pending ? d->decoder->decode(*pending) : std::string();
  }
  return d->read(i);
}

Value DbfFile::value(std::string_view name) const {
  const int i = d->indexOf(name);
  if (i < 0) throw FieldNotFound("The dBase table " + d->path + " has no field " + std::string(name) + ".", d->path);
  return value(i);
}

// ---- writing ------------------------------------------------------------------------------

void DbfFile::append() {
  if (!d->writable) throw InvalidState("The dBase table " + d->path + " is open for reading only.", d->path);
  // Spaces throughout: a blank flag byte marks a live row, and every field starts blank.
  d->rec.assign(d->recordLen, ' ');
  // Clears any memo text left from an earlier append().
  d->pendingMemos.assign(d->fields.size(), std::nullopt);
  d->appending = true;
  d->loaded = false;
}

void DbfFile::setValue(int i, const Value& v) {
  d->checkIndex(i);
  if (!d->appending) throw InvalidState("The dBase table " + d->path + " has no row being appended.", d->path);
  d->write(i, v);
}

void DbfFile::setValue(std::string_view name, const Value& v) {
  const int i = d->indexOf(name);
  if (i < 0) throw FieldNotFound("The dBase table " + d->path + " has no field " + std::string(name) + ".", d->path);
  setValue(i, v);
}

void DbfFile::post() {
  if (!d->appending) throw InvalidState("The dBase table " + d->path + " has no row being appended.", d->path);
  if (d->count == 0xFFFFFFFFu) throw IoError("The dBase table " + d->path + " is full.", d->path);
  // Each non-empty pending memo is written to the memo file now, and its first block number is
  // right-aligned into the 10-character pointer: block 5 becomes "         5".
  for (size_t i = 0; i < d->fields.size(); ++i) {
    const auto& text = d->pendingMemos[i];
    if (d->fields[i].type != 'M' || !text || text->empty()) continue;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%10u", d->writeMemo(*text));
    d->put(static_cast<int>(i), buf, true);
  }
  // The row waits in posted; once 256 KiB wait, all held rows are written with the new count.
  d->posted += d->rec;
  ++d->count;
  if (d->posted.size() >= Impl::kRowsHeld) d->writePosted();
  d->appending = false;
  // The posted row becomes the current record, and rec still holds its bytes, so value() reads it
  // without the file.
  d->pos = d->count - 1;
  d->loaded = true;
}

void DbfFile::cancel() {
  // Discards the row being appended; its memos were never written, since only post() writes them.
  d->appending = false;
  d->loaded = false;
  d->pos = d->count;
}

void DbfFile::close() {
  // A moved-from table has no state.
  if (!d) return;
  d->appending = false;
  d->loaded = false;
  // The table and its memo file take their places together or not at all.
  try {
    d->commit();
  } catch (const Error&) {
    // On an Error both files are abandoned and the error passes on; other exceptions pass through
    // without this step.
    d->file.abandon();
    d->memo.abandon();
    throw;
  }
}

}  // namespace dbe
