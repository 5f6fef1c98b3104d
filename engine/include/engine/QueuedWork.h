// The work queued on the engine's shared tools, as a whole, for the end of the process.
#pragma once

namespace engine {

// Drops the compressions, image lists and extractions that have not begun, and tells whether one
// is still running. A running job cannot be stopped inside the optimiser library, and it uses the
// library's tables, which go with the program's static objects: a process that ends while one
// runs must end without destroying them.
bool dropQueuedWork();

}  // namespace engine
