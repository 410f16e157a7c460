// Reads the program's own source and fails on any file call by path outside
// the gate (platform/sys and the engine's folder layer) that is not listed in
// bypath_allowed.txt beside this file with the reason it cannot reach a
// shared folder. A listed call that no longer exists fails too, so the list
// keeps saying what the code does.
//
// The scan is textual: comments, string and character literals are blanked
// first, then the code is cut into tokens and each rule looks at a short run
// of them. It knows the declared type of a variable only from a declaration
// in the same file or in the header of the same name beside it.
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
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
    "mkstemp", "mkostemp", "mkdtemp", "tmpnam", "tempnam"};
const std::set<std::string, std::less<>> kPosixAt = {"openat", "renameat", "renameat2", "unlinkat", "mkdirat",
                                                     "fchmodat", "fchownat", "symlinkat", "linkat", "utimensat"};
const std::set<std::string, std::less<>> kSqliteOpen = {"sqlite3_open", "sqlite3_open_v2", "sqlite3_open16"};
// Libraries that open a file by the path they are handed.
const std::set<std::string, std::less<>> kLibraryOpen = {"zip_open", "zip_source_file", "zip_source_file_create"};
// Words before a name that still make it a call, not a declaration.
const std::set<std::string, std::less<>> kKeywords = {"return", "co_return", "co_await", "else", "case", "throw",
                                                      "not", "and", "or", "do", "delete"};
const std::set<std::string, std::less<>> kReadModes = {"QIODevice", "QIODeviceBase", "QFile", "QFileDevice", "OpenModeFlag",
                                                       "ReadOnly", "Text", "Unbuffered", "ExistingOnly",
                                                       "::", "|", "(", ")"};

struct Scanner {
  const std::vector<Token>& t;
  bool engine;   // the file is part of the engine (platform/dbe), which may open its tables
  std::set<std::string> qfileNames, qdirNames, fsAliases{"filesystem"}, ownFunctions;
  std::vector<Hit> hits;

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
  // The tokens of the first argument of the call whose "(" is at i, and whether there are more.
  std::pair<std::vector<std::string>, bool> firstArgument(size_t i) const {
    std::vector<std::string> arg;
    int depth = 0;
    for (size_t k = i + 1; k < t.size(); ++k) {
      const std::string& x = t[k].text;
      if (x == "(" || x == "[" || x == "{") ++depth;
      if (x == ")" || x == "]" || x == "}") {
        if (depth-- == 0) return {arg, false};
      }
      if (x == "," && depth == 0) return {arg, true};
      arg.push_back(x);
    }
    return {arg, false};
  }

  void hit(size_t i, std::string call) { hits.push_back({t[i].offset, std::move(call)}); }

  // Names declared as `TYPE name`, `TYPE& name`, `TYPE* name`, `<TYPE> name`, `name = new TYPE`,
  // `name = std::make_unique<TYPE>`.
  void collectNames(std::set<std::string>& into, std::string_view type) const {
    for (size_t i = 0; i + 1 < t.size(); ++i) {
      if (t[i].text != type) continue;
      size_t k = i + 1;
      if (at(k) == ">") ++k;
      while (at(k) == "&" || at(k) == "*" || at(k) == "&&" || at(k) == "const") ++k;
      if (isIdent(k) && (at(k + 1) == "(" || at(k + 1) == "{" || at(k + 1) == ";" || at(k + 1) == "=" ||
                         at(k + 1) == "," || at(k + 1) == ")" || at(k + 1) == "["))
        into.insert(at(k));
      // name = new TYPE / name = std::make_unique<TYPE>
      if (i >= 2 && at(i - 1) == "new" && at(i - 2) == "=" && i >= 3 && isIdent(i - 3)) into.insert(at(i - 3));
      if (i >= 4 && at(i - 1) == "<" && (at(i - 2) == "make_unique" || at(i - 2) == "make_shared")) {
        size_t k2 = i - 3;
        while (k2 > 0 && (at(k2) == "::" || at(k2) == "std")) --k2;
        if (at(k2) == "=" && k2 > 0 && isIdent(k2 - 1)) into.insert(at(k2 - 1));
      }
    }
  }

  void collect() {
    collectNames(qfileNames, "QFile");
    collectNames(qdirNames, "QDir");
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

  void scan() {
    collect();
    for (size_t i = 0; i < t.size(); ++i) {
      const std::string& x = t[i].text;
      // Qt types that work by path.
      if (kQtTypes.count(x)) {
        const bool forward = i > 0 && at(i - 1) == "class" && at(i + 1) == ";";
        if (!forward) hit(i, x);
        continue;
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
      // name.rename(...) on a QFile or QDir variable; name.mkpath(...) on anything.
      if ((x == "." || x == "->") && i > 0 && isIdent(i - 1) && at(i + 2) == "(") {
        if (qfileNames.count(at(i - 1))) member(i + 1, true);
        else if (qdirNames.count(at(i - 1))) member(i + 1, false);
        else if (kQDirOnly.count(at(i + 1))) hit(i + 1, "QDir " + at(i + 1));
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
      // std::ofstream / std::fstream write by path.
      if ((x == "ofstream" || x == "fstream") && !(i > 0 && at(i - 1) == "class")) {
        hit(i, "std::" + x);
        continue;
      }
      if (kSqliteOpen.count(x) && at(i + 1) == "(" && !engine) {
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
        if (!global && ownFunctions.count(x)) continue;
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
      if (!readOnly) hit(i, "QFile opened for writing");
    }
  }
};

std::vector<Hit> scanText(const std::string& text, bool engine, const std::string& header = {}) {
  const std::vector<Token> t = tokens(codeOnly(text));
  Scanner s{t, engine, {}, {}, {"filesystem"}, {}, {}};
  if (!header.empty()) {
    // Members and functions the class declares in its header.
    const std::vector<Token> h = tokens(codeOnly(header));
    Scanner hs{h, engine, {}, {}, {"filesystem"}, {}, {}};
    hs.collect();
    s.qfileNames = hs.qfileNames;
    s.qdirNames = hs.qdirNames;
    s.ownFunctions = hs.ownFunctions;
  }
  s.scan();
  return s.hits;
}

// ---- the tree -----------------------------------------------------------------------------

// Not scanned: the tests and their fixtures, the benchmarks, the build tool
// that makes the build tree's data folder (never installed), scripts and the
// delivered data.
const std::set<std::string, std::less<>> kNotProduction = {"tests", "bench", "tools", "scripts", "data"};

// The gate itself.
bool gateFile(const std::string& rel) {
  return rel.rfind("platform/sys/", 0) == 0 || rel == "platform/dbe/Folders.cpp" || rel == "platform/dbe/Folders.h";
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

std::vector<Found> scanTree(const fs::path& root) {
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
    if (gateFile(rel)) continue;
    const std::string text = readFile(p);
    std::string header;
    if (p.extension() == ".cpp") {
      fs::path h = p;
      h.replace_extension(".h");
      if (fs::exists(h)) header = readFile(h);
    }
    for (const Hit& h : scanText(text, rel.rfind("platform/dbe/", 0) == 0, header)) {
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
      errors.push_back("bypath_allowed.txt:" + std::to_string(n) + ": not \"path | piece of the call | reason\": " + l);
      continue;
    }
    Allowed e{n, trimmed(l.substr(0, a)), trimmed(l.substr(a + 3, b - a - 3)), trimmed(l.substr(b + 3))};
    if (e.piece.empty() || e.reason.empty()) {
      errors.push_back("bypath_allowed.txt:" + std::to_string(n) + ": the piece of the call or the reason is empty");
      continue;
    }
    out.push_back(std::move(e));
  }
  return out;
}

// ---- the scanner on small pieces of code --------------------------------------------------

std::vector<std::string> calls(const std::string& code, bool engine = false) {
  std::vector<std::string> out;
  for (const Hit& h : scanText(code, engine)) out.push_back(h.call);
  return out;
}

TEST(SourceCheck, FindsEachKindOfCallByPath) {
  struct Case {
    const char* code;
    std::vector<std::string> want;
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
      {"sqlite3_open_v2(p, &db, flags, nullptr);", {"sqlite3_open_v2"}},
      {"return ::realpath(p, nullptr);", {"::realpath"}},
      {"za = zip_open(name, ZIP_RDONLY, &err);", {"zip_open"}},
  };
  for (const Case& c : cases) EXPECT_EQ(calls(c.code), c.want) << c.code;
}

TEST(SourceCheck, LeavesCallsThroughDescriptorsCommentsAndTextAlone) {
  const char* cases[] = {
      "// QFile::remove(path) is not used here\nint x;",
      "/* ::unlink(p) */ int y;",
      "const char* m = \"QFile::rename(a, b) and fopen(\";",
      "auto r = R\"(QDir().mkpath(p))\";",
      "::openat(folder.fd(), name, O_RDONLY | O_NOFOLLOW); ::unlinkat(dir.fd(), n, 0); ::renameat(a, n, b, m);",
      "QFile f; f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);",
      "QFile f(path); f.open(QIODevice::ReadOnly | QIODevice::Text);",
      "QBuffer buf; buf.open(QIODevice::WriteOnly);",
      "class Table { bool open(const QString& path); void remove(int row); };\nbool Table::open(const QString& p) {}",
      "struct W { bool open(const QString& p); void go() { open(p); } };",
      "MacroLink link(conversation); CitiesOpen open(cities);",
      "auto e = std::remove(v.begin(), v.end(), 0); items.remove(3); s.rename(x);",
      "class QLockFile;\n#include <QLockFile>\n",
      "std::filesystem::path p = std::filesystem::absolute(q).lexically_normal();",
      "folder.rename(a, to, b); folder.removeFile(n);",
      "sqlite3_open_v2(\":memory:\", &db, flags, nullptr);",   // in the engine
  };
  for (const char* c : cases) EXPECT_EQ(calls(c, true), std::vector<std::string>{}) << c;
}

// ---- the tree against the list ------------------------------------------------------------

TEST(SourceCheck, EveryFileCallByPathGoesThroughTheGateOrIsListed) {
  const fs::path root = testenv::sourceDir().toStdString();
  ASSERT_TRUE(fs::is_directory(root / "platform" / "sys")) << "OMBREX_SOURCE_DIR is not the source tree: " << root;
  const fs::path listPath = root / "tests" / "sys" / "bypath_allowed.txt";
  std::vector<std::string> errors;
  std::vector<Allowed> allowed = readAllowList(listPath, errors);

  std::ostringstream unlisted;
  int unlistedCount = 0;
  for (const Found& f : scanTree(root)) {
    bool listed = false;
    for (Allowed& a : allowed) {
      if (a.file == f.file && f.text.find(a.piece) != std::string::npos) {
        a.used = true;
        listed = true;
      }
    }
    if (!listed) {
      ++unlistedCount;
      unlisted << "  " << f.file << ":" << f.line << ": " << f.call << ": " << f.text << "\n";
    }
  }
  EXPECT_EQ(unlistedCount, 0) << "File calls by path outside the gate:\n"
                              << unlisted.str()
                              << "Go through sys::OpenFolder/sys::SaveFile, or list the call in "
                                 "tests/sys/bypath_allowed.txt with the reason it cannot reach a shared folder.";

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

}  // namespace
