// Helpers of the document-model tests.
#include "DocumentTestSupport.h"

#include <model/documents/CompressedPDFFile.h>
#include <model/documents/OriginalPDFFile.h>
#include <model/profiles/CompressionProfile.h>
#include <model/profiles/ProfileStore.h>
#include <model/settings/Settings.h>

#include <engine/PDFCompressor.h>
#include <engine/PDFImageListCreator.h>
#include <engine/PDFInfoDicExtractor.h>

#include <platform/NotificationCenter.h>
#include <platform/UserDefaults.h>

#ifdef VINDORAX_TEST_RECORDING
#include <PdfOptimizeRecording.h>
#endif

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QThreadPool>

#if defined(__SANITIZE_ADDRESS__)
// Rendering text makes poppler load the fontconfig configuration once, and fontconfig's parser
// drops a few hundred bytes of it for good; that is fontconfig's leak, not one of ours.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
  // LeakSanitizer matches the text after "leak:" against the frames of a leak's stack, so a leak
  // whose stack passes through libfontconfig.so is dropped from the report and one allocated
  // without that library is still reported.
  return "leak:libfontconfig.so\n";
}
#endif

namespace doctest {

namespace {

// The recorder passes the result of a qobject_cast, which is null when the posted object is no
// CompressedPDFFile; such an event is still listed, with "?" as its state.
QString stateName(const model::CompressedPDFFile* variant) {
  return variant ? model::caseName(variant->state()) : QStringLiteral("?");
}

}  // namespace

// A qpdf error is added as a non-fatal failure, because gtest's ASSERT macros cannot be used in a
// function that returns a value. The test therefore runs on after false, and a caller that needs
// the file has to check the result.
bool writeFixturePdf(const QString& path, const FixtureOptions& options) {
  std::string error;
  if (testsupport::writeDocument(QFile::encodeName(path).toStdString(), options, &error)) return true;
  ADD_FAILURE() << error;
  return false;
}

NotificationRecorder::NotificationRecorder() {
  auto& center = platform::NotificationCenter::defaultCenter();
  const std::pair<const char*, const char*> names[] = {
      {model::RVCompressionStateHasChangedNotification, "state"},
      {model::RVCompressionHasStartedNotification, "started"},
      {model::RVCompressionHasBeenSuccessfullNotification, "success"},
  };
  // The observers are registered with m_context as their owner, which is what lets the destructor
  // take them off with one call.
  for (const auto& [notification, label] : names) {
    const QString shortName = QString::fromLatin1(label);
    // The state is read inside the callback, so an event keeps the value of that moment even if
    // the variant moves on. That is how "success:Medium:compressing" can come before
    // "state:Medium:successful". The callback appends through this, so the recorder has to stay at
    // its address while it is registered.
    center.addObserver(QString::fromLatin1(notification), &m_context, [this, shortName](QObject* object) {
      auto* variant = qobject_cast<model::CompressedPDFFile*>(object);
      m_events.append(
          Event{shortName, variant ? profileTitle(variant) : QStringLiteral("?"), stateName(variant)});
    });
  }
}

NotificationRecorder::~NotificationRecorder() {
  platform::NotificationCenter::defaultCenter().removeObservers(&m_context);
}

QStringList NotificationRecorder::texts() const {
  QStringList list;
  for (const Event& event : m_events) list.append(event.text());
  return list;
}

int NotificationRecorder::count(const QString& name) const {
  return static_cast<int>(
      std::count_if(m_events.begin(), m_events.end(), [&](const Event& e) { return e.name == name; }));
}

Harness::Harness() {
  EXPECT_TRUE(m_scratch.isValid());
  // Asking standard() for its path may bring a shared instance back to life, so the reset is
  // repeated after the file is removed. The default settings are then registered with neither the
  // file nor an instance of an earlier test in the way.
  platform::UserDefaults::resetSharedInstances();
  QFile::remove(platform::UserDefaults::standard().path());
  platform::UserDefaults::resetSharedInstances();
  model::registerDefaultSettings();
#ifdef VINDORAX_TEST_RECORDING
  PdfOptimizeRecordingReset();
#endif
  model::setCompressionsSinceLastNotification(0);
  m_context =
      std::make_unique<model::ProfileStoreContext>(m_scratch.filePath(QStringLiteral("profiles.sqlite")));
  EXPECT_TRUE(model::createFactoryProfiles(*m_context).ok);
  m_clock = std::make_unique<platform::TestClock>();
}

Harness::~Harness() {
  // The order of the teardown matters. settleAll() advances the clock and asks it for pending
  // work, so the clock goes after it; deferred deletions are then delivered while the profile
  // store still exists, and the store goes last. A timeout here is not reported as a test failure.
  settleAll(std::chrono::seconds(60));
  m_clock.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  m_context.reset();
#ifdef VINDORAX_TEST_RECORDING
  PdfOptimizeRecordingReset();
#endif
}

QList<model::CompressionProfile*> Harness::profiles() const {
  return m_context->fetchProfiles();
}

QString Harness::writePdf(const QString& name, const FixtureOptions& options) {
  const QString file = path(name);
  EXPECT_TRUE(writeFixturePdf(file, options));
  return file;
}

std::unique_ptr<model::OriginalPDFFile> Harness::addOriginal(const QString& file, bool waitForCopy) {
  auto original = std::make_unique<model::OriginalPDFFile>(QUrl::fromLocalFile(file), m_context.get());
  if (waitForCopy) {
    model::OriginalPDFFile* raw = original.get();
    // A failed copy also ends the wait, so a test does not sit out the whole timeout. This
    // expectation passes in that case too; a test that needs the copy has to ask
    // hasFinishedCopyingFileToTempURLInBackground() itself.
    EXPECT_TRUE(
        settle([raw] { return raw->hasFinishedCopyingFileToTempURLInBackground() || raw->copyHasFailed(); }));
  }
  return original;
}

bool Harness::settle(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
  QElapsedTimer timer;
  timer.start();
  while (true) {
    QCoreApplication::processEvents();
    // Qt's processEvents() does not deliver deferred deletions when it is called outside an event
    // loop, so objects given to deleteLater() would otherwise outlive the wait.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (predicate()) return true;
    if (timer.elapsed() > timeout.count()) return false;
    m_clock->advance(0.05);
    // The predicate is asked again right after the clock has moved, so it can run twice in one
    // round and must tolerate that. One second of fake time takes 20 rounds of 0.05.
    if (predicate()) return true;
    QThread::usleep(200);
  }
}

bool Harness::settleAll(std::chrono::milliseconds timeout) {
  const auto idle = [this] {
    return engine::PDFCompressor::shared().compressionQueue()->activeThreadCount() == 0 &&
           model::PDFFile::sharedFileOperationQueue()->activeThreadCount() == 0 &&
           engine::PDFInfoDicExtractor::documentInformationQueue()->activeThreadCount() == 0 &&
           engine::PDFImageListCreator::shared().listCreationQueue()->activeThreadCount() == 0 &&
           m_clock->pendingCount() == 0;
  };
  // Idle twice in a row: a task that just finished may have posted more work.
  int quietRounds = 0;
  return settle(
      [&] {
        // This counts checks, not rounds of settle(): three idle answers in a row are needed, and
        // a busy one starts again at 0. Since settle() asks up to twice a round, the third answer
        // comes in the second round at the earliest, after events have been delivered once more.
        quietRounds = idle() ? quietRounds + 1 : 0;
        return quietRounds >= 3;
      },
      timeout);
}

QString profileTitle(const model::CompressedPDFFile* variant) {
  // A missing variant and a variant without a profile both give "?"; otherwise the first word is
  // kept, so "Medium Compression" becomes "Medium".
  if (!variant || !variant->compressionProfile()) return QStringLiteral("?");
  return variant->compressionProfile()->title().section(QLatin1Char(' '), 0, 0);
}

std::vector<model::CompressionState> states(const model::OriginalPDFFile& original) {
  std::vector<model::CompressionState> result;
  for (const model::CompressedPDFFile* variant : original.compressedFiles())
    result.push_back(variant->state());
  return result;
}

}  // namespace doctest
