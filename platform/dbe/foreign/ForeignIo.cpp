/*
 * Shared file, path, text and date helpers for the foreign-table readers and writers. RawFile owns
 * one descriptor. open() reaches an existing file through openThroughFolder(). create() makes a
 * fresh work file inside an open folder, and close() syncs it, checks it and renames it to its
 * real name. abandon() closes without writing and removes that work file; the destructor,
 * move-assignment and every failed close() call it. size_ comes from fstat on open, and writeAt()
 * and truncate() keep it current, so every readAt() is bounded by it. The text helpers convert
 * between UTF-8, Windows-1252 and iconv code pages. The date helpers count days from 30 December
 * 1899.
 */
#include "platform/dbe/foreign/ForeignIo.h"

#include "platform/dbe/Types.h"
#include "platform/sys/OpenFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dbe::foreign {

// ---- RawFile -----------------------------------------------------------------

RawFile::~RawFile() { abandon(); }

// The moved-from file is left with fd_ -1 and an empty workName_. Its destructor's abandon() then
// neither closes the descriptor nor removes the work file that this object now owns.
RawFile::RawFile(RawFile&& other) noexcept
    : fd_(other.fd_), size_(other.size_), path_(std::move(other.path_)), folder_(std::move(other.folder_)),
      name_(std::move(other.name_)), workName_(std::move(other.workName_)), failed_(other.failed_) {
  other.fd_ = -1;
  other.size_ = 0;
  other.workName_.clear();
  other.failed_ = false;
}

RawFile& RawFile::operator=(RawFile&& other) noexcept {
  if (this != &other) {
    // Runs abandon() first, so a work file this object was still writing is removed rather than
    // left behind when another file is moved over it.
    abandon();
    fd_ = other.fd_;
    size_ = other.size_;
    path_ = std::move(other.path_);
    folder_ = std::move(other.folder_);
    name_ = std::move(other.name_);
    workName_ = std::move(other.workName_);
    failed_ = other.failed_;
    other.fd_ = -1;
    other.size_ = 0;
    other.workName_.clear();
    other.failed_ = false;
  }
  return *this;
}

namespace {

std::string errnoText(int err) { return std::strerror(err); }

// A function-local static, so the hook exists on first use whatever order static objects are built
// in.
std::function<void(const std::string&)>& writeFolderHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

}  // namespace

void setWriteFolderHook(std::function<void(const std::string& folder)> hook) { writeFolderHook() = std::move(hook); }

int openThroughFolder(const std::string& path, int flags) {
  sys::OpenFolder base;   // where a relative link's text is walked from; none: the path as given
  std::string current = path;
  // Follows at most 41 links. In each round it splits the path, opens the folder, and reads the
  // entry's status without following it. A regular entry is opened through that folder. A link's
  // own target text becomes the next path.
  for (int links = 0; links <= 40; ++links) {
    std::string folder, name;
    sys::splitPath(current, folder, name);
    // A relative target is walked from the folder that held the link (base). An absolute target,
    // or the first path, is opened from its own text.
    sys::OpenFolder dir = base.ok() && folder.front() != '/' ? sys::OpenFolder::openFollowing(base, folder)
                                                             : sys::OpenFolder::openFollowing(folder);
    if (!dir.ok()) return -1;
    struct stat st {};
    if (!dir.entryStatus(name, st)) return -1;
    if (!S_ISLNK(st.st_mode)) return dir.openRegular(name, flags);
    current = dir.ownLinkTarget(name);
    // An empty target from ownLinkTarget ends the walk with -1, so nothing is opened.
    if (current.empty()) return -1;
    base = std::move(dir);
  }
  errno = ELOOP;
  return -1;
}

RawFile RawFile::open(const std::string& path, bool writable) {
  RawFile f;
  f.fd_ = openThroughFolder(path, writable ? O_RDWR : O_RDONLY);
  if (f.fd_ < 0) {
    const int err = errno;
    // ENOENT and ENOTDIR become TableNotFound, which ParadoxReader's constructor catches to report
    // a missing memo file. Every other errno becomes IoError.
    if (err == ENOENT || err == ENOTDIR) throw TableNotFound("The file " + path + " does not exist.", path);
    if (err == EPERM || err == ELOOP)
      throw IoError("Cannot open " + path + ": it is reached through a link of another user.", path);
    if (err == EINVAL) throw IoError(path + " is not a file.", path);
    throw IoError("Cannot open " + path + ": " + errnoText(err) + ".", path);
  }
  struct stat st {};
  // The size recorded here is the bound that every later readAt() checks.
  if (::fstat(f.fd_, &st) != 0) throw IoError("Cannot read " + path + ": " + errnoText(errno) + ".", path);
  if (!S_ISREG(st.st_mode)) throw IoError(path + " is not a file.", path);
  f.size_ = static_cast<uint64_t>(st.st_size);
  f.path_ = path;
  return f;
}

RawFile RawFile::create(std::shared_ptr<const sys::OpenFolder> folder, const std::string& name) {
  const std::string path = folder->pathOf(name);
  // The hook runs before the work file is made and gets the folder's path. Anything it throws is
  // swallowed, so that cleanup can never stop the write.
  if (const auto& hook = writeFolderHook(); hook && folder->ok()) {
    try {
      hook(folder->path());
    } catch (...) {
      // Leftovers that stay cost room, never the file being written.
    }
  }
  RawFile f;
  // Made as any new file of the user's (0666 less the umask): in a folder a
  // group shares (the data folder, where the label run writes its table), the
  // group keeps the write access its members' umask gives it.
  f.fd_ = folder->ok() ? folder->createWorkFile(sys::workNamePrefix(name, "new"), &f.workName_, 0666) : -1;
  if (f.fd_ < 0) {
    const int err = errno;
    if (err == ENOSPC) throw DiskFull("The disk is full: cannot create " + path + ".", path);
    throw IoError("Cannot create " + path + ": " + errnoText(err) + ".", path);
  }
  f.path_ = path;
  // folder_ and name_ are kept only for the rename in close(). path_ serves in messages.
  f.folder_ = std::move(folder);
  f.name_ = name;
  return f;
}

void RawFile::readAt(uint64_t offset, void* out, size_t len, const char* what) const {
  if (fd_ < 0) throw InvalidState("The file " + path_ + " is not open.", path_);
  // Tests offset against size_ first, then len against size_ - offset, so offset + len is never
  // computed and cannot wrap. Example: size 100, offset 90, len 20 gives 20 > 10, so CorruptTable.
  if (offset > size_ || len > size_ - offset) {
    throw CorruptTable("The file " + path_ + " is damaged: " + what + " lies beyond its end.", path_);
  }
  auto* p = static_cast<char*>(out);
  size_t done = 0;
  // pread may return fewer bytes than asked, so the loop goes on and retries EINTR. A zero return
  // means the file ended before size_ said it would.
  while (done < len) {
    const ssize_t n = ::pread(fd_, p + done, len - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw IoError("Cannot read " + path_ + ": " + errnoText(errno) + ".", path_);
    }
    if (n == 0) {
      throw CorruptTable("The file " + path_ + " is damaged: " + what + " lies beyond its end.", path_);
    }
    done += static_cast<size_t>(n);
  }
}

std::string RawFile::readAt(uint64_t offset, size_t len, const char* what) const {
  // The same bound is checked before the string is allocated, so a length from a lying header
  // throws instead of allocating memory the file cannot fill.
  if (offset > size_ || len > size_ - offset) {
    throw CorruptTable("The file " + path_ + " is damaged: " + what + " lies beyond its end.", path_);
  }
  std::string out(len, '\0');
  readAt(offset, out.data(), len, what);
  return out;
}

void RawFile::writeAt(uint64_t offset, const void* data, size_t len) {
  if (fd_ < 0) throw InvalidState("The file " + path_ + " is not open.", path_);
  const auto* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < len) {
    const ssize_t n = ::pwrite(fd_, p + done, len - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      // Any failed write sets failed_, and sync() then refuses the file. A work file written only
      // in part therefore never takes its name.
      failed_ = true;
      if (errno == ENOSPC) throw DiskFull("The disk is full: cannot write " + path_ + ".", path_);
      throw IoError("Cannot write " + path_ + ": " + errnoText(errno) + ".", path_);
    }
    if (n == 0) {
      failed_ = true;
      throw IoError("Cannot write " + path_ + ".", path_);
    }
    done += static_cast<size_t>(n);
  }
  // size_ grows to the end of what was written, so readAt() can read back data just appended.
  if (offset + len > size_) size_ = offset + len;
}

void RawFile::truncate(uint64_t size) {
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    failed_ = true;
    throw IoError("Cannot write " + path_ + ": " + errnoText(errno) + ".", path_);
  }
  // size_ follows the new length exactly, when shrinking as well as when growing.
  size_ = size;
}

void RawFile::sync() {
  // Only created files, which have a work name, are synced. An opened existing file returns at
  // once.
  if (fd_ < 0 || workName_.empty()) return;
  if (failed_) throw IoError("Cannot write " + path_ + ": an earlier write failed.", path_);
  if (::fsync(fd_) != 0) {
    const int err = errno;
    failed_ = true;
    if (err == ENOSPC) throw DiskFull("The disk is full: cannot write " + path_ + ".", path_);
    throw IoError("Cannot write " + path_ + ": " + errnoText(err) + ".", path_);
  }
}

void RawFile::close() {
  if (fd_ < 0) return;
  // Order for a created file: sync, check that the folder entry is still this file, close, rename.
  // Each failure throws, and all but the replaced-entry case abandon the work file.
  if (workName_.empty()) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  try {
    sync();
  } catch (const Error&) {
    abandon();
    throw;
  }
  // Others may write the folder: only the very file made goes in place, not
  // whatever was put under its work name meanwhile.
  if (!folder_->entryIs(workName_, fd_)) {
    ::close(fd_);
    fd_ = -1;
    // The entry now belongs to someone else, so the work name is dropped before the throw.
    // abandon() and the destructor then leave that entry alone.
    workName_.clear();   // not ours to remove any more
    folder_.reset();
    throw IoError("Cannot write " + path_ + ": its work file was replaced while it was written.", path_);
  }
  const bool closed = ::close(fd_) == 0;
  // errno is saved at once, because abandon() makes calls that may change it.
  const int closeErr = errno;
  fd_ = -1;
  if (!closed) {
    abandon();
    if (closeErr == ENOSPC) throw DiskFull("The disk is full: cannot write " + path_ + ".", path_);
    throw IoError("Cannot write " + path_ + ": " + errnoText(closeErr) + ".", path_);
  }
  // The rename goes through the same open folder from the work name to name_, and may put the file
  // over an entry already named name_.
  if (!folder_->rename(workName_, *folder_, name_)) {
    const int err = errno;
    abandon();
    throw IoError("Cannot write " + path_ + ": " + errnoText(err) + ".", path_);
  }
  workName_.clear();
  folder_.reset();
}

void RawFile::abandon() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Only a created file still under its work name is removed. An opened file is just closed.
  // failed_ is reset so that the object can be reused clean.
  if (folder_ && !workName_.empty()) folder_->removeFile(workName_);
  workName_.clear();
  folder_.reset();
  failed_ = false;
}

// ---- paths -------------------------------------------------------------------

bool equalsNoCase(std::string_view a, std::string_view b) {
  // Folds only ASCII 'a'-'z' to upper case by subtracting 32. Bytes from 0x80 up must match
  // exactly, so accented letters differ from their other case.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string resolvePathNoCase(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path p(path);
  // An exact match wins. Otherwise the folder is scanned (the current folder when the path has
  // none), and the first matching entry in iteration order is taken. A scan error ends the search
  // with the path unchanged. Example: "data/a.db" becomes "data/A.DB" when only that name exists.
  if (fs::exists(p, ec)) return path;
  const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
  const std::string name = p.filename().string();
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (equalsNoCase(it->path().filename().string(), name)) {
      return p.has_parent_path() ? (dir / it->path().filename()).string() : it->path().filename().string();
    }
  }
  return path;
}

std::string siblingPath(const std::string& path, std::string_view ext) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot counts only after the last slash, so "dir.v2/table" gets ".EXT" appended rather than
  // losing "v2/table".
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  bool lower = false;
  // Lower case is chosen only when the old extension starts with 'a'-'z'. No extension, or any
  // other first character, gives upper case: "notes" + "dbt" gives "notes.DBT".
  if (hasExt && dot + 1 < path.size()) lower = path[dot + 1] >= 'a' && path[dot + 1] <= 'z';
  std::string out = hasExt ? path.substr(0, dot) : path;
  out += '.';
  for (char c : ext) {
    if (lower && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (!lower && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    out += c;
  }
  return out;
}

std::string_view trimRight(std::string_view s, std::string_view blanks) {
  const size_t end = s.find_last_not_of(blanks);
  // Empty or all-blank text gives an empty view.
  return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

// ---- text ----------------------------------------------------------------------

namespace {

// Windows-1252 in 0x80-0x9F; the five unassigned bytes keep their Latin-1
// control characters so that they survive a round trip.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void appendUtf8(std::string& out, uint32_t cp) {
  // Callers pass code points up to 0x10FFFF. Example: 0xE9 is above 0x80 and below 0x800, so it
  // gives 0xC3 (0xC0 | 3) then 0xA9 (0x80 | 0x29).
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when the bytes
// there are not valid UTF-8 (overlong forms and surrogates included).
size_t nextUtf8(std::string_view s, size_t i, uint32_t& cp) {
  // The lead byte fixes the length and the smallest code point that length may encode. Each
  // following byte must look like 10xxxxxx. A sequence cut off by the end of the text gives 0.
  // Example: C0 80 decodes to 0, which is below 0x80, so it is rejected as overlong.
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  size_t len;
  uint32_t min;
  if ((c & 0xE0) == 0xC0) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool isAscii(std::string_view s) {
  for (char c : s) {
    // Quick path for plain ASCII. isValidUtf8 would also accept such text, but byte by byte.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool isValidUtf8(std::string_view s) {
  uint32_t cp;
  for (size_t i = 0; i < s.size();) {
    const size_t n = nextUtf8(s, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string decodeCp1252(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 4);
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    // Only 0x80-0x9F go through the table. Every other byte maps to the code point of the same
    // value.
    appendUtf8(out, c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c);
  }
  return out;
}

bool isCp1252Name(const std::string& cp) {
  // These names and the empty name all use the built-in table, and no iconv descriptor is opened
  // for them.
  return cp.empty() || equalsNoCase(cp, "CP1252") || equalsNoCase(cp, "WINDOWS-1252") ||
         equalsNoCase(cp, "LATIN1") || equalsNoCase(cp, "ISO-8859-1");
}

}  // namespace

TextDecoder::TextDecoder(std::string codePage) {
  if (isCp1252Name(codePage)) return;
  iconv_t cd = iconv_open("UTF-8", codePage.c_str());
  // When iconv does not know the name, iconv_ stays null and decode() silently uses Windows-1252.
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_ = cd;
}

TextDecoder::~TextDecoder() {
  if (iconv_) iconv_close(static_cast<iconv_t>(iconv_));
}

std::string TextDecoder::decode(std::string_view bytes) const {
  // Text that is already valid UTF-8 is kept unchanged, even in a table whose code page would read
  // those bytes otherwise.
  if (isAscii(bytes) || isValidUtf8(bytes)) return std::string(bytes);
  if (iconv_) {
    auto cd = static_cast<iconv_t>(iconv_);
    // Resets the descriptor's shift state, because one descriptor serves every call of this const
    // method.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Room for four output bytes per input byte, plus a margin. If iconv still runs out of room,
    // or cannot convert every byte (inLeft non-zero), the text falls through to Windows-1252.
    std::string out(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* o = out.data();
    size_t outLeft = out.size();
    if (iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1) && inLeft == 0) {
      out.resize(out.size() - outLeft);
      return out;
    }
  }
  return decodeCp1252(bytes);
}

std::string encodeCp1252(std::string_view utf8, size_t maxChars) {
  std::string out;
  out.reserve(std::min(utf8.size(), maxChars));
  // Each character gives exactly one byte, so maxChars limits the output's length in bytes.
  // Example: "é" (C3 A9) gives the single byte 0xE9, and a lone byte 0xE9 gives 0xE9 as Latin-1. A
  // code point with no byte in the table gives '?'.
  for (size_t i = 0; i < utf8.size() && out.size() < maxChars;) {
    uint32_t cp;
    size_t n = nextUtf8(utf8, i, cp);
    if (n == 0) {  // not UTF-8: take the byte as Latin-1
      cp = static_cast<unsigned char>(utf8[i]);
      n = 1;
    }
    i += n;
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
      continue;
    }
    char byte = '?';
    for (unsigned k = 0; k < 32; ++k) {
      if (kCp1252High[k] == cp) {
        byte = static_cast<char>(0x80 + k);
        break;
      }
    }
    out += byte;
  }
  return out;
}

std::string cutUtf8(std::string_view utf8, size_t maxBytes) {
  std::string out;
  // Stops at the first character that does not fit, even if a later, shorter one would. A byte
  // that is not valid UTF-8 grows to two bytes. Example: maxBytes 3 and "aéb" give "aé" (3 bytes),
  // since 'b' would make 4.
  for (size_t i = 0; i < utf8.size();) {
    uint32_t cp;
    const size_t n = nextUtf8(utf8, i, cp);
    if (n == 0) {
      const unsigned char latin = static_cast<unsigned char>(utf8[i++]);
      if (out.size() + 2 > maxBytes) break;
      out += static_cast<char>(0xC0 | (latin >> 6));
      out += static_cast<char>(0x80 | (latin & 0x3F));
      continue;
    }
    if (out.size() + n > maxBytes) break;
    out.append(utf8.substr(i, n));
    i += n;
  }
  return out;
}

// ---- dates -------------------------------------------------------------------

namespace {
// Days from 1970-01-01 back to 1899-12-30.
constexpr int64_t kEpochShift = 25569;
}  // namespace

int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so a leap day falls at the end of its year, and works in 400-year
  // eras of 146097 days. Example: 1970-01-01 gives 25569, and 1899-12-30 gives 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + kEpochShift;
}

void civilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
  const int64_t z = days - kEpochShift + 719468;
  // Subtracting 146096 before dividing rounds the era down for negative counts, so days before the
  // calendar's origin still come out right. Example: 25569 gives 1970-01-01.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  year = yoe + era * 400 + (month <= 2);
}

bool isValidCivil(int64_t year, unsigned month, unsigned day) {
  if (month < 1 || month > 12 || day < 1) return false;
  static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian leap rule: 2000-02-29 is valid, 1900-02-29 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1u : 0u);
}

}  // namespace dbe::foreign
