/*
 * Maps the 86 merge field names to values for the current contact and substitutes them into text.
 * A fixed table pairs each name with a Kind, and valueOf turns an entry into text by reading the
 * contact cursor or the clock. ReplaceMergeMarkers scans a text for markers and asks a callback
 * for each name. ReplaceMergeFields and MergeFieldsRead both run on that one scan: the first
 * inserts values, the second only collects the contact fields the markers would read. A dbe::Error
 * raised while finding or reading a field yields blank text or zero instead of propagating.
 */
#include "letters/Mmfields.h"

#include "core/Common.h"
#include "core/Utility.h"
#include "letters/Mmglobal.h"
#include "platform/dbe/Dbe.h"

#include <QDateTime>
#include <QLocale>

#include <iterator>

namespace mmfields {
namespace {

// For kPlain, kMultiLine and kMoney the caption is also the field read; the other kinds read fixed
// fields or the clock.
struct MergeField {
  const char* caption;   // also the contact field read by the kinds that read one
  Kind kind;
};

// Positions 1 to 86, in order.
constexpr MergeField kFields[] = {
    {"FirstName", kPlain},  {"LastName", kPlain},   {"Dear", kPlain},       {"Salut", kPlain},
    {"Honor", kPlain},      {"Title", kPlain},      {"Company", kPlain},    {"Addr1", kPlain},
    {"Addr2", kPlain},      {"City", kPlain},       {"State", kPlain},      {"Zip", kPlain},
    {"Country", kPlain},    {"Category", kPlain},   {"Assistant", kPlain},  {"MailAddr", kMultiLine},
    {"SecondAddr", kMultiLine},
    {"Phone1", kPlain},     {"PhExt1", kPlain},     {"PhDesc1", kPlain},    {"Phone2", kPlain},
    {"PhExt2", kPlain},     {"PhDesc2", kPlain},    {"Phone3", kPlain},     {"PhExt3", kPlain},
    {"PhDesc3", kPlain},    {"Phone4", kPlain},     {"PhExt4", kPlain},     {"PhDesc4", kPlain},
    {"Phone5", kPlain},     {"PhExt5", kPlain},     {"PhDesc5", kPlain},    {"Phone6", kPlain},
    {"PhExt6", kPlain},     {"PhDesc6", kPlain},    {"Phone7", kPlain},     {"PhExt7", kPlain},
    {"PhDesc7", kPlain},    {"Phone8", kPlain},     {"PhExt8", kPlain},     {"PhDesc8", kPlain},
    {"Fax1", kPlain},       {"FaxExt1", kPlain},    {"Fax2", kPlain},       {"FaxExt2", kPlain},
    {"Email1", kPlain},     {"EmailExt1", kPlain},  {"Email2", kPlain},     {"EmailExt2", kPlain},
    {"Email3", kPlain},     {"EmailExt3", kPlain},
    {"User1", kPlain},      {"User2", kPlain},      {"User3", kPlain},      {"User4", kPlain},
    {"User5", kPlain},      {"User6", kPlain},      {"User7", kPlain},      {"User8", kPlain},
    {"User9", kPlain},      {"User10", kPlain},
    {"Date1", kPlain},      {"Date2", kPlain},      {"Date3", kPlain},      {"Date4", kPlain},
    {"Date5", kPlain},      {"Date6", kPlain},      {"Date7", kPlain},      {"Date8", kPlain},
    {"Date9", kPlain},      {"Date10", kPlain},
    {"Num1", kPlain},       {"Num2", kPlain},       {"Num3", kPlain},       {"Num4", kPlain},
    {"Num5", kPlain},
    {"Money1", kMoney},     {"Money2", kMoney},     {"Money3", kMoney},     {"Money4", kMoney},
    {"Money5", kMoney},
    {"CSZ", kCityStateZip}, {"FirstLast", kFirstLast}, {"Date", kDate},     {"Time", kTime},
    {"LongDate", kLongDate},
};
// Adding or removing an entry breaks the build, because positions are stored by index.
static_assert(std::size(kFields) == 86, "the merge field positions are a stored format");

// Positions are 1-based: 1 gives FirstName, 86 gives LongDate, and 0 or 87 gives nullptr.
const MergeField* fieldAt(int position) {
  return position >= 1 && position <= MergeFieldCount() ? &kFields[position - 1] : nullptr;
}

// The contact's field, blank when it cannot be read.
const dbe::Field* contactField(const dbe::Cursor* contact, const char* name) {
  // A null, closed or empty cursor returns before findField is reached, and errors from these
  // checks are caught too.
  try {
    if (!contact || !contact->isOpen() || contact->isEmpty()) return nullptr;
    return contact->findField(name);
  } catch (const dbe::Error&) {
    return nullptr;
  }
}

QString fieldText(const dbe::Cursor* contact, const char* name) {
  const dbe::Field* f = contactField(contact, name);
  return f ? QString::fromStdString(f->asString()) : QString();
}

// A missing field, a null value or a failed conversion all give 0.0, so a kMoney field shows a
// zero amount rather than blank.
double fieldAmount(const dbe::Cursor* contact, const char* name) {
  const dbe::Field* f = contactField(contact, name);
  try {
    return f && !f->isNull() ? f->asFloat() : 0.0;
  } catch (const dbe::Error&) {
    return 0.0;
  }
}

QString valueOf(const dbe::Cursor* contact, const MergeField& field) {
  switch (field.kind) {
    case kPlain: return fieldText(contact, field.caption);
    case kMultiLine: {
      const QString text = fieldText(contact, field.caption);
      // For example, "12 Main St\r\nApt 4" holds one carriage return, so two blanks are appended.
      return text + QString(2 * text.count(QLatin1Char('\r')), QLatin1Char(' '));
    }
    case kCityStateZip:
      return fieldText(contact, "City") + QStringLiteral(", ") + fieldText(contact, "State") + QStringLiteral("  ") +
             fieldText(contact, "Zip");
    case kFirstLast: return fieldText(contact, "FirstName") + QLatin1Char(' ') + fieldText(contact, "LastName");
    case kDate: return common::Today().toString(utility::ShortDateFormat());
    case kTime: return common::Now().time().toString(utility::LongTimeFormat());
    case kLongDate: return QLocale().toString(common::Today(), QLocale::LongFormat);
    case kMoney: return QLocale().toCurrencyString(fieldAmount(contact, field.caption));
  }
  // Reached only for a kind value outside the enum.
  return {};
}

const QLatin1String kOpen("{{");
const QLatin1String kClose("}}");
// Because names are cut to this length before lookup, a longer name never matches and gives the
// error text with the cut name.
constexpr int kNameLimit = 80;

}  // namespace

int MergeFieldCount() { return static_cast<int>(std::size(kFields)); }

QString MergeFieldCaption(int position) {
  const MergeField* f = fieldAt(position);
  return f ? QString::fromLatin1(f->caption) : QString();
}

QString MergeFieldFieldName(int position) { return MergeFieldCaption(position); }

int MergeFieldKind(int position) {
  const MergeField* f = fieldAt(position);
  return f ? f->kind : kPlain;
}

// Searches the table linearly without regard to case, and the first matching caption wins.
QString MergeFieldValue(const dbe::Cursor* contact, const QString& name) {
  for (const MergeField& field : kFields) {
    if (name.compare(QLatin1String(field.caption), Qt::CaseInsensitive) == 0) return valueOf(contact, field);
  }
  return QStringLiteral(" Error: %1 ??").arg(name);
}

QString MergeFieldValue(const QString& name) { return MergeFieldValue(mmglobal::MainWindowCursors().contact, name); }

// Walks the text: finds "{{", then the first "}}" after it, copies the text before the marker,
// appends the callback's value and continues after the "}}". Example: in "Hi {{FirstName}}!", the
// open is at 3 and the close at 14, so the name is "firstname" and the result is "Hi " + value +
// "!". A "{{" inside a marker becomes part of the name.
QString ReplaceMergeMarkers(const QString& text, const std::function<QString(const QString& name)>& valueOf) {
  QString result;
  qsizetype from = 0;
  for (;;) {
    const qsizetype open = text.indexOf(kOpen, from);
    const qsizetype close = open < 0 ? -1 : text.indexOf(kClose, open + kOpen.size());
    if (close < 0) break;
    const QString name = text.mid(open + kOpen.size(), close - open - kOpen.size()).toLower().left(kNameLimit);
    result += QStringView(text).mid(from, open - from);
    result += valueOf(name);
    from = close + kClose.size();
  }
  // from stays 0 only when no marker was found, so the input is returned as it stands.
  if (from == 0) return text;
  result += QStringView(text).mid(from);
  return result;
}

QString ReplaceMergeFields(const dbe::Cursor* contact, const QString& text) {
  return ReplaceMergeMarkers(text, [contact](const QString& name) { return MergeFieldValue(contact, name); });
}

QString ReplaceMergeFields(const QString& text) {
  return ReplaceMergeFields(mmglobal::MainWindowCursors().contact, text);
}

// Runs the marker scan only for its callbacks and discards the text, since the callback returns
// empty. Clock kinds and unknown names add nothing. Example: "{{CSZ}} {{City}}" gives City, State,
// Zip.
std::vector<std::string> MergeFieldsRead(const QString& text) {
  std::vector<std::string> out;
  // Removes duplicates by a linear search, keeping each name at its first appearance.
  auto add = [&out](const char* name) {
    for (const std::string& n : out)
      if (n == name) return;
    out.emplace_back(name);
  };
  ReplaceMergeMarkers(text, [&](const QString& name) {
    for (const MergeField& field : kFields) {
      if (name.compare(QLatin1String(field.caption), Qt::CaseInsensitive) != 0) continue;
      switch (field.kind) {
        case kCityStateZip:
          for (const char* f : {"City", "State", "Zip"}) add(f);
          break;
        case kFirstLast:
          for (const char* f : {"FirstName", "LastName"}) add(f);
          break;
        case kDate:
        case kTime:
        case kLongDate: break;
        default: add(field.caption); break;
      }
      break;
    }
    return QString();
  });
  return out;
}

}  // namespace mmfields
