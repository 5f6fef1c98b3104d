#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace testsupport {

QString testHome() {
  return qEnvironmentVariable("HOME");
}

QString corpusDir() {
  const QString fromEnv = qEnvironmentVariable("VINDORAX_CORPUS_DIR");
  if (!fromEnv.isEmpty()) return QDir::cleanPath(fromEnv);
  return QDir::cleanPath(QStringLiteral(VINDORAX_TEST_SOURCE_DIR "/../shared/corpus"));
}

QString corpusFile(const QString& name) {
  const QString path = QDir(corpusDir()).filePath(name);
  return QFileInfo::exists(path) ? path : QString();
}

bool processEventsUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
  QDeadlineTimer deadline(timeout);
  while (!predicate()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

}  // namespace testsupport
