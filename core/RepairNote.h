#pragma once
// The repair program's word to the main program about rows a rebuild moved
// out of a table.
//
// A rebuild that moves rows out of a table (rows whose key another row
// holds, rows that could not be read whole) keeps them in tables of the
// data folder's REPAIR work folder. The table then opens without them and
// nothing in the main program would say where they went, so the repair
// program leaves a note: an operation record (core/OpRecord.h) of kind
// kRecordKind in the data folder. The main program's next start names the
// table, the rows and the files they are in, once, and removes the note. A
// note of another user is named as such and left for that user.
#include <QString>
#include <QStringList>

namespace repairnote {

inline constexpr const char* kRecordKind = "rebuildmoved";

// What one rebuild moved out of `table` and where it went (paths as the
// user sees them).
struct Moved {
  QString table;
  qint64 keyViolations = 0;
  QString keyViolationFile;
  qint64 problemRows = 0;
  QString problemFile;
};

// Leaves the note in `dataDir`. False (with *error) when it cannot be
// written.
bool Leave(const QString& dataDir, const Moved& moved, QString* error = nullptr);

// The notes of `dataDir` whose writer has ended, each as the lines that
// tell it; this user's notes are removed once told.
QStringList TakeNotes(const QString& dataDir);

// TakeNotes on the data folder of alias OMBRX, as the text of one
// information message; empty when there is nothing to tell.
QString StartMessage();

}  // namespace repairnote
