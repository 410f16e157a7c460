#include "import/Common.h"

#include "core/Common.h"
#include "core/Utility.h"
#include "platform/dbe/Alias.h"
#include "platform/dbe/Types.h"
#include "platform/ui/MessageBox.h"

#include <QDateTime>

namespace obimport {

// ---- alias folder ---------------------------------------------------------------

namespace {

// The folder of the alias; false when the engine cannot read the alias.
bool readAliasPath(const QString& alias, QString& path) {
  path.clear();
  try {
    for (const std::string& line : dbe::AliasRegistry::params(alias.toStdString())) {
      const QString text = QString::fromStdString(line);
      if (text.startsWith(QLatin1String("PATH="), Qt::CaseInsensitive)) path = text.mid(5);
    }
    return true;
  } catch (const dbe::Error&) {
    path.clear();
    return false;
  }
}

}  // namespace

QString AliasPathOrError(const QString& alias) {
  QString path;
  if (!readAliasPath(alias, path)) {
    utility::ShowErrorBox(QStringLiteral("Could not locate the BDE alias \"") + alias +
                          QStringLiteral("\". \n\nRun the BdeAdmin program"));
  }
  return path;
}

// ---- contact key ----------------------------------------------------------------

QString MakeContactRecnoAt(const QString& company, const QString& lastName, const QDateTime& when) {
  const bool hasCompany = !utility::IsBlankText(company);
  const bool hasLast = !utility::IsBlankText(lastName);
  const QString c = utility::LettersAndDigitsOnly(company);
  const QString l = utility::LettersAndDigitsOnly(lastName);
  QString name;
  if (hasCompany && hasLast) {
    name = c.left(4) + l.left(4);
  } else if (hasLast) {
    name = l.left(8);
  } else {
    name = c.left(8);
  }
  const double fraction = when.time().msecsSinceStartOfDay() / 86400000.0;
  const QString time = QString::asprintf("%0.7f", fraction).mid(2);
  return utility::RemoveBlanks(name + when.date().toString(QStringLiteral("yyMMdd")) + time).toUpper().left(21);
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

}  // namespace

void SetImportAddressTags(const ImportAddressValues& v) {
  QString name = v.name;
  if (v.salutFlag && !v.salut.isEmpty()) name = v.salut + QLatin1Char(' ') + name;
  if (v.honorFlag) name += QLatin1Char(' ') + v.honor;
  const std::array<std::pair<QString, QString>, 12> entries = {{
      {QStringLiteral("<company>"), v.company},
      {QStringLiteral("<name>"), name},
      {QStringLiteral("<title>"), v.title},
      {QStringLiteral("<address1>"), v.addr1},
      {QStringLiteral("<address2>"), v.addr2},
      {labelTag(v.cityLabel), v.city},
      {labelTag(v.stateLabel), v.state},
      {labelTag(v.zipLabel), v.zip},
      {labelTag(v.countryLabel), v.country},
      {QStringLiteral("<dear>"), v.dear},
      {QStringLiteral("<phone1>"), v.phone1},
      {QStringLiteral("<email1>"), v.email1},
  }};
  for (size_t i = 0; i < entries.size(); ++i) {
    tagTable()[i] = {entries[i].first.left(kTagLen), entries[i].second.left(kValueLen)};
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
    }
    if (!replaced) out += in.at(i++);
  }
  return out.left(kLineLen);
}

}  // namespace obimport
