// Reads the program's own source and fails on any file call by path outside
// the gate (the resolver platform/sys/OpenFolder.*, the save routine
// platform/sys/SaveFile.* and the engine's folder layer with its file system
// for SQLite, platform/dbe/Folders.*) that is not listed in bypath_allowed.txt
// beside this file with the reason it cannot reach a shared folder. Reads by
// path count as writes do: another user's link at a name in a shared folder
// hands the reader a file of the user's. An entry of the list covers one call;
// a listed call that no longer exists fails too, so the list keeps saying
// what the code does.
//
// A second scan, of every file the gate's own included, finds the C
// library's conversions of numbers (printf's and scanf's floating-point
// conversions, strtod, atof, std::stod, std::to_string of a floating-point
// number, a locale given to streams), whose form follows the locale a program
// runs under; numberform_allowed.txt beside this file lists those that stay,
// each with its reason, in the same way.
//
// A third scan finds programs started by a name of the program's own that
// skip the system's lookup (sys::approval::systemProgram, which finds them
// in the system's folders first and judges each): QStandardPaths::
// findExecutable, QDesktopServices::openUrl (which runs xdg-open from PATH),
// the C library's calls that search PATH (execvp, popen, system, ...), and a
// QProcess started by a bare name written in the code. None may stay.
//
// The scan is textual: comments, string and character literals are blanked
// first, then the code is cut into tokens and each rule looks at a short run
// of them. It knows the declared type of a variable only from a declaration
// in the same file or in the header of the same name beside it.
#include "CLocale.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// ---- blanking comments and literals -----------------------------------------------------

bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The text with comments, string and character literals and #include lines
// replaced by spaces (line ends kept, so offsets and line numbers stay).
std::string codeOnly(std::string_view s) {
  std::string out(s);
  const size_t n = s.size();
  auto blank = [&](size_t from, size_t to) {
    for (size_t k = from; k < to && k < n; ++k)
      if (out[k] != '\n') out[k] = ' ';
  };
  bool lineStart = true;
  size_t i = 0;
  while (i < n) {
    const char c = s[i];
    if (c == '\n') {
      lineStart = true;
      ++i;
      continue;
    }
    if (lineStart && c == '#') {
      size_t j = i + 1;
      while (j < n && (s[j] == ' ' || s[j] == '\t')) ++j;
      if (s.substr(j, 7) == "include") {
        const size_t e = s.find('\n', j);
        blank(i, e == std::string_view::npos ? n : e);
        i = e == std::string_view::npos ? n : e;
        continue;
      }
    }
    if (c != ' ' && c != '\t') lineStart = false;
    if (c == '/' && i + 1 < n && s[i + 1] == '/') {
      size_t e = i;
      while (e < n && s[e] != '\n') {
        if (s[e] == '\\' && e + 1 < n && s[e + 1] == '\n') ++e;   // a continued comment line
        ++e;
      }
      blank(i, e);
      i = e;
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      const size_t e = s.find("*/", i + 2);
      const size_t end = e == std::string_view::npos ? n : e + 2;
      blank(i, end);
      i = end;
      continue;
    }
    if (c == '"' && i > 0 && s[i - 1] == 'R' && (i < 2 || !identChar(s[i - 2]) || s[i - 2] == '8' || s[i - 2] == 'u' ||
                                                 s[i - 2] == 'U' || s[i - 2] == 'L')) {
      // A raw string: R"delim( ... )delim"
      const size_t open = s.find('(', i + 1);
      if (open != std::string_view::npos) {
        const std::string close = ")" + std::string(s.substr(i + 1, open - i - 1)) + "\"";
        const size_t e = s.find(close, open + 1);
        const size_t end = e == std::string_view::npos ? n : e + close.size();
        blank(i + 1, end - 1);
        i = end;
        continue;
      }
    }
    if (c == '"' || (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(s[i - 1])) &&
                                     i + 1 < n && std::isxdigit(static_cast<unsigned char>(s[i + 1]))))) {
      size_t e = i + 1;
      while (e < n && s[e] != c && s[e] != '\n') e += s[e] == '\\' ? 2 : 1;
      blank(i + 1, e);   // the quotes stay, so "" still reads as an argument
      i = e + 1;
      continue;
    }
    ++i;
  }
  return out;
}

// ---- tokens -------------------------------------------------------------------------------

struct Token {
  std::string text;
  size_t offset;
};

std::vector<Token> tokens(const std::string& code) {
  std::vector<Token> out;
  const size_t n = code.size();
  size_t i = 0;
  while (i < n) {
    const char c = code[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (identChar(c)) {
      size_t e = i;
      while (e < n && identChar(code[e])) ++e;
      out.push_back({code.substr(i, e - i), i});
      i = e;
    } else if ((c == ':' && i + 1 < n && code[i + 1] == ':') || (c == '-' && i + 1 < n && code[i + 1] == '>') ||
               (c == '&' && i + 1 < n && code[i + 1] == '&') || (c == '|' && i + 1 < n && code[i + 1] == '|')) {
      out.push_back({code.substr(i, 2), i});
      i += 2;
    } else {
      out.push_back({std::string(1, c), i});
      ++i;
    }
  }
  return out;
}

// ---- the rules ----------------------------------------------------------------------------

struct Hit {
  size_t offset;
  std::string call;   // what was found, as the failure names it
};

const std::set<std::string, std::less<>> kQtTypes = {"QLockFile", "QSaveFile", "QTemporaryFile", "QTemporaryDir"};
const std::set<std::string, std::less<>> kQFileChanges = {"rename", "remove", "copy", "link", "setPermissions",
                                                          "resize", "moveToTrash"};
const std::set<std::string, std::less<>> kQDirChanges = {"remove", "rename", "mkdir", "mkpath", "rmdir",
                                                         "removeRecursively"};
// Methods no other type here has: found whatever the object.
const std::set<std::string, std::less<>> kQDirOnly = {"mkdir", "mkpath", "rmdir", "removeRecursively"};
const std::set<std::string, std::less<>> kFsChanges = {
    "remove", "remove_all", "rename", "create_directory", "create_directories", "create_directory_symlink",
    "create_symlink", "create_hard_link", "copy", "copy_file", "copy_symlink", "canonical", "weakly_canonical",
    "permissions", "resize_file", "read_symlink"};
// C and POSIX calls that take a path; the *at ones only when handed AT_FDCWD.
const std::set<std::string, std::less<>> kPosixByPath = {
    "open", "open64", "creat", "fopen", "freopen", "rename", "unlink", "mkdir", "rmdir", "chmod", "chown",
    "lchown", "symlink", "link", "truncate", "remove", "realpath", "mkfifo", "mknod", "utime", "utimes",
    "mkstemp", "mkostemp", "mkdtemp", "tmpnam", "tempnam", "opendir", "scandir", "dlopen"};
const std::set<std::string, std::less<>> kPosixAt = {"openat", "renameat", "renameat2", "unlinkat", "mkdirat",
                                                     "fchmodat", "fchownat", "symlinkat", "linkat", "utimensat"};
const std::set<std::string, std::less<>> kSqliteOpen = {"sqlite3_open", "sqlite3_open_v2", "sqlite3_open16"};
// Libraries that open a file by the path they are handed.
const std::set<std::string, std::less<>> kLibraryOpen = {"zip_open", "zip_source_file", "zip_source_file_create"};
// Streams of the standard library that open the file they are named.
const std::set<std::string, std::less<>> kStreams = {"ofstream", "fstream", "ifstream", "basic_ofstream",
                                                     "basic_fstream", "basic_ifstream", "filebuf", "basic_filebuf"};
// Qt classes that write or read the file they are named (or that are handed a device).
const std::set<std::string, std::less<>> kQtFileWriters = {"QPdfWriter", "QImageWriter", "QTextDocumentWriter",
                                                           "QImageReader"};
// Pictures that save to and load from a file by name.
const std::set<std::string, std::less<>> kImageTypes = {"QImage", "QPixmap", "QPicture", "QBitmap"};
// Calls that hand back a picture, for image().save(path).
const std::set<std::string, std::less<>> kGivesImage = {"QImage", "QPixmap", "QPicture", "QBitmap", "grab",
                                                        "toImage", "scaled", "convertToFormat", "mirrored",
                                                        "transformed", "grabWindow", "copy", "pixmap"};
// Devices that are no file by name; open() on them is no open by path.
const std::set<std::string, std::less<>> kDeviceTypes = {"QBuffer", "SaveFile"};
// Words before a name that still make it a call, not a declaration.
const std::set<std::string, std::less<>> kKeywords = {"return", "co_return", "co_await", "else", "case", "throw",
                                                      "not", "and", "or", "do", "delete"};
const std::set<std::string, std::less<>> kReadModes = {"QIODevice", "QIODeviceBase", "QFile", "QFileDevice", "OpenModeFlag",
                                                       "ReadOnly", "Text", "Unbuffered", "ExistingOnly",
                                                       "::", "|", "(", ")"};
constexpr size_t kNone = static_cast<size_t>(-1);

// The C library's conversions of numbers: their form follows the locale a
// program runs under (Qt sets it from LANG at start), so a "," may stand for
// the decimal point. printf and scanf count when their format converts a
// floating-point number.
const std::set<std::string, std::less<>> kPrintf = {"printf",  "fprintf", "sprintf", "snprintf", "vprintf",  "vfprintf",
                                                    "vsprintf", "vsnprintf", "dprintf", "vdprintf", "asprintf", "vasprintf"};
const std::set<std::string, std::less<>> kScanf = {"scanf", "fscanf", "sscanf", "vscanf", "vfscanf", "vsscanf"};
const std::set<std::string, std::less<>> kNumberReaders = {"strtod", "strtof",   "strtold",  "atof",     "stod",   "stof",
                                                           "stold",  "strfromd", "strfromf", "strfroml", "strfmon"};
const std::set<std::string, std::less<>> kFloatTypes = {"double", "float"};
const std::set<std::string, std::less<>> kIntegerTypes = {
    "int",     "long",    "short",    "unsigned", "char",     "bool",     "size_t", "ssize_t", "int8_t", "int16_t",
    "int32_t", "int64_t", "uint8_t",  "uint16_t", "uint32_t", "uint64_t", "qint64", "qsizetype", "off_t", "time_t"};
// The C library's calls that look the program they start up on PATH.
const std::set<std::string, std::less<>> kPathSearches = {"execvp", "execvpe", "execlp", "posix_spawnp", "popen",
                                                          "system"};
// QProcess calls that take the program as their first argument (execute is
// QProcess's only when called as QProcess::execute).
const std::set<std::string, std::less<>> kStartsProgram = {"start", "startDetached", "setProgram"};

// Calls that give a whole number whatever they are handed.
const std::set<std::string, std::less<>> kToInteger = {"llround", "lround", "llrint", "lrint", "size", "count", "length"};

// Whether a printf or scanf format converts a floating-point number.
bool floatingConversion(std::string_view f) {
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') continue;
    if (++i < f.size() && f[i] == '%') continue;
    while (i < f.size() && std::string_view("-+ #0'*.123456789$hlLqjzt").find(f[i]) != std::string_view::npos) ++i;
    if (i < f.size() && std::string_view("fFeEgGaA").find(f[i]) != std::string_view::npos) return true;
  }
  return false;
}

struct Scanner {
  explicit Scanner(const std::vector<Token>& tokens) : t(tokens) {}
  const std::vector<Token>& t;
  // What a name was declared as: a QFile (or a class a QFile may be behind),
  // a QDir, a picture, a Qt file writer or reader, a device that is no file
  // by name. A use takes the nearest declaration of its name before it, else
  // the member the header declares.
  enum Kind { kFile, kDir, kImage, kWriter, kDevice, kFloat, kInteger };
  std::map<std::string, std::vector<std::pair<size_t, Kind>>> declared;
  std::map<std::string, Kind> members;
  std::set<std::string> fsAliases{"filesystem"}, ownFunctions;
  std::vector<Hit> hits;
  const std::string* source = nullptr;   // the text as written: the formats of printf and scanf

  const std::string& at(size_t i) const {
    static const std::string none;
    return i < t.size() ? t[i].text : none;
  }
  bool isIdent(size_t i) const { return i < t.size() && identChar(t[i].text[0]) && !std::isdigit(t[i].text[0]); }

  // The index of the parenthesis closing the one at i.
  size_t closing(size_t i) const {
    int depth = 0;
    for (size_t k = i; k < t.size(); ++k) {
      if (t[k].text == "(" || t[k].text == "[" || t[k].text == "{") ++depth;
      if (t[k].text == ")" || t[k].text == "]" || t[k].text == "}") {
        if (--depth == 0) return k;
      }
    }
    return t.size();
  }
  // The index of the bracket opening the one closing at i.
  size_t opening(size_t i) const {
    int depth = 0;
    for (size_t k = i + 1; k-- > 0;) {
      if (t[k].text == ")" || t[k].text == "]" || t[k].text == "}") ++depth;
      if (t[k].text == "(" || t[k].text == "[" || t[k].text == "{") {
        if (--depth == 0) return k;
      }
    }
    return kNone;
  }
  // The tokens of each argument of the call whose "(" (or "{") is at i.
  std::vector<std::vector<std::string>> arguments(size_t i) const {
    std::vector<std::vector<std::string>> args(1);
    int depth = 0;
    for (size_t k = i + 1; k < t.size(); ++k) {
      const std::string& x = t[k].text;
      if (x == "(" || x == "[" || x == "{") ++depth;
      if (x == ")" || x == "]" || x == "}") {
        if (depth-- == 0) break;
      }
      if (x == "," && depth == 0) {
        args.emplace_back();
        continue;
      }
      args.back().push_back(x);
    }
    if (args.size() == 1 && args[0].empty()) args.clear();
    return args;
  }
  // The tokens of the first argument of the call whose "(" is at i, and whether there are more.
  std::pair<std::vector<std::string>, bool> firstArgument(size_t i) const {
    const auto args = arguments(i);
    if (args.empty()) return {{}, false};
    return {args[0], args.size() > 1};
  }

  void hit(size_t i, std::string call) { hits.push_back({t[i].offset, std::move(call)}); }

  // Names declared as floating-point numbers (functions giving one too) and
  // as whole numbers; `auto x = std::get<double>(v)` and its kind.
  void collectNumbers() {
    for (const std::string& type : kFloatTypes) collectNames(kFloat, type);
    for (const std::string& type : kIntegerTypes) collectNames(kInteger, type);
    for (size_t i = 0; i + 3 < t.size(); ++i) {
      if (at(i) != "auto") continue;
      size_t k = i + 1;
      while (at(k) == "&" || at(k) == "*" || at(k) == "&&" || at(k) == "const") ++k;
      if (!isIdent(k) || at(k + 1) != "=") continue;
      for (size_t e = k + 2; e + 2 < t.size() && at(e) != ";"; ++e)
        if (at(e) == "<" && kFloatTypes.count(at(e + 1)) && at(e + 2) == ">") declare(at(k), k, kFloat);
    }
    for (auto& [name, at] : declared) std::sort(at.begin(), at.end());
  }

  // Whether the tokens from..to make a floating-point number: a floating
  // literal, a name declared as one, a cast to one. What a cast or a call
  // makes a whole number of is passed over.
  bool floatingExpression(size_t from, size_t to) const {
    for (size_t k = from; k < to; ++k) {
      const std::string& w = at(k);
      if (w == "static_cast" && at(k + 1) == "<" && kIntegerTypes.count(at(k + 2)) && at(k + 3) == ">" && at(k + 4) == "(") {
        k = closing(k + 4);
        continue;
      }
      if ((kIntegerTypes.count(w) || kToInteger.count(w)) && at(k + 1) == "(") {
        k = closing(k + 1);
        continue;
      }
      if (kFloatTypes.count(w)) return true;
      if (std::isdigit(static_cast<unsigned char>(w[0]))) {
        const bool hex = w.size() > 1 && (w[1] == 'x' || w[1] == 'X');
        if (at(k + 1) == "." || (k > from && at(k - 1) == ".") || (!hex && w.find_first_of("eE") != std::string::npos))
          return true;
        continue;
      }
      if (isIdent(k) && at(k - 1) != "." && at(k - 1) != "->" && is(w, k, kFloat)) return true;
    }
    return false;
  }

  void scanNumbers() {
    collectNumbers();
    for (size_t i = 0; i + 1 < t.size(); ++i) {
      const std::string& x = t[i].text;
      if (at(i + 1) != "(") continue;
      // A locale for the streams' numbers.
      if (x == "global" && i >= 2 && at(i - 1) == "::" && at(i - 2) == "locale") {
        hit(i - 2, "std::locale::global");
        continue;
      }
      if (x == "imbue" && (at(i - 1) == "." || at(i - 1) == "->")) {
        hit(i, "imbue");
        continue;
      }
      // Members and functions of other classes (QString::asprintf writes the C form) are not the C library's.
      if (declarationBefore(i)) continue;
      if (kPrintf.count(x) || kScanf.count(x)) {
        const size_t close = closing(i + 1);
        bool literal = false, floating = false;
        for (size_t k = i + 2; k + 1 < close; ++k) {
          if (at(k) != "\"") continue;
          literal = true;
          const size_t a = t[k].offset + 1, b = t[k + 1].offset;
          if (source && floatingConversion(std::string_view(*source).substr(a, b - a))) floating = true;
          ++k;
        }
        if (floating) hit(i, x + " of a floating-point number");
        else if (!literal) hit(i, x + " with a format not written out");
        continue;
      }
      if (kNumberReaders.count(x)) {
        hit(i, x);
        continue;
      }
      if ((x == "to_string" || x == "to_wstring") && floatingExpression(i + 2, closing(i + 1)))
        hit(i, "std::" + x + " of a floating-point number");
    }
  }

  // The text of the first string literal among the tokens from..to, as
  // written; std::nullopt when there is none.
  std::optional<std::string_view> literalText(size_t from, size_t to) const {
    for (size_t k = from; k + 1 < to; ++k) {
      if (at(k) != "\"" || at(k + 1) != "\"") continue;
      if (!source) return std::string_view();
      const size_t a = t[k].offset + 1, b = t[k + 1].offset;
      return std::string_view(*source).substr(a, b - a);
    }
    return std::nullopt;
  }

  // Programs started without the system's lookup: findExecutable,
  // QDesktopServices::openUrl, the C library's PATH searches, a process
  // started by a bare name written out.
  void scanPrograms() {
    for (size_t i = 0; i + 1 < t.size(); ++i) {
      const std::string& x = t[i].text;
      if (at(i + 1) != "(") continue;
      if (x == "findExecutable") {
        hit(i, "QStandardPaths::findExecutable");
      } else if (x == "openUrl" && i >= 2 && at(i - 1) == "::" && at(i - 2) == "QDesktopServices") {
        hit(i - 2, "QDesktopServices::openUrl");
      } else if (x == "startCommand") {
        hit(i, "QProcess::startCommand");
      } else if (kPathSearches.count(x) && !declarationBefore(i)) {
        hit(i, x);
      } else if ((kStartsProgram.count(x) && (at(i - 1) == "." || at(i - 1) == "->" || at(i - 1) == "::")) ||
                 (x == "execute" && i >= 2 && at(i - 1) == "::" && at(i - 2) == "QProcess")) {
        const auto args = arguments(i + 1);
        if (args.empty()) continue;
        // The first argument's own tokens: a literal written there (maybe
        // wrapped, QStringLiteral("...")), not one inside a call it makes.
        const size_t close = closing(i + 1);
        size_t end = i + 2;
        for (int depth = 0; end < close; ++end) {
          if (at(end) == "(" || at(end) == "[" || at(end) == "{") ++depth;
          if (at(end) == ")" || at(end) == "]" || at(end) == "}") --depth;
          if (depth == 0 && at(end) == ",") break;
        }
        const std::optional<std::string_view> text = literalText(i + 2, end);
        if (text && (text->empty() || text->front() != '/')) hit(i, "a program started by its bare name");
      }
    }
  }

  // Where the arguments of a construction of the type named at i start (its
  // "(" or "{"): `TYPE name(...)`, `TYPE(...)`, `new TYPE(...)`,
  // `make_unique<TYPE>(...)`; kNone for anything else.
  size_t construction(size_t i) const {
    if (i > 0 && (at(i - 1) == "class" || at(i - 1) == "struct" || at(i - 1) == "::" || at(i - 1) == "." ||
                  at(i - 1) == "->"))
      return kNone;
    if (at(i + 1) == "(" || at(i + 1) == "{") return i + 1;
    if (isIdent(i + 1) && (at(i + 2) == "(" || at(i + 2) == "{")) return i + 2;
    if (at(i + 1) == ">" && at(i + 2) == "(" && i >= 2 && at(i - 1) == "<" &&
        (at(i - 2) == "make_unique" || at(i - 2) == "make_shared"))
      return i + 2;
    return kNone;
  }
  // Whether an argument is a device rather than a file name: `&object`,
  // `holder.get()`, or a name declared as a device.
  bool deviceArgument(const std::vector<std::string>& a, size_t where) const {
    if (a.empty()) return false;
    if (a[0] == "&") return true;
    if (a.size() >= 3 && a[a.size() - 3] == "get" && a[a.size() - 2] == "(" && a.back() == ")") return true;
    return a.size() == 1 && (is(a[0], where, kDevice) || is(a[0], where, kFile));
  }
  static bool stringLiteral(const std::vector<std::string>& a) { return a.size() == 2 && a[0] == "\"" && a[1] == "\""; }

  void declare(const std::string& name, size_t i, Kind kind) { declared[name].push_back({i, kind}); }
  bool is(const std::string& name, size_t i, Kind kind) const {
    const auto it = declared.find(name);
    if (it != declared.end()) {
      const std::pair<size_t, Kind>* nearest = nullptr;
      for (const auto& d : it->second)
        if (d.first <= i) nearest = &d;
      if (nearest) return nearest->second == kind;
    }
    const auto m = members.find(name);
    return m != members.end() && m->second == kind;
  }

  // Names declared as `TYPE name`, `TYPE& name`, `TYPE* name`, `<TYPE> name`, `name = new TYPE`,
  // `name = std::make_unique<TYPE>`.
  void collectNames(Kind kind, std::string_view type) {
    for (size_t i = 0; i + 1 < t.size(); ++i) {
      if (t[i].text != type) continue;
      size_t k = i + 1;
      if (at(k) == ">") ++k;
      while (at(k) == "&" || at(k) == "*" || at(k) == "&&" || at(k) == "const") ++k;
      if (isIdent(k) && (at(k + 1) == "(" || at(k + 1) == "{" || at(k + 1) == ";" || at(k + 1) == "=" ||
                         at(k + 1) == "," || at(k + 1) == ")" || at(k + 1) == "["))
        declare(at(k), k, kind);
      // name = new TYPE / name = std::make_unique<TYPE>
      if (i >= 2 && at(i - 1) == "new" && at(i - 2) == "=" && i >= 3 && isIdent(i - 3)) declare(at(i - 3), i - 3, kind);
      if (i >= 4 && at(i - 1) == "<" && (at(i - 2) == "make_unique" || at(i - 2) == "make_shared")) {
        size_t k2 = i - 3;
        while (k2 > 0 && (at(k2) == "::" || at(k2) == "std")) --k2;
        if (at(k2) == "=" && k2 > 0 && isIdent(k2 - 1)) declare(at(k2 - 1), k2 - 1, kind);
      }
    }
  }

  // `auto name = EXPRESSION;`: the type the expression makes, when it is
  // one of those looked for (`TYPE(...)`, `TYPE::f(...)`, `x.dir()`).
  void collectAuto() {
    for (size_t i = 0; i + 3 < t.size(); ++i) {
      if (at(i) != "auto") continue;
      size_t k = i + 1;
      while (at(k) == "&" || at(k) == "*" || at(k) == "&&" || at(k) == "const") ++k;
      if (!isIdent(k) || at(k + 1) != "=") continue;
      const std::string& name = at(k);
      size_t e = k + 2;
      if (at(e) == "new") ++e;
      while (at(e) == "std" || at(e) == "::" || at(e) == "make_unique" || at(e) == "make_shared" || at(e) == "<") ++e;
      const std::string& type = at(e);
      // The last call of the expression: x.dir() makes a QDir.
      size_t end = e;
      int depth = 0;
      while (end < t.size() && !(depth == 0 && (at(end) == ";" || at(end) == ","))) {
        if (at(end) == "(" || at(end) == "{" || at(end) == "[") ++depth;
        if (at(end) == ")" || at(end) == "}" || at(end) == "]") --depth;
        ++end;
      }
      const bool dirCall = end >= 3 && at(end - 1) == ")" && at(end - 2) == "(" &&
                           (at(end - 3) == "dir" || at(end - 3) == "absoluteDir");
      if (type == "QFile" || type == "QIODevice" || type == "QFileDevice") declare(name, k, kFile);
      else if (type == "QDir" || dirCall) declare(name, k, kDir);
      else if (kImageTypes.count(type)) declare(name, k, kImage);
      else if (kQtFileWriters.count(type)) declare(name, k, kWriter);
      else if (kDeviceTypes.count(type)) declare(name, k, kDevice);
    }
  }

  void collect() {
    // A QFile may be reached through the classes it derives from.
    for (const char* type : {"QFile", "QIODevice", "QFileDevice"}) collectNames(kFile, type);
    collectNames(kDir, "QDir");
    for (const std::string& type : kImageTypes) collectNames(kImage, type);
    for (const std::string& type : kQtFileWriters) collectNames(kWriter, type);
    for (const std::string& type : kDeviceTypes) collectNames(kDevice, type);
    collectAuto();
    for (auto& [name, at] : declared) std::sort(at.begin(), at.end());
    for (size_t i = 0; i + 5 < t.size(); ++i) {
      // namespace NAME = std::filesystem;
      if (at(i) == "namespace" && isIdent(i + 1) && at(i + 2) == "=" && at(i + 3) == "std" && at(i + 4) == "::" &&
          at(i + 5) == "filesystem")
        fsAliases.insert(at(i + 1));
    }
    // A function of the file's own named like a C call (a class's open(), say):
    // a call without :: in front of it is taken to be that one.
    for (size_t i = 1; i + 1 < t.size(); ++i) {
      if (!kPosixByPath.count(at(i)) || at(i + 1) != "(" || !declarationBefore(i)) continue;
      ownFunctions.insert(at(i));
    }
  }

  // Whether the name at i is being declared (a type or a qualifier before it), not called.
  bool declarationBefore(size_t i) const {
    if (i == 0) return false;
    const std::string& p = at(i - 1);
    if (p == "." || p == "->" || p == "~") return true;   // a member: not a free call
    if (p == ">" ) return true;                         // std::vector<X> open(...)
    if (p == "&" || p == "*") return i >= 2 && (isIdent(i - 2) || at(i - 2) == ">") && !kKeywords.count(at(i - 2));
    if (p == "::") return i >= 2 && isIdent(i - 2) && at(i - 2) != "std" && !kKeywords.count(at(i - 2));   // Class::name
    return isIdent(i - 1) && !kKeywords.count(p);
  }

  // Whether the call of the C function named at i (its "(" at i + 1) has
  // the arguments of the C one, whatever function of the file's own shares
  // its name: open flags, an fopen mode, a mode of permission bits.
  bool posixArguments(size_t i) const {
    const std::string& x = at(i);
    const auto args = arguments(i + 1);
    auto has = [&](size_t n, auto pred) {
      if (args.size() <= n) return false;
      return std::any_of(args[n].begin(), args[n].end(), pred);
    };
    if (x == "open" || x == "open64" || x == "openat")
      return has(x == "openat" ? 2 : 1, [](const std::string& w) { return w.rfind("O_", 0) == 0; });
    if (x == "fopen" || x == "freopen") return args.size() >= 2 && stringLiteral(args[1]);
    if (x == "creat" || x == "mkdir" || x == "chmod" || x == "mkfifo" || x == "mknod")
      return has(1, [](const std::string& w) { return (w.size() > 1 && w[0] == '0') || w.rfind("S_I", 0) == 0; });
    return false;
  }

  void scan() {
    collect();
    for (size_t i = 0; i < t.size(); ++i) {
      const std::string& x = t[i].text;
      // Qt types that work by path.
      if (kQtTypes.count(x)) {
        const bool forward = i > 0 && at(i - 1) == "class" && at(i + 1) == ";";
        const bool constant = at(i + 1) == "::" && at(i + 3) != "(";   // QLockFile::LockFailedError
        if (!forward && !constant) hit(i, x);
        continue;
      }
      // Settings kept in a file named: QSettings(path, QSettings::IniFormat),
      // and QSettings::setPath moving them.
      if (x == "QSettings") {
        if (at(i + 1) == "::" && at(i + 2) == "setPath" && at(i + 3) == "(") {
          hit(i, "QSettings::setPath");
          continue;
        }
        const size_t open = construction(i);
        if (open != kNone) {
          const auto args = arguments(open);
          if (args.size() >= 2 && std::any_of(args[1].begin(), args[1].end(), [](const std::string& w) {
                return w.find("Format") != std::string::npos;
              }))
            hit(i, "QSettings on a file");
        }
        continue;
      }
      // Writers and readers of a named file (not of a device they are handed).
      if (kQtFileWriters.count(x)) {
        const size_t open = construction(i);
        if (open != kNone) {
          const auto args = arguments(open);
          if (!args.empty() && !deviceArgument(args[0], open)) hit(i, x + " on a file");
        }
        continue;
      }
      // A picture read from the file named: QImage image(path). Not a copy of
      // another picture, nor one made blank by its size.
      if (kImageTypes.count(x)) {
        const size_t open = construction(i);
        if (open != kNone) {
          const auto args = arguments(open);
          // A function declared: its parameter is a type and a name.
          const size_t n = args.empty() ? 0 : args[0].size();
          const bool parameter = args.size() == 1 && n >= 2 && isIdent(open + n) &&
                                 (isIdent(open + n - 1) || at(open + n - 1) == "&" || at(open + n - 1) == "*" ||
                                  at(open + n - 1) == ">");
          const bool named = !parameter && args.size() == 1 && !stringLiteral(args[0]) &&
                             !(args[0].size() == 1 && is(args[0][0], i, kImage)) &&
                             std::none_of(args[0].begin(), args[0].end(), [](const std::string& w) {
                               return w == "size" || w == "QSize" || kImageTypes.count(w) || w == "toImage" || w == "pixmap";
                             });
          if (named) hit(i, x + " read from a file");
        }
      }
      // A page (and what it links to) a text browser reads by path.
      if ((x == "." || x == "->") && at(i + 1) == "setSource" && at(i + 2) == "(") {
        const auto args = arguments(i + 2);
        if (!args.empty() && std::find(args[0].begin(), args[0].end(), "fromLocalFile") != args[0].end())
          hit(i + 1, "QTextBrowser::setSource on a file");
      }
      if ((x == "." || x == "->") && at(i + 1) == "setSearchPaths" && at(i + 2) == "(") hit(i + 1, "QTextBrowser::setSearchPaths");
      // Dictionaries read by path.
      if (x == "Hunspell") {
        const size_t open = construction(i);
        if (open != kNone && !arguments(open).empty()) hit(i, "Hunspell on files");
      }
      // QFile::rename(...) and its kind.
      if (x == "QFile" && at(i + 1) == "::" && kQFileChanges.count(at(i + 2)) && at(i + 3) == "(") {
        hit(i, "QFile::" + at(i + 2));
        continue;
      }
      // QFile(path).open(...) / QDir(path).mkpath(...) and QDir::home().mkdir(...)
      if ((x == "QFile" || x == "QDir") && (at(i + 1) == "(" || (at(i + 1) == "::" && at(i + 3) == "("))) {
        const size_t open = at(i + 1) == "(" ? i + 1 : i + 3;
        const size_t close = closing(open);
        if ((at(close + 1) == "." || at(close + 1) == "->") && at(close + 3) == "(") {
          member(close + 2, x == "QFile");
        }
      }
      // Calls of members: a printer's output file, a picture saved or loaded,
      // a QFile or QDir variable (QDir's own changes whatever the object),
      // the folder of a QFileInfo.
      if ((x == "." || x == "->") && i > 0 && isIdent(i + 1) && at(i + 2) == "(") {
        const std::string& m = at(i + 1);
        const std::string& object = at(i - 1);
        if (m == "setOutputFileName") {
          hit(i + 1, "QPrinter::setOutputFileName");
          continue;
        }
        if (m == "save" || m == "load") {
          const auto args = arguments(i + 2);
          bool picture = is(object, i, kImage);
          if (object == ")") {
            const size_t o = opening(i - 1);
            picture = o != kNone && o > 0 && kGivesImage.count(at(o - 1));
          }
          if (m == "save" && args.size() >= 2 && stringLiteral(args[1])) picture = true;   // save(path, "PNG")
          if (picture && !args.empty() && !deviceArgument(args[0], i)) hit(i + 1, "QImage::" + m);
          continue;
        }
        if (m == "setFileName" && is(object, i, kWriter)) {
          hit(i + 1, "a file writer's setFileName");
          continue;
        }
        if (object == ")" && i >= 3 && at(i - 2) == "(" && (at(i - 3) == "dir" || at(i - 3) == "absoluteDir") &&
            (at(i - 4) == "." || at(i - 4) == "->")) {
          member(i + 1, false);   // QFileInfo(p).dir().remove(n)
          continue;
        }
        if (isIdent(i - 1) && is(object, i, kFile)) {
          member(i + 1, true);
        } else if (isIdent(i - 1) && is(object, i, kDir)) {
          member(i + 1, false);
        } else if (kQDirOnly.count(m)) {
          // QDir(p).mkpath(...) and QDir::home().mkdir(...) were found at QDir.
          const size_t o = object == ")" ? opening(i - 1) : kNone;
          const bool atQDir = o != kNone && o > 0 && (at(o - 1) == "QDir" || (o >= 3 && at(o - 3) == "QDir" && at(o - 2) == "::"));
          if (!atQDir) hit(i + 1, "QDir " + m);
        }
        continue;
      }
      // using namespace std::filesystem; using std::filesystem::remove;
      if (x == "using" && at(i + 1) == "namespace" &&
          (fsAliases.count(at(i + 2)) || (at(i + 2) == "std" && at(i + 3) == "::" && at(i + 4) == "filesystem"))) {
        hit(i, "using namespace std::filesystem");
        continue;
      }
      if (x == "using" && at(i + 1) == "std" && at(i + 2) == "::" && at(i + 3) == "filesystem" && at(i + 4) == "::" &&
          kFsChanges.count(at(i + 5))) {
        hit(i, "std::filesystem::" + at(i + 5));
        continue;
      }
      // std::filesystem::remove(...) and its kind, also through an alias.
      if (fsAliases.count(x) && at(i + 1) == "::" && kFsChanges.count(at(i + 2)) && at(i + 3) == "(") {
        hit(i, "std::filesystem::" + at(i + 2));
        continue;
      }
      if (fsAliases.count(x) && at(i + 1) == "::" && at(i + 2) == "last_write_time" && at(i + 3) == "(" &&
          firstArgument(i + 3).second) {
        hit(i, "std::filesystem::last_write_time (set)");
        continue;
      }
      // The standard library's file streams read and write by path.
      if (kStreams.count(x) && !(i > 0 && at(i - 1) == "class")) {
        hit(i, "std::" + x);
        continue;
      }
      if (kSqliteOpen.count(x) && at(i + 1) == "(") {
        hit(i, x);
        continue;
      }
      if (kLibraryOpen.count(x) && at(i + 1) == "(" && !declarationBefore(i)) {
        hit(i, x);
        continue;
      }
      // C and POSIX calls by path.
      if ((kPosixByPath.count(x) || kPosixAt.count(x)) && at(i + 1) == "(" && !declarationBefore(i)) {
        const bool global = i > 0 && at(i - 1) == "::";
        if (!global && ownFunctions.count(x) && !posixArguments(i)) continue;
        if (kPosixAt.count(x)) {
          const auto [first, more] = firstArgument(i + 1);
          if (!(first.size() == 1 && first[0] == "AT_FDCWD")) continue;
        }
        if (x == "remove" || x == "rename") {
          // std::remove(first, last, value) is the algorithm; remove/rename by path take one/two names.
          const auto [first, more] = firstArgument(i + 1);
          if (x == "remove" && more) continue;
        }
        hit(i, (global ? "::" : "") + x);
      }
    }
  }

  // The method at i (name followed by "(") of a QFile (isFile) or QDir object.
  void member(size_t i, bool isFile) {
    const std::string& m = at(i);
    if (isFile && kQFileChanges.count(m)) {
      hit(i, "QFile " + m);
    } else if (!isFile && kQDirChanges.count(m)) {
      hit(i, "QDir " + m);
    } else if (isFile && m == "open") {
      // open(fd, mode, ...) and open(FILE*, mode, ...) take what is already open; open(mode) opens the name.
      const auto [first, more] = firstArgument(i + 1);
      if (more) return;
      const bool readOnly = !first.empty() && std::all_of(first.begin(), first.end(), [](const std::string& w) {
        return kReadModes.count(w) != 0;
      });
      hit(i, readOnly ? "QFile opened for reading" : "QFile opened for writing");
    }
  }
};

std::vector<Hit> scanText(const std::string& text, const std::string& header = {}) {
  const std::vector<Token> t = tokens(codeOnly(text));
  Scanner s{t};
  if (!header.empty()) {
    // Members and functions the class declares in its header.
    const std::vector<Token> h = tokens(codeOnly(header));
    Scanner hs{h};
    hs.collect();
    for (const auto& [name, at] : hs.declared) s.members[name] = at.back().second;
    s.ownFunctions = hs.ownFunctions;
  }
  s.scan();
  return s.hits;
}

// The C library's number conversions in the text; what the header beside it
// declares counts as in scanText.
std::vector<Hit> scanNumberText(const std::string& text, const std::string& header = {}) {
  const std::vector<Token> t = tokens(codeOnly(text));
  Scanner s{t};
  s.source = &text;
  if (!header.empty()) {
    const std::vector<Token> h = tokens(codeOnly(header));
    Scanner hs{h};
    hs.collectNumbers();
    for (const auto& [name, at] : hs.declared) s.members[name] = at.back().second;
  }
  s.scanNumbers();
  return s.hits;
}

// Programs started without the system's lookup in the text.
std::vector<Hit> scanProgramText(const std::string& text) {
  const std::vector<Token> t = tokens(codeOnly(text));
  Scanner s{t};
  s.source = &text;
  s.scanPrograms();
  return s.hits;
}

// ---- the tree -----------------------------------------------------------------------------

// Not scanned: the tests and their fixtures, the benchmarks, the build tool
// that makes the build tree's data folder (never installed), scripts and the
// delivered data.
const std::set<std::string, std::less<>> kNotProduction = {"tests", "bench", "tools", "scripts", "data"};

// The gate itself: the resolver, the save routine, and the engine's folder
// layer with the file system it gives SQLite. Everything else of
// platform/sys and platform/dbe is scanned as any other code.
bool gateFile(const std::string& rel) {
  static const std::set<std::string, std::less<>> gate = {
      "platform/sys/OpenFolder.cpp", "platform/sys/OpenFolder.h", "platform/sys/SaveFile.cpp",
      "platform/sys/SaveFile.h",     "platform/dbe/Folders.cpp",  "platform/dbe/Folders.h"};
  return gate.count(rel) != 0;
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Found {
  std::string file;
  int line;
  std::string call;
  std::string text;   // the source line, trimmed
};

std::string trimmed(std::string_view s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string_view::npos) return {};
  const size_t b = s.find_last_not_of(" \t\r");
  return std::string(s.substr(a, b - a + 1));
}

// What a scan of the tree looks for: file calls by path (the gate's own files
// passed over), the C library's conversions of numbers, or programs started
// without the system's lookup (every file).
enum class Check { ByPath, Numbers, Programs };

std::vector<Found> scanTree(const fs::path& root, Check check = Check::ByPath) {
  std::vector<Found> out;
  std::vector<fs::path> files;
  for (const auto& top : fs::directory_iterator(root)) {
    const std::string name = top.path().filename().string();
    if (!top.is_directory() || name.empty() || name[0] == '.' || kNotProduction.count(name) ||
        name.rfind("build", 0) == 0)
      continue;
    for (const auto& e : fs::recursive_directory_iterator(top.path())) {
      const std::string ext = e.path().extension().string();
      if (e.is_regular_file() && (ext == ".cpp" || ext == ".h" || ext == ".c" || ext == ".cc" || ext == ".hpp"))
        files.push_back(e.path());
    }
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& p : files) {
    const std::string rel = p.lexically_relative(root).generic_string();
    if (check == Check::ByPath && gateFile(rel)) continue;
    const std::string text = readFile(p);
    std::string header;
    if (p.extension() == ".cpp") {
      fs::path h = p;
      h.replace_extension(".h");
      if (fs::exists(h)) header = readFile(h);
    }
    const std::vector<Hit> hits = check == Check::ByPath    ? scanText(text, header)
                                  : check == Check::Numbers ? scanNumberText(text, header)
                                                            : scanProgramText(text);
    for (const Hit& h : hits) {
      const size_t lineStart = text.rfind('\n', h.offset == 0 ? 0 : h.offset - 1);
      const size_t from = lineStart == std::string::npos ? 0 : lineStart + 1;
      const size_t to = text.find('\n', h.offset);
      const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(h.offset), '\n'));
      out.push_back({rel, line, h.call, trimmed(std::string_view(text).substr(from, to - from))});
    }
  }
  return out;
}

// ---- the allow list -----------------------------------------------------------------------

struct Allowed {
  int line;   // in the list
  std::string file, piece, reason;
  bool used = false;
};

// Lines "path | a piece of the call's source line | reason"; # starts a comment.
std::vector<Allowed> readAllowList(const fs::path& p, std::vector<std::string>& errors) {
  std::vector<Allowed> out;
  std::istringstream in(readFile(p));
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    const std::string l = trimmed(line);
    if (l.empty() || l[0] == '#') continue;
    const size_t a = l.find(" | ");
    const size_t b = l.rfind(" | ");
    if (a == std::string::npos || b == a) {
      errors.push_back(p.filename().string() + ":" + std::to_string(n) + ": not \"path | piece of the call | reason\": " + l);
      continue;
    }
    Allowed e{n, trimmed(l.substr(0, a)), trimmed(l.substr(a + 3, b - a - 3)), trimmed(l.substr(b + 3))};
    if (e.piece.empty() || e.reason.empty()) {
      errors.push_back(p.filename().string() + ":" + std::to_string(n) + ": the piece of the call or the reason is empty");
      continue;
    }
    out.push_back(std::move(e));
  }
  return out;
}

// Matches the calls found to the entries of the list, one entry to one call
// (a second call on a line of the same text needs an entry of its own); an
// entry covers a call of its file whose line holds its piece. Marks the
// entries used and returns the calls left without one. The match is a
// largest one, so that the order of the entries never decides.
std::vector<const Found*> unlistedCalls(const std::vector<Found>& found, std::vector<Allowed>& allowed) {
  std::vector<std::vector<size_t>> fits(found.size());
  for (size_t f = 0; f < found.size(); ++f)
    for (size_t a = 0; a < allowed.size(); ++a)
      if (allowed[a].file == found[f].file && found[f].text.find(allowed[a].piece) != std::string::npos)
        fits[f].push_back(a);
  std::vector<size_t> callOf(allowed.size(), kNone);
  std::vector<char> seen;
  // Gives the call f an entry, moving calls already given one to another.
  std::function<bool(size_t)> place = [&](size_t f) {
    for (size_t a : fits[f]) {
      if (seen[a]) continue;
      seen[a] = 1;
      if (callOf[a] == kNone || place(callOf[a])) {
        callOf[a] = f;
        return true;
      }
    }
    return false;
  };
  std::vector<const Found*> out;
  for (size_t f = 0; f < found.size(); ++f) {
    seen.assign(allowed.size(), 0);
    if (!place(f)) out.push_back(&found[f]);
  }
  for (size_t a = 0; a < allowed.size(); ++a) allowed[a].used = callOf[a] != kNone;
  return out;
}

// ---- the scanner on small pieces of code --------------------------------------------------

std::vector<std::string> calls(const std::string& code, const std::string& header = {}) {
  std::vector<std::string> out;
  for (const Hit& h : scanText(code, header)) out.push_back(h.call);
  return out;
}

std::vector<std::string> numberCalls(const std::string& code, const std::string& header = {}) {
  std::vector<std::string> out;
  for (const Hit& h : scanNumberText(code, header)) out.push_back(h.call);
  return out;
}

std::vector<std::string> programCalls(const std::string& code) {
  std::vector<std::string> out;
  for (const Hit& h : scanProgramText(code)) out.push_back(h.call);
  return out;
}

TEST(SourceCheck, FindsEachKindOfCallByPath) {
  struct Case {
    const char* code;
    std::vector<std::string> want;
    const char* header = "";   // the header of the same name beside it
  } cases[] = {
      {"void f(const QString& a) { QFile::rename(a, b); QFile::remove(a); QFile::copy(a, b); }",
       {"QFile::rename", "QFile::remove", "QFile::copy"}},
      {"QFile f(path);\nif (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;", {"QFile opened for writing"}},
      {"QFile f(path); f.open(mode);", {"QFile opened for writing"}},
      {"QFile f(path); f.remove(); f.rename(to);", {"QFile remove", "QFile rename"}},
      {"auto* f = new QFile(path); f->open(QIODevice::Append);", {"QFile opened for writing"}},
      {"QFile(path).open(QIODevice::ReadWrite);", {"QFile opened for writing"}},
      {"QDir().mkpath(p); QDir(d).mkdir(n); QDir dir(d); dir.removeRecursively(); dir.remove(n);",
       {"QDir mkpath", "QDir mkdir", "QDir removeRecursively", "QDir remove"}},
      {"std::unique_ptr<QLockFile> lock; QSaveFile s(p); QTemporaryDir d;", {"QLockFile", "QSaveFile", "QTemporaryDir"}},
      {"namespace fs = std::filesystem; fs::remove_all(p); std::filesystem::weakly_canonical(p, ec);",
       {"std::filesystem::remove_all", "std::filesystem::weakly_canonical"}},
      {"int fd = ::open(p, O_RDONLY); if (rename(a, b)) unlink(a); FILE* f = fopen(p, \"w\");",
       {"::open", "rename", "unlink", "fopen"}},
      {"::unlinkat(AT_FDCWD, p, 0); ::mkdir(p, 0700); std::ofstream out(p);", {"::unlinkat", "::mkdir", "std::ofstream"}},
      {"return ::realpath(p, nullptr);", {"::realpath"}},
      {"za = zip_open(name, ZIP_RDONLY, &err);", {"zip_open"}},
      // Reads by path: another user's link at the name hands over a file of the user's.
      {"QFile f(path); f.open(QIODevice::ReadOnly | QIODevice::Text); std::ifstream in(p);\n"
       "FILE* r = fopen(p, \"r\"); int fd = ::open(p, O_RDONLY | O_CLOEXEC);",
       {"QFile opened for reading", "std::ifstream", "fopen", "::open"}},
      {"QImageReader reader(path); QImage img; img.load(p); DIR* d = opendir(p); void* h = dlopen(p, RTLD_NOW);",
       {"QImageReader on a file", "QImage::load", "opendir", "dlopen"}},
      {"const QImage image(file); auto icon = QPixmap(dir + name);", {"QImage read from a file", "QPixmap read from a file"}},
      {"browser->setSearchPaths({folder}); browser->setSource(QUrl::fromLocalFile(path));\n"
       "auto h = std::make_unique<Hunspell>(aff, dic);",
       {"QTextBrowser::setSearchPaths", "QTextBrowser::setSource on a file", "Hunspell on files"}},
      // Settings, prints, pictures and documents written to a file named.
      {"QSettings ini(path, QSettings::IniFormat); auto* s = new QSettings(p, QSettings::NativeFormat);\n"
       "QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir);",
       {"QSettings on a file", "QSettings on a file", "QSettings::setPath"}},
      {"printer.setOutputFileName(p); job->printer()->setOutputFileName(q);",
       {"QPrinter::setOutputFileName", "QPrinter::setOutputFileName"}},
      {"QPdfWriter pdf(path); auto w = std::make_unique<QPdfWriter>(name);", {"QPdfWriter on a file", "QPdfWriter on a file"}},
      {"QImage img = grab().toImage(); img.save(path); widget->grab().save(p); shot.save(p, \"PNG\");",
       {"QImage::save", "QImage::save", "QImage::save"}},
      {"QImageWriter writer(path, \"png\"); QImageWriter later; later.setFileName(p); QTextDocumentWriter out(p);",
       {"QImageWriter on a file", "a file writer's setFileName", "QTextDocumentWriter on a file"}},
      // A folder's changes through any way of naming it.
      {"using namespace std::filesystem;\nvoid f() { remove(p); }", {"using namespace std::filesystem", "remove"}},
      {"using std::filesystem::remove_all;", {"std::filesystem::remove_all"}},
      {"auto d = QDir(folder); d.remove(name); const auto up = QFileInfo(p).dir(); up.rename(a, b);",
       {"QDir remove", "QDir rename"}},
      {"QFileInfo(p).dir().remove(n); info.absoluteDir().rename(a, b); fi.dir().mkpath(x);",
       {"QDir remove", "QDir rename", "QDir mkpath"}},
      // A QFile behind a pointer to the class it derives from.
      {"QIODevice* dev = &file; dev->open(QIODevice::WriteOnly);\n"
       "std::unique_ptr<QFileDevice> d(new QFile(p)); d->open(QIODevice::ReadOnly);",
       {"QFile opened for writing", "QFile opened for reading"}},
      // The C call by its own arguments, though the class declares an open() of its own.
      {"bool Table::open(const QString& p) { return true; }\n"
       "static int raw(const char* p) { return open(p, O_RDONLY | O_CLOEXEC); }\n"
       "void Table::reopen() { open(name_); FILE* f = fopen(p, \"r\"); }",
       {"open", "fopen"},
       "class Table { public: bool open(const QString& p); FILE* fopen(const char* p, const char* m); };"},
      // The engine opens its tables through its folder layer only.
      {"sqlite3_open_v2(\":memory:\", &db, flags, nullptr); sqlite3_open(p, &db);", {"sqlite3_open_v2", "sqlite3_open"}},
  };
  for (const Case& c : cases) EXPECT_EQ(calls(c.code, c.header), c.want) << c.code;
}

TEST(SourceCheck, LeavesCallsThroughDescriptorsCommentsAndTextAlone) {
  const char* cases[] = {
      "// QFile::remove(path) is not used here\nint x;",
      "/* ::unlink(p) */ int y;",
      "const char* m = \"QFile::rename(a, b) and fopen(\";",
      "auto r = R\"(QDir().mkpath(p))\";",
      "::openat(folder.fd(), name, O_RDONLY | O_NOFOLLOW); ::unlinkat(dir.fd(), n, 0); ::renameat(a, n, b, m);",
      "QFile f; f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);",
      "QBuffer buf; buf.open(QIODevice::WriteOnly);",
      "class Table { bool open(const QString& path); void remove(int row); };\nbool Table::open(const QString& p) {}",
      "struct W { bool open(const QString& p); void go() { open(p); } };",
      "MacroLink link(conversation); CitiesOpen open(cities);",
      "auto e = std::remove(v.begin(), v.end(), 0); items.remove(3); s.rename(x);",
      "class QLockFile;\n#include <QLockFile>\n",
      "std::filesystem::path p = std::filesystem::absolute(q).lexically_normal();",
      "folder.rename(a, to, b); folder.removeFile(n);",
      // Writers handed a device, settings of the user's own place, pictures kept in memory.
      "QPdfWriter w(&buffer); pdf = std::make_unique<QPdfWriter>(file.get()); std::unique_ptr<QPdfWriter> none;",
      "image.save(&buf, \"PNG\"); painter.save(); d->save(lines); memo_->load(canvas_, text);",
      "QSettings s(org, app); QSettings q; QSettings u(QSettings::IniFormat, QSettings::UserScope, org, app);",
      "auto d = info.dir(); QString n = d.dirName(); auto w = QDir(p).entryList();",
      "QImage image; QImage copy(image); QImage blank(size(), QImage::Format_RGB32); QPixmap none; return QPixmap();\n"
      "QPixmap(\":/a.png\"); QPixmap markPicture(bool on); QPixmap glyph(const QString& name) { return {}; }\n"
      "browser->setSource(url); std::unique_ptr<Hunspell> checker;",
  };
  for (const char* c : cases) EXPECT_EQ(calls(c), std::vector<std::string>{}) << c;
}

// Only the gate's own files are passed over: the rest of platform/sys and
// platform/dbe is scanned as feature code is.
TEST(SourceCheck, ScansAllButTheGatesOwnFiles) {
  const fs::path root = fs::path(testenv::scratchDir().toStdString()) / "tree";
  const char* const call = "void f(const char* p) { int fd = ::open(p, O_RDONLY); }\n"
                           "void g(const char* p, sqlite3** db) { sqlite3_open(p, db); }\n";
  const std::vector<std::string> files = {
      "platform/sys/OpenFolder.cpp", "platform/sys/SaveFile.cpp", "platform/dbe/Folders.cpp", "platform/sys/Mail.cpp",
      "platform/sys/Approval.h",     "platform/dbe/Session.cpp",  "letters/Mmfuncs.cpp",      "tests/sys/t.cpp"};
  for (const std::string& f : files) {
    fs::create_directories((root / f).parent_path());
    std::ofstream(root / f) << call;
  }
  std::vector<std::string> scanned;
  for (const Found& f : scanTree(root)) scanned.push_back(f.file + ":" + std::to_string(f.line) + ": " + f.call);
  EXPECT_EQ(scanned, (std::vector<std::string>{"letters/Mmfuncs.cpp:1: ::open", "letters/Mmfuncs.cpp:2: sqlite3_open",
                                               "platform/dbe/Session.cpp:1: ::open", "platform/dbe/Session.cpp:2: sqlite3_open",
                                               "platform/sys/Approval.h:1: ::open", "platform/sys/Approval.h:2: sqlite3_open",
                                               "platform/sys/Mail.cpp:1: ::open", "platform/sys/Mail.cpp:2: sqlite3_open"}));
}

// An entry lets one call through: a second call of the same text needs one
// of its own.
TEST(SourceCheck, AnEntryCoversOneCall) {
  const auto call = [](const char* file, int line, const char* text) { return Found{file, line, "fopen", text}; };
  const auto entry = [](const char* file, const char* piece) { return Allowed{1, file, piece, "reason"}; };
  struct Case {
    const char* what;
    std::vector<Found> found;
    std::vector<Allowed> allowed;
    std::vector<int> unlistedLines;
    std::vector<bool> used;
  } cases[] = {
      {"one call, one entry", {call("a.cpp", 3, "fopen(p, \"r\")")}, {entry("a.cpp", "fopen(p")}, {}, {true}},
      {"a second call of the same text",
       {call("a.cpp", 3, "fopen(p, \"r\")"), call("a.cpp", 9, "fopen(p, \"r\")")}, {entry("a.cpp", "fopen(p")}, {9}, {true}},
      {"two calls on one line", {call("a.cpp", 3, "f(p); f(p);"), call("a.cpp", 3, "f(p); f(p);")},
       {entry("a.cpp", "f(p)"), entry("a.cpp", "f(p)")}, {}, {true, true}},
      {"an entry of another file", {call("a.cpp", 3, "fopen(p, \"r\")")}, {entry("b.cpp", "fopen(p")}, {3}, {false}},
      {"the order of the entries does not decide",
       {call("a.cpp", 3, "fopen(log, \"a\")"), call("a.cpp", 7, "fopen(cfg, \"r\")")},
       {entry("a.cpp", "fopen("), entry("a.cpp", "fopen(log")}, {}, {true, true}},
      {"an entry left over", {}, {entry("a.cpp", "fopen(")}, {}, {false}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> lines;
    for (const Found* f : unlistedCalls(c.found, c.allowed)) lines.push_back(f->line);
    EXPECT_EQ(lines, c.unlistedLines);
    std::vector<bool> used;
    for (const Allowed& a : c.allowed) used.push_back(a.used);
    EXPECT_EQ(used, c.used);
  }
}

// ---- the tree against the list ------------------------------------------------------------

TEST(SourceCheck, EveryFileCallByPathGoesThroughTheGateOrIsListed) {
  const fs::path root = testenv::sourceDir().toStdString();
  ASSERT_TRUE(fs::is_directory(root / "platform" / "sys")) << "OMBREX_SOURCE_DIR is not the source tree: " << root;
  const fs::path listPath = root / "tests" / "sys" / "bypath_allowed.txt";
  std::vector<std::string> errors;
  std::vector<Allowed> allowed = readAllowList(listPath, errors);

  std::ostringstream unlisted;
  const std::vector<Found> found = scanTree(root);
  const std::vector<const Found*> left = unlistedCalls(found, allowed);
  for (const Found* f : left) unlisted << "  " << f->file << ":" << f->line << ": " << f->call << ": " << f->text << "\n";
  EXPECT_EQ(left.size(), 0u) << "File calls by path outside the gate:\n"
                              << unlisted.str()
                              << "Go through sys::OpenFolder/sys::SaveFile, or list the call in "
                                 "tests/sys/bypath_allowed.txt with the reason it cannot reach a shared folder (an entry "
                                 "for each call).";

  std::ostringstream stale;
  for (const Allowed& a : allowed) {
    if (!a.used)
      stale << "  bypath_allowed.txt:" << a.line << ": " << a.file << " | " << a.piece << "\n";
  }
  EXPECT_TRUE(stale.str().empty()) << "Entries of tests/sys/bypath_allowed.txt that match no call any more "
                                      "(take them out of the list):\n"
                                   << stale.str();
  for (const std::string& e : errors) ADD_FAILURE() << e;
}

// ---- the C library's number conversions ---------------------------------------------------

TEST(SourceCheck, FindsTheCLibrarysConversionsOfNumbers) {
  struct Case {
    const char* code;
    std::vector<std::string> want;
    const char* header = "";
  } cases[] = {
      {"std::snprintf(buf, sizeof buf, \"%.*f\", d, x); snprintf(b, n, \"%lld.%02d %8.2e\", a, c, y);",
       {"snprintf of a floating-point number", "snprintf of a floating-point number"}},
      {"fprintf(out, \"%s: \" \"%g\\n\", name, v); ::sprintf(p, \"%.15G\", v); printf(\"%a\", v);",
       {"fprintf of a floating-point number", "sprintf of a floating-point number", "printf of a floating-point number"}},
      {"sscanf(text, \"%d/%lf\", &n, &d); std::vsnprintf(b, n, fmt, args);",
       {"sscanf of a floating-point number", "vsnprintf with a format not written out"}},
      {"double a = std::strtod(s, &end); float b = strtof(s, nullptr); x = atof(s) + std::stod(t);",
       {"strtod", "strtof", "atof", "stod"}},
      // std::to_string of a double is printf's "%f".
      {"void f(double d, int n) { s = std::to_string(d) + std::to_string(n); }", {"std::to_string of a floating-point number"}},
      {"if (const auto* x = std::get_if<double>(&v)) t = std::to_string(*x);", {"std::to_string of a floating-point number"}},
      {"k += std::to_string(std::get<double>(v)); k += std::to_string(1.5); k += to_string(2e3);",
       {"std::to_string of a floating-point number", "std::to_string of a floating-point number",
        "std::to_string of a floating-point number"}},
      {"std::string f() { return std::to_string(ratio_ / 2); }", {"std::to_string of a floating-point number"},
       "class F { double ratio_; };"},
      {"double scale(int); auto t = std::to_string(scale(3));", {"std::to_string of a floating-point number"}},
      // Streams whose numbers follow a locale.
      {"std::locale::global(std::locale(\"\")); out.imbue(std::locale(\"de_DE\"));", {"std::locale::global", "imbue"}},
  };
  for (const Case& c : cases) EXPECT_EQ(numberCalls(c.code, c.header), c.want) << c.code;
}

TEST(SourceCheck, LeavesNumbersOfAFixedFormAlone) {
  const char* cases[] = {
      "std::snprintf(buf, sizeof buf, \"%04d%02u%02u\", y, m, d); printf(\"100%% done %s\", s);",
      "std::to_chars(b, e, x, std::chars_format::fixed, 2); std::from_chars(b, e, x);",
      "QString::asprintf(\"%0.7f\", x); QString::number(x, 'f', 2); QLocale::c().toString(x);",
      "void f(double d, int64_t n) { s = std::to_string(n) + std::to_string(static_cast<int>(d)) + "
      "std::to_string(std::llround(d)) + std::to_string(v.size()) + std::to_string(0x1e); }",
      "// snprintf(b, n, \"%f\", x); strtod(s)\nconst char* m = \"atof(s) and %g\"; long n = std::strtol(s, &e, 10);",
      "struct R { double strtod(const char*); }; r.strtod(s); obj->atof(s);",
  };
  for (const char* c : cases) EXPECT_EQ(numberCalls(c), std::vector<std::string>{}) << c;
}

// The check above reads the source; every test also runs with a comma for the
// C library's decimal point, so that a number a file fixes written in the
// locale's form fails the test that reads it back.
TEST(SourceCheck, TestsRunTheCLibrarysNumbersWithAComma) {
  if (!testenv::CLocale("de_DE.UTF-8").ok()) GTEST_SKIP() << "the C library has no locale de_DE.UTF-8";
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", 0.5);
  EXPECT_STREQ(text, "0,5");
}

// A file's numbers keep their format's form whatever the locale: no number is
// written or read by the C library's conversions outside the list beside
// this file, each entry with the reason the locale cannot change it there.
TEST(SourceCheck, NoNumberIsWrittenOrReadByTheCLibraryUnlisted) {
  const fs::path root = testenv::sourceDir().toStdString();
  ASSERT_TRUE(fs::is_directory(root / "platform" / "dbe")) << "OMBREX_SOURCE_DIR is not the source tree: " << root;
  std::vector<std::string> errors;
  std::vector<Allowed> allowed = readAllowList(root / "tests" / "sys" / "numberform_allowed.txt", errors);
  const std::vector<Found> found = scanTree(root, Check::Numbers);
  std::ostringstream unlisted;
  for (const Found* f : unlistedCalls(found, allowed))
    unlisted << "  " << f->file << ":" << f->line << ": " << f->call << ": " << f->text << "\n";
  EXPECT_TRUE(unlisted.str().empty())
      << "Numbers written or read by the C library, whose form follows the locale:\n"
      << unlisted.str()
      << "Use std::to_chars/std::from_chars or Qt's C-form conversions (QString::number, QString::toDouble, "
         "QLocale::c()) for a file's or the engine's numbers and QLocale for the user's, or list the call in "
         "tests/sys/numberform_allowed.txt with the reason the locale cannot change it.";
  std::ostringstream stale;
  for (const Allowed& a : allowed)
    if (!a.used) stale << "  numberform_allowed.txt:" << a.line << ": " << a.file << " | " << a.piece << "\n";
  EXPECT_TRUE(stale.str().empty()) << "Entries of tests/sys/numberform_allowed.txt that match no call any more:\n"
                                   << stale.str();
  for (const std::string& e : errors) ADD_FAILURE() << e;
}

// ---- programs started by a name of the program's own --------------------------------------

TEST(SourceCheck, FindsProgramsStartedWithoutTheSystemsLookup) {
  struct Case {
    const char* code;
    std::vector<std::string> want;
  } cases[] = {
      {"const QString exe = QStandardPaths::findExecutable(QLatin1String(c.name));", {"QStandardPaths::findExecutable"}},
      {"if (opener.isEmpty()) return QDesktopServices::openUrl(handed);", {"QDesktopServices::openUrl"}},
      {"query.start(QStringLiteral(\"xdg-mime\"), {QStringLiteral(\"query\")});", {"a program started by its bare name"}},
      {"QProcess::startDetached(\"pw-play\", args); p->setProgram(QLatin1String(\"sendmail\"));",
       {"a program started by its bare name", "a program started by its bare name"}},
      {"QProcess::execute(QString::fromLatin1(\"aplay\"), {tone}); run.startCommand(line);",
       {"a program started by its bare name", "QProcess::startCommand"}},
      {"::execvp(argv[0], argv); FILE* f = popen(cmd, \"r\"); std::system(line); system(\"xdg-open x\");",
       {"execvp", "popen", "system", "system"}},
  };
  for (const Case& c : cases) EXPECT_EQ(programCalls(c.code), c.want) << c.code;
}

TEST(SourceCheck, LeavesProgramsStartedByTheirPathAlone) {
  const char* cases[] = {
      "process_->start(player_, QStringList(args_) << path_); QProcess::startDetached(player, args << tone);",
      "run->setProgram(opener.path); p.start(QStringLiteral(\"/usr/bin/true\"), {QStringLiteral(\"x\")});",
      "timer.start(); clock_.start(); thread->start(QThread::LowPriority); p.start(program, {QStringLiteral(\"a\")});",
      "auto r = QRandomGenerator::system()->bounded(6); bool Table::system(int x);",
      "// QStandardPaths::findExecutable(\"x\") and QDesktopServices::openUrl(u)\nconst char* m = \"popen(\";",
      "systemProgram({QStringLiteral(\"xdg-open\")}); QDesktopServices::setUrlHandler(s, o, m);",
      "link.conversation.execute(QStringLiteral(\"[FileOpen]\")); db.execute(\"CREATE TABLE t (x)\");",
  };
  for (const char* c : cases) EXPECT_EQ(programCalls(c), std::vector<std::string>{}) << c;
}

// Every program the program starts by a name of its own is found by
// sys::approval::systemProgram: nothing else looks a name up on PATH.
TEST(SourceCheck, NoProgramIsStartedByABareNameOrLookedUpOnPath) {
  const fs::path root = testenv::sourceDir().toStdString();
  ASSERT_TRUE(fs::is_directory(root / "platform" / "sys")) << "OMBREX_SOURCE_DIR is not the source tree: " << root;
  std::ostringstream found;
  for (const Found& f : scanTree(root, Check::Programs))
    found << "  " << f.file << ":" << f.line << ": " << f.call << ": " << f.text << "\n";
  EXPECT_TRUE(found.str().empty()) << "Programs started without the system's lookup:\n"
                                   << found.str()
                                   << "Find a program the program names itself with sys::approval::systemProgram and "
                                      "start it by the path found.";
}

}  // namespace
