/*
 * Converts between QString and the std::string corpus helpers, reads the home folder from the
 * environment, and pumps Qt events while a test waits.
 */
#include "TestEnvironment.h"

#include "Corpus.h"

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
  return QString::fromStdString(corpusFolder());
}

QString corpusFile(const QString& name) {
  return QString::fromStdString(corpusFile(name.toStdString()));
}

QString corpusMissing(const QString& name) {
  return QString::fromStdString(corpusMissing(name.toStdString()));
}

bool processEventsUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
  QDeadlineTimer deadline(timeout);
  while (!predicate()) {
    // Checked after the predicate, so a condition already true succeeds even with a zero timeout.
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

}  // namespace testsupport
