// The screenshot states of the comparison stage and the bitmap sheet: "compare" (an original and
// its result side by side) and "bitmap-sheet" (the sheet over the main window).
#pragma once

namespace stages {

void registerComparisonScreenshotStates();

}  // namespace stages
