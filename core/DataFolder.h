#pragma once
// Making a fresh data folder from the delivered rows.
//
// The source folder holds one CSV file per table (CONTACT.csv for CONTACT.DB,
// ...; the format is described in data/README.md). Each table is created
// from its definition in core/Tables and filled through the engine, so keys,
// widths and required fields are checked as for any other writer.
#include <QString>

namespace datafolder {

// Creates every table of tables::coreTableNames() in `target` and fills it
// from `sourceDir`, and puts the report definitions of sourceDir/reports
// beside them. The tables are built in a scratch folder beside the
// target and moved into place only when all of them are complete, so a
// failure leaves no half-made data folder behind.
//
// Refuses (false, nothing touched) when `target` already holds a table file
// (any "*.db", without regard to case). `target` may be missing or an
// existing folder without tables. On failure *error (when given) tells what
// went wrong: the file, line and field of a bad value, a duplicate key, a
// folder that cannot be written.
//
// `overrideDir`, when given, is looked in first for each table's rows file:
// a file there stands in for the one of `sourceDir` (the tests' small
// fixtures in place of the full reference tables).
bool makeDataFolder(const QString& sourceDir, const QString& target, QString* error,
                    const QString& overrideDir = QString());

// The first start of a program folder: when `target` does not exist, makes it
// from the delivered rows of sys::deliveredDir() and copies the delivered
// sample form letters into `programFolder` (those not there yet; the first-run
// setup moves them into place). An existing folder is never touched. A link
// of another user under that name is no folder of the user's: Refused, with
// `error` naming the link.
enum class FirstStart { Made, FolderExists, NothingDelivered, Failed, Refused };
FirstStart makeFirstStartDataFolder(const QString& target, const QString& programFolder, QString* error);

}  // namespace datafolder
