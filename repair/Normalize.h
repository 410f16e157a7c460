#pragma once
// Normalize: the passes that put the rows of the shared tables back into the
// shape the main program expects (logical databases, upper-case database
// names, negative dates, times and counters, field slots, orphaned events,
// form-letter references, pick lists, settings, the city indexes), each
// change or doubt written to the detail log.
//
// The chosen table's name picks the passes: CONTACT, EVENT, DATABASE, FILE,
// POPUP, SETTING, CITIES. Every table a pass writes is held exclusively for
// the whole run; while another program has one open nothing is changed.
// A row that no rule changes is not written.
#include "repair/Repair.h"

#include <QStringList>

namespace dbe {
class Cursor;
}

namespace repair {

void NormalizeOneDatabase(RepairRun& run, const ChosenTable& table);

// The tables the passes for a chosen table write, in pass order.
QStringList NormalizeTables(const QString& chosenName);

// For every logical field of the current row that is blank: puts the row
// into edit (unless it is already) and sets the field to false.
void ClearNullLogicals(dbe::Cursor& table);
// The defaults of a new logical database's row.
void InitDatabaseFields(dbe::Cursor& table);

}  // namespace repair
