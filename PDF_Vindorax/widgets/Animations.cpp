/*
 * Holds one animation switch for the whole process, on by default.
 */
#include "widgets/Animations.h"

namespace widgets {

namespace {
bool g_enabled = true;
}

bool animationsEnabled() {
  return g_enabled;
}

void setAnimationsEnabled(bool enabled) {
  g_enabled = enabled;
}

}  // namespace widgets
