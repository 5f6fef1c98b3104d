// Locations of the application's files under the XDG base folders, and its private temporary folder.
#include "platform/AppPaths.h"

#include "platform/Log.h"

#include "SystemFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#ifndef VINDORAX_BUNDLE_ID
#error "VINDORAX_BUNDLE_ID must be defined by the build (vindorax_defaults)"
#endif
#ifndef VINDORAX_GROUP_ID
#error "VINDORAX_GROUP_ID must be defined by the build (vindorax_defaults)"
#endif

namespace platform {

namespace {

// An XDG base folder: the variable when it holds an absolute path, else its default under HOME.
// The base directory rules say a relative value is to be ignored; Qt 6.4 would take it as it is
// and so put the files wherever the program happens to be started.
QString xdgBase(const char* variable, const char* defaultUnderHome) {
  const QString value = qEnvironmentVariable(variable);
  if (!value.isEmpty() && QDir::isAbsolutePath(value)) return value;
  return QDir::homePath() + QLatin1Char('/') + QLatin1String(defaultUnderHome);
}

QString underBundle(const char* variable, const char* defaultUnderHome) {
  return QDir(xdgBase(variable, defaultUnderHome)).filePath(AppPaths::bundleId());
}

// The private temporary folder is made once per process; engine threads ask for paths in it
// concurrently, so its state sits behind a lock.
struct TemporaryFolder {
  std::mutex mutex;
  QString path;
  pid_t owner = 0;
};

TemporaryFolder& temporaryFolder() {
  static TemporaryFolder folder;
  return folder;
}

using files::errnoText;

// Removes what is inside the open folder dirFd without following symbolic links and without
// leaving the folder's file system, so nothing outside the folder can be reached through it.
bool removeContents(int dirFd, dev_t device, const QString& shownPath, QString* firstError) {
  const int listFd = ::dup(dirFd);
  if (listFd < 0) {
    if (firstError->isEmpty()) *firstError = shownPath + QStringLiteral(": ") + errnoText(errno);
    return false;
  }
  DIR* dir = ::fdopendir(listFd);
  if (!dir) {
    if (firstError->isEmpty()) *firstError = shownPath + QStringLiteral(": ") + errnoText(errno);
    ::close(listFd);
    return false;
  }
  bool ok = true;
  auto fail = [&](const char* name, int error) {
    ok = false;
    if (firstError->isEmpty())
      *firstError =
          shownPath + QLatin1Char('/') + QFile::decodeName(name) + QStringLiteral(": ") + errnoText(error);
  };
  while (dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    struct stat info;
    if (::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) fail(name, errno);
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      if (info.st_dev != device) {
        fail(name, EXDEV);  // a mount point inside the folder: leave it alone
        continue;
      }
      const int childFd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (childFd < 0) {
        fail(name, errno);
        continue;
      }
      const QString childPath = shownPath + QLatin1Char('/') + QFile::decodeName(name);
      if (!removeContents(childFd, device, childPath, firstError)) ok = false;
      ::close(childFd);
      if (::unlinkat(dirFd, name, AT_REMOVEDIR) != 0 && errno != ENOENT) fail(name, errno);
    } else if (::unlinkat(dirFd, name, 0) != 0 && errno != ENOENT) {
      fail(name, errno);
    }
  }
  ::closedir(dir);
  return ok;
}

bool emptyFolder(const QString& path, QString* error) {
  QString firstError;
  const QByteArray native = QFile::encodeName(path);
  const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  bool ok = false;
  if (fd < 0) {
    firstError = path + QStringLiteral(": ") + errnoText(errno);
  } else {
    struct stat info;
    if (::fstat(fd, &info) != 0) {
      firstError = path + QStringLiteral(": ") + errnoText(errno);
    } else {
      ok = removeContents(fd, info.st_dev, path, &firstError);
    }
    ::close(fd);
  }
  if (error) *error = firstError;
  return ok;
}

// The process id in the name of a working folder "tmp-<pid>-XXXXXX" (XXXXXX as mkdtemp makes it),
// or 0 when the name is not one of those.
pid_t ownerOfWorkingFolder(const char* name) {
  static const QRegularExpression pattern(QStringLiteral("^tmp-([1-9][0-9]{0,9})-[A-Za-z0-9]{6}$"));
  const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(name));
  if (!match.hasMatch()) return 0;
  bool ok = false;
  const qlonglong pid = match.captured(1).toLongLong(&ok);
  return ok && pid <= std::numeric_limits<pid_t>::max() ? static_cast<pid_t>(pid) : 0;
}

// Removes the working folders in parent that runs which ended without removing them left behind
// (a kill, a crash): only folders of ours by their name and owner, whose process no longer runs,
// entered without following symbolic links. Folders of running processes, also of other users'
// processes, stay; a pid that was reused since keeps its folder until that process ends.
void removeStaleWorkingFolders(const QString& parent) {
  files::FdCloser parentFd(
      ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (parentFd.get() < 0) return;
  const int listFd = ::dup(parentFd.get());
  DIR* dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
  if (!dir) {
    if (listFd >= 0) ::close(listFd);
    return;
  }
  while (dirent* entry = ::readdir(dir)) {
    const pid_t pid = ownerOfWorkingFolder(entry->d_name);
    if (pid == 0 || pid == ::getpid()) continue;
    struct stat info;
    if (::fstatat(parentFd.get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid())
      continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // running (EPERM: someone else's process)
    files::FdCloser folderFd(
        ::openat(parentFd.get(), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened;
    if (folderFd.get() < 0 || ::fstat(folderFd.get(), &opened) != 0 || opened.st_ino != info.st_ino ||
        opened.st_dev != info.st_dev)
      continue;
    QString ignored;
    const QString shown = parent + QLatin1Char('/') + QFile::decodeName(entry->d_name);
    if (removeContents(folderFd.get(), opened.st_dev, shown, &ignored))
      ::unlinkat(parentFd.get(), entry->d_name, AT_REMOVEDIR);
  }
  ::closedir(dir);
}

// The folder belongs to this process alone, so it goes when the process ends.
void removeTemporaryFolderAtExit() {
  TemporaryFolder& folder = temporaryFolder();
  std::lock_guard lock(folder.mutex);
  if (folder.path.isEmpty() || folder.owner != ::getpid()) return;  // a forked child keeps it
  if (emptyFolder(folder.path, nullptr)) ::rmdir(QFile::encodeName(folder.path).constData());
}

}  // namespace

QString AppPaths::bundleId() {
  return QStringLiteral(VINDORAX_BUNDLE_ID);
}
QString AppPaths::groupId() {
  return QStringLiteral(VINDORAX_GROUP_ID);
}

QString AppPaths::preferencesDir() {
  return underBundle("XDG_CONFIG_HOME", ".config");
}
QString AppPaths::standardDefaultsFile() {
  return preferencesFile(bundleId() + QStringLiteral(".plist"));
}
QString AppPaths::groupDefaultsFile() {
  return preferencesFile(groupId() + QStringLiteral(".plist"));
}
QString AppPaths::preferencesFile(const QString& name) {
  return QDir(preferencesDir()).filePath(name);
}

QString AppPaths::dataDir() {
  return underBundle("XDG_DATA_HOME", ".local/share");
}
QString AppPaths::profileStoreFile() {
  return QDir(dataDir()).filePath(QStringLiteral("PDF_Vindorax.sqlite"));
}

QString AppPaths::logsDir() {
  // Qt 6.4 has no location for XDG_STATE_HOME at all.
  return QDir(underBundle("XDG_STATE_HOME", ".local/state")).filePath(QStringLiteral("Logs"));
}
QString AppPaths::logFile() {
  return QDir(logsDir()).filePath(QStringLiteral("PDF Vindorax.log"));
}

QString AppPaths::temporaryDir() {
  TemporaryFolder& folder = temporaryFolder();
  std::lock_guard lock(folder.mutex);
  if (!folder.path.isEmpty()) return folder.path;

  const QString parent = underBundle("XDG_CACHE_HOME", ".cache");
  if (!QDir().mkpath(parent)) {
    log(QStringLiteral("ERROR: #apTmp1 - Could not create the cache folder ") + parent);
    return {};
  }
  removeStaleWorkingFolders(parent);
  // mkdtemp makes the folder with mode 0700 whatever the umask is.
  QByteArray pattern = QFile::encodeName(
      QDir(parent).filePath(QStringLiteral("tmp-%1-XXXXXX").arg(static_cast<qint64>(::getpid()))));
  if (!::mkdtemp(pattern.data())) {
    log(QStringLiteral("ERROR: #apTmp2 - Could not create the temporary folder in ") + parent +
        QStringLiteral(": ") + errnoText(errno));
    return {};
  }
  folder.path = QFile::decodeName(pattern);
  folder.owner = ::getpid();
  std::atexit(removeTemporaryFolderAtExit);
  return folder.path;
}

QString AppPaths::newTemporaryPath(const QString& suffix) {
  const QString dir = temporaryDir();
  if (dir.isEmpty()) return {};
  // The suffix names a file inside the folder; a separator in it must not lead elsewhere.
  QString safeSuffix = suffix;
  safeSuffix.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QChar(u'\0'), QLatin1Char('_'));
  const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  return dir + QLatin1Char('/') + uuid + safeSuffix;
}

bool AppPaths::emptyTemporaryDir(QString* error) {
  QString path;
  {
    TemporaryFolder& folder = temporaryFolder();
    std::lock_guard lock(folder.mutex);
    path = folder.path;
  }
  if (error) error->clear();
  if (path.isEmpty()) return true;  // never made, so nothing to remove
  return emptyFolder(path, error);
}

QString AppPaths::automationResultsDir() {
  return QDir(underBundle("XDG_CACHE_HOME", ".cache")).filePath(QStringLiteral("Results"));
}

QString AppPaths::currentDirectory() {
  const QString current = QDir::currentPath();
  const QString pwd = qEnvironmentVariable("PWD");
  if (QDir::isAbsolutePath(pwd) &&
      QFileInfo(pwd).canonicalFilePath() == QFileInfo(current).canonicalFilePath())
    return pwd;
  return current;
}

QString AppPaths::userDataHome() {
  return xdgBase("XDG_DATA_HOME", ".local/share");
}
QString AppPaths::userConfigHome() {
  return xdgBase("XDG_CONFIG_HOME", ".config");
}

QString AppPaths::commandLineLink() {
  return QDir::homePath() + QStringLiteral("/.local/bin/pdvx");
}

QString AppPaths::runtimeDir() {
  // Qt checks that XDG_RUNTIME_DIR belongs to the user with mode 0700, and otherwise makes a
  // private per-user folder of its own, which a second process finds as well.
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

}  // namespace platform
