// The field mapping of an import run and its specification (.IMP) file.
#include "core/Common.h"
#include "core/Globals.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "import/Accept.h"
#include "import/Diskspc.h"
#include "import/Files.h"
#include "import/Impgen.h"
#include "platform/sys/Paths.h"

#include <QDateTime>

#include <algorithm>

namespace obimport {

// Indexed by source field number from 1, with element 0 unused; each entry is either a contact
// field name in the schema's spelling or a pseudo-field code.
std::array<QString, kMaxSourceFields + 1> ImportMapping;
// Element 0 holds the two-digit year pivot (0 to 80 when loaded). Elements 1 and up hold a date
// format code from 1 to 12, or -1 for none.
std::array<int, kMaxSourceFields + 1> DateCodes;
// Indexed by contact field position, not by source field: 1 marks a field mapped directly, 2 a
// field filled by a pseudo-field.
std::array<int, kMaxSourceFields + 1> FieldUseMarks;
std::array<bool, 9> PseudoFieldFlags;
QString SpecFilePath;
bool SpecLoaded = false;
QString TargetDB;
std::array<QString, 9> PseudoFieldCaptions;

namespace {

constexpr int kTargetChars = 20;
constexpr int kSpecLines = 1 + kMaxSourceFields + 1 + kMaxSourceFields;  // 422
constexpr double kLowDiskBytes = 10000;

// Index 0 is empty so that a pseudo-field's number is its index; PseudoFieldNumber starts at 1, so
// no target ever matches that entry.
const char* const kPseudoCodes[9] = {"",          "x1notused",       "x2firstlast", "x3lastfirst", "x4citystate",
                                     "x5citystatezip", "x6middleinitial", "x7zipsuffix", "x8addr1&2"};

std::vector<dbe::FieldDef>& contactFields() {
  // Filled from the stored schema on first use; UseContactFields replaces it with the fields of an
  // open table.
  static std::vector<dbe::FieldDef> fields = tables::tableSchema(tables::kContact).fields;
  return fields;
}

// The CONTACT.DB fields a pseudo-field fills.
QStringList derivedFields(int pseudo) {
  switch (pseudo) {
    case 2:
    case 3: return {QStringLiteral("FirstName"), QStringLiteral("LastName")};
    case 4: return {QStringLiteral("City"), QStringLiteral("State")};
    case 5: return {QStringLiteral("City"), QStringLiteral("State"), QStringLiteral("Zip")};
    case 8: return {QStringLiteral("Addr1"), QStringLiteral("Addr2")};
    default: return {};
  }
}

}  // namespace

QString PseudoFieldCode(int number) {
  return number >= 1 && number <= 8 ? QLatin1String(kPseudoCodes[number]) : QString();
}

int PseudoFieldNumber(const QString& target) {
  for (int n = 1; n <= 8; ++n) {
    if (target == QLatin1String(kPseudoCodes[n])) return n;
  }
  return 0;
}

void UseContactFields(const std::vector<dbe::FieldDef>& fields) { contactFields() = fields; }

const std::vector<dbe::FieldDef>& ContactFields() { return contactFields(); }

int ContactFieldPosition(const QString& name, bool caseSensitive) {
  const auto& fields = contactFields();
  for (size_t i = 0; i < fields.size(); ++i) {
    if (QString::compare(QString::fromStdString(fields[i].name), name,
                         caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void LoadPseudoFieldCaptions() {
  PseudoFieldCaptions = {QString(),
                         QStringLiteral("(Not used)"),
                         QStringLiteral("(First & Last)"),
                         QStringLiteral("(Last & First)"),
                         QStringLiteral("(City & State)"),
                         QStringLiteral("(City, State & Zip)"),
                         QStringLiteral("(Middle Initial)"),
                         QStringLiteral("(Zip Suffix)"),
                         QStringLiteral("(Address 1 & 2)")};
}

void ResetMapping() {
  LoadPseudoFieldCaptions();
  SeedRandom(static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch()));
  for (QString& m : ImportMapping) m.clear();
  // -1 means no date code; element 0 gets the default pivot instead.
  DateCodes.fill(-1);
  DateCodes[0] = kDefaultPivot;
  FieldUseMarks.fill(0);
  PseudoFieldFlags.fill(false);
}

void MarkContactFieldDerived(const QString& name) {
  const int pos = ContactFieldPosition(name, true);
  if (pos < 0) {
    utility::ShowErrorBox(QStringLiteral("could not find the %1 field in the database").arg(name));
    return;
  }
  if (pos <= kMaxSourceFields) FieldUseMarks[pos] = 2;
}

bool MarkMappedField(const QString& target) {
  // Empty targets, and any text beginning with x, count as accepted without a mark, whether or not
  // the text is a known pseudo-field code.
  if (target.isEmpty() || target.startsWith(QLatin1Char('x'))) return true;
  const int pos = ContactFieldPosition(target, false);
  if (pos < 0) return false;
  if (pos <= kMaxSourceFields) FieldUseMarks[pos] = 1;
  return true;
}

void AssignSourceField(int i, const QString& target) {
  if (i < 1 || i > kMaxSourceFields) return;
  ImportMapping[i] = target;
  // For a pseudo-field, the contact fields it fills are marked as derived. x1notused fills none
  // and sets no flag, while codes 6 and 7 set their flag with nothing marked.
  if (const int pseudo = PseudoFieldNumber(target)) {
    for (const QString& field : derivedFields(pseudo)) MarkContactFieldDerived(field);
    if (pseudo >= 2) PseudoFieldFlags[pseudo] = true;
    return;
  }
  const int pos = ContactFieldPosition(target, false);
  // A known name is stored in the schema's spelling, so "firstname" becomes "FirstName"; an
  // unknown target is kept as given and left unmarked.
  if (pos >= 0) ImportMapping[i] = QString::fromStdString(contactFields()[pos].name);
  MarkMappedField(target);
}

bool LoadImpSpec(const QString& path) {
  FileObject f(path, QStringLiteral("specification file"));
  if (!f.Assign() || !f.Reset() || f.status != FileObject::kBound) {
    f.Close();
    return false;
  }
  QStringList lines;
  while (lines.size() < kSpecLines && !f.Eof()) lines << ReadSourceLine(f);
  const bool readOk = f.status == FileObject::kBound;
  f.Close();
  if (!readOk) return false;

  bool ok = false;
  const int type = lines.value(0).trimmed().toInt(&ok);
  if (!ok || type < kOneFieldPerLine || type > kParadoxTable) {
    utility::ShowErrorBox(QStringLiteral("The import specification file %1 cannot be used: its first line must be "
                                         "the kind of source, a number from 0 to 3.")
                              .arg(path));
    return false;
  }

  // Every value is checked before the mapping changes; what a short file
  // lacks stays unmapped, with no date code and the default pivot.
  std::array<QString, kMaxSourceFields + 1> mapping;
  QStringList unknown;
  for (int i = 1; i <= kMaxSourceFields; ++i) {
    // Only the first 20 characters of a target line count, and blanks are then trimmed.
    const QString target = lines.value(i).left(kTargetChars).trimmed();
    if (target.isEmpty()) continue;
    if (target.startsWith(QLatin1Char('x'))) {
      if (PseudoFieldNumber(target) != 0) {
        mapping[i] = target;
      } else {
        unknown << target;
      }
      continue;
    }
    const int pos = ContactFieldPosition(target, false);
    if (pos < 0) {
      unknown << target;
    } else {
      mapping[i] = QString::fromStdString(contactFields()[pos].name);
    }
  }
  std::array<int, kMaxSourceFields + 1> codes;
  for (int i = 0; i <= kMaxSourceFields; ++i) {
    bool isNumber = false;
    const int value = lines.value(1 + kMaxSourceFields + i).trimmed().toInt(&isNumber);
    if (i == 0) {
      // A pivot outside 0 to 80, or one that is not a number, falls back to the default. Date
      // codes outside 1 to 12, the range ParseDate accepts, become -1.
      codes[0] = isNumber && value >= 0 && value <= 80 ? value : kDefaultPivot;
    } else {
      codes[i] = isNumber && value >= 1 && value <= 12 ? value : -1;
    }
  }

  SourceType = type;
  ImportMapping = mapping;
  DateCodes = codes;
  // Marks are added to whatever FieldUseMarks already holds, which is why startImport resets the
  // mapping first. SourceFieldCount rises to the highest mapped field, so targets on fields 1, 2
  // and 7 make it at least 7.
  for (int i = 1; i <= kMaxSourceFields; ++i) {
    if (ImportMapping[i].isEmpty()) continue;
    SourceFieldCount = std::max(SourceFieldCount, i);
    MarkMappedField(ImportMapping[i]);
  }
  SpecLoaded = true;
  // Unknown targets are reported, but the rest of the specification still loads and the result is
  // true.
  if (!unknown.isEmpty()) {
    utility::ShowErrorBox(QStringLiteral("The import specification file %1 names %2, which the contact table does "
                                         "not have. Those source fields will not be imported.")
                              .arg(path, unknown.join(QStringLiteral(", "))));
  }
  return true;
}

QString DefaultSpecFilePath() { return sys::joinPath(sys::programDir(), QStringLiteral("IMPORT.IMP")); }

bool SaveImpSpec() {
  const QString data = common::AliasPath(QLatin1String(globals::kAlias));
  if (!data.isEmpty() && FreeBytesOnDrive(data) < kLowDiskBytes) {
    utility::ShowErrorBox(QStringLiteral("Disk space less then 5k. IMP file will not be saved."));
    return false;
  }
  // Without a chosen path, the specification is saved to IMPORT.IMP in the program folder.
  const QString path = SpecFilePath.isEmpty() ? DefaultSpecFilePath() : SpecFilePath;
  FileObject f(path, QStringLiteral("New import specification file"));
  if (!f.Assign() || !f.Rewrite()) {
    f.Close();
    return false;
  }
  bool ok = f.WriteInt(SourceType);
  // Writing stops at the first failure; the order matches what LoadImpSpec reads: the kind, the
  // targets, then the pivot and date codes.
  for (int i = 1; ok && i <= kMaxSourceFields; ++i) ok = f.WriteStr(ImportMapping[i]);
  for (int i = 0; ok && i <= kMaxSourceFields; ++i) ok = f.WriteInt(DateCodes[i]);
  if (!ok) {
    f.Close();
    return false;
  }
  // The result of Close is the result of the save.
  return f.Close();
}

}  // namespace obimport
