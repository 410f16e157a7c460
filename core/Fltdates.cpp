#include "core/Fltdates.h"

#include "core/Utility.h"
#include "platform/ui/DateEntry.h"

namespace fltdates {

namespace {

// The formats a date condition may have been written in under another
// language's settings or by an earlier version of the program, which wrote
// M/d/yyyy: month first, day first, year first, a month by name. A date box
// reads any of / - . as the separator.
const char* const kOtherFormats[] = {"M/d/yyyy", "d/M/yyyy", "yyyy/M/d", "d MMM yyyy", "MMM d yyyy"};

std::optional<QDate> readIn(const QString& text, const QString& format) {
  const QDate date = ui::DateEntry::dateOf(text, format);
  return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

}  // namespace

std::optional<QDate> shortDateOf(const QString& text, QList<QDate>* readings) {
  if (readings) readings->clear();
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  // A date as this format writes it is that date; any other text is read as
  // the date boxes read what is typed, in this format and in the others.
  const QString format = utility::ShortDateFormat();
  QList<QDate> found;
  if (const auto date = readIn(t, format)) {
    if (date->toString(format) == t) return date;
    found << *date;
  }
  for (const char* format : kOtherFormats)
    if (const auto date = readIn(t, QLatin1String(format)); date && !found.contains(*date)) found << *date;
  if (found.size() == 1) return found.front();
  if (readings) *readings = found;
  return std::nullopt;
}

namespace {

// The date (y, m, d) with d lowered until valid; invalid when no day of that
// month exists.
QDate lowerDayUntilValid(int y, int m, int d) {
  if (m < 1 || m > 12 || y == 0) return {};
  for (; d >= 1; --d)
    if (QDate::isValid(y, m, d)) return QDate(y, m, d);
  return {};
}

}  // namespace

QDate parseFilterDate(const QString& text, const QDate& base) {
  if (const auto plain = shortDateOf(text)) return *plain;

  QString t;
  t.reserve(text.size() + 8);
  for (int i = 0; i < text.size(); ++i) {
    const QChar ch = text[i];
    if (i + 1 < text.size() && (ch == QLatin1Char('+') || ch == QLatin1Char('-'))) t += QLatin1Char(' ');
    t += ch;
  }
  t = utility::TrimLeftText(t);

  int year = base.year(), month = base.month(), day = base.day();
  int pos = 1;
  int number = 0;
  while (pos < t.size()) {
    const QString word = utility::NextWord(t, pos, false);
    if (word.isEmpty()) break;
    ++number;
    const QChar first = word[0];
    if (first == QLatin1Char('+') || first == QLatin1Char('-')) {
      int k = 1;
      while (k < word.size() && utility::IsDigitChar(word[k])) ++k;
      if (k == 1) return {};  // a sign without an amount
      bool ok = false;
      const int amount = word.mid(1, k - 1).toInt(&ok);
      if (!ok) return {};
      const int sign = first == QLatin1Char('+') ? 1 : -1;
      const QChar unit = k < word.size() ? utility::UpperAscii(word[k]) : QChar();
      if (unit == QLatin1Char('Y')) {
        year += sign * amount;
      } else if (unit == QLatin1Char('M')) {
        month += sign * amount;
        while (month > 12) month -= 12, ++year;
        while (month < 1) month += 12, --year;
      } else {
        const qint64 days = qint64(amount) * (unit == QLatin1Char('W') ? 7 : 1);
        const QDate from = lowerDayUntilValid(year, month, day);
        if (!from.isValid()) return base;
        const QDate moved = from.addDays(sign * days);
        if (!moved.isValid()) return base;
        year = moved.year(), month = moved.month(), day = moved.day();
      }
    } else {
      bool ok = false;
      const int value = word.toInt(&ok);
      if (ok && utility::IsAllDigits(word)) {
        if (number == 1) day = value;
        else if (number == 2) month = value;
        else if (number == 3) year = value;
      }
    }
  }
  const QDate result = lowerDayUntilValid(year, month, day);
  return result.isValid() ? result : base;
}

QString lettersOnlyUpper(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar ch : text)
    if (utility::IsAsciiLetter(ch)) out += utility::UpperAscii(ch);
  return out;
}

int32_t soundsLikeKey(const QString& text) {
  //                              A  B  C  D  E  F  G  H  I  J  K  L  M  N  O  P  Q  R   S  T  U  V  W  X  Y  Z
  static constexpr int kCode[26] = {0, 5, 1, 2, 0, 3, 4, 0, 0, 4, 1, 6, 7, 8, 0, 9, 1, 10, 1, 2, 0, 3, 0, 1, 0, 1};
  const QByteArray t = lettersOnlyUpper(text).toLatin1();
  const int n = int(t.size());
  uint32_t key = 0;
  int coded = 0;
  for (int p = 0; p < n && coded < 10; ++p) {
    if (p + 1 < n) {
      if (t[p] == 'P' && t[p + 1] == 'F') ++p;
      if (p + 1 < n && t[p] == t[p + 1]) ++p;
    }
    const int c = kCode[t[p] - 'A'];
    if (c > 0) {
      key = key * 11u + uint32_t(c);
      ++coded;
    }
  }
  return int32_t(key);
}

}  // namespace fltdates
