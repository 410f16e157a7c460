#include "import/Common.h"

#include "core/Common.h"
#include "core/Utility.h"
#include "platform/ui/MessageBox.h"

#include <QDateTime>

#include <cstdio>
#include <cstdlib>

namespace obimport {

// ---- contact key ----------------------------------------------------------------

QString ContactRecnoName(const QString& company, const QString& lastName) {
  const bool hasCompany = !utility::IsBlankText(company);
  const bool hasLast = !utility::IsBlankText(lastName);
  QString name;
  if (hasCompany && hasLast) {
    name = utility::LettersAndDigitsOnly(company).left(4) + utility::LettersAndDigitsOnly(lastName).left(4);
  } else if (hasLast) {
    name = utility::LettersAndDigitsOnly(lastName).left(8);
  } else {
    name = utility::LettersAndDigitsOnly(company).left(8);
  }
  return name.toUpper();
}

int ContactRecnoTick(const QTime& time) {
  const int ms = time.msecsSinceStartOfDay();
  // "%0.7f" as Qt formats it: the C library's text, except that a fraction
  // exactly halfway between two ten-millionths of a day (an odd multiple of
  // 337.5 s) rounds up where the C library rounds to even.
  if (ms % 337500 == 0 && (ms / 337500) % 2 == 1) return ((50 * static_cast<int64_t>(ms) + 216) / 432) % 10000000;
  char text[32];
  std::snprintf(text, sizeof text, "%0.7f", ms / 86400000.0);
  return std::atoi(text + 2);  // the digits after "0." (or after "1." for a whole day)
}

QString ContactRecnoOf(const QString& name, const QDate& date, int tick) {
  char digits[32];
  const int year = date.year();
  if (date.isValid() && year >= 1 && year <= 9999) {
    std::snprintf(digits, sizeof digits, "%02d%02d%02d%07d", year % 100, date.month(), date.day(), tick);
    return (name + QLatin1String(digits)).left(21);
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

void SetImportAddressTags(const ImportAddressValues& v) {
  QString name = v.name;
  if (v.salutFlag && !v.salut.isEmpty()) name = v.salut + QLatin1Char(' ') + name;
  if (v.honorFlag) name += QLatin1Char(' ') + v.honor;
  const std::array<std::pair<QString, const QString*>, 12> entries = {{
      {QStringLiteral("<company>"), &v.company},
      {QStringLiteral("<name>"), &name},
      {QStringLiteral("<title>"), &v.title},
      {QStringLiteral("<address1>"), &v.addr1},
      {QStringLiteral("<address2>"), &v.addr2},
      {cachedLabelTag(0, v.cityLabel), &v.city},
      {cachedLabelTag(1, v.stateLabel), &v.state},
      {cachedLabelTag(2, v.zipLabel), &v.zip},
      {cachedLabelTag(3, v.countryLabel), &v.country},
      {QStringLiteral("<dear>"), &v.dear},
      {QStringLiteral("<phone1>"), &v.phone1},
      {QStringLiteral("<email1>"), &v.email1},
  }};
  for (size_t i = 0; i < entries.size(); ++i) {
    tagTable()[i] = {entries[i].first.left(kTagLen), entries[i].second->left(kValueLen)};
  }
}

const std::array<AddressTag, 12>& ImportAddressTagTable() { return tagTable(); }

QString ReplaceImportAddressTags(const QString& line) {
  const QString in = line.left(kLineLen);
  QString out;
  qsizetype i = 0;
  while (i < in.size()) {
    bool replaced = false;
    if (in.at(i) == QLatin1Char('<')) {
      for (const AddressTag& t : tagTable()) {
        if (t.tag.size() > 2 && QStringView(in).mid(i, t.tag.size()).compare(t.tag, Qt::CaseInsensitive) == 0) {
          out += t.value;
          i += t.tag.size();
          replaced = true;
          break;
        }
      }
      if (!replaced) out += in.at(i++);
    } else {
      // The text up to the next '<' as it is.
      qsizetype next = in.indexOf(QLatin1Char('<'), i);
      if (next < 0) next = in.size();
      out += QStringView(in).mid(i, next - i);
      i = next;
    }
  }
  return out.left(kLineLen);
}

}  // namespace obimport
