/*
 * Writes dummy input files and takes one run of the action to its end. The listener is connected
 * before the run starts, because a run without files can end at once. After the first end the
 * compression queue is emptied and events are processed once more, so that a second end would be
 * counted.
 */
#include "ActionTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

namespace actiontest {

QString writeInput(const QString& path, int size) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(size, 'x'));
  return path;
}

RunEnd ActionTest::run(action::PDF_Vindorax_Action& action, const QVariant& input) {
  auto end = std::make_shared<RunEnd>();
  auto* context = new QObject;
  QObject::connect(&action, &action::BundleAction::runFinished, context,
                   [end](const QStringList& output, const QString& error) {
                     ++end->ends;
                     end->output = output;
                     end->error = error;
                   });
  action.runAsynchronouslyWithInput(input);
  EXPECT_TRUE(testsupport::processEventsUntil([&] { return end->ends > 0; }));
  m_compressor->compressionQueue()->waitForDone();
  // Every input has reported once the run ended; anything queued after that would be a second end.
  QCoreApplication::processEvents();
  // Deleting the context cuts the connection, so a later run of the same action does not count
  // into this result.
  delete context;
  return *end;
}

}  // namespace actiontest
