// The link, made with symlink(2) and replaced with rename(2); no shell and no privileges.
#include "automation/CommandLineToolLink.h"

#include <platform/AppPaths.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace automation {

namespace {

QString errnoText() {
  // strerror reads errno as it stands, so this has to run straight after the failed call, before
  // another call can change it.
  return QString::fromLocal8Bit(std::strerror(errno));
}

// The target a link names, as written in it; empty when path is no link.
QString linkTarget(const QString& path) {
  QByteArray buffer(4096, '\0');
  // readlink writes no closing NUL, so the byte count it returns is what bounds the text taken
  // from the buffer below.
  const ssize_t length =
      ::readlink(QFile::encodeName(path).constData(), buffer.data(), static_cast<size_t>(buffer.size()));
  // A negative length is a failed call, as for a path that is missing or is no link.
  if (length <= 0) return {};
  return QFile::decodeName(buffer.left(length));
}

// A tool of ours elsewhere: named pdvx, beside one of our other programs.
bool looksLikeOurTool(const QString& target) {
  const QFileInfo info(target);
  if (info.fileName() != QLatin1String("pdvx")) return false;
  // The name alone proves little, so one of our other programs must stand in the same folder; one
  // of the three is enough.
  const QDir folder = info.absoluteDir();
  return folder.exists(QStringLiteral("pdf-vindorax")) ||
         folder.exists(QStringLiteral("pdf-vindorax-action")) ||
         folder.exists(QStringLiteral("pdf-vindorax-intents"));
}

// symlink fails when something already stands at the new place, so this cannot overwrite a file or
// another link.
bool makeLink(const QString& target, const QString& at, QString* error) {
  if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()) == 0) return true;
  *error = errnoText();
  return false;
}

}  // namespace

// The tool is made absolute because a relative target would later be read against the link's
// folder, not the current one. PATH is taken from the environment only when pathVariable is null;
// an empty string that is not null is kept as an empty PATH.
CommandLineToolLink::CommandLineToolLink(QString tool, QString link, QString pathVariable)
    : m_tool(QFileInfo(tool).absoluteFilePath()),
      m_link(link.isEmpty() ? platform::AppPaths::commandLineLink() : std::move(link)),
      m_path(pathVariable.isNull() ? qEnvironmentVariable("PATH") : std::move(pathVariable)) {}

CommandLineToolLink::State CommandLineToolLink::state() const {
  struct stat info;
  // lstat looks at the link itself; stat would follow it and report a dangling link as missing.
  if (::lstat(QFile::encodeName(m_link).constData(), &info) != 0) return State::Absent;
  if (!S_ISLNK(info.st_mode)) return State::File;
  const QString written = linkTarget(m_link);
  // A relative target counts from the link's folder, as the system reads it: ../x/pdvx written in
  // /home/u/bin/pdvx becomes /home/u/bin/../x/pdvx, which cleanPath turns into /home/u/x/pdvx. An
  // absolute target passes through unchanged.
  const QString target = QDir(QFileInfo(m_link).absolutePath()).absoluteFilePath(written);
  // The paths are compared as text, so a link that reaches the tool by another route is not
  // Current and goes on to the checks below.
  if (QDir::cleanPath(target) == QDir::cleanPath(m_tool)) return State::Current;
  // A dangling target may have no folder left to search for neighbours, so here the file name
  // alone decides.
  if (!QFileInfo::exists(target))
    return QFileInfo(target).fileName() == QLatin1String("pdvx") ? State::OursDangling : State::ForeignLink;
  return looksLikeOurTool(target) ? State::OursElsewhere : State::ForeignLink;
}

// What happens depends on state() alone: a file or a foreign link is refused, an empty place gets
// a new link, and an old link of ours is replaced.
CommandLineToolLink::Outcome CommandLineToolLink::install() const {
  const QString folder = QFileInfo(m_link).absolutePath();
  switch (state()) {
    case State::Current:
      return withPathCheck({true, QStringLiteral("The command-line tool is installed at %1.").arg(m_link)});
    case State::File:
      return {false,
              QStringLiteral("%1 is a file that is not PDF Vindorax's link; it was left as it is. Remove or "
                             "rename it to install the command-line tool there.")
                  .arg(m_link)};
    case State::ForeignLink:
      return {false, QStringLiteral(
                         "%1 links to %2, which is not PDF Vindorax's command-line tool; the link was left "
                         "as it is. Remove it to install the tool there.")
                         .arg(m_link, linkTarget(m_link))};
    case State::Absent: {
      if (!QDir().mkpath(folder))
        return {false, QStringLiteral("The folder %1 could not be made.").arg(folder)};
      QString error;
      if (!makeLink(m_tool, m_link, &error))
        return {false, QStringLiteral("The link %1 could not be made: %2").arg(m_link, error)};
      return withPathCheck({true, QStringLiteral("The command-line tool is installed at %1.").arg(m_link)});
    }
    case State::OursElsewhere:
    case State::OursDangling: {
      // The new link is made beside the old one and takes its place in one step.
      const QString fresh =
          folder + QStringLiteral("/.pdvx-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
      QString error;
      // symlink cannot replace the old link, hence the random name first. Being in the same folder
      // keeps the rename within one file system.
      if (!makeLink(m_tool, fresh, &error))
        return {false, QStringLiteral("The link %1 could not be renewed: %2").arg(m_link, error)};
      // rename replaces the link itself and leaves the program it pointed to alone.
      if (std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(m_link).constData()) != 0) {
        // The reason is saved before unlink, which may set errno anew.
        error = errnoText();
        ::unlink(QFile::encodeName(fresh).constData());
        return {false, QStringLiteral("The link %1 could not be renewed: %2").arg(m_link, error)};
      }
      return withPathCheck(
          {true, QStringLiteral("The command-line tool at %1 now runs %2.").arg(m_link, m_tool)});
    }
  }
  return {};
}

// Links to another copy of our tool and dangling ones of ours are removed too, not just the
// current one. An absent link counts as success, so a second call does no harm.
CommandLineToolLink::Outcome CommandLineToolLink::remove() const {
  const State current = state();
  if (current == State::Absent)
    return {true, QStringLiteral("No command-line tool is installed at %1.").arg(m_link)};
  if (current == State::File || current == State::ForeignLink)
    return {false, QStringLiteral("%1 is not PDF Vindorax's link; it was left as it is.").arg(m_link)};
  if (::unlink(QFile::encodeName(m_link).constData()) != 0)
    return {false, QStringLiteral("The link %1 could not be removed: %2").arg(m_link, errnoText())};
  return {true, QStringLiteral("The command-line tool was removed from %1.").arg(m_link)};
}

bool CommandLineToolLink::isOnPath(const QString& folder, const QString& pathVariable) {
  const QString wanted = QDir::cleanPath(folder);
  const QString canonical = QFileInfo(folder).canonicalFilePath();
  for (const QString& entry : pathVariable.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    if (QDir::cleanPath(entry) == wanted) return true;
    // canonicalFilePath is empty for a path that does not exist. Without the isEmpty check, a
    // missing folder would match the first missing PATH entry.
    if (!canonical.isEmpty() && QFileInfo(entry).canonicalFilePath() == canonical) return true;
  }
  return false;
}

// Used for successful outcomes only: it adds advice to the message but leaves ok as it was, since
// a link outside PATH is still installed.
CommandLineToolLink::Outcome CommandLineToolLink::withPathCheck(Outcome outcome) const {
  const QString folder = QFileInfo(m_link).absolutePath();
  outcome.folderOnPath = isOnPath(folder, m_path);
  if (!outcome.folderOnPath)
    outcome.message +=
        QStringLiteral(
            " %1 is not on your PATH yet: log out and in again (most systems add it when it exists), "
            "or add export PATH=\"%1:$PATH\" to your ~/.profile.")
            .arg(folder);
  return outcome;
}

}  // namespace automation
