// Signing, telling apart and writing the generated files.
#include "automation/GeneratedFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace automation {

namespace {

// A comment in every format we write (desktop entries, key files, shell scripts).
const QString kChecksumPrefix = QStringLiteral("# Written by PDF Vindorax; checksum ");

// The hash covers the UTF-8 bytes, the same encoding write() puts on disk, so both sides agree on
// text outside ASCII.
QString checksumOf(const QString& body) {
  return QString::fromLatin1(QCryptographicHash::hash(body.toUtf8(), QCryptographicHash::Sha256).toHex());
}

}  // namespace

// The body has to end with a line break. Otherwise the checksum comment would not begin a line,
// and state() would take the file for Foreign.
QString GeneratedFile::signedText(const QString& body) {
  return body + kChecksumPrefix + checksumOf(body) + QLatin1Char('\n');
}

QString GeneratedFile::text() const {
  QFile file(m_path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // At most 1 MiB is read. In a longer file the signature at the end is cut off, so it does not
  // count as ours.
  return QString::fromUtf8(file.read(1024 * 1024));
}

GeneratedFile::State GeneratedFile::state() const {
  const QFileInfo info(m_path);
  // exists() follows links and is false for a dangling one, so isSymLink() is needed to see that
  // the place is taken.
  if (!info.exists() && !info.isSymLink()) return State::Absent;
  if (info.isSymLink() || !info.isFile()) return State::Foreign;
  const QString content = text();
  // The last match is used, so a body that holds the same words itself does no harm.
  const qsizetype at = content.lastIndexOf(kChecksumPrefix);
  if (at < 0 || (at > 0 && content.at(at - 1) != QLatin1Char('\n'))) return State::Foreign;
  // Text added after the checksum becomes part of this line and breaks the match, just as a change
  // above it does; both give Edited. trimmed() hides a missing final line break, so that is
  // checked separately.
  const QString line = content.mid(at + kChecksumPrefix.size()).trimmed();
  return line == checksumOf(content.left(at)) && content.endsWith(QLatin1Char('\n')) ? State::Ours
                                                                                     : State::Edited;
}

platform::Result<> GeneratedFile::write(const QString& body, QFileDevice::Permissions permissions,
                                        Overwrite overwrite) {
  const State current = state();
  if ((current == State::Edited || current == State::Foreign) && overwrite != Overwrite::Confirmed)
    return platform::Result<>::failure(
        current == State::Edited ? QStringLiteral("%1 was changed since it was installed.").arg(m_path)
                                 : QStringLiteral("%1 was not written by PDF Vindorax.").arg(m_path));
  const QString content = signedText(body);
  // An identical file is not written again, but its permissions are still put back.
  if (current == State::Ours && text() == content) {
    QFile::setPermissions(m_path, permissions);
    return platform::Result<>::success();
  }
  if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
    return platform::Result<>::failure(QStringLiteral("The folder of %1 could not be made.").arg(m_path));
  QSaveFile file(m_path);
  // QSaveFile fills a temporary file and puts it in place on commit, so a failed write leaves the
  // old file whole.
  if (!file.open(QIODevice::WriteOnly) || file.write(content.toUtf8()) < 0 || !file.commit())
    return platform::Result<>::failure(
        QStringLiteral("%1 could not be written: %2").arg(m_path, file.errorString()));
  // Set after the commit, because only then does the path lead to the new file.
  if (!QFile::setPermissions(m_path, permissions))
    return platform::Result<>::failure(QStringLiteral("The permissions of %1 could not be set.").arg(m_path));
  return platform::Result<>::success();
}

platform::Result<> GeneratedFile::remove(Overwrite overwrite) {
  const State current = state();
  if (current == State::Absent) return platform::Result<>::success();
  if (current != State::Ours && overwrite != Overwrite::Confirmed)
    return platform::Result<>::failure(
        current == State::Edited ? QStringLiteral("%1 was changed since it was installed.").arg(m_path)
                                 : QStringLiteral("%1 was not written by PDF Vindorax.").arg(m_path));
  QFile file(m_path);
  if (!file.remove())
    return platform::Result<>::failure(
        QStringLiteral("%1 could not be removed: %2").arg(m_path, file.errorString()));
  return platform::Result<>::success();
}

}  // namespace automation
