// Helpers of the document-model tests: fixture PDFs built with qpdf, a harness with a fake clock
// and a profile store, and a recorder of the model's notifications.
#pragma once

#include <model/documents/CompressionState.h>
#include <model/profiles/ProfileStoreContext.h>

#include <platform/MainQueue.h>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <DocumentFixture.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace model {
class CompressedPDFFile;
class CompressionProfile;
class OriginalPDFFile;
}  // namespace model

namespace doctest {

// The documents the tests open: pages of text, Info entries, keywords, annotations, protection
// and an exact size.
using Protection = testsupport::Protection;
using FixtureOptions = testsupport::DocumentOptions;

// Writes a PDF of US Letter pages; returns false (with a test failure) when qpdf fails.
bool writeFixturePdf(const QString& path, const FixtureOptions& options = {});

// One posted notification, with the state its variant had at that moment.
struct Event {
  QString name;     // "state", "started" or "success"
  QString profile;  // title of the variant's profile, or "?"
  QString state;    // case name of the variant's state then
  QString text() const { return name + QLatin1Char(':') + profile + QLatin1Char(':') + state; }
};

// Records the three notifications of the variants while it lives.
class NotificationRecorder {
 public:
  NotificationRecorder();
  ~NotificationRecorder();
  const QList<Event>& events() const { return m_events; }
  QStringList texts() const;
  int count(const QString& name) const;
  void clear() { m_events.clear(); }

 private:
  QObject m_context;
  QList<Event> m_events;
};

// A fresh profile store with the factory profiles ("Medium", "Strong", "Light" in rank order),
// the registered settings, a fake clock, a reset recording library (in the tests that use it) and
// a scratch folder. Waits for every queue of the model when it goes away.
class Harness {
 public:
  Harness();
  ~Harness();

  model::ProfileStoreContext& context() { return *m_context; }
  platform::TestClock& clock() { return *m_clock; }
  QString path(const QString& name) const { return m_scratch.filePath(name); }
  QList<model::CompressionProfile*> profiles() const;

  // A fixture PDF at path(name) (its folder made when missing).
  QString writePdf(const QString& name, const FixtureOptions& options = {});
  // A new original for the file, with its working copy made (waits for the copy's completion).
  std::unique_ptr<model::OriginalPDFFile> addOriginal(const QString& file, bool waitForCopy = true);

  // Runs events and the fake clock (in steps of 50 ms fake time) until predicate() holds, or
  // until timeout of real time has passed; returns predicate().
  bool settle(const std::function<bool()>& predicate,
              std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Until every queue of the model is idle and the clock has nothing left to run.
  bool settleAll(std::chrono::milliseconds timeout = std::chrono::seconds(60));

 private:
  QTemporaryDir m_scratch;
  std::unique_ptr<model::ProfileStoreContext> m_context;
  std::unique_ptr<platform::TestClock> m_clock;
};

// Title of a variant's profile ("Medium Compression" ...).
QString profileTitle(const model::CompressedPDFFile* variant);
// The states of an original's variants in rank order.
std::vector<model::CompressionState> states(const model::OriginalPDFFile& original);

}  // namespace doctest
