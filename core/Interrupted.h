#pragma once
// Finishing or undoing the work a crashed program left in a data folder.
//
// Each operation that keeps a record of its progress (core/OpRecord.h) has a
// finish-or-undo routine in its own feature's folder. A program at start-up
// hands FinishInterrupted() the routines of the kinds it knows; every
// orphaned record of such a kind goes to its routine, under the folder's
// record lock, and what they did is said in one message. Records of kinds the
// program does not know stay for a program that does.
//
// What was finished or undone is kept in a notice record of the starting
// process (kNoticeRecordKind) before the records that did it go, and the
// notice goes only once its message has been closed: a start that ends
// while the message is up (killed, the machine off) leaves the notice to
// the next start, which says it again, once.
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
  // One or more lines for the start's message; empty says nothing. The
  // report of a settled record is said under kHeading, of one left to the
  // next start under kWaitingHeading.
  QString report;
  // The report as a later start says it again, when this start ends before
  // its message was closed (see FinishInterrupted): where `report` speaks of
  // what "this start" did, these words give it to an earlier start. Empty:
  // `report` as it stands.
  QString laterReport = {};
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

// FinishAll, then one information message: the reports of settled records
// (and what an earlier start's message could not say before that start
// ended) under kHeading, the others under kWaitingHeading; none when there
// is nothing to say. Settled reports are kept in a notice record until the
// message has been closed.
void FinishInterrupted(const QString& dataDir, const Routines& routines, QWidget* parent = nullptr);

// The headings of the start's message: work finished or undone, and work
// that is still to be done.
inline constexpr const char* kHeading = "Work left unfinished earlier has been looked after:";
inline constexpr const char* kWaitingHeading = "Work that still waits to be finished:";

// The kind of the record that keeps the message's settled reports until it
// has been closed.
inline constexpr const char* kNoticeRecordKind = "startnotice";

}  // namespace interrupted
