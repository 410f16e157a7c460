/*
 * Maps a contact field name to the caption shown for it, and tells which self-filled fields to
 * hide at a given level. FieldCaption runs three passes, each able to override the last:
 * user-field names take a trimmed label from the database row, address names take a label from the
 * settings row, and three fixed names get fixed words. Read failures, including a null cursor, are
 * caught, so the caption falls back instead of throwing.
 */
#include "core/Alias.h"

#include "core/Utility.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"

#include <QStringList>

#include <stdexcept>
#include <utility>

namespace alias {

namespace {

// The label is cut to this length before right-trimming, so only blanks within the first 40
// characters are dropped.
constexpr int kLabelLength = 40;

// The 31 names whose captions the user sets per logical database.
bool isUserFieldName(const QString& name) {
  // Built once on first use: 10 + 10 + 5 + 5 numbered names plus Category make 31, matched without
  // case.
  static const QStringList names = [] {
    QStringList out;
    const std::pair<const char*, int> stems[] = {{"User", 10}, {"Date", 10}, {"Num", 5}, {"Money", 5}};
    for (const auto& [stem, count] : stems)
      for (int i = 1; i <= count; ++i) out << QLatin1String(stem) + QString::number(i);
    out << QStringLiteral("Category");
    return out;
  }();
  return names.contains(name, Qt::CaseInsensitive);
}

// The text of a field of the row; throws when the row cannot be read.
QString readText(const dbe::Cursor* row, const QString& field) {
  if (!row) throw std::runtime_error("no row");
  return QString::fromStdString(row->fieldByName(field.toStdString()).asString());
}

}  // namespace

QString FieldCaption(const QString& fieldName, const dbe::Cursor* databaseRow, const dbe::Cursor* settingsRow) {
  QString caption = fieldName;

  if (isUserFieldName(fieldName)) {
    try {
      const QString label = utility::TrimRightText(readText(databaseRow, fieldName).left(kLabelLength));
      // A blank label leaves the field's own name in place.
      if (!label.isEmpty()) caption = label;
    } catch (const std::exception&) {
      // No such label: the field keeps its own name.
    }
  }

  static const char* const addressFields[][2] = {{"Zip", "LblZip"},         {"State", "LblState"},
                                                 {"City", "LblCity"},       {"Country", "LblCountry"},
                                                 {"Assistant", "LblAssistant"}};
  for (const auto& pair : addressFields) {
    if (fieldName.compare(QLatin1String(pair[0]), Qt::CaseInsensitive) != 0) continue;
    try {
      // An empty label still replaces the name, and a failed read clears the caption to empty.
      caption = utility::TrimRightText(readText(settingsRow, QLatin1String(pair[1])));
    } catch (const std::exception&) {
      caption.clear();
    }
  }

  // Field names compare without case, as the table engine's do: report
  // definitions spell them "CUSTOMID" or "customid" alike.
  const auto is = [&](const char* name) { return fieldName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
  // Checked last, so these fixed words override any label set above.
  if (is("Memo")) caption = QStringLiteral("Description");
  else if (is("customid")) caption = QStringLiteral("Contacts");
  else if (is("eventdatetime")) caption = QStringLiteral("Date/Time");
  return caption;
}

bool IsHiddenField(const QString& name, int level) {
  struct Hidden {
    const char* name;
    int level;
  };
  static constexpr Hidden kHidden[] = {
      {"DB", 0},          {"Recno", 0},       {"MailAddr", 0},    {"SecondAddr", 0},   {"Marked", 1},
      {"DateAdded", 1},   {"TimeAdded", 1},   {"WhoAdded", 1},    {"DateChanged", 1},  {"TimeChanged", 1},
      {"WhoChanged", 1},  {"Category", 0},    {"LastLetterName", 0}, {"LastLetterNo", 0}};
  for (const Hidden& h : kHidden) {
    // Exact, case-sensitive match. For example, "Marked" (level 1) is hidden when asked with 2 (1
    // < 2) but shown when asked with 1.
    if (name == QLatin1String(h.name)) return h.level < level;
  }
  return false;
}

}  // namespace alias
