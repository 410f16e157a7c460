/*
 * Decides whether Quick Setup should open. An unfinished Quick Setup record in the data folder
 * means yes. Otherwise an existing settings file means no. Failing both, the answer is yes only
 * when DATABASE.DB holds the two sample rows in order and SETTINGS.DB has no matching backup date.
 */
#include "core/windows/Virgin.h"

#include "core/Common.h"
#include "core/OpRecord.h"
#include "core/Utility.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"

#include <QDate>
#include <QFileInfo>

namespace virgin {
namespace {
const char* const kSample1 = "Sample Health Club Database (delete)";
const char* const kSample2 = "Sample Leads Database (delete)";
constexpr int kDescriptionWidth = 80;

bool isSample(dbe::Cursor& databases, const char* description) {
  // Only the first 80 characters of each text are compared, with case ignored.
  const QString text = QString::fromStdString(databases.fieldByName("Description").asString());
  return text.left(kDescriptionWidth).compare(QString::fromLatin1(description).left(kDescriptionWidth),
                                              Qt::CaseInsensitive) == 0;
}
}  // namespace

bool QuickSetupUnfinished(const QString& dataDir) {
  // An empty folder name gives false without searching for records.
  if (dataDir.isEmpty()) return false;
  // One actionable record is enough.
  for (const oprecord::Record& r : oprecord::orphaned(dataDir, QString::fromLatin1(kQuickSetupRecordKind)))
    if (r.actionable()) return true;
  return false;
}

bool IsFirstRun(dbe::Cursor& tblDatabase, dbe::Cursor& tblSettings) {
  if (QuickSetupUnfinished(QString::fromStdString(tblDatabase.database().physicalPath()))) return true;
  if (QFileInfo::exists(utility::SettingsFilePath())) return false;

  if (!tblDatabase.isOpen()) tblDatabase.open(dbe::OpenMode::Shared);
  // Exactly two rows, and their order matters: the first must be the health club sample, the
  // second the leads sample.
  if (common::TableRecordCount(tblDatabase) != 2) return false;
  tblDatabase.first();
  if (!isSample(tblDatabase, kSample1)) return false;
  tblDatabase.next();
  if (!isSample(tblDatabase, kSample2)) return false;

  if (!tblSettings.isOpen()) tblSettings.open(dbe::OpenMode::Shared);
  const dbe::Field& backup = tblSettings.fieldByName("DateBackup");
  // A null DateBackup counts as no backup, so this is a first run.
  return backup.isNull() || backup.asDate().day != utility::dayOfDate(common::Today());
}

}  // namespace virgin
