#include "core/Address.h"

#include "core/Utility.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"

#include <QVarLengthArray>

#include <algorithm>
#include <iterator>
#include <utility>

namespace common {

namespace {

std::array<AddressTag, kAddressTagCount>& tagTable() {
  static std::array<AddressTag, kAddressTagCount> table;
  return table;
}

// A piece of the line being replaced: template text, which is searched for
// tags, or (a part of) an inserted value, which is not. Pieces are views of
// the template line and of the tag table's values: a line is replaced
// without copying its parts.
struct Piece {
  QStringView text;
  bool searchable;
  qsizetype lt = -1;   // where the first '<' of a searchable piece stands; -1: none
};
// A line of 200 characters holds at most 40 replacements (four of each of
// ten tags), so 81 pieces.
using Pieces = QVarLengthArray<Piece, 96>;

// The place of the first '<' in `text` at or after `from`, -1 when none.
qsizetype nextLt(QStringView text, qsizetype from) {
  for (qsizetype i = from; i < text.size(); ++i)
    if (text[i] == QLatin1Char('<')) return i;
  return -1;
}

Piece searchablePiece(QStringView text) { return Piece{text, true, nextLt(text, 0)}; }

// Cuts the pieces so that together they hold at most `limit` characters.
void capPieces(Pieces& pieces, qsizetype limit) {
  qsizetype used = 0;
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    const qsizetype room = limit - used;
    if (pieces[i].text.size() > room) {
      pieces[i].text = pieces[i].text.first(room);
      if (pieces[i].lt >= room) pieces[i].lt = -1;
      pieces.resize(i + 1);
      return;
    }
    used += pieces[i].text.size();
  }
}

bool searchableHasLt(const Pieces& pieces) {
  for (const Piece& p : pieces)
    if (p.searchable && p.lt >= 0) return true;
  return false;
}

char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c; }

// Whether `text`, as long as `tag`, is the tag without regard to case as
// QStringView::compare tells it: ASCII is compared here, the first other
// character hands the whole comparison to Qt.
bool sameTag(QStringView text, QStringView tag) {
  for (qsizetype i = 0; i < tag.size(); ++i) {
    const char16_t a = text[i].unicode(), b = tag[i].unicode();
    if (a >= 0x80 || b >= 0x80) return text.compare(tag, Qt::CaseInsensitive) == 0;
    if (asciiLower(a) != asciiLower(b)) return false;
  }
  return true;
}

// Where `tag` first occurs in the piece without regard to case, as indexOf
// finds it; -1 when nowhere. A tag starts with '<', which no other character
// matches without regard to case, so only the places of a '<' are compared.
qsizetype findTag(const Piece& piece, QStringView tag) {
  const QStringView text = piece.text;
  if (tag.front() != QLatin1Char('<')) return text.indexOf(tag, 0, Qt::CaseInsensitive);
  for (qsizetype at = piece.lt; at >= 0 && text.size() - at >= tag.size(); at = nextLt(text, at + 1))
    if (sameTag(text.sliced(at, tag.size()), tag)) return at;
  return -1;
}

// Replaces the first occurrence of `tag` in the searchable pieces; false when
// there is none.
bool replaceFirst(Pieces& pieces, const AddressTag& entry) {
  if (entry.tag.isEmpty()) return false;
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    if (!pieces[i].searchable) continue;
    const Piece piece = pieces[i];
    const qsizetype at = findTag(piece, entry.tag);
    if (at < 0) continue;
    // The text before the tag holds the piece's first '<' unless the tag starts there.
    pieces[i] = Piece{piece.text.first(at), true, piece.lt < at ? piece.lt : -1};
    pieces.insert(i + 1, Piece{QStringView(entry.value), false});
    pieces.insert(i + 2, searchablePiece(piece.text.sliced(at + entry.tag.size())));
    capPieces(pieces, kAddressLineLength);
    return true;
  }
  return false;
}

// Appends the line, cut to 200 characters and its tags replaced, to `out`.
void appendReplaced(QStringView line, QString& out) {
  // Each pass replaces the first remaining occurrence of every tag, in table
  // order; four passes replace up to four occurrences of a tag. Inserted
  // values are kept apart so they are never searched for tags.
  line = line.first(std::min(line.size(), qsizetype{kAddressLineLength}));
  if (!line.contains(QLatin1Char('<'))) {
    out += line;
    return;
  }
  Pieces pieces{searchablePiece(line)};
  const auto& table = tagTable();
  for (int pass = 0; pass < 4 && searchableHasLt(pieces); ++pass) {
    for (const AddressTag& entry : table) replaceFirst(pieces, entry);
  }
  for (const Piece& p : pieces) out += p.text;
}

// Calls `line` with each line of a template, split at CR LF, LF or CR.
template <typename F>
void forEachTemplateLine(QStringView templateText, F&& line) {
  qsizetype from = 0;
  const qsizetype n = templateText.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = templateText.at(i);
    if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
    line(templateText.sliced(from, i - from));
    if (c == QLatin1Char('\r') && i + 1 < n && templateText.at(i + 1) == QLatin1Char('\n')) ++i;
    from = i + 1;
  }
  line(templateText.sliced(from));
}

// The template line rendered into `out` (replaced, upper-cased when asked);
// false when it comes out blank and is dropped.
bool renderLine(QStringView line, bool upperCase, QString& out) {
  out.truncate(0);
  appendReplaced(line, out);
  // The copying form of toUpper(): the one working in place makes a lone
  // surrogate left at the end by the cut to 200 characters a U+FFFD.
  if (upperCase) out = std::as_const(out).toUpper();
  return !utility::IsBlankText(out);
}

QString fieldText(const dbe::Field* f) {
  if (!f) return QString();
  // A text field's value is decoded where it is stored, without a copy.
  if (const std::string* stored = f->storedText()) return QString::fromStdString(*stored);
  return QString::fromStdString(f->asString());
}

QString fieldText(const dbe::Cursor& row, const char* name) { return fieldText(row.findField(name)); }

// The contact fields an address is made of (ContactAddressFields()), and
// their places in that list.
constexpr const char* kSourceFieldNames[] = {"Company", "Salut", "FirstName", "LastName", "Honor", "Title", "Addr1",
                                             "Addr2",   "City",  "State",     "Zip",      "Country", "Dear"};
enum SourceField { kCompany, kSalut, kFirstName, kLastName, kHonor, kTitle, kAddr1, kAddr2, kCity, kState, kZip,
                   kCountry, kDear };
static_assert(kDear + 1 == kContactAddressFieldCount && std::size(kSourceFieldNames) == kContactAddressFieldCount);

AddressValues valuesOf(const std::array<const dbe::Field*, kContactAddressFieldCount>& f) {
  AddressValues v;
  v.company = fieldText(f[kCompany]);
  v.salutation = fieldText(f[kSalut]);
  v.fullName = ContactFullName(fieldText(f[kFirstName]), fieldText(f[kLastName]));
  v.honor = fieldText(f[kHonor]);
  v.title = fieldText(f[kTitle]);
  v.address1 = fieldText(f[kAddr1]);
  v.address2 = fieldText(f[kAddr2]);
  v.city = fieldText(f[kCity]);
  v.state = fieldText(f[kState]);
  v.zip = fieldText(f[kZip]);
  v.country = fieldText(f[kCountry]);
  v.dear = fieldText(f[kDear]);
  return v;
}

std::array<const dbe::Field*, kContactAddressFieldCount> findSourceFields(const dbe::Cursor& row) {
  std::array<const dbe::Field*, kContactAddressFieldCount> fields{};
  for (size_t i = 0; i < fields.size(); ++i) fields[i] = row.findField(kSourceFieldNames[i]);
  return fields;
}

}  // namespace

// ---- the tag table --------------------------------------------------------------

void SetAddressTags(const AddressValues& v, bool useSalutation, bool useHonor, const AddressLabels& labels) {
  QString name;
  if (useSalutation && !v.salutation.isEmpty()) name = v.salutation + QLatin1Char(' ');
  name += v.fullName;
  if (useHonor) name += QLatin1Char(' ') + v.honor;

  // The labels' tags are made again only when the labels change (a run
  // renders thousands of contacts with the same labels).
  static AddressLabels tagsOf;
  static std::array<QString, 4> labelTags;
  static bool made = false;
  if (!made || labels.city != tagsOf.city || labels.state != tagsOf.state || labels.zip != tagsOf.zip ||
      labels.country != tagsOf.country) {
    tagsOf = labels;
    labelTags = {AddressLabelTag(labels.city), AddressLabelTag(labels.state), AddressLabelTag(labels.zip),
                 AddressLabelTag(labels.country)};
    made = true;
  }
  static const QString company = QStringLiteral("<company>"), nameTag = QStringLiteral("<name>"),
                       title = QStringLiteral("<title>"), address1 = QStringLiteral("<address1>"),
                       address2 = QStringLiteral("<address2>"), dear = QStringLiteral("<dear>");
  const std::array<std::pair<const QString*, const QString*>, kAddressTagCount> entries = {{
      {&company, &v.company},
      {&nameTag, &name},
      {&title, &v.title},
      {&address1, &v.address1},
      {&address2, &v.address2},
      {&labelTags[0], &v.city},
      {&labelTags[1], &v.state},
      {&labelTags[2], &v.zip},
      {&labelTags[3], &v.country},
      {&dear, &v.dear},
  }};
  auto& table = tagTable();
  for (int i = 0; i < kAddressTagCount; ++i) {
    table[i].tag = entries[i].first->left(kAddressTagLength);
    table[i].value = entries[i].second->left(kAddressValueLength);
  }
}

AddressValues SampleAddressValues() {
  AddressValues v;
  v.company = QStringLiteral("Sample Company");
  v.salutation = QStringLiteral("Mr.");
  v.fullName = QStringLiteral("John Sample");
  v.honor = QStringLiteral("Ph.D.");
  v.title = QStringLiteral("Owner");
  v.address1 = QStringLiteral("123 Main Avenue");
  v.address2 = QStringLiteral("P.O. Box 4567");
  v.city = QStringLiteral("Springfield");
  v.state = QStringLiteral("IL");
  v.zip = QStringLiteral("62701");
  v.country = QStringLiteral("USA");
  v.dear = QStringLiteral("John");
  return v;
}

void SetSampleAddressTags(const AddressLabels& labels) {
  SetAddressTags(SampleAddressValues(), true, true, labels);
}

const std::array<AddressTag, kAddressTagCount>& AddressTagTable() { return tagTable(); }

QString ReplaceAddressTags(const QString& line) {
  if (!line.contains(QLatin1Char('<'))) return line.left(kAddressLineLength);
  QString out;
  appendReplaced(line, out);
  return out;
}

QStringList FillAddressMemo(const QStringList& lines, bool upperCase) {
  QStringList out;
  QString r;
  for (const QString& line : lines)
    if (renderLine(line, upperCase, r)) out << r;
  return out;
}

QString FillAddressMemo(const QString& templateText, bool upperCase) {
  // The kept lines joined with CR LF, written straight into one text.
  QString out, r;
  forEachTemplateLine(templateText, [&](QStringView line) {
    if (!renderLine(line, upperCase, r)) return;
    if (!out.isEmpty()) out += QLatin1String("\r\n");
    out += r;
  });
  return out;
}

void FillAddressMemo(const QString& templateText, dbe::Field& target, bool upperCase) {
  target.setAsString(FillAddressMemo(templateText, upperCase).toStdString());
}

// ---- address formats --------------------------------------------------------------

int AddressFormatOf(const QString& zip, const QString& country) {
  if (!utility::IsBlankText(country)) {
    const QString c = country.trimmed();
    if (utility::IsUsCountryName(c)) return kFormatUS;
    if (utility::IsCanadaCountryName(c)) return kFormatCanada;
    if (utility::IsUkCountryName(c)) return kFormatUK;
    return kFormatNone;
  }
  const QString z = zip.trimmed();
  if (utility::IsUsZipCode(z)) return kFormatUS;
  if (utility::IsCanadianPostalCode(z)) return kFormatCanada;
  return kFormatNone;
}

QString AddressLabelTag(const QString& label) {
  return (QLatin1Char('<') + label.toLower() + QLatin1Char('>')).left(kAddressTagLength);
}

QString AddressFormatField(int format) {
  static const char* const names[kAddressFormatCount] = {"FormatUS",    "FormatCanada", "FormatUK",
                                                         "FormatLatin", "FormatEurope", "FormatSpecial"};
  if (format < 0 || format >= kAddressFormatCount) return QString();
  return QLatin1String(names[format]);
}

// ---- rendering a contact ----------------------------------------------------------

AddressSettings AddressSettings::read(const dbe::Cursor& row) {
  AddressSettings s;
  auto flag = [&](const char* name, bool& out) {
    if (const dbe::Field* f = row.findField(name)) out = !f->isNull() && f->asBoolean();
  };
  auto label = [&](const char* name, QString& out) {
    if (const dbe::Field* f = row.findField(name)) out = utility::TrimRightText(QString::fromStdString(f->asString()));
  };
  if (const dbe::Field* f = row.findField("FormatWhich")) s.formatWhich = f->isNull() ? 0 : static_cast<int>(f->asInteger());
  flag("FormatSalut", s.useSalutation);
  flag("FormatHonor", s.useHonor);
  flag("FormatAsk", s.askFormat);
  flag("Flag2", s.upperCase);
  label("lblCity", s.labels.city);
  label("lblState", s.labels.state);
  label("lblZip", s.labels.zip);
  label("lblCountry", s.labels.country);
  for (int i = 0; i < kAddressFormatCount; ++i)
    s.templates[i] = fieldText(row, AddressFormatField(i).toLatin1().constData());
  return s;
}

QString ContactFullName(const QString& firstName, const QString& lastName) {
  QString name;
  if (!utility::IsBlankText(firstName)) name = firstName + QLatin1Char(' ');
  if (!utility::IsBlankText(lastName)) name += lastName;
  return name;
}

const std::vector<std::string>& ContactAddressFields() {
  static const std::vector<std::string> names(std::begin(kSourceFieldNames), std::end(kSourceFieldNames));
  return names;
}

AddressValues ContactAddressValues(const dbe::Cursor& row) { return valuesOf(findSourceFields(row)); }

int ChooseAddressFormat(const AddressSettings& s, const AddressValues& v, const AskAddressFormat& ask) {
  if (s.formatWhich >= 1) return s.formatWhich;
  const int guessed = AddressFormatOf(v.zip, v.country);
  if (guessed >= 0) return guessed;
  if (s.askFormat && ask) return ask(v.city, v.state, v.zip, v.country);
  return s.formatWhich;
}

QString RenderAddress(const AddressSettings& s, const AddressValues& v, int format, bool* rendered) {
  const bool known = format >= 0 && format < kAddressFormatCount;
  if (rendered) *rendered = known;
  if (!known) return QString();
  SetAddressTags(v, s.useSalutation, s.useHonor, s.labels);
  return FillAddressMemo(s.templates[format], s.upperCase);
}

bool RenderContactAddress(dbe::Cursor& row, const AddressSettings& s, std::string_view targetField,
                          const AskAddressFormat& ask) {
  return RenderContactAddress(row, s, {targetField}, ask);
}

bool RenderContactAddress(dbe::Cursor& row, const AddressSettings& s,
                          std::initializer_list<std::string_view> targetFields, const AskAddressFormat& ask) {
  return ContactAddressRenderer(row, s, targetFields).render(ask);
}

ContactAddressRenderer::ContactAddressRenderer(dbe::Cursor& contactRow, const AddressSettings& settings,
                                               std::vector<std::string_view> targetFields)
    : row_(contactRow), settings_(settings), sources_(findSourceFields(contactRow)) {
  for (std::string_view name : targetFields) targets_.emplace_back(std::string(name), contactRow.findField(name));
}

bool ContactAddressRenderer::render(const AskAddressFormat& ask) {
  if (targets_.empty()) return false;
  const AddressValues v = valuesOf(sources_);
  const int format = ChooseAddressFormat(settings_, v, ask);
  bool known = false;
  const QString text = RenderAddress(settings_, v, format, &known);
  if (!known) return false;
  const std::string stored = text.toStdString();
  for (const auto& [name, field] : targets_) {
    dbe::Field& target = field ? *field : row_.fieldByName(name);   // FieldNotFound
    target.clear();
    target.setAsString(stored);
  }
  return true;
}

}  // namespace common
