// The one writer of files the application saves: results over originals, copies, restored
// originals and dragged-out results. A write never loses what was at the destination: the new
// file is completed beside it and only then takes its name, and the old file goes to the Trash
// (or, when the Trash does not take it and the user agrees, is replaced for good).
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <functional>
#include <memory>

class QSemaphore;

namespace model {

// The delay between two polls of the bytes written (seconds).
inline constexpr double kWrittenBytesPollInterval = 0.35;

// Main thread, but for writeFile, which any thread may call. The copies run one after the other
// on a worker of the writer's own; the counters, the list and the completions change and run on
// the main thread only.
class FileWriter : public QObject {
  Q_OBJECT
  Q_PROPERTY(
      qint64 numberOfFilesBeingWritten READ numberOfFilesBeingWritten NOTIFY numberOfFilesBeingWrittenChanged)
  Q_PROPERTY(
      qint64 bytesThatHaveBeenWritten READ bytesThatHaveBeenWritten NOTIFY bytesThatHaveBeenWrittenChanged)
  Q_PROPERTY(
      qint64 bytesThatHaveToBeWritten READ bytesThatHaveToBeWritten NOTIFY bytesThatHaveToBeWrittenChanged)

 public:
  using Completion = std::function<void(const QUrl& destination, bool success)>;

  // One copy as the worker runs it.
  struct Replace {
    QString source;
    QString destination;
    bool moveReplacedFileToTrash = true;  // else a file at the destination is replaced for good
    // The step tells where it writes the new content (the poll measures that file); any thread.
    std::function<void(const QString& path)> staging;
  };
  struct Outcome {
    bool ok = false;
    QString error;              // why not, in the system's words
    bool trashRefused = false;  // the file at the destination stays because the Trash did not take it
    QString trashedPath;        // where the replaced file is in the Trash
  };
  using ReplaceStep = std::function<Outcome(const Replace& replace)>;
  // Asked on the main thread when the Trash does not take the file at destination; answer(true)
  // replaces it without the Trash, answer(false) keeps it and the write fails.
  using DeletePermanentlyQuestion =
      std::function<void(const QUrl& destination, const QString& reason, std::function<void(bool)> answer)>;

  explicit FileWriter(QObject* parent = nullptr);
  // Waits for the copy in hand; writes not started yet are dropped (their completions never run).
  ~FileWriter() override;

  // Puts a copy of the file at from at to. An existing file at to goes to the Trash when the
  // setting MoveReplacedFileToTrash is on, else it is replaced; a source that is the destination
  // itself is refused. The write is counted at once; completion runs once, on the main thread,
  // after the counters are brought back, with to and the outcome. On the main thread the call
  // returns at once; on another thread (a drag's file promise) it returns once the copy has
  // been made or has failed.
  void writeFile(const QUrl& from, const QUrl& to, Completion completion);

  // One poll: the sizes of the new files being written (under their hidden names beside the
  // destinations while they are made) are added up on the shared file queue and
  // become bytesThatHaveBeenWritten; while writes are in progress the next poll follows
  // kWrittenBytesPollInterval later. One chain of polls runs however many writes are started.
  void pollWrittenBytes();

  // Writes started and not yet completed.
  qint64 numberOfFilesBeingWritten() const { return m_numberOfFilesBeingWritten; }
  // The bytes of the writes in progress written so far, as last polled (0 once idle).
  qint64 bytesThatHaveBeenWritten() const { return m_bytesThatHaveBeenWritten; }
  // The source sizes of every write since the writer was made; never lowered.
  qint64 bytesThatHaveToBeWritten() const { return m_bytesThatHaveToBeWritten; }
  // The source sizes of the writes in progress (for a progress display with the value above).
  qint64 bytesOfWritesInProgress() const;
  // The destination of every write in progress, in start order; one destination may stand in it
  // more than once, once for each of its writes.
  QList<QUrl> urlsBeeingWritten() const;  // sic
  // True while a write that reads source is waiting or running.
  bool isReading(const QUrl& source) const;

  void setDeletePermanentlyQuestion(DeletePermanentlyQuestion question) { m_question = std::move(question); }
  // Tests put a failing or slow step in; the default is replaceWithTrash.
  void setReplaceStep(ReplaceStep step) { m_replace = std::move(step); }
  // The copy under a hidden name beside the destination (every write checked), then
  // platform::replaceFile: the old file into the Trash (or replaced), the one rename. A failure
  // leaves the destination as it was and nothing beside it.
  static Outcome replaceWithTrash(const Replace& replace);

 Q_SIGNALS:
  void numberOfFilesBeingWrittenChanged();
  void bytesThatHaveBeenWrittenChanged();
  void bytesThatHaveToBeWrittenChanged();

 private:
  struct Write;
  void start(const std::shared_ptr<Write>& write);
  void runCopy(const std::shared_ptr<Write>& write);
  void copyDidFinish(const std::shared_ptr<Write>& write, const Outcome& outcome);
  void complete(const std::shared_ptr<Write>& write, bool success);
  void pollDidFinish(qint64 sum);
  void setBytesThatHaveBeenWritten(qint64 bytes);

  QThreadPool m_copies;
  ReplaceStep m_replace;
  DeletePermanentlyQuestion m_question;
  QList<std::shared_ptr<Write>> m_inProgress;  // start order
  qint64 m_numberOfFilesBeingWritten = 0;
  qint64 m_bytesThatHaveBeenWritten = 0;
  qint64 m_bytesThatHaveToBeWritten = 0;
  bool m_pollInFlight = false;
  bool m_nextPollScheduled = false;
};

}  // namespace model
