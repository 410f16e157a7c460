/*
 * Checks ParadoxReader against two kinds of table: a level-7 table and memo file written through
 * pxlib, and a level-3 table assembled byte by byte by buildLevel3, which uses pxLong and pxDouble
 * to encode numbers. readAllRows walks first/next and collects every field's value. The results
 * are compared with expected Value rows, in which std::monostate marks a blank field. The damage
 * test copies the pxlib table, breaks one thing in the table or memo bytes at a time, and expects
 * the matching dbe error code when the copy is opened and read.
 */
#include "ForeignTestUtil.h"
#include "platform/dbe/foreign/ParadoxReader.h"

#include <gtest/gtest.h>
extern "C" {
#include <paradox.h>  // pxlib declares its functions without C linkage
}

#include <cstring>
#include <filesystem>

using dbe::Date;
using dbe::FieldType;
using dbe::ParadoxReader;
using dbe::Time;
using dbe::Value;
using namespace foreigntest;

namespace {

// Our day 0 (30 December 1899) as a Paradox day; Paradox counts 1 January of year 1 as day 1.
constexpr long kParadoxDay0 = 693594;
// Timestamps are stored as milliseconds since Paradox day 1, so a day number times this plus a
// time of day in milliseconds gives the stored value.
constexpr double kMsPerDay = 86400000.0;

// Builds the expected Value explicitly from a std::string, so that text values are held as
// strings.
Value text(const char* s) { return std::string(s); }

// 5000 bytes, which the test comments say is large enough to need a block of its own in the memo
// file.
const std::string kLongMemo(5000, 'x');  // a blob block of its own
const std::string kMidMemo(250, 'y');    // one of the small blobs sharing a block

// A level-7 table with every common field type and its memo file, written
// by pxlib (an independent writer). Row 1 is all blank.
void writeTableWithPxlib(const std::string& db, const std::string& mb) {
  // pxlib must be booted once before PX_new creates a document.
  PX_boot();
  pxdoc_t* px = PX_new();
  struct Def {
    const char* name;
    char type;
    int len;
  } defs[] = {{"Name", pxfAlpha, 20},  {"Born", pxfDate, 4},     {"Small", pxfShort, 2},    {"Big", pxfLong, 4},
              {"Num", pxfNumber, 8},   {"Cash", pxfCurrency, 8}, {"Flag", pxfLogical, 1},   {"At", pxfTime, 4},
              {"Stamp", pxfTimestamp, 8}, {"Notes", pxfMemoBLOb, 15}, {"Counter", pxfAutoInc, 4}};
  // Counts the entries of defs, which is 11 here; the test later expects 11 fields.
  constexpr int n = sizeof defs / sizeof defs[0];
  auto* fields = static_cast<pxfield_t*>(px->malloc(px, sizeof(pxfield_t) * n, "fields"));
  for (int i = 0; i < n; ++i) {
    fields[i].px_fname = PX_strdup(px, defs[i].name);
    fields[i].px_ftype = defs[i].type;
    fields[i].px_flen = defs[i].len;
    // No decimal count is set for any field.
    fields[i].px_fdc = 0;
  }
  // Creates a table without a primary index; the reader is later expected to report level 70.
  ASSERT_EQ(PX_create_file(px, fields, n, db.c_str(), pxfFileTypNonIndexDB), 0);
  PX_set_tablename(px, "People");
  // The memo file is attached after the table exists, because the put_data_blob calls below write
  // into it.
  ASSERT_EQ(PX_set_blob_file(px, mb.c_str()), 0);
  struct Row {
    const char* name;
    long born;
    int small;
    int big;
    double num, cash;
    int flag;
    long at;
    double stamp;
    std::string memo;
  };
  // Row 2 has no name, so its record stays all zero and every field reads back as blank, except
  // Name and Notes, which read back as empty text.
  const Row rows[] = {
      {"Miller", 22053, -5, -7, -1.5, 0.0, 0, 10 * 3600000 + 1234, (36925 + kParadoxDay0) * kMsPerDay + 14706000, "short"},
      {nullptr, 0, 0, 0, 0, 0, -1, -1, 0, ""},
      {"Zoe", 45351, 32767, 2147483647, 1e10, 12.25, 1, 86399999, (1 + 0.0) * kMsPerDay, kLongMemo},
      {"Last", -693593, -32767, -2147483647, 0.5, -0.25, 1, 0, 0, kMidMemo},
  };
  // The offsets below add up to 78 bytes (20+4+2+4+8+8+1+4+8+15+4), the record size the damage
  // test also assumes.
  std::vector<char> rec(PX_get_recordsize(px));
  for (const Row& r : rows) {
    // Each record starts zeroed, so a field that is not written stays blank.
    std::fill(rec.begin(), rec.end(), 0);
    char* p = rec.data();
    if (r.name) {
      PX_put_data_alpha(px, p, 20, const_cast<char*>(r.name));
      // Dates are shifted into Paradox day numbers; for example -693593 + 693594 = 1, the first
      // Paradox day.
      PX_put_data_long(px, p + 20, 4, static_cast<int>(r.born + kParadoxDay0));
      PX_put_data_short(px, p + 24, 2, static_cast<short>(r.small));
      PX_put_data_long(px, p + 26, 4, r.big);
      PX_put_data_double(px, p + 30, 8, r.num);
      PX_put_data_double(px, p + 38, 8, r.cash);
      PX_put_data_byte(px, p + 46, 1, static_cast<char>(r.flag));
      PX_put_data_long(px, p + 47, 4, static_cast<int>(r.at));
      // A zero stamp is left unwritten so it reads back as blank, as row 4 expects.
      if (r.stamp != 0) PX_put_data_double(px, p + 51, 8, r.stamp);
      // Notes takes 15 bytes, but the reader is expected to report a size of 5 for it; "short" has
      // exactly five characters.
      PX_put_data_blob(px, p + 59, 15, const_cast<char*>(r.memo.data()), static_cast<int>(r.memo.size()));
      // Counter is the row's position plus 1, giving 1, 3 and 4 for the three written rows.
      PX_put_data_long(px, p + 74, 4, static_cast<int>(&r - rows) + 1);
    }
    // The all-zero record of row 2 is stored as well, so the table holds four records.
    ASSERT_GE(PX_put_record(px, rec.data()), 0);
  }
  PX_close(px);
  PX_delete(px);
}

// Paradox's byte order for numbers: big-endian with the sign bit flipped.
std::string pxLong(int32_t v, int bytes = 4) {
  // Flips the sign bit and emits big-endian bytes: pxLong(1) gives 80 00 00 01, and pxLong(-1, 2)
  // gives 7F FF from 0xFFFFFFFF ^ 0x8000.
  const uint32_t u = static_cast<uint32_t>(v) ^ (bytes == 2 ? 0x8000u : 0x80000000u);
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
  return out;
}

std::string pxDouble(double x) {
  uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  // Negative values have every bit inverted and others only the sign bit flipped; 0.0 becomes 80
  // 00 00 00 00 00 00 00.
  u = (u & 0x8000000000000000ull) ? ~u : u ^ 0x8000000000000000ull;
  std::string out;
  for (int i = 7; i >= 0; --i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
  return out;
}

struct PxField {
  const char* name;
  unsigned char type, size;
};

// A level-3 table laid out by hand: header, then 1 KB data blocks. Each
// entry of blocks is one block's records; chain gives the order in which the
// blocks are linked (block numbers from 1).
std::string buildLevel3(const std::vector<PxField>& fields, const std::vector<std::vector<std::string>>& blocks,
                        const std::vector<int>& chain) {
  // Data blocks start right after the 0x800-byte header, and each block is 1024 bytes, as declared
  // by h[0x05].
  const uint32_t headerSize = 0x800, blockSize = 1024;
  std::string h(headerSize, '\0');
  uint32_t recordSize = 0;
  for (const auto& f : fields) recordSize += f.size;
  uint32_t records = 0;
  for (const auto& b : blocks) records += static_cast<uint32_t>(b.size());
  put16le(h, 0x00, recordSize);
  put16le(h, 0x02, headerSize);
  h[0x04] = 2;  // table without a key
  h[0x05] = 1;  // 1 KB blocks
  put32le(h, 0x06, records);
  put16le(h, 0x0A, static_cast<uint32_t>(blocks.size()));
  put16le(h, 0x0C, static_cast<uint32_t>(blocks.size()));
  // The header names the first and last block of the chain; {2, 1} gives first 2 and last 1.
  put16le(h, 0x0E, chain.empty() ? 0 : chain.front());
  put16le(h, 0x10, chain.empty() ? 0 : chain.back());
  put16le(h, 0x21, static_cast<uint32_t>(fields.size()));
  h[0x39] = 3;  // level 3.0
  size_t at = 0x58;
  for (const auto& f : fields) {
    h[at++] = static_cast<char>(f.type);
    h[at++] = static_cast<char>(f.size);
  }
  // Skips a 4-byte area and 4 bytes per field, leaving them zero, before the table name.
  at += 4 + 4 * fields.size();
  h.replace(at, 5, "TABLE");
  // Moves past the area reserved for the table name to where the field names begin, each ending in
  // a zero byte.
  at += 79;
  for (const auto& f : fields) {
    h.replace(at, std::strlen(f.name), f.name);
    at += std::strlen(f.name) + 1;
  }
  std::string out = h;
  for (size_t b = 0; b < blocks.size(); ++b) {
    std::string block(blockSize, '\0');
    const int number = static_cast<int>(b) + 1;
    for (size_t k = 0; k < chain.size(); ++k) {
      if (chain[k] != number) continue;
      // Each block's first two words link to the next and previous block in chain order, with 0 at
      // either end; with {2, 1}, block 2 gets next 1 and prev 0, and block 1 gets next 0 and prev
      // 2.
      put16le(block, 0, k + 1 < chain.size() ? chain[k + 1] : 0);
      put16le(block, 2, k > 0 ? chain[k - 1] : 0);
    }
    // Stores the offset of the block's last record: two 25-byte records give 25 and one record
    // gives 0.
    put16le(block, 4, static_cast<uint32_t>(static_cast<int>(blocks[b].size() - 1) * static_cast<int>(recordSize)));
    size_t p = 6;
    for (const auto& r : blocks[b]) {
      // Records follow the 6-byte block header, one every recordSize bytes.
      block.replace(p, r.size(), r);
      p += recordSize;
    }
    out += block;
  }
  return out;
}

std::vector<std::vector<Value>> readAllRows(ParadoxReader& px) {
  std::vector<std::vector<Value>> rows;
  // first and next return false once no record is left, so an empty table yields no rows.
  for (bool ok = px.first(); ok; ok = px.next()) {
    rows.emplace_back();
    for (int i = 0; i < px.fieldCount(); ++i) rows.back().push_back(px.value(i));
  }
  return rows;
}

}  // namespace

// A table pxlib wrote is read with its field types, values (dates stay
// dates) and memos of all three storage forms.
TEST(ParadoxReader, ReadsTableWrittenByPxlib) {
  const std::string db = scratch("PEOPLE.DB");
  writeTableWithPxlib(db, scratch("PEOPLE.MB"));
  // Opens a lower-case name where upper-case names were written, so the test needs the table to be
  // found despite the difference in case.
  ParadoxReader px(scratch("people.db"));
  EXPECT_EQ(px.level(), 70);
  ASSERT_EQ(px.fieldCount(), 11);
  const struct {
    const char* name;
    char code;
    FieldType type;
    int size;
  } want[] = {{"Name", 'A', FieldType::Alpha, 20},   {"Born", 'D', FieldType::Date, 0},
              {"Small", 'S', FieldType::Short, 0},   {"Big", 'I', FieldType::Integer, 0},
              {"Num", 'N', FieldType::Number, 0},    {"Cash", '$', FieldType::Money, 0},
              {"Flag", 'L', FieldType::Logical, 0},  {"At", 'T', FieldType::Time, 0},
              {"Stamp", '@', FieldType::DateTime, 0}, {"Notes", 'M', FieldType::Memo, 5},
              {"Counter", '+', FieldType::Integer, 0}};
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(px.field(i).name, want[i].name);
    EXPECT_EQ(px.typeCode(i), want[i].code) << want[i].name;
    EXPECT_EQ(px.field(i).type, want[i].type) << want[i].name;
    EXPECT_EQ(px.field(i).size, want[i].size) << want[i].name;
  }
  // The lookup is expected to ignore case: "NOTES" finds the field named Notes at index 9.
  EXPECT_EQ(px.fieldIndex("NOTES"), 9);
  ASSERT_EQ(px.recordCount(), 4u);

  const std::monostate blank;
  // value() returns only the date part of a timestamp, so Stamp appears as Date{36925}; Zoe's
  // stamp of exactly one day maps to Paradox day 1, which is Date{-693593}.
  const std::vector<std::vector<Value>> rows = {
      {text("Miller"), Date{22053}, int64_t(-5), int64_t(-7), -1.5, 0.0, false, Time{36001234}, Date{36925},
       text("short"), int64_t(1)},
      {text(""), blank, blank, blank, blank, blank, blank, blank, blank, text(""), blank},
      {text("Zoe"), Date{45351}, int64_t(32767), int64_t(2147483647), 1e10, 12.25, true, Time{86399999},
       Date{-693593}, Value(kLongMemo), int64_t(3)},
      {text("Last"), Date{-693593}, int64_t(-32767), int64_t(-2147483647), 0.5, -0.25, true, Time{0}, blank,
       Value(kMidMemo), int64_t(4)},
  };
  const auto got = readAllRows(px);
  ASSERT_EQ(got.size(), rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t i = 0; i < rows[r].size(); ++i) EXPECT_EQ(got[r][i], rows[r][i]) << "row " << r << " " << want[i].name;
  }
  // goTo counts from 0, so this is the Miller record.
  ASSERT_TRUE(px.goTo(0));
  const auto stamp = px.timestamp(8);
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->date, Date{36925});
  // Only timestamp() gives the time of day that value() drops.
  EXPECT_EQ(stamp->time, Time{14706000});  // 04:05:06
  ASSERT_TRUE(px.goTo(1));
  // Row 2's blank stamp yields an empty optional.
  EXPECT_FALSE(px.timestamp(8));
  // Four records are numbered 0 to 3, so 4 fails and leaves the reader at end of file.
  EXPECT_FALSE(px.goTo(4));
  EXPECT_TRUE(px.eof());
}

// A level-3 table whose data blocks are linked out of file order is read in
// link order; its DOS text is decoded from code page 437.
TEST(ParadoxReader, ReadsLevel3BlocksInChainOrder) {
  const std::vector<PxField> fields = {{"Name", 0x01, 10}, {"Day", 0x02, 4}, {"Qty", 0x03, 2}, {"Price", 0x06, 8},
                                       {"Paid", 0x09, 1}};
  const auto row = [](const std::string& name, int32_t day, int16_t qty, double price, bool paid) {
    std::string r = name;
    r.resize(10, '\0');
    return r + pxLong(day + kParadoxDay0) + pxLong(qty, 2) + pxDouble(price) +
           std::string(1, paid ? '\x81' : '\x80');
  };
  // Field sizes add up to 25 (10+4+2+8+1), so this is one all-zero record.
  const std::string blank(25, '\0');
  const std::string bytes = buildLevel3(
      fields, {{row("third", 3, 3, 3.5, true)}, {row("M\x81ller", 1, -1, -2.75, false), blank}}, {2, 1});
  writeAll(scratch("OLD.DB"), bytes);

  ParadoxReader px(scratch("OLD.DB"));
  EXPECT_EQ(px.level(), 30);
  EXPECT_EQ(px.recordCount(), 3u);
  const std::monostate b;
  // Byte 0x81 in the stored name is expected to decode to ü, as in code page 437.
  const std::vector<std::vector<Value>> want = {{text("Müller"), Date{1}, int64_t(-1), -2.75, false},
                                                {text(""), b, b, b, b},
                                                {text("third"), Date{3}, int64_t(3), 3.5, true}};
  EXPECT_EQ(readAllRows(px), want);
}

// A damaged or truncated table raises a typed error when opened or read,
// never a crash or a huge allocation.
TEST(ParadoxReader, DamagedTablesRaiseTypedErrors) {
  const std::string good = scratch("GOOD.DB");
  writeTableWithPxlib(good, scratch("GOOD.MB"));
  const std::string db0 = readAll(good), mb0 = readAll(scratch("GOOD.MB"));
  // The first record lies after the 0x800-byte header and the 6-byte block header of links and
  // last-record offset.
  const size_t data = 0x800 + 6;      // first record
  const size_t recordSize = 78;
  // Skips to row 3 (Zoe), adds 59 to reach Notes, then 5 more past its inline part; the blob
  // length follows 4 bytes later.
  const size_t blobPtr = data + 2 * recordSize + 59 + 5;  // blob pointer of the long memo
  // Offset 0x800 is the first block's next link, and 0x804 its last-record offset. The day -5 lies
  // below Paradox day 1. A time of 90000000 ms exceeds the 86400000 ms in a day.
  const std::vector<Damage> damages = {
      {"empty file", [](std::string& b, std::string&) { b.clear(); }, dbe::Code::CorruptTable},
      {"truncated header", [](std::string& b, std::string&) { b.resize(0x30); }, dbe::Code::CorruptTable},
      {"header cut short", [](std::string& b, std::string&) { b.resize(0x700); }, dbe::Code::CorruptTable},
      {"data block missing", [](std::string& b, std::string&) { b.resize(0x800); }, dbe::Code::CorruptTable},
      {"more records than the blocks hold", [](std::string& b, std::string&) { put32le(b, 0x06, 50); },
       dbe::Code::CorruptTable},
      {"a billion fields", [](std::string& b, std::string&) { put16le(b, 0x21, 0xFFFF); }, dbe::Code::CorruptTable},
      {"unknown field type", [](std::string& b, std::string&) { b[0x78] = 0x07; }, dbe::Code::CorruptTable},
      {"date field of size 8", [](std::string& b, std::string&) { b[0x7B] = 8; }, dbe::Code::CorruptTable},
      {"record size that disagrees", [](std::string& b, std::string&) { put16le(b, 0, 77); }, dbe::Code::CorruptTable},
      {"record size beyond a block", [](std::string& b, std::string&) { put16le(b, 0, 0xF000); },
       dbe::Code::CorruptTable},
      {"block size zero", [](std::string& b, std::string&) { b[0x05] = 0; }, dbe::Code::CorruptTable},
      {"field names missing", [](std::string& b, std::string&) { std::fill(b.begin() + 0x1B0, b.begin() + 0x800, 0); },
       dbe::Code::CorruptTable},
      {"block chained to itself", [](std::string& b, std::string&) { put16le(b, 0x800, 1); }, dbe::Code::CorruptTable},
      {"first block past the end", [](std::string& b, std::string&) { put16le(b, 0x0E, 9); }, dbe::Code::CorruptTable},
      {"block with a damaged record offset", [](std::string& b, std::string&) { put16le(b, 0x804, 77); },
       dbe::Code::CorruptTable},
      {"not a Paradox file", [](std::string& b, std::string&) { b[0x39] = 0x20; }, dbe::Code::CorruptTable},
      {"an index file", [](std::string& b, std::string&) { b[0x04] = 1; }, dbe::Code::Unsupported},
      {"password-protected", [](std::string& b, std::string&) { put32le(b, 0x5C, 0x12345678); },
       dbe::Code::PasswordRequired},
      {"memo file truncated", [](std::string&, std::string& m) { m.resize(0x1100); }, dbe::Code::CorruptTable},
      {"blob pointer past the memo file", [&](std::string& b, std::string&) { put32le(b, blobPtr, 0x7FFFFF00); },
       dbe::Code::CorruptTable},
      {"blob pointer into the memo header", [&](std::string& b, std::string&) { put32le(b, blobPtr, 0x000000FF); },
       dbe::Code::CorruptTable},
      {"blob length past its block", [&](std::string& b, std::string&) { put32le(b, blobPtr + 4, 0x00FFFFFF); },
       dbe::Code::CorruptTable},
      {"memo file missing", [](std::string&, std::string& m) { m = "<none>"; }, dbe::Code::TableNotFound},
      {"date out of range", [](std::string& b, std::string&) { b.replace(data + 20, 4, pxLong(-5)); },
       dbe::Code::ConversionError},
      {"time out of range", [](std::string& b, std::string&) { b.replace(data + 47, 4, pxLong(90000000)); },
       dbe::Code::ConversionError},
  };
  // Each damaged copy must throw from the constructor or while every row is read.
  expectDamageErrors(damages, db0, mb0, "BROKEN.DB", "BROKEN.MB", [](const std::string& path) {
    ParadoxReader px(path);
    readAllRows(px);
  });
  // A table file that does not exist raises TableNotFound from the constructor.
  EXPECT_THROW(ParadoxReader(scratch("NOSUCH.DB")), dbe::TableNotFound);
}
