// The choices the engine's calls take, named; the Parts' signatures take them as booleans and
// forward to the calls with these.
#pragma once

namespace engine {

// Where a job runs: on the calling thread (the call returns when it is done) or on the engine's
// queue.
enum class Execution { Synchronous, Asynchronous };

// Where a completion is delivered: on the thread that ran the work, or on the main thread.
enum class CompletionQueue { WorkingThread, MainQueue };

// Whether the engine prints its progress lines (its "ERROR:" lines are always printed).
enum class Verbosity { Quiet, Verbose };

// What a batch does with a file already at a result's destination.
enum class ExistingDestination {
  KeepWithNewName,  // the result takes the first free name "<name> <n>.pdf" beside it
  Replace,          // the result takes its place
};

// What happens to a file that a result replaces.
enum class ReplacedFile { Removed, MovedToTrash };

}  // namespace engine
