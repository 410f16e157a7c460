/*
 * Reads a Paradox table and, when it has blob fields, its .MB memo file, without writing either.
 * The constructor finds the file without regard to case and checks the header's version, type,
 * password word, code page, block size, field descriptors and names. It then walks the chain of
 * data blocks into a map from record number to block. goTo(), first() and next() copy one record's
 * bytes into Impl::rec, and value() and timestamp() decode fields from that copy, reading blob
 * bodies from the memo file on demand. Every offset taken from either file is checked against its
 * size, and damage raises CorruptTable.
 */
#include "platform/dbe/foreign/ParadoxReader.h"

#include "platform/dbe/foreign/ForeignIo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace dbe {

using foreign::RawFile;

namespace {

// Layout of the table header.
constexpr size_t kFixedHeader = 0x58;   // common to every level
constexpr size_t kLevel4Header = 0x78;  // levels 4 and later add 32 bytes
constexpr size_t kBlockHeader = 6;      // next block, previous block, offset of the last record
constexpr uint32_t kMemoChunk = 4096;   // memo files are allocated in chunks of this size
// Date values are the Paradox day minus this, so Paradox day 693594 becomes Date 0.
constexpr int64_t kDayShift = 693594;   // Paradox day 1 is 1 January of year 1
constexpr int64_t kLastDay = 3652059;   // 31 December 9999
constexpr int64_t kMsPerDay = 86400000;

// The header and block headers are read as little-endian, field values (be below) as big-endian.
uint16_t le16(const char* p) {
  return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}
uint32_t le32(const char* p) { return le16(p) | static_cast<uint32_t>(le16(p + 2)) << 16; }

uint64_t be(const char* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = v << 8 | static_cast<unsigned char>(p[i]);
  return v;
}

// read() treats a field whose bytes are all zero as blank.
bool allZero(std::string_view s) { return s.find_first_not_of('\0') == std::string_view::npos; }

// Paradox keeps numbers so that their bytes sort like their values: integers
// big-endian with the sign bit flipped, doubles with the sign bit flipped
// when positive and every bit flipped when negative.
double decodeDouble(const char* p) {
  // Example: 1.0 is stored as 0xBFF0000000000000. Its top bit is set, so flipping that bit back
  // gives 0x3FF0000000000000. A stored value with the top bit clear is inverted whole.
  uint64_t v = be(p, 8);
  v = (v & 0x8000000000000000ull) ? v ^ 0x8000000000000000ull : ~v;
  double x;
  std::memcpy(&x, &v, sizeof x);
  return x;
}

// Letters whose values may live in the .MB file. The memo file is opened only when some field has
// one of them.
bool isBlob(char t) { return t == 'M' || t == 'F' || t == 'B' || t == 'O' || t == 'G'; }

// Maps a descriptor's type byte to the letter that read() switches on and to the engine type.
// minSize and maxSize bound the size byte that readHeader() accepts.
struct TypeInfo {
  unsigned char code;
  char letter;
  FieldType type;
  int minSize, maxSize;  // sizes a descriptor may give
};

// '#' fields pass the size check at 17 bytes, but read() returns monostate for every '#' value.
// 'Y' bytes stay in the row, up to 255.
constexpr TypeInfo kTypes[] = {
    {0x01, 'A', FieldType::Alpha, 1, 255},      {0x02, 'D', FieldType::Date, 4, 4},
    {0x03, 'S', FieldType::Short, 2, 2},        {0x04, 'I', FieldType::Integer, 4, 4},
    {0x05, '$', FieldType::Money, 8, 8},        {0x06, 'N', FieldType::Number, 8, 8},
    {0x09, 'L', FieldType::Logical, 1, 1},      {0x0C, 'M', FieldType::Memo, 11, 250},
    {0x0D, 'B', FieldType::Blob, 10, 250},      {0x0E, 'F', FieldType::Memo, 11, 250},
    {0x0F, 'O', FieldType::Blob, 10, 250},      {0x10, 'G', FieldType::Graphic, 10, 250},
    {0x14, 'T', FieldType::Time, 4, 4},         {0x15, '@', FieldType::DateTime, 8, 8},
    {0x16, '+', FieldType::Integer, 4, 4},      {0x17, '#', FieldType::Number, 17, 17},
    {0x18, 'Y', FieldType::Blob, 1, 255},
};

const TypeInfo* typeInfo(unsigned char code) {
  for (const TypeInfo& t : kTypes) {
    // A type byte that is not listed gives nullptr, and readHeader() calls the table damaged.
    if (t.code == code) return &t;
  }
  return nullptr;
}

int levelOf(unsigned char versionId) {
  // Called only after readHeader() has limited versionId to 3-12: version 3 gives 30, 4 gives 35,
  // 5-9 give 40, 10-11 give 50, and 12 gives 70.
  if (versionId == 3) return 30;
  if (versionId == 4) return 35;
  if (versionId <= 9) return 40;
  if (versionId <= 11) return 50;
  return 70;
}

}  // namespace

struct ParadoxReader::Impl {
  std::string path;
  RawFile file;
  RawFile memo;
  int level = 0;
  uint32_t headerSize = 0;
  uint32_t blockSize = 0;
  uint32_t recordSize = 0;
  uint32_t count = 0;
  std::vector<FieldDef> fields;
  // letters, sizes and offsets run parallel to fields, indexed by field number. offsets are byte
  // positions within a record.
  std::vector<char> letters;
  std::vector<uint32_t> sizes;
  std::vector<uint32_t> offsets;
  struct Block {
    uint32_t number;
    uint32_t firstRecord;
    uint32_t records;
  };
  // Sorted by firstRecord, which the binary search in load() needs. Blocks that hold no record are
  // left out.
  std::vector<Block> blocks;  // data blocks with records, in table order
  std::unique_ptr<foreign::TextDecoder> decoder;

  // pos equals count when past the end. loaded says whether rec holds record pos.
  uint32_t pos = 0;
  bool loaded = false;
  std::string rec;

  [[noreturn]] void corrupt(const std::string& what) const {
    throw CorruptTable("The Paradox table " + path + " is damaged: " + what + ".", path);
  }

  void checkIndex(int i) const {
    if (i < 0 || static_cast<size_t>(i) >= fields.size()) {
      throw FieldNotFound("The Paradox table " + path + " has no field number " + std::to_string(i + 1) + ".", path);
    }
  }

  int indexOf(std::string_view name) const {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (foreign::equalsNoCase(fields[i].name, name)) return static_cast<int>(i);
    }
    return -1;
  }

  void readHeader() {
    const uint64_t size = file.size();
    if (size == 0) corrupt("the file is empty");
    if (size < kFixedHeader) corrupt("the file is shorter than a Paradox header");
    const std::string top = file.readAt(0, kFixedHeader, "the header");
    const char* h = top.data();
    recordSize = le16(h + 0x00);
    headerSize = le16(h + 0x02);
    const unsigned char fileType = static_cast<unsigned char>(h[0x04]);
    const unsigned char maxTableSize = static_cast<unsigned char>(h[0x05]);
    const uint32_t numRecords = le32(h + 0x06);
    const uint32_t firstBlock = le16(h + 0x0E);
    const uint32_t numFields = le16(h + 0x21);
    const unsigned char versionId = static_cast<unsigned char>(h[0x39]);

    // Rejects the file before anything else is trusted when its version byte is outside 3-12.
    if (versionId < 3 || versionId > 12) corrupt("it does not start like a Paradox table");
    if (fileType != 0 && fileType != 2) {
      throw Unsupported("The file " + path + " is a Paradox index or other file, not a table.", path);
    }
    level = levelOf(versionId);
    // Field descriptors start after the 0x78-byte header from version 5, otherwise after 0x58
    // bytes.
    const size_t fieldsAt = versionId >= 5 ? kLevel4Header : kFixedHeader;
    if (headerSize < fieldsAt) corrupt("its header is too short");
    // The declared header size is checked before the whole header is read, so the message names
    // the header.
    if (headerSize > size) corrupt("its header runs beyond the end of the file");
    const std::string header = file.readAt(0, headerSize, "the header");
    h = header.data();

    // The password word lies at a different place in headers from version 5. Any non-zero value
    // stops the read with PasswordRequired, and nothing is decrypted.
    const uint32_t encryption = versionId >= 5 ? le32(h + 0x5C) : le32(h + 0x25);
    if (encryption != 0) {
      throw PasswordRequired("The Paradox table " + path + " is protected by a password.", path);
    }
    std::string codePage = "CP437";  // tables of level 3 carry no code page: DOS
    if (versionId >= 5) {
      const uint16_t cp = le16(h + 0x6A);
      // A stored code page of 0 gives "CP1252", any other number n gives "CP" followed by n, which
      // TextDecoder hands to iconv. Example: 850 gives "CP850".
      codePage = cp == 0 ? "CP1252" : "CP" + std::to_string(cp);
    }
    decoder = std::make_unique<foreign::TextDecoder>(codePage);

    if (maxTableSize < 1 || maxTableSize > 32) corrupt("its block size is not valid");
    // Block sizes run from 1 KiB to 32 KiB in whole KiB.
    blockSize = uint32_t(maxTableSize) * 1024;
    if (numFields == 0) corrupt("it has no fields");
    if (numFields > 1024) corrupt("it claims " + std::to_string(numFields) + " fields");
    // A record must fit in a block after the 6-byte block header. Example: with 2048-byte blocks,
    // records may hold at most 2042 bytes.
    if (recordSize == 0 || recordSize > blockSize - kBlockHeader) corrupt("its record size is not valid");

    // Field types and sizes, then a pointer to the table name, one pointer
    // per field name, the table name, and the field names.
    size_t at = fieldsAt;
    // Each descriptor takes two bytes: the type byte, then the size byte.
    if (at + 2 * size_t(numFields) > headerSize) corrupt("its field list runs beyond its header");
    uint32_t offset = 0;
    for (uint32_t i = 0; i < numFields; ++i, at += 2) {
      const TypeInfo* t = typeInfo(static_cast<unsigned char>(h[at]));
      const int fieldSize = static_cast<unsigned char>(h[at + 1]);
      const std::string which = "field " + std::to_string(i + 1);
      if (!t) corrupt(which + " has an unknown type");
      if (fieldSize < t->minSize || fieldSize > t->maxSize) corrupt(which + " has a size its type cannot have");
      FieldDef def;
      def.type = t->type;
      if (t->letter == 'A') def.size = fieldSize;
      // Memo fields report as their size the part of the row before the 10-byte blob pointer.
      // Types other than A, M and F keep size 0.
      if (t->letter == 'M' || t->letter == 'F') def.size = fieldSize - 10;
      fields.push_back(def);
      letters.push_back(t->letter);
      sizes.push_back(static_cast<uint32_t>(fieldSize));
      offsets.push_back(offset);
      offset += static_cast<uint32_t>(fieldSize);
    }
    // Because the sizes add up to recordSize, every slice that read() takes from rec stays inside
    // it.
    if (offset != recordSize) corrupt("its fields do not add up to its record size");
    // Skips the table-name pointer (4 bytes), one 4-byte pointer per field and the fixed-width
    // table name (261 bytes from version 12, 79 before).
    at += 4 + 4 * size_t(numFields) + (versionId >= 12 ? 261 : 79);
    for (uint32_t i = 0; i < numFields; ++i) {
      if (at >= headerSize) corrupt("its field names run beyond its header");
      const size_t end = header.find('\0', at);
      // Each name must end with a zero byte inside the header. An empty name is rejected too.
      if (end == std::string::npos || end >= headerSize) corrupt("its field names run beyond its header");
      if (end == at) corrupt("field " + std::to_string(i + 1) + " has no name");
      fields[i].name = decoder->decode(std::string_view(header).substr(at, end - at));
      at = end + 1;
    }

    readBlockChain(firstBlock, numRecords);
  }

  // Follows the chain of data blocks from the first, counting records.
  void readBlockChain(uint32_t firstBlock, uint32_t numRecords) {
    // Blocks are numbered from 1 after the header, and only whole blocks count. Example: with a
    // 2048-byte header and 2048-byte blocks, a 8192-byte file has three blocks, so block 4 is
    // rejected.
    const uint64_t available = (file.size() - headerSize) / blockSize;
    // Block numbers come from 16-bit fields, so 65536 flags cover them all and catch any loop in
    // the chain.
    std::vector<bool> seen(65536, false);
    uint64_t total = 0;
    for (uint32_t b = firstBlock; b != 0;) {
      if (b > available) corrupt("data block " + std::to_string(b) + " lies beyond the end of the file");
      if (seen[b]) corrupt("its chain of data blocks runs in a circle");
      seen[b] = true;
      char bh[kBlockHeader];
      file.readAt(headerSize + uint64_t(b - 1) * blockSize, bh, sizeof bh, "a data block");
      // The last record's offset in the block, read as signed: a negative value means an empty
      // block. Example: recordSize 20 and offset 40 give 3 records.
      const auto last = static_cast<int16_t>(le16(bh + 4));
      uint32_t records = 0;
      if (last >= 0) {
        if (last % recordSize != 0 || uint32_t(last) + recordSize > blockSize - kBlockHeader) {
          corrupt("data block " + std::to_string(b) + " has a damaged header");
        }
        records = uint32_t(last) / recordSize + 1;
      }
      if (records) blocks.push_back({b, static_cast<uint32_t>(total), records});
      total += records;
      // The block's first two bytes name the next block, and 0 ends the chain.
      b = le16(bh);
    }
    // The records found in the chain must equal the header's count, or the table is called
    // damaged.
    if (total != numRecords) {
      corrupt("its header counts " + std::to_string(numRecords) + " records but its data blocks hold " +
              std::to_string(total));
    }
    count = numRecords;
  }

  void load(uint32_t n) {
    // upper_bound finds the first block starting after n, and stepping back gives the block that
    // holds n. Example: blocks starting at 0, 5 and 12 with n 7 give the second block, row 2 in
    // it. The caller must ensure n < count, as goTo() does.
    auto it = std::upper_bound(blocks.begin(), blocks.end(), n,
                               [](uint32_t r, const Block& b) { return r < b.firstRecord; });
    --it;  // n < count, so some block starts at or before n
    const uint64_t at = headerSize + uint64_t(it->number - 1) * blockSize + kBlockHeader +
                        uint64_t(n - it->firstRecord) * recordSize;
    rec = file.readAt(at, recordSize, "a record");
    pos = n;
    loaded = true;
  }

  [[noreturn]] void badValue(int i, const char* kind) const {
    // Record numbers in messages count from 1.
    throw ConversionError("Field " + fields[i].name + " of record " + std::to_string(pos + 1) + " in " + path +
                              " does not hold a valid " + kind + ".", path);
  }

  [[noreturn]] void badBlob(int i, const std::string& what) const {
    throw CorruptTable("The memo file " + memo.path() + " is damaged: the blob of field " + fields[i].name +
                           " in record " + std::to_string(pos + 1) + " " + what + ".", path);
  }

  // The bytes of a blob field: kept in the row when short enough, else in a
  // block of the memo file, alone or as one of up to 64 small blobs.
  std::string readBlob(int i, std::string_view raw) const {
    // The last 10 bytes of the field hold a 4-byte location and a 4-byte length. Bytes before them
    // hold the blob's start, so a blob no longer than that leader is returned from the row and
    // needs no memo file. Example: an M field of size 20 with length 8 gives the row's first 8
    // bytes.
    const size_t leader = raw.size() - 10;
    const char* p = raw.data() + leader;
    const uint32_t where = le32(p);
    const uint32_t length = le32(p + 4);
    if (length == 0) return {};
    if (length <= leader) return std::string(raw.substr(0, length));
    if (!memo.isOpen()) badBlob(i, "has no memo file");
    // The location's low byte picks a small-blob slot, 0xFF meaning a block with one blob. The
    // rest is the block's offset in the memo file.
    const uint32_t index = where & 0xFF;
    const uint64_t block = where & 0xFFFFFF00u;
    // The 12-byte block header must fit in the memo file, and offset 0 is never a valid block.
    if (block == 0 || block + 12 > memo.size()) badBlob(i, "lies beyond the end of the memo file");
    char bh[12];
    memo.readAt(block, bh, sizeof bh, "a memo block");
    const uint64_t chunks = le16(bh + 1);
    // The block's chunk count bounds the blob's data, capped at the memo file's end.
    const uint64_t blockEnd = std::min<uint64_t>(memo.size(), block + chunks * kMemoChunk);
    uint64_t dataAt;
    if (index == 0xFF) {
      if (bh[0] != 2) badBlob(i, "points at a block that holds no single blob");
      if (le32(bh + 3) != length) badBlob(i, "has a length its block does not agree with");
      // A single-blob block (type 2) repeats the blob's length, and its data starts 9 bytes in.
      dataAt = block + 9;
    } else {
      if (bh[0] != 3) badBlob(i, "points at a block that holds no small blobs");
      if (index >= 64) badBlob(i, "has a damaged pointer");
      char entry[5];
      // A type-3 block has 5-byte slots from byte 12. The slot's first byte times 16 is the data's
      // offset in the block, and its second byte times 16 is the room it has, which must hold
      // length bytes.
      memo.readAt(block + 12 + uint64_t(index) * 5, entry, sizeof entry, "a memo block");
      dataAt = block + uint64_t(static_cast<unsigned char>(entry[0])) * 16;
      if (uint64_t(static_cast<unsigned char>(entry[1])) * 16 < length) {
        badBlob(i, "has a length its block does not agree with");
      }
    }
    if (dataAt > blockEnd || length > blockEnd - dataAt) badBlob(i, "runs beyond its block or the memo file");
    return memo.readAt(dataAt, length, "a blob");
  }

  Value read(int i) const {
    const std::string_view raw = std::string_view(rec).substr(offsets[i], sizes[i]);
    const char* p = raw.data();
    switch (letters[i]) {
      // Alpha text ends at the first zero byte, so an all-zero field gives "". Memo text is ""
      // when its length is 0.
      case 'A': return decoder->decode(raw.substr(0, raw.find('\0')));
      case 'M':
      case 'F': return decoder->decode(readBlob(i, raw));
      case 'B':
      case 'O':
      case 'G': {
        const std::string bytes = readBlob(i, raw);
        if (bytes.empty()) return std::monostate();
        return Blob(bytes.begin(), bytes.end());
      }
      case 'Y':
        if (allZero(raw)) return std::monostate();
        return Blob(raw.begin(), raw.end());
      case '#': return std::monostate();
      default: break;
    }
    // Every remaining type is blank when all its bytes are zero. This check also keeps
    // decodeDouble() from seeing an all-zero field.
    if (allZero(raw)) return std::monostate();
    switch (letters[i]) {
      // Integers are big-endian with the sign bit flipped. Example: 80 05 gives 0x8005 ^ 0x8000 =
      // 5, and 7F FF gives 0xFFFF, which is -1.
      case 'S': return int64_t(static_cast<int16_t>(be(p, 2) ^ 0x8000u));
      case 'I':
      case '+': return int64_t(static_cast<int32_t>(be(p, 4) ^ 0x80000000u));
      case 'N':
      case '$': {
        const double x = decodeDouble(p);
        if (!std::isfinite(x)) badValue(i, "number");
        return x;
      }
      case 'D': {
        const int64_t day = static_cast<int32_t>(be(p, 4) ^ 0x80000000u);
        // Only days 1 to kLastDay are taken. Day 1 becomes Date 1 - kDayShift.
        if (day < 1 || day > kLastDay) badValue(i, "date");
        return Date{static_cast<int32_t>(day - kDayShift)};
      }
      case 'T': {
        const int64_t ms = static_cast<int32_t>(be(p, 4) ^ 0x80000000u);
        // Milliseconds since midnight, 0 to 86399999.
        if (ms < 0 || ms >= kMsPerDay) badValue(i, "time of day");
        return Time{static_cast<int32_t>(ms)};
      }
      // Only the date part of a date-time is returned here. timestamp() also gives the time.
      case '@': return stamp(i, raw).date;
      case 'L': {
        const auto b = static_cast<unsigned char>(raw[0]);
        // 0x81 is true and 0x80 false. Zero has already been read as blank, and any other byte is
        // rejected.
        if (b != 0x80 && b != 0x81) badValue(i, "logical value");
        return b == 0x81;
      }
      default: return std::monostate();
    }
  }

  Timestamp stamp(int i, std::string_view raw) const {
    // Milliseconds counted from Paradox day 0, with any fraction dropped. Values below one day or
    // beyond the end of kLastDay are rejected. Example: 693594 * 86400000 + 3600000 gives Date 0
    // and Time 3600000.
    const double ms = std::floor(decodeDouble(raw.data()));
    if (!std::isfinite(ms) || ms < double(kMsPerDay) || ms >= double(kLastDay + 1) * kMsPerDay) {
      badValue(i, "date and time");
    }
    const auto whole = static_cast<int64_t>(ms);
    return {Date{static_cast<int32_t>(whole / kMsPerDay - kDayShift)}, Time{static_cast<int32_t>(whole % kMsPerDay)}};
  }

  void requireRecord() const {
    if (!loaded) throw InvalidState("The Paradox table " + path + " has no current record.", path);
  }
};

ParadoxReader::ParadoxReader(const std::string& requested) : d(std::make_unique<Impl>()) {
  // The path is resolved before anything else, so the memo path below is built from the name that
  // was actually found, in its case.
  d->path = foreign::resolvePathNoCase(requested);
  d->file = RawFile::open(d->path, false);
  d->readHeader();
  if (std::any_of(d->letters.begin(), d->letters.end(), isBlob)) {
    // siblingPath gives ".mb" or ".MB" after the table's extension, and the memo name is then
    // matched without regard to case.
    const std::string memoPath = foreign::resolvePathNoCase(foreign::siblingPath(d->path, "mb"));
    try {
      d->memo = RawFile::open(memoPath, false);
    } catch (const TableNotFound&) {
      // Rethrown so that the message names the missing memo file and the table it belongs to.
      throw TableNotFound("The memo file " + memoPath + " of the Paradox table " + d->path + " is missing.", d->path);
    }
  }
}

ParadoxReader::ParadoxReader(ParadoxReader&& other) noexcept = default;
ParadoxReader& ParadoxReader::operator=(ParadoxReader&& other) noexcept = default;
ParadoxReader::~ParadoxReader() = default;

const std::string& ParadoxReader::path() const { return d->path; }
int ParadoxReader::level() const { return d->level; }
int ParadoxReader::fieldCount() const { return static_cast<int>(d->fields.size()); }
uint32_t ParadoxReader::recordCount() const { return d->count; }
int ParadoxReader::fieldIndex(std::string_view name) const { return d->indexOf(name); }

const FieldDef& ParadoxReader::field(int i) const {
  d->checkIndex(i);
  return d->fields[i];
}

char ParadoxReader::typeCode(int i) const {
  d->checkIndex(i);
  return d->letters[i];
}

bool ParadoxReader::goTo(uint32_t n) {
  // Past the end, pos is set to count and nothing is loaded. eof() then holds, and value() raises
  // InvalidState.
  if (n >= d->count) {
    d->pos = d->count;
    d->loaded = false;
    return false;
  }
  d->load(n);
  return true;
}

bool ParadoxReader::first() { return goTo(0); }
// From the last record, goTo(count) moves to the end. At the end, next() stays there and returns
// false.
bool ParadoxReader::next() { return d->pos < d->count && goTo(d->pos + 1); }
bool ParadoxReader::eof() const { return d->pos >= d->count; }
uint32_t ParadoxReader::recordNumber() const { return d->pos; }

Value ParadoxReader::value(int i) const {
  d->checkIndex(i);
  d->requireRecord();
  return d->read(i);
}

Value ParadoxReader::value(std::string_view name) const {
  const int i = d->indexOf(name);
  if (i < 0) {
    throw FieldNotFound("The Paradox table " + d->path + " has no field " + std::string(name) + ".", d->path);
  }
  return value(i);
}

std::optional<ParadoxReader::Timestamp> ParadoxReader::timestamp(int i) const {
  d->checkIndex(i);
  d->requireRecord();
  // Only '@' fields have a time part. For them value() returns the date alone.
  if (d->letters[i] != '@') {
    throw ConversionError("The field " + d->fields[i].name + " of " + d->path + " is not a date-time field.", d->path);
  }
  const std::string_view raw = std::string_view(d->rec).substr(d->offsets[i], d->sizes[i]);
  // An all-zero date-time is blank and gives no timestamp.
  if (allZero(raw)) return std::nullopt;
  return d->stamp(i, raw);
}

}  // namespace dbe
