// The working copy, size, size text and icon shared by originals and compressed variants.
#include "model/documents/PDFFile.h"

#include <platform/AppPaths.h>
#include <platform/Formatters.h>
#include <platform/Log.h>
#include <platform/MainQueue.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

namespace model {

namespace {

// The thumbnail is asked for at 256 × 256 points on a screen of scale 2.
constexpr int kThumbnailPixels = 512;

}  // namespace

PDFFile::PDFFile(QObject* parent) : QObject(parent) {}

PDFFile::~PDFFile() {
  // Subclasses clean up their own files first; the base removes the working copy last.
  PDFFile::removeTemporaryFile();
}

QThreadPool* PDFFile::sharedFileOperationQueue() {
  static QThreadPool queue;
  // The initialiser of this static runs once, so the thread limit is set on the first call and not
  // touched again.
  static const bool configured = [] {
    queue.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    return true;
  }();
  Q_UNUSED(configured);
  return &queue;
}

void PDFFile::removeTemporaryFile() {
  m_document.reset();
  // Reads the member rather than tmpFileURL(), which would make up a new name when none exists.
  // The URL stays set after the removal.
  if (m_tmpFileURL) QFile::remove(m_tmpFileURL->toLocalFile());
}

// The name is made on the first call and kept until it is set or reset, so repeated calls agree on
// one path. That first call belongs on the main thread.
QUrl PDFFile::tmpFileURL() const {
  if (!m_tmpFileURL) {
    Q_ASSERT(platform::MainQueue::isMainThread());
    m_tmpFileURL = QUrl::fromLocalFile(platform::AppPaths::newTemporaryPath(QStringLiteral(".pdf")));
  }
  return *m_tmpFileURL;
}

void PDFFile::setTmpFileURL(const QUrl& url) {
  m_tmpFileURL = url;
}

void PDFFile::resetTmpFileURL() {
  m_tmpFileURL.reset();
}

void PDFFile::loadIcon() {
  if (icon().isNull()) setIcon(genericPDFIcon());
  // Path and password are read before the task starts, so the worker uses copies and leaves this
  // object alone.
  const QString path = tmpFilePath();
  const QString password = documentPassword();
  // Numbers the requests so that only the newest sets the icon: if 4 and 5 overlap and 4 finishes
  // last, 4 no longer equals m_iconRequest and is dropped.
  const quint64 request = ++m_iconRequest;
  QPointer<PDFFile> self(this);
  sharedFileOperationQueue()->start([self, path, password, request] {
    platform::Result<engine::Thumbnail> result =
        engine::renderFirstPageThumbnail(path, password, kThumbnailPixels);
    platform::MainQueue::async([self, request, result = std::move(result)]() mutable {
      if (!result) platform::log(QStringLiteral("ERROR #34IONUFö - ") + result.error);
      if (!self || request != self->m_iconRequest) return;
      // A failed rendering replaces the earlier icon with a default-constructed one.
      self->setIcon(result ? DocumentIcon::fromThumbnail(std::move(result.value)) : DocumentIcon());
    });
  });
}

void PDFFile::setIcon(const DocumentIcon& icon) {
  storeIcon(icon);
}

void PDFFile::storeIcon(const DocumentIcon& icon) {
  m_icon = icon;
  Q_EMIT iconChanged();
}

// The size is cached once a regular file is found. Until then the result is 0 and nothing is
// stored, so the next call looks at the disk again.
qint64 PDFFile::fileSize() const {
  if (!m_fileSize && m_tmpFileURL) {
    const QString path = m_tmpFileURL->toLocalFile();
    QFileInfo info(path);
    if (info.exists()) {
      if (info.isFile())
        m_fileSize = info.size();
      else
        platform::log(QStringLiteral("ERROR: #3)UF§aaaa: ") + path + QStringLiteral(" is not a file."));
    }
  }
  return m_fileSize.value_or(0);
}

QString PDFFile::fileSizeString() const {
  const qint64 size = fileSize();
  if (size == 0) return readingFileText();
  return platform::byteCountString(size);
}

void PDFFile::dropCachedFileSize() {
  // Cleared before the signals, so that a listener asking for the size gets a fresh reading.
  m_fileSize.reset();
  Q_EMIT fileSizeChanged();
  Q_EMIT fileSizeStringChanged();
}

QString PDFFile::readingFileText() {
  return QCoreApplication::translate("PDFFile", "reading file…");
}

}  // namespace model
