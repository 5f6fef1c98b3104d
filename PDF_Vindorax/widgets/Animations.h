// Whether the windows animate (a row fading out, a pane sliding): off in tests and screenshots.
#pragma once

namespace widgets {

bool animationsEnabled();
void setAnimationsEnabled(bool enabled);

// How long the windows' short animations take (milliseconds).
inline constexpr int kAnimationMs = 200;

}  // namespace widgets
