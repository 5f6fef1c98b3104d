// The screenshot states of the work stages (see shell/ScreenshotDriver.h).
#pragma once

namespace stages {

// drop-stage, drop-ring, result-waiting, result-compressing, result-successful, share-menu,
// result-failed and result-password.
void registerStageScreenshotStates();

}  // namespace stages
