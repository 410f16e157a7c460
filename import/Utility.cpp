#include "import/Utility.h"

#include "core/Utility.h"

#include <array>

namespace obimport {

namespace {

// Upper-cases a letter of any alphabet, so a lower-cased "émile" gets its
// capital back.
QChar upperLetter(QChar ch) {
  const char16_t c = ch.unicode();
  if (c < 128) return c >= u'a' && c <= u'z' ? QChar(static_cast<char16_t>(c - (u'a' - u'A'))) : ch;
  return ch.isLower() ? ch.toUpper() : ch;
}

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

QString CapitalizeWords(QString text) {
  if (!text.isEmpty()) CapitalizeWordsIn(text.data(), text.size());
  return text;
}

void CapitalizeWordsIn(QChar* out, qsizetype n) {
  if (n == 0) return;
  // The classes of the ASCII characters, taken once from the shared tests:
  // the loop asks for them of every character.
  enum : unsigned char { kBlank = 1, kPunct = 2 };
  static const std::array<unsigned char, 128> ascii = [] {
    std::array<unsigned char, 128> t{};
    for (char16_t c = 0; c < 128; ++c)
      t[c] = (utility::IsBlankChar(QChar(c)) ? kBlank : 0) | (utility::IsPunctuation(QChar(c)) ? kPunct : 0);
    return t;
  }();
  auto is = [&](QChar ch, unsigned char cls) {
    const char16_t c = ch.unicode();
    if (c < 128) return (ascii[c] & cls) != 0;
    return ((cls & kBlank) && utility::IsBlankChar(ch)) || ((cls & kPunct) && utility::IsPunctuation(ch));
  };
  if (!is(out[0], kBlank)) out[0] = upperLetter(out[0]);
  for (qsizetype i = 0; i < n;) {
    if (is(out[i], kBlank)) {
      ++i;
      continue;
    }
    // A word starts here; up to its first punctuation character it may be
    // a small word. One that begins with punctuation gets no capital.
    qsizetype end = i;
    while (end < n && !is(out[end], kBlank | kPunct)) ++end;
    if (end > i && !utility::IsSmallWord(QStringView(out + i, end - i))) out[i] = upperLetter(out[i]);
    // On to the blank after the word.
    i = end;
    while (i < n && !is(out[i], kBlank)) ++i;
  }
}

bool LooksLikeEmailAddress(const QString& text) {
  const QStringView t = QStringView(text).trimmed();
  const qsizetype at = t.indexOf(QLatin1Char('@'));
  if (at <= 0 || at == t.size() - 1) return false;
  for (QChar ch : t) {
    if (ch.isSpace()) return false;
  }
  return true;
}

}  // namespace obimport
