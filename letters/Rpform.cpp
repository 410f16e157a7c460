/*
 * Keeps one loaded report definition in the process-wide reportDefinition and reads definition
 * files into a reportstruct. A load fills a local record that starts from the blank template,
 * reads the header lines and then each field entry, and copies the record into its target only
 * after the file closes without error, so a failed load leaves the target as it was. The global
 * Load allocates the record on first use. The global Reset does nothing until a record exists.
 */
#include "letters/Rpform.h"

#include "core/Files.h"

#include <new>

namespace rpform {

std::unique_ptr<reportstruct> reportDefinition;

namespace {

// A whole number with optional blanks around it.
bool readInteger(const QString& text, int& value) {
  // value is written only on success, so the caller keeps its earlier value on failure: " 42 "
  // gives 42 and true, while "4x" returns false and leaves value untouched.
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  if (ok) value = v;
  return ok;
}

// A header or table line that must hold a whole number: a message naming
// the line, and the load fails.
bool badNumber(files::FileObject& file, const QString& what, const QString& text) {
  // Closes the file before the message box. It always returns false, so callers can end a load
  // with `return badNumber(...)`.
  file.Close();
  files::ShowFileError(QStringLiteral("The ") + file.kind + QStringLiteral(" called ") + file.name +
                       QStringLiteral(" holds \"") + text + QStringLiteral("\" where its ") + what +
                       QStringLiteral(" should be a whole number."));
  return false;
}

}  // namespace

bool AllocReportDefinition() {
  try {
    reportDefinition = std::make_unique<reportstruct>();
  } catch (const std::bad_alloc&) {
    // Leaves the pointer null after a failed allocation, so the global Reset stays a no-op and the
    // global Load tries to allocate again.
    reportDefinition.reset();
    return false;
  }
  // Reset touches only the fields and the two flags, so width is cleared here. title, type,
  // eventKind and count keep their constructed defaults.
  reportDefinition->width = 0;
  ResetReportDefinition(*reportDefinition);
  return true;
}

void ResetReportDefinition(reportstruct& definition) {
  // Every entry, including entry 0, becomes a copy of a default layoutstruct whose table is 2.
  // Blank entries therefore set neither has-flag.
  definition.fields[0] = layoutstruct();
  for (int n = 1; n <= kMaxFields; ++n) definition.fields[n] = definition.fields[0];
  definition.hasContactFields = false;
  definition.hasEventFields = false;
}

void ResetReportDefinition() {
  if (reportDefinition) ResetReportDefinition(*reportDefinition);
}

bool LoadReportDefinition(const QString& fileName, reportstruct& into) {
  files::FileObject file(fileName, QString::fromLatin1(kReportFileKind));
  if (!file.Assign() || !file.Reset()) {
    file.Close();
    return false;
  }
  // Read into a local record so that any early return leaves `into` unchanged.
  reportstruct r;
  ResetReportDefinition(r);
  QString widthText, countText;
  if (!file.ReadLn(r.title) || !file.ReadLn(r.type) || !file.ReadLn(r.eventKind) || !file.ReadLn(widthText) ||
      !file.ReadLn(countText))
    return false;
  // A blank or all-space width becomes 75 and a blank count becomes 0. Any other text must parse,
  // or the load fails with a message.
  if (widthText.trimmed().isEmpty()) widthText = QStringLiteral("75");
  if (countText.trimmed().isEmpty()) countText = QStringLiteral("0");
  if (!readInteger(widthText, r.width)) return badNumber(file, QStringLiteral("report width"), widthText);
  if (!readInteger(countText, r.count)) return badNumber(file, QStringLiteral("number of fields"), countText);

  // usedFields clamps the entries read. A count of 40 reads 30 entries but stores 40, and a
  // negative count reads none.
  for (int n = 1; n <= r.usedFields(); ++n) {
    layoutstruct& f = r.fields[n];
    QString tableText, lineText, startText, endText;
    if (!file.ReadLn(tableText)) return false;
    // A table outside 0–255 is fatal. A bad line falls back to 1 and a bad start or end to 0
    // without a message.
    if (!readInteger(tableText, f.table) || f.table < 0 || f.table > 255)
      return badNumber(file, QStringLiteral("table of field %1").arg(n), tableText);
    if (!file.ReadLn(f.prefix) || !file.ReadLn(f.suffix) || !file.ReadLn(f.heading) || !file.ReadLn(f.fieldName) ||
        !file.ReadLn(lineText) || !file.ReadLn(startText) || !file.ReadLn(endText) || !file.ReadLogical(f.Totals) ||
        !file.ReadLogical(f.Count) || !file.ReadLogical(f.Averages) || !file.ReadLogical(f.Largest) ||
        !file.ReadLogical(f.Smallest))
      return false;
    if (!readInteger(lineText, f.line) || f.line < 0 || f.line > 255) f.line = 1;
    if (!readInteger(startText, f.start)) f.start = 0;
    if (!readInteger(endText, f.end)) f.end = 0;
    // Tables 2 to 255 pass the check but set neither flag.
    if (f.table == 0) r.hasContactFields = true;
    if (f.table == 1) r.hasEventFields = true;
  }
  if (!file.Close()) return false;
  into = std::move(r);
  return true;
}

bool LoadReportDefinition(const QString& fileName) {
  if (!reportDefinition && !AllocReportDefinition()) return false;
  return LoadReportDefinition(fileName, *reportDefinition);
}

void FreeReportDefinition() { reportDefinition.reset(); }

}  // namespace rpform
