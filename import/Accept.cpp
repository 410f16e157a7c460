/*
 * Keeps an import run's counters and derives from them the chance of accepting the next record;
 * draws come from one generator seeded on first use.
 */
#include "import/Accept.h"

#include <random>

namespace obimport {

int AcceptedCount = 0;
int RejectedCount = 0;
int RecordTotal = 0;
int AcceptTarget = 0;
double AcceptProbability = 1.0;
bool RandomByPercent = false;
bool CountCancelled = false;

namespace {
std::mt19937_64& generator() {
  static std::mt19937_64 gen(std::random_device{}());
  return gen;
}
}  // namespace

void UpdateAcceptProbability() {
  if (RandomByPercent) return;
  const int remaining = RecordTotal - AcceptedCount - RejectedCount;
  if (remaining > 0) {
    // Example: 10 records, target 3, after 1 accepted and 2 rejected this gives 2/7; once the
    // target is met it gives 0.
    AcceptProbability = static_cast<double>(AcceptTarget - AcceptedCount) / remaining;
  } else {
    AcceptProbability = 1.0;
  }
}

double DrawRandom() { return std::uniform_real_distribution<double>(0.0, 1.0)(generator()); }

void SeedRandom(uint64_t seed) { generator().seed(seed); }

void ResetAcceptCounters() {
  AcceptedCount = 0;
  RejectedCount = 0;
  AcceptTarget = 0;
}

}  // namespace obimport
