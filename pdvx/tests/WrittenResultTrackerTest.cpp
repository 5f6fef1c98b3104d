// Which results of a batch reach the statistics, from the order of the engine's calls.
#include "WrittenResultTracker.h"

#include <gtest/gtest.h>

#include <CaseName.h>

#include <utility>
#include <vector>

namespace {

// One engine call: a progress with two sizes, a completion with the written count, or the end.
struct Event {
  enum Kind { Progress, Completion, End } kind;
  double original = 0;
  double compressed = 0;
  int written = 0;
};
Event progress(double original, double compressed) {
  return {Event::Progress, original, compressed, 0};
}
Event completion(int written) {
  return {Event::Completion, 0, 0, written};
}
Event end() {
  return {Event::End};
}

struct TrackerCase {
  const char* name;
  std::vector<Event> events;
  std::vector<std::pair<double, double>> recorded;
};

void PrintTo(const TrackerCase& c, std::ostream* os) {
  *os << c.name;
}

class WrittenResults : public ::testing::TestWithParam<TrackerCase> {};

TEST_P(WrittenResults, AreRecordedOnce) {
  std::vector<std::pair<double, double>> recorded;
  pdvx::WrittenResultTracker tracker([&](double o, double c) { recorded.emplace_back(o, c); });
  for (const Event& e : GetParam().events) {
    if (e.kind == Event::Progress) tracker.progressed(e.original, e.compressed);
    if (e.kind == Event::Completion) tracker.completed(e.written);
    if (e.kind == Event::End) tracker.finished();
  }
  EXPECT_EQ(recorded, GetParam().recorded);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WrittenResults,
    ::testing::Values(
        TrackerCase{
            "AllWritten", {progress(10, 5), progress(20, 8), completion(2), end()}, {{10, 5}, {20, 8}}},
        TrackerCase{
            "NotSmallerIsNotRecorded", {progress(10, 10), progress(20, 30), completion(0), end()}, {}},
        TrackerCase{
            "MoveOfTheLastFailed", {progress(10, 5), progress(20, 8), completion(1), end()}, {{10, 5}}},
        TrackerCase{
            "MoveOfTheFirstFailed", {progress(10, 5), completion(0), progress(20, 8), end()}, {{20, 8}}},
        // The second file fails before its progress: the first was written (the list has it).
        TrackerCase{"NextFileFailedToOpen", {progress(10, 5), completion(1), end()}, {{10, 5}}},
        // After a failure no final completion comes; a later written file is known at the end.
        TrackerCase{"WrittenAfterAFailure", {completion(0), progress(20, 8), end()}, {{20, 8}}},
        TrackerCase{"FailuresOnly", {completion(0), completion(0), end()}, {}},
        TrackerCase{"EndTwiceRecordsOnce", {progress(10, 5), end(), end()}, {{10, 5}}}),
    testsupport::CaseName());

}  // namespace
