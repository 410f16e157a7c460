#include "import/Common.h"

#include "core/Common.h"
#include "core/Utility.h"
#include "platform/ui/MessageBox.h"

#include <QDateTime>

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace obimport {

// ---- contact key ----------------------------------------------------------------

QString ContactRecnoName(const QString& company, const QString& lastName) {
  const bool hasCompany = !utility::IsBlankText(company);
  const bool hasLast = !utility::IsBlankText(lastName);
  // Letters and digits are ASCII: the name is made in place, upper case.
  char name[8];
  int length = 0;
  auto take = [&](const QString& text, int count) {
    for (qsizetype i = 0; i < text.size() && count > 0; ++i) {
      const QChar ch = text.at(i);
      if (!utility::IsLetterOrDigit(ch)) continue;
      name[length++] = static_cast<char>(utility::UpperAscii(ch).unicode());
      --count;
    }
  };
  if (hasCompany && hasLast) {
    take(company, 4);
    take(lastName, 4);
  } else if (hasLast) {
    take(lastName, 8);
  } else {
    take(company, 8);
  }
  return QString::fromLatin1(name, length);
}

int ContactRecnoTick(const QTime& time) {
  const int ms = time.msecsSinceStartOfDay();
  // "%0.7f" as Qt formats it: the C library's text, except that a fraction
  // exactly halfway between two ten-millionths of a day (an odd multiple of
  // 337.5 s) rounds up where the C library rounds to even.
  if (ms % 337500 == 0 && (ms / 337500) % 2 == 1) return ((50 * static_cast<int64_t>(ms) + 216) / 432) % 10000000;
  // The day's fraction in ten-millionths is 25 ms / 216: unless it lies
  // halfway between two (ms an odd multiple of 108), it is at least 1/216
  // from the half, far more than the error of the division in doubles, and
  // rounds as the text does.
  if ((25 * static_cast<int64_t>(ms)) % 216 != 108) return ((25 * static_cast<int64_t>(ms) + 108) / 216) % 10000000;
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, ms / 86400000.0, std::chars_format::fixed, 7);
  int digits = 0;   // the seven after "0." (or after "1." for a whole day)
  std::from_chars(text + 2, r.ptr, digits);
  return digits;
}

QString ContactRecnoOf(const QString& name, const QDate& date, int tick) {
  char digits[32];
  const int year = date.year();
  if (date.isValid() && year >= 1 && year <= 9999 && tick >= 0 && tick <= 9999999) {
    // "yymmdd" and seven digits of the time part.
    int y, m, dd;
    date.getDate(&y, &m, &dd);
    char* p = digits;
    auto two = [&p](int v) {
      *p++ = static_cast<char>('0' + v / 10);
      *p++ = static_cast<char>('0' + v % 10);
    };
    two(y % 100);
    two(m);
    two(dd);
    for (int i = 6, t = tick; i >= 0; --i, t /= 10) p[i] = static_cast<char>('0' + t % 10);
    p += 7;
    QString key;
    key.reserve(name.size() + 13);
    key.append(name).append(QLatin1String(digits, p - digits));
    if (key.size() > 21) key.truncate(21);
    return key;
  }
  std::snprintf(digits, sizeof digits, "%07d", tick);
  return (name + date.toString(QStringLiteral("yyMMdd")) + QLatin1String(digits)).left(21);
}

QString MakeContactRecnoAt(const QString& company, const QString& lastName, const QDateTime& when) {
  return ContactRecnoOf(ContactRecnoName(company, lastName), when.date(), ContactRecnoTick(when.time()));
}

QString MakeContactRecno(const QString& company, const QString& lastName) {
  return MakeContactRecnoAt(company, lastName, common::Now());
}

// ---- mailing address ------------------------------------------------------------

QString format2field(int n) {
  static const char* const names[] = {"FormatUS", "FormatCanada", "FormatUK",
                                      "FormatLatin", "FormatEurope", "FormatSpecial"};
  if (n >= 0 && n <= 5) return QLatin1String(names[n]);
  ui::messageBox(QStringLiteral("ERROR! in format2field, f = ") + QString::number(n));
  return QString();
}

QStringList FillAddressMemo(const QStringList& templateLines, const std::function<QString(const QString&)>& replace,
                            bool upperCase) {
  QStringList out;
  for (const QString& line : templateLines) {
    QString r = replace(line);
    if (upperCase) r = r.toUpper();
    if (!utility::IsBlankText(r)) out << r;
  }
  return out;
}

namespace {

constexpr int kTagLen = 15;
constexpr int kValueLen = 60;
constexpr int kLineLen = 200;

std::array<AddressTag, 12>& tagTable() {
  static std::array<AddressTag, 12> table;
  return table;
}

char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c; }

QString labelTag(const QString& label) { return (QLatin1Char('<') + label.toLower() + QLatin1Char('>')).left(kTagLen); }

// The tag of one of the four labels, made again only when the label changes
// (the importer sets the tags for every record with the same labels).
const QString& cachedLabelTag(size_t slot, const QString& label) {
  static std::array<std::pair<QString, QString>, 4> made;  // label, tag
  auto& [lastLabel, tag] = made[slot];
  if (tag.isNull() || lastLabel != label) {
    lastLabel = label;
    tag = labelTag(label);
  }
  return tag;
}

}  // namespace

AddressTexts ImportAddressTags(const ImportAddressValues& v) {
  AddressTexts tags = {QStringLiteral("<company>"),
                       QStringLiteral("<name>"),
                       QStringLiteral("<title>"),
                       QStringLiteral("<address1>"),
                       QStringLiteral("<address2>"),
                       cachedLabelTag(0, v.cityLabel),
                       cachedLabelTag(1, v.stateLabel),
                       cachedLabelTag(2, v.zipLabel),
                       cachedLabelTag(3, v.countryLabel),
                       QStringLiteral("<dear>"),
                       QStringLiteral("<phone1>"),
                       QStringLiteral("<email1>")};
  for (QString& tag : tags) tag = tag.left(kTagLen);
  return tags;
}

AddressTexts ImportAddressTagValues(ImportAddressValues v) {
  QString name = std::move(v.name);
  if (v.salutFlag && !v.salut.isEmpty()) name = v.salut + QLatin1Char(' ') + name;
  if (v.honorFlag) name += QLatin1Char(' ') + v.honor;
  // Moved, not copied: a row's address takes its values without touching
  // their counts.
  AddressTexts values = {std::move(v.company), std::move(name),    std::move(v.title), std::move(v.addr1),
                         std::move(v.addr2),   std::move(v.city),  std::move(v.state), std::move(v.zip),
                         std::move(v.country), std::move(v.dear),  std::move(v.phone1), std::move(v.email1)};
  for (QString& value : values)
    if (value.size() > kValueLen) value.truncate(kValueLen);
  return values;
}

void SetImportAddressTags(const ImportAddressValues& v) {
  const AddressTexts tags = ImportAddressTags(v), values = ImportAddressTagValues(v);
  for (size_t i = 0; i < tags.size(); ++i) tagTable()[i] = {tags[i], values[i]};
}

const std::array<AddressTag, 12>& ImportAddressTagTable() { return tagTable(); }

AddressLineParts SplitAddressLine(const QString& line, const AddressTexts& tags) {
  const QString in = line.left(kLineLen);
  AddressLineParts parts;
  auto text = [&](QStringView piece) {
    if (parts.empty() || parts.back().tag >= 0) parts.push_back({});
    parts.back().text += piece;
  };
  qsizetype i = 0;
  while (i < in.size()) {
    bool replaced = false;
    if (in.at(i) == QLatin1Char('<')) {
      const char16_t next = i + 1 < in.size() ? in.at(i + 1).unicode() : 0;
      for (size_t t = 0; t < tags.size(); ++t) {
        const QString& tag = tags[t];
        if (tag.size() <= 2) continue;
        // Most tags differ in their first letter: an ASCII letter that
        // differs without regard to case rules the tag out at once.
        const char16_t first = tag.at(1).unicode();
        if (next < 128 && first < 128 && asciiLower(next) != asciiLower(first)) continue;
        if (QStringView(in).mid(i, tag.size()).compare(tag, Qt::CaseInsensitive) == 0) {
          parts.push_back({static_cast<int>(t), QString()});
          i += tag.size();
          replaced = true;
          break;
        }
      }
      if (!replaced) text(QStringView(in).mid(i++, 1));
    } else {
      // The text up to the next '<' as it is.
      qsizetype next = in.indexOf(QLatin1Char('<'), i);
      if (next < 0) next = in.size();
      text(QStringView(in).mid(i, next - i));
      i = next;
    }
  }
  return parts;
}

QString JoinAddressLine(const AddressLineParts& parts, const AddressTexts& values) {
  QString out;
  AppendAddressLine(out, parts, values);
  return out;
}

void AppendAddressLine(QString& out, const AddressLineParts& parts, const AddressTexts& values) {
  const qsizetype start = out.size();
  for (const AddressLinePart& part : parts) {
    const QString& piece = part.tag < 0 ? part.text : values[static_cast<size_t>(part.tag)];
    const qsizetype room = kLineLen - (out.size() - start);
    if (room <= 0) break;
    out.append(piece.constData(), std::min(piece.size(), room));
  }
}

QString ReplaceImportAddressTags(const QString& line) {
  AddressTexts tags, values;
  for (size_t i = 0; i < tags.size(); ++i) {
    tags[i] = tagTable()[i].tag;
    values[i] = tagTable()[i].value;
  }
  return JoinAddressLine(SplitAddressLine(line, tags), values);
}

}  // namespace obimport
