// The screenshot states of the settings window, the profile editor and the statistics window.
#pragma once

namespace preferences {

void registerPreferencesScreenshotStates();

}  // namespace preferences
