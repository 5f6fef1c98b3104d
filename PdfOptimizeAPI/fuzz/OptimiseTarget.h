// The fuzz target of the optimiser library, with libFuzzer's signature, run by the plain driver
// (FuzzDriver.cpp) and usable by any fuzzing engine that takes that form.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// How many inputs the target has run, opened and saved so far (for the driver's summary).
struct FuzzTargetCounts {
  size_t runs = 0;
  size_t opened = 0;
  size_t saved = 0;
};
FuzzTargetCounts fuzzTargetCounts();
