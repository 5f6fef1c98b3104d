// Printed lines of the engine, serialised so that lines from different threads never mix.
#include "LinePrinter.h"

#include <platform/Log.h>

#include <cstdio>

namespace engine {

void LinePrinter::setSink(Sink sink) {
  QMutexLocker lock(&m_mutex);
  m_sink = std::move(sink);
}

void LinePrinter::print(const QString& line) const {
  QMutexLocker lock(&m_mutex);
  if (m_sink) {
    m_sink(line);
    return;
  }
  const QByteArray bytes = line.toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void LinePrinter::logAndPrint(const QString& logged, const QString& printed) const {
  platform::log(logged);
  print(printed);
}

}  // namespace engine
