// Helpers every Qt-based test binary shares: the private home of the run, the corpus and event pumping.
#pragma once

#include <QString>

#include <chrono>
#include <functional>

namespace testsupport {

// The private folder that HOME and the XDG variables point into for this test run.
QString testHome();

// The folder of real PDFs shipped beside the project (may be absent on a stripped checkout).
QString corpusDir();

// A path inside the corpus; empty when the file is not there.
QString corpusFile(const QString& name);

// Runs the Qt event loop until predicate() holds or the timeout passes; returns predicate().
bool processEventsUntil(const std::function<bool()>& predicate,
                        std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace testsupport
