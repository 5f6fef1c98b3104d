// Where the engine's printed lines go: standard output unless a caller installed a sink.
#pragma once

#include <QMutex>
#include <QString>

#include <functional>

namespace engine {

// Thread-safe: lines printed from several worker threads arrive whole and one at a time.
class LinePrinter {
 public:
  using Sink = std::function<void(const QString& line)>;

  // An empty sink restores standard output.
  void setSink(Sink sink);
  void print(const QString& line) const;
  // A failure for the system log and the printed output: one line for both, or the text each has.
  void logAndPrint(const QString& line) const { logAndPrint(line, line); }
  void logAndPrint(const QString& logged, const QString& printed) const;

 private:
  mutable QMutex m_mutex;
  Sink m_sink;
};

}  // namespace engine
