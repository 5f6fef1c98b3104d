// The side inspector's screenshot states: "inspector-one" (the facts of one file) and
// "inspector-several" (the totals of every listed file).
#pragma once

namespace inspector {

void registerInspectorScreenshotStates();

}  // namespace inspector
