/*
 * Leaves a note record of the kind kRecordKind after a table rebuild has moved rows out, and turns
 * such notes into a message at the next start. Leave stores the counts and file names of Moved
 * through oprecord::leaveNote. TakeNotes collects the orphaned notes under the folder's record
 * lock, turns each into text with told, and removes it with finish. StartMessage finds the data
 * folder from the session's database and wraps the notes in a heading and a closing line.
 */
#include "core/RepairNote.h"

#include "core/Globals.h"
#include "core/OpRecord.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Session.h"

#include <QJsonObject>

#include <exception>

namespace repairnote {
namespace {

const char* const kHeading = "The repair program moved rows out of a table when it rebuilt it:";
const char* const kMovedRows = "%1: %2 rows were moved out of the table and are not in it now.";
const char* const kKeyViolRows = "  %1 rows whose key another row holds are in %2";
const char* const kProblemRows = "  %1 rows that could not be read whole are in %2";
const char* const kLookAt = "The tables hold only the rows that were kept; the files named keep the others.";

QString tr(const char* text) { return QString::fromUtf8(text); }

QString told(const oprecord::Record& record) {
  const QJsonObject& s = record.state;
  const QString table = s.value(QStringLiteral("table")).toString();
  // toInteger gives 0 when the key is missing or is not an integral number, so a missing count
  // counts as none moved.
  const qint64 keyViolations = s.value(QStringLiteral("keyViolations")).toInteger();
  const qint64 problemRows = s.value(QStringLiteral("problemRows")).toInteger();
  // A note with no table, a negative count or nothing moved yields no text. With 3 key violations
  // and 2 problem rows, the first line reads "5 rows were moved", and one line follows for each
  // file.
  if (table.isEmpty() || keyViolations < 0 || problemRows < 0 || keyViolations + problemRows <= 0) return {};
  QStringList lines;
  lines << tr(kMovedRows).arg(table, QString::number(keyViolations + problemRows));
  if (keyViolations > 0)
    lines << tr(kKeyViolRows).arg(QString::number(keyViolations), s.value(QStringLiteral("keyViolationFile")).toString());
  if (problemRows > 0)
    lines << tr(kProblemRows).arg(QString::number(problemRows), s.value(QStringLiteral("problemFile")).toString());
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

bool Leave(const QString& dataDir, const Moved& moved, QString* error) {
  QJsonObject state;
  state[QStringLiteral("table")] = moved.table;
  state[QStringLiteral("keyViolations")] = moved.keyViolations;
  state[QStringLiteral("keyViolationFile")] = moved.keyViolationFile;
  state[QStringLiteral("problemRows")] = moved.problemRows;
  state[QStringLiteral("problemFile")] = moved.problemFile;
  return oprecord::leaveNote(dataDir, QString::fromLatin1(kRecordKind), state, error);
}

QStringList TakeNotes(const QString& dataDir) {
  QStringList out;
  if (dataDir.isEmpty()) return out;
  const QString kind = QString::fromLatin1(kRecordKind);
  // This first look takes no lock, so a start with no notes never waits on the lock.
  if (oprecord::orphaned(dataDir, kind).isEmpty()) return out;
  // Under the folder's record lock: two programs starting at once tell a
  // note once.
  oprecord::FolderLock lock(dataDir);
  if (!lock.held()) return out;   // the program holding it tells them
  // The records are read again under the lock, so a note that another program finished while this
  // one waited is no longer listed.
  for (const oprecord::Record& record : oprecord::orphaned(dataDir, kind)) {
    if (!record.actionable()) {
      const QString line = oprecord::LeftAlone(record);
      if (!line.isEmpty()) out << line;
      continue;
    }
    const QString text = told(record);
    if (!text.isEmpty()) out << text;
    // A note is removed once it is handled, even when told gave no text; the result of finish is
    // not checked.
    oprecord::finish(record);
  }
  return out;
}

QString StartMessage() {
  QString dataDir;
  try {
    dataDir = QString::fromStdString(dbe::Session::instance().database(globals::kAlias).physicalPath());
  } catch (const std::exception&) {
    return {};   // the start-up checks have reported a missing data folder
  }
  const QStringList notes = TakeNotes(dataDir);
  if (notes.isEmpty()) return {};
  // The heading comes first, then one note after another separated by empty lines, then the
  // closing line.
  return tr(kHeading) + QStringLiteral("\n\n") + notes.join(QStringLiteral("\n\n")) + QStringLiteral("\n\n") +
         tr(kLookAt);
}

}  // namespace repairnote
