#include "model/saving/FileWriter.h"

#include "model/documents/PDFFile.h"
#include "model/settings/Settings.h"

#include <platform/FileReplacement.h>
#include <platform/Log.h>
#include <platform/MainQueue.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <QRandomGenerator>
#include <QSemaphore>

#include <sys/stat.h>

namespace model {

namespace {

// The same file under two names (or one name twice): a write of it onto itself would replace
// the only copy by itself.
bool isSameFile(const QString& source, const QString& destination) {
  struct stat a;
  struct stat b;
  if (::stat(QFile::encodeName(source).constData(), &a) != 0) return false;
  if (::stat(QFile::encodeName(destination).constData(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Copies are read and written in pieces of this size, so that the poll sees the file grow.
constexpr qint64 kCopyChunk = 1 << 20;

// "." + the destination's name + "." + a random part + ".part", in the destination's folder.
QString stagingPathBeside(const QString& destination) {
  const QFileInfo info(destination);
  return info.dir().filePath(QLatin1Char('.') + info.fileName() + QLatin1Char('.') +
                             QString::number(QRandomGenerator::global()->generate64(), 36) +
                             QStringLiteral(".part"));
}

// Copies source into the new file target with every write checked; a failed copy leaves no file.
// The failure says why, in the system's words.
platform::Result<> copyInto(const QString& source, const QString& target,
                            const std::function<void(const QString&)>& staging) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly))
    return platform::Result<>::failure(QStringLiteral("\"") + source + QStringLiteral("\" cannot be read: ") +
                                       in.errorString());
  QFile out(target);
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
    return platform::Result<>::failure(out.errorString());
  if (staging) staging(target);
  QString error;
  while (error.isEmpty() && !in.atEnd()) {
    const QByteArray chunk = in.read(kCopyChunk);
    if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
      error = in.errorString();
    else if (out.write(chunk) != chunk.size())
      error = out.errorString();
  }
  out.close();
  if (error.isEmpty() && out.error() != QFileDevice::NoError) error = out.errorString();
  if (error.isEmpty()) return platform::Result<>::success();
  QFile::remove(target);
  return platform::Result<>::failure(error);
}

}  // namespace

struct FileWriter::Write {
  QUrl source;
  QUrl destination;
  qint64 size = 0;
  bool moveReplacedFileToTrash = true;
  Completion completion;
  // Released once the copy step is over, for a caller on another thread that waits for it.
  std::shared_ptr<QSemaphore> copied;
  // Where the new content is being written, as the worker reports it.
  mutable QMutex stagingMutex;
  QString staged;

  QString pathBeingWritten() const {
    QMutexLocker lock(&stagingMutex);
    return staged;
  }
};

FileWriter::FileWriter(QObject* parent) : QObject(parent), m_replace(&FileWriter::replaceWithTrash) {
  // One copy at a time, in start order: two writes to one destination never overlap, and the
  // completions come in the order the writes were started.
  m_copies.setMaxThreadCount(1);
}

FileWriter::~FileWriter() {
  m_copies.clear();
  m_copies.waitForDone();
  for (const std::shared_ptr<Write>& write : m_inProgress)
    if (write->copied) write->copied->release();
}

void FileWriter::writeFile(const QUrl& from, const QUrl& to, Completion completion) {
  auto write = std::make_shared<Write>();
  write->source = from;
  write->destination = to;
  write->completion = std::move(completion);
  if (platform::MainQueue::isMainThread()) {
    start(write);
    return;
  }
  // The bookkeeping and the setting belong to the main thread; this thread waits for the copy.
  write->copied = std::make_shared<QSemaphore>();
  const std::shared_ptr<QSemaphore> copied = write->copied;
  platform::MainQueue::async([this, write] { start(write); }, this);
  copied->acquire();
}

void FileWriter::start(const std::shared_ptr<Write>& write) {
  m_inProgress.append(write);
  ++m_numberOfFilesBeingWritten;
  Q_EMIT numberOfFilesBeingWrittenChanged();
  const QFileInfo source(write->source.toLocalFile());
  if (source.isFile()) {
    write->size = source.size();
    m_bytesThatHaveToBeWritten += write->size;
    Q_EMIT bytesThatHaveToBeWrittenChanged();
  } else {
    platform::log(QStringLiteral("ERROR: #4F4WW23d - The file \"") + write->source.toLocalFile() +
                  QStringLiteral("\" could not be read."));
  }
  write->moveReplacedFileToTrash = Settings().MoveReplacedFileToTrash();
  if (!m_pollInFlight && !m_nextPollScheduled) pollWrittenBytes();
  runCopy(write);
}

void FileWriter::runCopy(const std::shared_ptr<Write>& write) {
  const Replace replace{write->source.toLocalFile(), write->destination.toLocalFile(),
                        write->moveReplacedFileToTrash, [write](const QString& path) {
                          QMutexLocker lock(&write->stagingMutex);
                          write->staged = path;
                        }};
  m_copies.start([this, write, replace, step = m_replace] {
    Outcome outcome;
    if (!write->source.isLocalFile() || !write->destination.isLocalFile())
      outcome.error = QStringLiteral("Only local files can be written.");
    else if (isSameFile(replace.source, replace.destination))
      outcome.error = QStringLiteral("The file \"%1\" cannot be saved over itself.").arg(replace.destination);
    else
      outcome = step(replace);
    platform::MainQueue::async([this, write, outcome] { copyDidFinish(write, outcome); }, this);
  });
}

void FileWriter::copyDidFinish(const std::shared_ptr<Write>& write, const Outcome& outcome) {
  if (outcome.ok || !outcome.trashRefused || !m_question) {
    if (!outcome.ok) platform::log(QStringLiteral("ERROR: #wr8uztDK  ") + outcome.error);
    complete(write, outcome.ok);
    return;
  }
  // The old file is still there, whole: only the user may let it go without the Trash.
  m_question(write->destination, outcome.error, [this, write, reason = outcome.error](bool replace) {
    if (!replace) {
      platform::log(QStringLiteral("ERROR: #wr8uztDK  ") + reason);
      complete(write, false);
      return;
    }
    platform::log(QStringLiteral("WARNING: #qirfm ") + reason +
                  QStringLiteral(" - remove completly instead"));
    write->moveReplacedFileToTrash = false;
    runCopy(write);
  });
}

void FileWriter::complete(const std::shared_ptr<Write>& write, bool success) {
  m_inProgress.removeOne(write);
  --m_numberOfFilesBeingWritten;
  Q_EMIT numberOfFilesBeingWrittenChanged();
  if (write->copied) write->copied->release();
  if (write->completion) write->completion(write->destination, success);
}

void FileWriter::pollWrittenBytes() {
  QStringList paths;
  for (const std::shared_ptr<Write>& write : m_inProgress) paths << write->pathBeingWritten();
  m_pollInFlight = true;
  // The shared queue may run the poll after the writer is gone: the worker never touches it, and
  // the guard, made here on the main thread, is looked at only there.
  const QPointer<FileWriter> self(this);
  PDFFile::sharedFileOperationQueue()->start([self, paths] {
    qint64 sum = 0;
    for (const QString& path : paths) {
      if (path.isEmpty()) continue;
      const QFileInfo info(path);
      if (info.isFile()) sum += info.size();
    }
    platform::MainQueue::async([self, sum] {
      if (self) self->pollDidFinish(sum);
    });
  });
}

void FileWriter::pollDidFinish(qint64 sum) {
  m_pollInFlight = false;
  setBytesThatHaveBeenWritten(m_numberOfFilesBeingWritten > 0 ? sum : 0);
  if (m_numberOfFilesBeingWritten <= 0 || m_nextPollScheduled) return;
  m_nextPollScheduled = true;
  platform::MainQueue::after(
      kWrittenBytesPollInterval,
      [this] {
        m_nextPollScheduled = false;
        pollWrittenBytes();
      },
      this);
}

void FileWriter::setBytesThatHaveBeenWritten(qint64 bytes) {
  if (bytes == m_bytesThatHaveBeenWritten) return;
  m_bytesThatHaveBeenWritten = bytes;
  Q_EMIT bytesThatHaveBeenWrittenChanged();
}

qint64 FileWriter::bytesOfWritesInProgress() const {
  qint64 sum = 0;
  for (const std::shared_ptr<Write>& write : m_inProgress) sum += write->size;
  return sum;
}

QList<QUrl> FileWriter::urlsBeeingWritten() const {
  QList<QUrl> urls;
  for (const std::shared_ptr<Write>& write : m_inProgress) urls << write->destination;
  return urls;
}

bool FileWriter::isReading(const QUrl& source) const {
  for (const std::shared_ptr<Write>& write : m_inProgress)
    if (write->source == source) return true;
  return false;
}

FileWriter::Outcome FileWriter::replaceWithTrash(const Replace& replace) {
  Outcome outcome;
  // The new content goes beside the destination first, under a hidden name the poll measures.
  const QString staged = stagingPathBeside(replace.destination);
  const platform::Result<> copied = copyInto(replace.source, staged, replace.staging);
  if (!copied) {
    outcome.error = QStringLiteral("The file could not be saved as \"") + replace.destination +
                    QStringLiteral("\": ") + copied.error;
    return outcome;
  }
  const platform::Result<platform::Replacement> replaced = platform::replaceFile(
      replace.destination, staged,
      replace.moveReplacedFileToTrash ? platform::TrashPolicy::MoveToTrash : platform::TrashPolicy::Discard,
      platform::NewFile::Move);
  if (!replaced) {
    // The helper leaves the staged file where it was, and the destination as it was.
    QFile::remove(staged);
    outcome.error = replaced.error;
    outcome.trashRefused = replaced.value.trashRefused;
    return outcome;
  }
  outcome.ok = true;
  outcome.trashedPath = replaced.value.trashedPath;
  return outcome;
}

}  // namespace model
