// Helpers every Qt-based test binary shares: the private home of the run, the corpus and event pumping.
#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <ostream>

namespace testsupport {

// The private folder that HOME and the XDG variables point into for this test run.
QString testHome();

// The optional corpus of real PDFs (see Corpus.h); empty when it is not there.
QString corpusDir();

// A path inside the corpus; empty when the file is not there.
QString corpusFile(const QString& name);

// Why a test that needs the corpus file `name` is skipped.
QString corpusMissing(const QString& name);

// Runs the Qt event loop until predicate() holds or the timeout passes; returns predicate().
bool processEventsUntil(const std::function<bool()>& predicate,
                        std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace testsupport

// GoogleTest prints a QString (and a list of them) as its text.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}
