/*
 * Parses the engine's SQL dialect and finds the table file a statement names. Parser keeps one
 * token of lookahead over the text; run() walks the grammar from the first keyword and consumes
 * tokens as each part is matched. Any mismatch throws SqlError through fail(), which gives the
 * current token's position counted from 1. resolveTableFile() splits the table's path into names
 * and matches each folder name without regard to case, as findEntry() does. It resolves "." and
 * ".." as it goes, then matches the last name as a file, trying a ".db" file as well.
 */
#include "platform/dbe/LocalSql.h"

#include "platform/dbe/DbeInternal.h"
#include "platform/dbe/TextUtil.h"
#include "platform/dbe/Types.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace dbe {

namespace {

using detail::equalNoCase;
using detail::isSpace;
using detail::readQuoted;

// Bytes of 0x80 and above count as name characters, so a UTF-8 letter stays inside its name.
bool isNameChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}

enum class Tok { End, Name, Quoted, Literal, Symbol };

struct Token {
  Tok kind = Tok::End;
  std::string text;
  size_t pos = 0;
  char quote = 0;  // '"' or '\'' for quoted tokens
};

// tok_ is always the current token, not yet consumed; pos_ is the offset just past it, where
// next() starts scanning.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) { next(); }

  LocalStatement run() {
    LocalStatement st;
    if (keyword("CREATE")) {
      next();
      expectKeyword("INDEX");
      st.kind = LocalStatement::CreateIndex;
      if (tok_.kind != Tok::Name) fail("index name expected");
      st.indexName = tok_.text;
      next();
      expectKeyword("ON");
      st.table = table();
      expectSymbol("(");
      for (;;) {
        // Only a bare name or a double-quoted name may be a column; a single-quoted text is
        // refused here.
        if (tok_.kind != Tok::Name && !(tok_.kind == Tok::Quoted && tok_.quote == '"')) fail("column name expected");
        st.fields.push_back(tok_.text);
        next();
        if (symbol(")")) break;
        expectSymbol(",");
      }
      // Consumes the ')' that ended the loop.
      next();
    } else if (keyword("SELECT")) {
      next();
      if (!symbol("*")) fail("only SELECT * is supported");
      next();
      expectKeyword("FROM");
      st.kind = LocalStatement::Select;
      st.table = table();
      if (keyword("WHERE")) {
        next();
        // The clause is kept as raw text, from the first column's first character to just past the
        // last value. For example, "SELECT * FROM t WHERE a=1 AND b<'x';" gives "a=1 AND b<'x'",
        // without the ';' or any spaces after the value.
        const size_t start = tok_.pos;
        size_t end = start;
        for (;;) {
          // AND where a column is expected is an error, so "WHERE AND=1" is refused.
          if (tok_.kind != Tok::Name || keyword("AND")) fail("column name expected");
          next();
          // Only the first character is tested, so "<=", ">=" and "<>" pass as well as "=", "<"
          // and ">".
          if (tok_.kind != Tok::Symbol || std::string_view("=<>").find(tok_.text[0]) == std::string_view::npos)
            fail("comparison operator expected");
          next();
          if (tok_.kind != Tok::Quoted && tok_.kind != Tok::Literal) fail("value expected");
          // pos_ is still just past the value here; after next() it would be past the following
          // token.
          end = pos_;
          next();
          if (!keyword("AND")) break;
          next();
        }
        st.whereExpression = std::string(text_.substr(start, end - start));
      }
    } else {
      fail("only CREATE INDEX and SELECT * FROM are supported");
    }
    if (symbol(";")) next();
    if (tok_.kind != Tok::End) fail("end of statement expected");
    return st;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw SqlError("Invalid SQL statement \"" + std::string(text_) + "\" at position " + std::to_string(tok_.pos + 1) +
                   ": " + what);
  }

  void next() {
    size_t p = pos_;
    while (p < text_.size() && isSpace(text_[p])) ++p;
    // tok_ is reset before any fail() below, so an unclosed quote or a stray character is reported
    // at its own position.
    tok_ = Token{Tok::End, {}, p, 0};
    if (p >= text_.size()) {
      pos_ = p;
      return;
    }
    const char c = text_[p];
    if (c == '"' || c == '\'') {
      std::string value;
      const size_t end = readQuoted(text_, p, value);
      if (end == std::string_view::npos) fail("closing quote missing");
      tok_ = Token{Tok::Quoted, std::move(value), p, c};
      pos_ = end;
    } else if (isNameChar(c)) {
      size_t q = p;
      while (q < text_.size() && isNameChar(text_[q])) ++q;
      const std::string word(text_.substr(p, q - p));
      // Only a run made entirely of digits is a Literal; "12ab" becomes a Name.
      const bool number = std::all_of(word.begin(), word.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
      tok_ = Token{number ? Tok::Literal : Tok::Name, word, p, 0};
      pos_ = q;
    } else {
      std::string sym(1, c);
      // "<=", ">=" and "<>" are joined into one token; "==" stays two "=" tokens.
      if ((c == '<' || c == '>') && p + 1 < text_.size() && (text_[p + 1] == '=' || (c == '<' && text_[p + 1] == '>')))
        sym += text_[p + 1];
      if (std::string_view("(),*;=<>").find(c) == std::string_view::npos) {
        pos_ = p;
        fail(std::string("unexpected character '") + c + "'");
      }
      tok_ = Token{Tok::Symbol, sym, p, 0};
      pos_ = p + sym.size();
    }
  }

  bool keyword(std::string_view kw) const { return tok_.kind == Tok::Name && equalNoCase(tok_.text, kw); }
  bool symbol(std::string_view s) const { return tok_.kind == Tok::Symbol && tok_.text == s; }

  void expectKeyword(std::string_view kw) {
    if (!keyword(kw)) fail(std::string(kw) + " expected");
    next();
  }
  void expectSymbol(std::string_view s) {
    if (!symbol(s)) fail("'" + std::string(s) + "' expected");
    next();
  }

  std::string table() {
    if (tok_.kind != Tok::Name && !(tok_.kind == Tok::Quoted && tok_.quote == '"')) fail("table name expected");
    // An empty double-quoted name ("") is refused.
    if (tok_.text.empty()) fail("table name expected");
    std::string t = tok_.text;
    next();
    return t;
  }

  std::string_view text_;
  size_t pos_ = 0;
  Token tok_;
};

// stat follows links, so a link to a folder or a file counts as that folder or file.
bool statIs(const std::string& path, bool wantFile) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return wantFile ? S_ISREG(st.st_mode) : S_ISDIR(st.st_mode);
}

// The entry of `dir` named `name` without regard to case (the name itself
// when it exists); the first in byte order when several differ only in case.
std::string findEntry(const std::string& dir, const std::string& name, bool wantFile) {
  const std::string base = dir.empty() ? "." : dir;
  const std::string prefix = dir.empty() ? "" : dir == "/" ? "/" : dir + "/";
  // The exact name is tried first, which avoids reading the folder in the common case.
  if (statIs(prefix + name, wantFile)) return name;
  std::string best;
  if (DIR* d = ::opendir(base.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string entry = e->d_name;
      // statIs keeps a file from matching where a folder is wanted, and the reverse.
      if (equalNoCase(entry, name) && (best.empty() || entry < best) && statIs(prefix + entry, wantFile)) best = entry;
    }
    ::closedir(d);
  }
  return best;
}

}  // namespace

LocalStatement parseLocalSql(std::string_view text) { return Parser(text).run(); }

std::string resolveTableFile(const std::string& folder, const std::string& tableText) {
  // An absolute tableText, or an empty folder, is used as given.
  const std::string full =
      (!tableText.empty() && tableText[0] == '/') || folder.empty() ? tableText : folder + "/" + tableText;
  std::vector<std::string> parts;
  // Empty pieces are dropped, so "a//b/" splits into "a" and "b".
  for (size_t p = 0; p <= full.size();) {
    const size_t q = std::min(full.find('/', p), full.size());
    if (q > p) parts.push_back(full.substr(p, q - p));
    p = q + 1;
  }
  auto notFound = [&] {
    return TableNotFound("Table " + tableText + " does not exist in " + folder + ".", tableText);
  };
  if (tableText.empty() || parts.empty()) throw notFound();

  std::string dir = full[0] == '/' ? "/" : "";
  auto join = [](const std::string& d, const std::string& n) { return d.empty() ? n : d == "/" ? "/" + n : d + "/" + n; };
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part == ".") continue;
    // ".." removes the last folder name unless dir is empty, "/" or already ends in ".."; in those
    // cases it is kept as written. For example, "data/x" becomes "data", while "" becomes "..".
    if (part == ".." && !dir.empty() && dir != "/" && dir.substr(dir.find_last_of('/') + 1) != "..") {
      const size_t slash = dir.find_last_of('/');
      dir = slash == std::string::npos ? "" : slash == 0 ? "/" : dir.substr(0, slash);
      continue;
    }
    const std::string found = part == ".." ? part : findEntry(dir, part, false);
    if (found.empty()) throw notFound();
    dir = join(dir, found);
  }
  const std::string& name = parts.back();
  std::string found = findEntry(dir, name, true);
  // For a name without a dot, "popup" can match "POPUP.DB" once no file is named "popup" itself.
  if (found.empty() && name.find('.') == std::string::npos) found = findEntry(dir, name + ".db", true);
  if (found.empty()) throw notFound();
  return join(dir, found);
}

}  // namespace dbe
