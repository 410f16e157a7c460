#pragma once
// Finishing or undoing the work a crashed program left in a data folder.
//
// Each operation that keeps a record of its progress (core/OpRecord.h) has a
// finish-or-undo routine in its own feature's folder. A program at start-up
// hands FinishInterrupted() the routines of the kinds it knows; every
// orphaned record of such a kind goes to its routine, under the folder's
// record lock, and what they did is said in one message. Records of kinds the
// program does not know stay for a program that does.
#include "core/OpRecord.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace interrupted {

// What a routine made of one record.
struct Outcome {
  // True when the operation is now finished or undone: the record goes.
  // False leaves the record for the next start (the routine could not
  // finish it now, or the user chose to wait).
  bool settled = true;
  // One or more lines for the start's message; empty says nothing.
  QString report;
};

using Routine = std::function<Outcome(const oprecord::Record& record, const QString& dataDir)>;
using Routines = QMap<QString, Routine>;   // by record kind

// Hands each orphaned record of `dataDir` whose kind has a routine to that
// routine (in the order the operations were begun) and removes the records
// the routines settled. Returns the reports. A routine that throws leaves its
// record and reports the error. A record that may not be acted on (another
// user's, not a regular file, damaged) goes to no routine: it is named in
// the reports once per process (oprecord::LeftAlone). When the folder's
// record lock cannot be had, nothing is done and the report says why.
QStringList FinishAll(const QString& dataDir, const Routines& routines);

// FinishAll, then one information message with every report (none when
// there is nothing to say).
void FinishInterrupted(const QString& dataDir, const Routines& routines, QWidget* parent = nullptr);

// The heading of the start's message.
inline constexpr const char* kHeading = "Work that was interrupted the last time has been looked after:";

}  // namespace interrupted
