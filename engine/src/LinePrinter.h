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

 private:
  mutable QMutex m_mutex;
  Sink m_sink;
};

}  // namespace engine
