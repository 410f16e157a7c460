#pragma once
// Helpers shared by the dBase and Paradox file readers: bounds-checked file
// reads, case-insensitive file lookup, code-page text and calendar dates.
// Internal to platform/dbe/foreign.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace sys {
class OpenFolder;
}

namespace dbe::foreign {

// Opens the regular file `path` (`flags` of open(2) without O_CREAT) as the
// gate reaches a file a user named: its folder opened by the link rule of
// sys::OpenFolder, a link at its name followed only when the link is the
// user's own or the system's, never blocking on a FIFO or device. -1 with
// errno set otherwise (EPERM or ELOOP for another user's link, EINVAL for an
// entry that is no regular file).
int openThroughFolder(const std::string& path, int flags);

// A file opened for reading (and optionally writing) by descriptor. Every read
// names an offset and a length and fails with CorruptTable when the file does
// not hold those bytes, so a header that lies about sizes cannot make a caller
// read past the end or allocate more than the file holds.
class RawFile {
 public:
  RawFile() = default;
  ~RawFile();
  RawFile(RawFile&& other) noexcept;
  RawFile& operator=(RawFile&& other) noexcept;
  RawFile(const RawFile&) = delete;
  RawFile& operator=(const RawFile&) = delete;

  // Opens an existing file; TableNotFound when it does not exist, IoError
  // when it cannot be opened.
  static RawFile open(const std::string& path, bool writable);
  // Creates the file `name` in the open folder `folder`. It is written as a
  // new work file there, ".<name>.new-<pid>-" and six random letters and
  // digits (made exclusively, never through a link or over an entry that is
  // there), and renamed to `name` through the open folder only when close()
  // succeeds, so a write that fails midway leaves an existing file of that
  // name as it was.
  static RawFile create(std::shared_ptr<const sys::OpenFolder> folder, const std::string& name);

  bool isOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  uint64_t size() const { return size_; }

  // Reads exactly len bytes at offset into out; CorruptTable (naming what)
  // when the file is shorter.
  void readAt(uint64_t offset, void* out, size_t len, const char* what) const;
  std::string readAt(uint64_t offset, size_t len, const char* what) const;
  // Writes all bytes at offset; IoError or DiskFull on failure.
  void writeAt(uint64_t offset, const void* data, size_t len);
  void truncate(uint64_t size);
  // Syncs a created file to the disk, keeping it open: IoError or DiskFull
  // when that fails or an earlier write failed. Files that take their places
  // together are all synced before any of them is renamed.
  void sync();
  // Closes the file. A created file is synced and renamed into place;
  // IoError (the work file removed) when any of that fails.
  void close();
  // Closes without writing: a created file is removed and an existing file
  // of that name stays as it was. A created file dropped without close() is
  // abandoned too: only a close() puts it in place.
  void abandon() noexcept;

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
  std::string path_;
  std::shared_ptr<const sys::OpenFolder> folder_;   // a created file's folder until close()
  std::string name_;       // its name there
  std::string workName_;   // its work name there until close()
  bool failed_ = false;    // a write of a created file failed
};

// A program's own step before a dBase or label file is written into a folder
// (its path given): the work files its ended runs left there go first
// (".NAME.new-<pid>-XXXXXX" of a run killed while it wrote). It must not
// throw; an empty hook turns it off.
void setWriteFolderHook(std::function<void(const std::string& folder)> hook);

// The path itself when it exists, else a file in the same folder whose name
// matches without regard to case, else the path unchanged.
std::string resolvePathNoCase(const std::string& path);

// The path with its extension replaced by ext, in the case of the old
// extension's first letter ("A.DBF" + "dbt" -> "A.DBT", "a.dbf" -> "a.dbt").
std::string siblingPath(const std::string& path, std::string_view ext);

// Turns bytes of a foreign file into UTF-8: bytes that are already valid
// UTF-8 are kept; anything else is read in the file's code page (a name iconv
// knows, such as "CP437"), falling back to Windows-1252 / Latin-1.
class TextDecoder {
 public:
  explicit TextDecoder(std::string codePage = {});
  ~TextDecoder();
  TextDecoder(const TextDecoder&) = delete;
  TextDecoder& operator=(const TextDecoder&) = delete;

  std::string decode(std::string_view bytes) const;

 private:
  void* iconv_ = nullptr;  // iconv_t, or null for Windows-1252
};

// UTF-8 to Windows-1252; characters it lacks become '?', and bytes that are
// not valid UTF-8 are taken as Latin-1. Stops after maxChars characters.
std::string encodeCp1252(std::string_view utf8, size_t maxChars = std::string::npos);
// UTF-8 text cut to at most maxBytes at a whole character; bytes that are not
// UTF-8 are taken as Latin-1 characters.
std::string cutUtf8(std::string_view utf8, size_t maxBytes);

// Proleptic Gregorian calendar <-> days since 30 December 1899.
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day);
void civilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day);
bool isValidCivil(int64_t year, unsigned month, unsigned day);

// The text without its trailing characters from blanks.
std::string_view trimRight(std::string_view s, std::string_view blanks = " ");

bool equalsNoCase(std::string_view a, std::string_view b);

}  // namespace dbe::foreign
