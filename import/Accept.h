#pragma once
// Counters of an import run and the probability with which the import loops
// accept the next record: every record for "Accept all", a percentage, or
// about X records spread at random over the whole source (which needs the
// number of records, found by counting).
#include <cstdint>

namespace obimport {

// Rows posted and records rejected in the current run.
extern int AcceptedCount;
extern int RejectedCount;
// Records found by the last count; 0 until counted or after a cancelled count.
extern int RecordTotal;
// Records to accept for "Accept X at random"; 100000000 for a percentage.
extern int AcceptTarget;
constexpr int kPercentTarget = 100000000;
extern double AcceptProbability;
// Set for "Accept all" and for a percentage: the probability stays as set.
extern bool RandomByPercent;
// Set by the counting window's Cancel button.
extern bool CountCancelled;

// Selection sampling: with R records left (RecordTotal less those accepted and
// rejected), the next one is accepted with (AcceptTarget - AcceptedCount) / R,
// so exactly AcceptTarget records are accepted, spread evenly. Nothing while
// RandomByPercent is set; 1 when no record is left by the count.
void UpdateAcceptProbability();

// A uniform draw from [0, 1).
double DrawRandom();
// Seeds the generator (from the clock when the mapping is reset; tests fix it).
void SeedRandom(uint64_t seed);

// Clears the counters of a run (AcceptedCount, RejectedCount, AcceptTarget).
void ResetAcceptCounters();

}  // namespace obimport
