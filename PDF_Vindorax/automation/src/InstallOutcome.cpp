/*
 * Answers questions about lists of install outcomes: whether all went through, and which ended
 * with a given result.
 */
#include "automation/InstallOutcome.h"

#include <algorithm>

namespace automation {

// An empty list counts as done.
bool allDone(const QList<InstallOutcome>& outcomes) {
  return std::all_of(outcomes.cbegin(), outcomes.cend(),
                     [](const InstallOutcome& o) { return o.result == InstallOutcome::Result::Done; });
}

// Keeps the order of the list.
QList<InstallOutcome> withResult(const QList<InstallOutcome>& outcomes, InstallOutcome::Result result) {
  QList<InstallOutcome> matching;
  for (const InstallOutcome& outcome : outcomes)
    if (outcome.result == result) matching.append(outcome);
  return matching;
}

}  // namespace automation
