#pragma once
// An ini file read and written with the rules of the Windows profile functions,
// which the settings files of this system rely on (QSettings follows other
// rules: it splits values at commas, matches keys with case and reorders the
// file).
//
// Reading
// - Section and key names are matched without regard to case and with
//   surrounding blanks ignored. When a section or a key occurs twice, the first
//   occurrence wins.
// - A value is everything after the first '=' of its line, trimmed, so commas,
//   quotes, brackets and further '=' belong to it
//   (`[ToolsMacro .Name = "OBOpenFile", .Run]` reads whole). A value wrapped in
//   one pair of matching quotes ("..." or '...') is read without them, as the
//   profile functions do.
// - Lines whose first non-blank character is ';' are comments. A line that is
//   neither a section header, a comment nor `key=value` is kept but ignored.
// - An absent key gives the caller's default; a key present with an empty
//   value gives an empty text.
// - readInteger takes the whole trimmed value as a decimal integer with an
//   optional sign, or a hexadecimal one after "$" or "0x". Anything else
//   ("abc", "12abc", a number beyond 32 bits) gives the default: a damaged
//   value never turns into a different number.
// - readBool is readInteger(key, default ? 1 : 0) != 0; writeBool writes 1 or 0.
// - Text is read as UTF-8, with or without a byte-order mark; a file that is
//   not valid UTF-8 is read as Latin-1.
//
// Writing
// - Every write is saved at once (written to a temporary file and renamed over
//   the old one), so updateFile() has nothing left to do. A write to a missing
//   file creates it; its folder must exist. A folder where no new file can be
//   made fails the save: the file is never rewritten in place.
// - A write changes only the lines it concerns: comments, blank lines, unknown
//   lines, the order of sections and keys, the byte-order mark and the line
//   ends (CR LF, LF or CR, taken from the first line end of the file) are kept.
//   A new file gets LF line ends. A Latin-1 file stays Latin-1 unless a value
//   needs characters beyond it, then the file is written as UTF-8.
// - A changed key keeps its line and its spelling; a new key goes after the
//   last key of its section (after the header when it has none); a new section
//   goes at the end of the file, after one blank line.
// - eraseKey removes every line of that key in the section; eraseSection
//   removes the section with all its lines (every occurrence of it).
// - A name or value that the file cannot hold (a line break anywhere, '=' or a
//   leading ';' or '[' in a key, ']' in a section) and a failed save raise
//   IniFileError; the file is then unchanged.
//
// The file is read when the object is made and read again whenever it changed
// on disk since, so several programs may share it.
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace sys {

class IniFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class WinIniFile {
 public:
  explicit WinIniFile(const QString& fileName);
  ~WinIniFile();
  WinIniFile(const WinIniFile&) = delete;
  WinIniFile& operator=(const WinIniFile&) = delete;

  QString fileName() const;

  QString readString(const QString& section, const QString& key, const QString& defaultValue = QString()) const;
  int readInteger(const QString& section, const QString& key, int defaultValue) const;
  bool readBool(const QString& section, const QString& key, bool defaultValue) const;

  void writeString(const QString& section, const QString& key, const QString& value);
  void writeInteger(const QString& section, const QString& key, int value);
  void writeBool(const QString& section, const QString& key, bool value);

  void eraseKey(const QString& section, const QString& key);
  void eraseSection(const QString& section);

  // Section names in file order, each once, spelt as at its first occurrence.
  QStringList sectionNames() const;
  // Key names of a section in file order, each once.
  QStringList keyNames(const QString& section) const;
  // True when the file has a header for the section (even with no keys).
  bool sectionExists(const QString& section) const;
  // True when the section holds the key (even with an empty value).
  bool valueExists(const QString& section, const QString& key) const;

  // Writes are saved at once; kept for callers that flush explicitly.
  void updateFile();

  // Parses an integer as readInteger does; false when the text is not one.
  static bool parseInteger(const QString& text, int* value);

 private:
  struct Data;
  std::unique_ptr<Data> d;
};

}  // namespace sys
