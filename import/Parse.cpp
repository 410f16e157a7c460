#include "import/Parse.h"

#include "core/Utility.h"
#include "import/Utility.h"

#include <QDate>
#include <QTime>
#include <QVarLengthArray>

#include <algorithm>
#include <array>

namespace obimport {

namespace {

constexpr int kTitleLen = 30;
constexpr int kFirstLen = 30;
constexpr int kMiddleLen = 6;
constexpr int kLastLen = 30;
constexpr int kSuffixLen = 30;
constexpr int kCityLen = 40;
constexpr int kStateLen = 30;
constexpr int kZipLen = 20;

// Words that stand in front of a name. "Dr" and "commander" occur twice; the
// order is the order of the tests.
const std::array<const char*, 83> kTitles = {
    "Mister", "Mrs", "Ms", "Mr", "Miss", "Master", "Dr", "Drs", "Dr", "Doctors", "Doctor", "Prof", "Fr",
    "Rabbi", "Honorable", "Honor", "Senetor", "Lt", "2Lt", "1Lt", "Cpt", "Capt", "Captian", "Major", "Maj",
    "LTC", "Col", "Colonel", "General", "MG", "LG", "Gen", "Commander", "Cmdr", "Admiral", "Adm", "Sgt",
    "Sergeant", "SMG", "1SG", "MSG", "SFC", "TSG", "CWO", "CPO", "GSG", "Mayor", "president", "professor",
    "Pres", "Justice", "cadet", "commander", "ensign", "VP", "V.P.", "The", "CEO", "coo", "cfo", "BG",
    "Chief", "Chairman", "Sheriff", "Deputy", "Officer", "Rep", "Sen", "Rev", "sister", "Mother",
    "Monsignor", "msgr", "right", "most", "venerable", "brother", "cardinal", "very", "reverend", "dean",
    "father", "sir"};

const std::array<const char*, 31> kSuffixes = {
    "MD",  "M.D.", "PhD", "Ph.D", "rn",     "r.n.", "DDS",   "d.d.s.", "dvm",  "d.v.m.", "esq",
    "jr",  "sr",   "2nd", "iii",  "ii",     "3rd",  "iv",    "cpa",    "c.p.a.", "p.e.", "aia",
    "a.i.a", "ibclc", "m.e.", "m.ed.", "o.t.", "s.c.", "s.j.", "o.s.b.", "d.d."};

const std::array<const char*, 7> kParticles = {"von", "de", "del", "la", "le", "mc", "mac"};

const std::array<const char*, 10> kStatePrefixes = {"New",     "North",  "South",  "East",   "West",
                                                     "british", "the",    "puerto", "virgin", "saint"};

bool equalsNoCase(const QString& a, const char* b) {
  return QString::compare(a, QLatin1String(b), Qt::CaseInsensitive) == 0;
}

QString trimBoth(const QString& text) { return utility::TrimRightText(utility::TrimLeftText(text)); }

// Position (from 1) of the first blank character, 0 when there is none.
int firstBlank(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (utility::IsBlankChar(text.at(i))) return static_cast<int>(i + 1);
  }
  return 0;
}

// Appends `text` to a part; the part never grows beyond `max` characters.
void appendTo(QString& part, const QString& text, int max) { part = (part + text).left(max); }

// True when the word is one of the suffixes as a whole word: the word and the
// suffix compared without regard to case, each without its trailing dots (the
// word also without trailing commas and semicolons), so "Jr", "jr." and "Jr.,"
// are suffixes while "Bernard" and "Olivia" hold none.
bool isSuffixWord(const QString& word) {
  QString w = word;
  while (!w.isEmpty() && QStringLiteral(".,;").contains(w.back())) w.chop(1);
  if (w.isEmpty()) return false;
  for (const char* s : kSuffixes) {
    QString sfx = QLatin1String(s);
    while (sfx.endsWith(QLatin1Char('.'))) sfx.chop(1);
    if (QString::compare(w, sfx, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// The word as it goes into the suffix part: without trailing commas and semicolons.
QString suffixText(const QString& word) {
  QString w = word;
  while (!w.isEmpty() && (w.back() == QLatin1Char(',') || w.back() == QLatin1Char(';'))) w.chop(1);
  return w;
}

void finishName(NameParts& parts) {
  parts.title = utility::TrimRightText(parts.title);
  parts.first = utility::TrimRightText(parts.first);
  parts.middle = utility::TrimRightText(parts.middle);
  parts.last = utility::TrimRightText(parts.last);
  parts.suffix = utility::TrimRightText(parts.suffix);
}

}  // namespace

// ---- names --------------------------------------------------------------------

bool StripLeadingTitle(QString& text, NameParts& parts) {
  const int blank = firstBlank(text);
  const int w = blank > 0 ? blank - 1 : static_cast<int>(text.size());
  if (w == 0) return false;
  const QString word = text.left(w);
  auto move = [&] {
    appendTo(parts.title, QLatin1Char(' ') + word, kTitleLen);
    text = text.mid(w);
    return true;
  };
  for (const char* title : kTitles) {
    if (QString::compare(word, QLatin1String(title) + QLatin1Char('.'), Qt::CaseInsensitive) == 0) return move();
    if (equalsNoCase(word, title)) return move();
  }
  if (equalsNoCase(word, "AND") || word == QLatin1String("&")) return move();
  return false;
}

bool StripTrailingSuffix(QString& text, NameParts& parts) {
  qsizetype last = -1;
  for (qsizetype i = text.size() - 1; i >= 0; --i) {
    if (utility::IsBlankChar(text.at(i))) {
      last = i;
      break;
    }
  }
  if (last < 0) return false;
  const QString word = text.mid(last + 1);
  if (!isSuffixWord(word)) return false;
  // Taken from the back, so several suffixes keep their order ("Jr. MD").
  parts.suffix = (QLatin1Char(' ') + suffixText(word) + parts.suffix).left(kSuffixLen);
  text.truncate(last);
  return true;
}

bool StripSuffixInFirstWord(QString& text, NameParts& parts) {
  const int n = firstBlank(text + QLatin1Char(' '));
  const QString word = text.left(n - 1);
  if (!isSuffixWord(word)) return false;
  appendTo(parts.suffix, QLatin1Char(' ') + suffixText(word), kSuffixLen);
  text = text.mid(n - 1);
  return true;
}

bool IsNameParticle(const QString& text) {
  const int blank = firstBlank(text);
  if (blank == 0) return false;
  const QString word = text.left(blank - 1);
  for (const char* p : kParticles) {
    if (equalsNoCase(word, p)) return true;
  }
  return false;
}

NameParts SplitFirstLast(const QString& input) {
  NameParts parts;
  if (trimBoth(input).isEmpty()) {
    parts.last = QStringLiteral("-");
    return parts;
  }
  QString text = ReplaceChar(input, QLatin1Char(','), QLatin1Char(' '));
  int s = 0;
  // Every pass that does not stop removes a word, so the guard only protects
  // against a mistake, never against a real name.
  for (int guard = 0; s <= 5 && guard < 1000; ++guard) {
    text = trimBoth(text);
    int p = firstBlank(text);
    if (p == 0 && s == 0) {
      parts.first = text.left(kFirstLen);
      break;
    }
    if (s == 5 || (s > 0 && p == 0)) {
      parts.last = text.left(kLastLen);
      break;
    }
    if (s < 2 && p > 0) s = StripLeadingTitle(text, parts) ? 1 : 2;
    if (s == 4 && p > 0) {
      p = firstBlank(text);
      if (IsNameParticle(text)) {
        s = 5;  // the rest is the last name
      } else if (text.size() > 2) {
        const QString word = text.left(p - 1);
        const bool initial = (word.size() == 1 && word != QLatin1String("&")) ||
                             (word.size() == 2 && word.at(1) == QLatin1Char('.'));
        if (initial && !parts.first.isEmpty()) {
          appendTo(parts.middle, QLatin1Char(' ') + word.left(1) + QLatin1Char('.'), kMiddleLen);
        } else {
          appendTo(parts.first, QLatin1Char(' ') + word, kFirstLen);
        }
        text = text.mid(p - 1);
      }
    }
    if ((s == 2 || s == 3) && p > 0) s = StripTrailingSuffix(text, parts) ? 3 : 4;
  }
  finishName(parts);
  return parts;
}

NameParts SplitLastFirst(const QString& input) {
  NameParts parts;
  if (trimBoth(input).isEmpty()) {
    parts.last = QStringLiteral("-");
    return parts;
  }
  QString text = input;
  int s = 0;
  for (int guard = 0; guard < 1000; ++guard) {
    text = trimBoth(text);
    const int p = firstBlank(text);
    if (p == 0 && s == 0) {
      if (text.endsWith(QLatin1Char(','))) {
        parts.last = text.chopped(1).left(kLastLen);
      } else if (text.startsWith(QLatin1Char(','))) {
        parts.first = text.mid(1).left(kFirstLen);
        parts.last = QStringLiteral("-");
      } else {
        parts.last = text.left(kLastLen);
      }
      break;
    }
    text = trimBoth(ReplaceChar(text, QLatin1Char(','), QLatin1Char(' ')));
    const int q = firstBlank(text);
    if (s == 4 || s == 5) s = StripLeadingTitle(text, parts) ? 5 : 6;
    if (s == 6 && !StripSuffixInFirstWord(text, parts)) s = 7;
    if (q > 0) {
      if (s < 2) {
        s = StripLeadingTitle(text, parts) ? 1 : 2;
        text = utility::TrimLeftText(text);
      }
      if (s == 2) {
        if (IsNameParticle(text)) {
          const int b = firstBlank(text);
          appendTo(parts.last, text.left(b), kLastLen);  // particle and its blank
          text = text.mid(b);
        }
        s = 3;
      }
      if (s == 3) {
        const int b = firstBlank(text);
        if (b == 0) {
          appendTo(parts.last, text, kLastLen);
          break;
        }
        appendTo(parts.last, text.left(b), kLastLen);
        text = text.mid(b);
        s = 4;
      }
      if (s == 7) {
        const int r = firstBlank(text);
        if (r > 0) {
          const QString word = text.left(r);  // with its blank
          const bool initial = r - 1 == 1 || (r - 1 >= 2 && word.at(1) == QLatin1Char('.'));
          if (initial && !parts.first.isEmpty()) {
            appendTo(parts.middle, QLatin1Char(' ') + word, kMiddleLen);
            text = text.mid(r);
          } else {
            appendTo(parts.first, QLatin1Char(' ') + word, kFirstLen);
            text = text.mid(r);
            // "Mary and John": the "and" joins the next word to the first name.
            const QString rest = utility::TrimLeftText(text);
            const int b = firstBlank(rest);
            const QString next = b > 0 ? rest.left(b - 1) : rest;
            if (equalsNoCase(next, "and") && b > 0) {
              appendTo(parts.first, QLatin1Char(' ') + rest.left(b), kFirstLen);
              text = rest.mid(b);
            }
          }
          s = 4;
        }
      }
      continue;
    }
    // One word left.
    if (!text.isEmpty()) {
      if (s <= 3) {
        appendTo(parts.last, QLatin1Char(' ') + text, kLastLen);
      } else if (text.size() >= 2 && text.at(1) == QLatin1Char('.') && !parts.first.isEmpty()) {
        appendTo(parts.middle, QLatin1Char(' ') + text, kMiddleLen);
      } else {
        appendTo(parts.first, QLatin1Char(' ') + text, kFirstLen);
      }
    }
    break;
  }
  finishName(parts);
  return parts;
}

namespace {

char16_t lowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c; }

// The text in lower case; plain ASCII (most names and places) without
// Qt's tables, with the same result.
QString lowerCase(const QString& text) {
  const QChar* p = text.constData();
  const qsizetype n = text.size();
  bool upper = false;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = p[i].unicode();
    if (c >= 128) return text.toLower();
    upper = upper || (c >= u'A' && c <= u'Z');
  }
  if (!upper) return text;
  QString out(n, Qt::Uninitialized);
  QChar* o = out.data();
  for (qsizetype i = 0; i < n; ++i) o[i] = QChar(lowerAscii(p[i].unicode()));
  return out;
}

}  // namespace

namespace {

// Mixed case of plain ASCII of up to 256 characters, worked out on the
// stack: 1 when the text is in mixed case already, 0 when `out` took it in
// mixed case, -1 for any other text (nothing done).
int mixedAscii(const QString& text, QString& out) {
  const qsizetype n = text.size();
  if (n > 256) return -1;
  QVarLengthArray<QChar, 256> cased(n);
  const QChar* p = text.constData();
  char16_t any = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = p[i].unicode();
    any |= c;
    cased[i] = QChar(lowerAscii(c));
  }
  if (any >= 128) return -1;
  CapitalizeWordsIn(cased.data(), n);
  if (std::equal(cased.begin(), cased.end(), p)) return 1;
  out = QString(cased.constData(), n);
  return 0;
}

}  // namespace

QString ApplyMixedCase(bool mixed, const QString& text) {
  if (!mixed) return text;
  // A text already in mixed case comes back as it is, without a string of
  // its own.
  QString out;
  switch (mixedAscii(text, out)) {
    case 1: return text;
    case 0: return out;
    default: return CapitalizeWords(lowerCase(text));
  }
}

void ApplyMixedCaseIn(QString& text) {
  QString out;
  switch (mixedAscii(text, out)) {
    case 1: return;
    case 0: text = std::move(out); return;
    default: text = CapitalizeWords(lowerCase(text));
  }
}

// ---- places -------------------------------------------------------------------

void SplitAddressLines(const QString& text, int n, QString& line1, QString& line2) {
  if (n >= text.size()) {
    line1 = text;
    line2.clear();
    return;
  }
  for (int k = n; k >= 1; --k) {
    if (text.at(k - 1) == QLatin1Char(' ')) {
      line1 = text.left(k - 1);
      line2 = text.mid(k - 1);
      return;
    }
  }
  line1 = text.left(n);
  line2 = text.mid(n);
}

void MoveStatePrefixWord(QString& text, PlaceParts& parts) {
  const int b = LastBlankPos(text);
  if (b == 0) return;
  // The word before the state must be a prefix word as a whole: "West Newton"
  // keeps its "Newton", while "Manchester New Hampshire" moves "New".
  const QString word = text.mid(b);
  for (const char* prefix : kStatePrefixes) {
    if (equalsNoCase(word, prefix)) {
      parts.state = (text.mid(b - 1) + QLatin1Char(' ') + parts.state).left(kStateLen);
      text.truncate(b - 1);
      return;
    }
  }
}

PlaceParts SplitCityState(const QString& input) {
  PlaceParts parts;
  QString text = trimBoth(input);
  if (text.isEmpty()) return parts;
  const qsizetype comma = text.indexOf(QLatin1Char(','));
  if (comma >= 0) {
    parts.city = text.left(comma).left(kCityLen);
    parts.state = text.mid(comma + 1).left(kStateLen);
    return parts;
  }
  const int b = LastBlankPos(text);
  if (b > 0) {
    parts.state = text.mid(b - 1).left(kStateLen);
    text = utility::TrimRightText(text.left(b - 1));
    if (LastBlankPos(text) > 0) MoveStatePrefixWord(text, parts);
  }
  parts.city = text.left(kCityLen);
  return parts;
}

PlaceParts SplitCityStateZip(const QString& input) {
  QString text = trimBoth(input);
  if (text.isEmpty()) return {};
  QString zip;
  for (int words = 0; words < 2; ++words) {
    const int b = LastBlankPos(text);
    if (b == 0) break;
    const QString word = text.mid(b - 1);
    if (DigitsAndDotsOnly(word).isEmpty()) break;
    zip = zip.isEmpty() ? word : word + QLatin1Char(' ') + zip;
    text = utility::TrimRightText(text.left(b - 1));
  }
  PlaceParts parts = SplitCityState(text);
  parts.zip = zip.left(kZipLen);
  return parts;
}

// ---- dates and times ----------------------------------------------------------

int MonthNumber(const QString& text) {
  const QString m = text.left(3).toUpper();
  static const std::array<const char*, 12> names = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                    "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  for (int i = 0; i < 12; ++i) {
    if (m == QLatin1String(names[i])) return i + 1;
  }
  return m == QLatin1String("API") ? 4 : 0;
}

namespace {

enum class Part { Year2, Year4, Month, Day, MonthWord };

// Takes the next numeric part of `len` characters from the first digit on.
int takeNumber(QString& text, int len) {
  text = utility::FromFirstDigit(text);
  const QString chunk = text.left(len);
  text = text.mid(len);
  return LeadingNumber(DigitsAndDotsOnly(chunk));
}

// Finds the first run of letters that names a month, removes it from the text
// and gives its number; 0 when the text names no month.
int takeMonthWord(QString& text) {
  qsizetype i = 0;
  while (i < text.size()) {
    if (!utility::IsAsciiLetter(text.at(i))) {
      ++i;
      continue;
    }
    qsizetype j = i;
    while (j < text.size() && utility::IsAsciiLetter(text.at(j))) ++j;
    const QString word = text.mid(i, j - i);
    if (word.size() >= 3) {
      if (const int m = MonthNumber(word)) {
        text.replace(i, j - i, QLatin1Char(' '));
        return m;
      }
    }
    i = j;
  }
  return 0;
}

}  // namespace

QDate ParseDate(const QString& input, int code, int pivot) {
  if (code < 1 || code > 12) return {};
  if (input.trimmed() == QLatin1String("12/30/99")) return {};
  static const std::array<std::array<Part, 3>, 13> orders = {{
      {},
      {Part::Year2, Part::Month, Part::Day},      // 1 yymmdd
      {Part::Year4, Part::Month, Part::Day},      // 2 yyyymmdd
      {Part::Month, Part::Day, Part::Year2},      // 3 mmddyy
      {Part::Month, Part::Day, Part::Year4},      // 4 mmddyyyy
      {Part::Day, Part::Month, Part::Year2},      // 5 ddmmyy
      {Part::Day, Part::Month, Part::Year4},      // 6 ddmmyyyy
      {Part::Year2, Part::MonthWord, Part::Day},  // 7 yy mmm dd
      {Part::Year4, Part::MonthWord, Part::Day},  // 8 yyyy mmm dd
      {Part::MonthWord, Part::Day, Part::Year2},  // 9 mmm dd yy
      {Part::MonthWord, Part::Day, Part::Year4},  // 10 mmm dd yyyy
      {Part::Day, Part::MonthWord, Part::Year2},  // 11 dd mmm yy
      {Part::Day, Part::MonthWord, Part::Year4},  // 12 dd mmm yyyy
  }};
  QString text = input;
  int year = 0, month = 0, day = 0;
  if (code >= 7) {
    month = takeMonthWord(text);
    if (month == 0) return {};
  }
  for (Part part : orders[code]) {
    switch (part) {
      case Part::Year2: year = takeNumber(text, 2); break;
      case Part::Year4: year = takeNumber(text, 4); break;
      case Part::Month: month = takeNumber(text, 2); break;
      case Part::Day: day = takeNumber(text, 2); break;
      case Part::MonthWord: break;
    }
  }
  if (year < 100) year += year < pivot ? 2000 : 1900;
  if (month == 0 || day == 0) return {};
  const QDate date(year, month, day);
  return date.isValid() ? date : QDate();
}

QTime ParseTime(const QString& input) {
  const QString text = utility::FromFirstDigit(input);
  const bool pm = text.contains(QLatin1Char('p'), Qt::CaseInsensitive);
  bool am = false;
  for (QChar ch : text) {
    if (utility::IsAsciiLetter(ch)) {
      am = !pm && (ch == QLatin1Char('a') || ch == QLatin1Char('A'));
      break;
    }
  }
  auto numberOf = [](const QString& part) { return LeadingNumber(DigitsOnly(part).left(6)); };
  int h = 0, m = 0, s = 0;
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  if (colon < 0) {
    const QString digits = DigitsOnly(text);
    switch (digits.size()) {
      case 1:
      case 2: h = digits.toInt(); break;  // "9 pm"
      case 3:
        h = digits.left(1).toInt();
        m = digits.mid(1).toInt();
        break;
      case 4:
        h = digits.left(2).toInt();
        m = digits.mid(2).toInt();
        break;
      default: break;
    }
  } else {
    h = numberOf(text.left(colon));
    const QString rest = text.mid(colon + 1);
    const qsizetype second = rest.indexOf(QLatin1Char(':'));
    if (second >= 0) {
      m = numberOf(rest.left(second));
      s = numberOf(rest.mid(second + 1));
    } else {
      m = numberOf(rest);
    }
  }
  // Noon and midnight: 12 pm is 12, 12 am is 0.
  if (pm && h < 12) h += 12;
  if (am && h == 12) h = 0;
  if (h > 23) h = 0;
  if (m > 59) m = 0;
  if (s >= 60) s = 0;
  return QTime(h, m, s);
}

}  // namespace obimport
