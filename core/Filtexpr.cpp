/*
 * Compiles a category expression in stages. The text is trimmed and upper-cased, its word and
 * symbol aliases become !, * and +, each character is checked and the syntax is scanned. buildNode
 * then splits the text into nodes, one per parenthesised group, and the letter naming a group's
 * node stands in its place in the parent. Evaluation walks node 0 from the left and recurses into
 * those letters. Only a compilation that passes every stage replaces nodes_ and used_.
 */
#include "core/Filtexpr.h"

#include <cstring>

namespace filtexpr {

namespace {

bool isBlankOrControl(QChar ch) { return ch.unicode() <= 32; }

// Fills node `index` from text[first..last] (inclusive); every parenthesised
// group goes into a node of its own, named in the order the groups open.
// False when the groups need more nodes than there are.
bool buildNode(const QByteArray& text, int first, int last, std::array<std::string, kMaxNodes>& nodes, int index,
               int& nextFree) {
  std::string& node = nodes[size_t(index)];
  node.clear();
  for (int i = first; i <= last; ++i) {
    const char ch = text[i];
    if (ch == ' ') continue;
    if (ch != '(') {
      node += ch;
      continue;
    }
    // Letter a plus k names node k, so a (node 0) never appears. Example: (A+B)*C gives node 0 b*C
    // and node 1 A+B, blanks dropped.
    int depth = 1;
    int close = i + 1;
    for (; close <= last; ++close) {
      if (text[close] == '(') ++depth;
      if (text[close] == ')' && --depth == 0) break;
    }
    if (close > last) continue;  // unpaired: the syntax check excludes it
    if (nextFree >= kMaxNodes) return false;
    const int child = nextFree++;
    node += char('a' + child);
    if (!buildNode(text, i + 1, close - 1, nodes, child, nextFree)) return false;
    i = close;
  }
  return true;
}

}  // namespace

bool isCategoryCode(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '5'); }

bool CategoryExpr::compile(const QString& source) {
  error_.clear();
  int b = 0, e = int(source.size());
  while (b < e && isBlankOrControl(source[b])) ++b;
  while (e > b && isBlankOrControl(source[e - 1])) --e;
  // A blank text fails with no message and leaves the compiled expression as it was.
  if (b == e) return false;

  QString t = source.mid(b, e - b);
  for (QChar& ch : t) {
    if (ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) ch = QChar(ch.unicode() - 32);
    if (ch == QLatin1Char('\\')) ch = QLatin1Char('!');
    if (ch == QLatin1Char('&')) ch = QLatin1Char('*');
  }
  // A keyword counts only with a blank after it: A AND B becomes A *B.
  t.replace(QStringLiteral("AND "), QStringLiteral("*"));
  t.replace(QStringLiteral("OR "), QStringLiteral("+"));
  t.replace(QStringLiteral("NOT "), QStringLiteral("!"));

  // Characters: operators anywhere; a code only before a blank, an operator,
  // ")" or the end.
  auto isOperator = [](QChar ch) {
    return ch == QLatin1Char(' ') || ch == QLatin1Char('!') || ch == QLatin1Char('(') || ch == QLatin1Char(')') ||
           ch == QLatin1Char('*') || ch == QLatin1Char('+');
  };
  // Example: AB and A( both fail at A.
  for (int i = 0; i < t.size(); ++i) {
    const QChar ch = t[i];
    if (isOperator(ch)) continue;
    const bool code = ch.unicode() < 128 && isCategoryCode(char(ch.unicode()));
    if (code) {
      if (i + 1 == t.size()) continue;
      const QChar after = t[i + 1];
      if (after != QLatin1Char('(') && isOperator(after)) continue;
    }
    error_ = QString::fromLatin1(kUnexpected).arg(QString(ch), t);
    return false;
  }

  // In a run of "!" (blanks do not break it) every second one cancels out.
  bool odd = false;
  for (QChar& ch : t) {
    if (ch == QLatin1Char('!')) {
      if (odd) ch = QLatin1Char(' ');
      odd = !odd;
    } else if (ch != QLatin1Char(' ')) {
      odd = false;
    }
  }

  // The scan alternates between wanting an operand and wanting an operator; ! leaves the want
  // unchanged, and depth counts open groups. Example: A+*B fails at * with the syntax error.
  bool operandExpected = true;
  int depth = 0;
  for (const QChar ch : t) {
    const char c = char(ch.unicode());
    switch (c) {
      case ' ': break;
      case '!':
        if (!operandExpected) return error_ = QString::fromLatin1(kComplementOutOfPlace), false;
        break;
      case '(':
        if (!operandExpected) return error_ = QString::fromLatin1(kOpenOutOfPlace), false;
        ++depth;
        break;
      case ')':
        if (operandExpected) return error_ = QString::fromLatin1(kCloseOutOfPlace), false;
        --depth;
        break;
      case '*':
      case '+':
        if (operandExpected) return error_ = QString::fromLatin1(kSyntaxError), false;
        operandExpected = true;
        break;
      default:
        if (!isCategoryCode(c)) return error_ = QString::fromLatin1(kNotValid).arg(QString(ch)), false;
        operandExpected = false;
        break;
    }
  }
  if (operandExpected) return error_ = QString::fromLatin1(kMissingFinal), false;
  if (depth != 0) return error_ = QString::fromLatin1(kNotBalanced), false;

  // Only ASCII characters remain after the checks, so the Latin-1 bytes match the text.
  const QByteArray bytes = t.toLatin1();
  std::array<std::string, kMaxNodes> nodes;
  // Node 0 holds the whole expression, so groups are numbered from 1 and used_ becomes the number
  // of nodes filled.
  int nextFree = 1;
  if (!buildNode(bytes, 0, int(bytes.size()) - 1, nodes, 0, nextFree))
    return error_ = QString::fromLatin1(kTooManyGroups), false;
  nodes_ = std::move(nodes);
  used_ = nextFree;
  return true;
}

bool CategoryExpr::eval(const char* text, int length) const {
  return used_ > 0 && evalNode(0, text, length);
}

bool CategoryExpr::eval(const QString& text) const {
  const QByteArray bytes = text.toLatin1();
  return eval(bytes.constData(), int(bytes.size()));
}

std::string CategoryExpr::node(char letter) const {
  const int i = letter - 'a';
  return i >= 0 && i < used_ ? nodes_[size_t(i)] : std::string();
}

// Short-circuits from the left: * after a false operand returns false and + after a true one
// returns true. Example: A*B+G on text G stops at * with false; on AG, B is false, + goes on and G
// gives true.
bool CategoryExpr::evalNode(int index, const char* text, int length) const {
  bool operandExpected = true;
  bool complement = false;
  bool value = false;
  for (const char ch : nodes_[size_t(index)]) {
    if (operandExpected) {
      if (ch == '!') {
        complement = true;
        continue;
      }
      if (isCategoryCode(ch)) {
        // A code holds when it occurs anywhere in the text; an empty text makes every code false.
        value = length > 0 && std::memchr(text, ch, size_t(length)) != nullptr;
      } else if (ch >= 'a' && ch < 'a' + used_) {
        value = evalNode(ch - 'a', text, length);
      } else {
        return false;
      }
      if (complement) {
        value = !value;
        complement = false;
      }
      operandExpected = false;
    } else if (ch == '*') {
      if (!value) return false;
      operandExpected = true;
    } else if (ch == '+') {
      if (value) return true;
      operandExpected = true;
    } else {
      return false;
    }
  }
  return value;
}

}  // namespace filtexpr
