#include "import/Utility.h"

#include "core/Utility.h"

namespace obimport {

namespace {

// Upper-cases a letter of any alphabet, so a lower-cased "émile" gets its
// capital back.
QChar upperLetter(QChar ch) { return ch.isLower() ? ch.toUpper() : ch; }

}  // namespace

QString ReplaceChar(const QString& text, QChar from, QChar to) {
  QString out = text;
  out.replace(from, to);
  return out;
}

int LastBlankPos(const QString& text) { return static_cast<int>(text.lastIndexOf(QLatin1Char(' '))) + 1; }

QString DigitsAndDotsOnly(const QString& text) {
  QString out;
  for (QChar ch : text) {
    if (utility::IsDigitChar(ch) || ch == QLatin1Char('.')) out += ch;
  }
  return out;
}

QString DigitsOnly(const QString& text) {
  QString out;
  for (QChar ch : text) {
    if (utility::IsDigitChar(ch)) out += ch;
  }
  return out;
}

int LeadingNumber(const QString& text) {
  long long n = 0;
  for (QChar ch : text) {
    if (!utility::IsDigitChar(ch)) break;
    n = n * 10 + (ch.unicode() - '0');
    if (n > 1000000000) break;
  }
  return static_cast<int>(n);
}

QString CapitalizeWords(const QString& text) {
  QString out = text;
  if (!out.isEmpty() && !utility::IsBlankChar(out.at(0))) out[0] = upperLetter(out.at(0));
  for (qsizetype i = 0; i < out.size(); ++i) {
    const QChar ch = out.at(i);
    if (utility::IsBlankChar(ch)) continue;
    if (i > 0 && !utility::IsBlankChar(out.at(i - 1))) continue;  // not a word start
    if (utility::IsPunctuation(ch)) continue;
    int pos = static_cast<int>(i + 1);
    if (!utility::IsSmallWord(utility::NextWord(out, pos, true))) out[i] = upperLetter(ch);
  }
  return out;
}

bool LooksLikeEmailAddress(const QString& text) {
  const QString t = text.trimmed();
  const qsizetype at = t.indexOf(QLatin1Char('@'));
  if (at <= 0 || at == t.size() - 1) return false;
  for (QChar ch : t) {
    if (ch.isSpace()) return false;
  }
  return true;
}

}  // namespace obimport
