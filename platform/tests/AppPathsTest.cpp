// Tests of the application's locations: XDG variables, the private temporary folder and its emptying.
#include "platform/AppPaths.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::AppPaths;

// Sets environment variables for one test and puts the old values back afterwards.
class EnvironmentOverride {
 public:
  // Runs too when a failed ASSERT leaves the test early, so later tests get the environment they
  // expect. A null saved value means the variable was unset, which differs from set but empty.
  ~EnvironmentOverride() {
    for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
      if (it.value().isNull())
        qunsetenv(it.key().constData());
      else
        qputenv(it.key().constData(), it.value());
    }
  }
  void set(const char* name, const QString& value) {
    remember(name);
    qputenv(name, QFile::encodeName(value));
  }
  void unset(const char* name) {
    remember(name);
    qunsetenv(name);
  }

 private:
  // Only the first change of a name is recorded. A second set() would otherwise save the test's
  // own value and restore that at the end.
  void remember(const char* name) {
    if (!m_saved.contains(name))
      m_saved.insert(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
  }
  QMap<QByteArray, QByteArray> m_saved;
};

QString home() {
  return testsupport::testHome();
}
QString bundle() {
  return QStringLiteral(VINDORAX_BUNDLE_ID);
}

TEST(AppPaths, IdentifiersComeFromTheBuildSettings) {
  EXPECT_EQ(AppPaths::bundleId(), QStringLiteral(VINDORAX_BUNDLE_ID));
  EXPECT_EQ(AppPaths::groupId(), QStringLiteral(VINDORAX_GROUP_ID));
  EXPECT_FALSE(AppPaths::bundleId().isEmpty());
  // Both identifiers name a .plist in the same preferences folder, so equal ones would make the
  // standard and the group defaults share one file.
  EXPECT_NE(AppPaths::bundleId(), AppPaths::groupId());
}

// The four variables point to different folders, so a location built from the wrong one fails.
// commandLineLink is expected under the home folder although all four are changed.
TEST(AppPaths, LocationsFollowTheXdgVariables) {
  EnvironmentOverride env;
  const QString base = home() + QStringLiteral("/custom");
  env.set("XDG_CONFIG_HOME", base + QStringLiteral("/config"));
  env.set("XDG_DATA_HOME", base + QStringLiteral("/data"));
  env.set("XDG_STATE_HOME", base + QStringLiteral("/state"));
  env.set("XDG_CACHE_HOME", base + QStringLiteral("/cache"));

  const QString prefs = base + QStringLiteral("/config/") + bundle();
  const struct {
    const char* name;
    // std::function lets the table hold plain functions next to the lambda that supplies an
    // argument to preferencesFile. The calls happen in the loop below, after the variables are
    // set.
    std::function<QString()> location;
    QString expected;
  } cases[] = {
      {"preferencesDir", AppPaths::preferencesDir, prefs},
      {"standardDefaultsFile", AppPaths::standardDefaultsFile,
       prefs + QLatin1Char('/') + bundle() + QStringLiteral(".plist")},
      {"groupDefaultsFile", AppPaths::groupDefaultsFile,
       prefs + QLatin1Char('/') + QStringLiteral(VINDORAX_GROUP_ID) + QStringLiteral(".plist")},
      {"preferencesFile", [] { return AppPaths::preferencesFile(QStringLiteral("clt.plist")); },
       prefs + QStringLiteral("/clt.plist")},
      {"dataDir", AppPaths::dataDir, base + QStringLiteral("/data/") + bundle()},
      {"profileStoreFile", AppPaths::profileStoreFile,
       base + QStringLiteral("/data/") + bundle() + QStringLiteral("/PDF_Vindorax.sqlite")},
      {"logsDir", AppPaths::logsDir, base + QStringLiteral("/state/") + bundle() + QStringLiteral("/Logs")},
      {"logFile", AppPaths::logFile,
       base + QStringLiteral("/state/") + bundle() + QStringLiteral("/Logs/PDF Vindorax.log")},
      {"automationResultsDir", AppPaths::automationResultsDir,
       base + QStringLiteral("/cache/") + bundle() + QStringLiteral("/Results")},
      {"userDataHome", AppPaths::userDataHome, base + QStringLiteral("/data")},
      {"userConfigHome", AppPaths::userConfigHome, base + QStringLiteral("/config")},
      {"commandLineLink", AppPaths::commandLineLink, home() + QStringLiteral("/.local/bin/pdvx")},
  };
  for (const auto& c : cases) EXPECT_EQ(c.location(), c.expected) << c.name;
}

TEST(AppPaths, StateHomeFallsBackWhenUnsetOrRelative) {
  const QString fallback = home() + QStringLiteral("/.local/state/") + bundle() + QStringLiteral("/Logs");
  // A null pointer stands for an unset variable. The cast is needed because the elements of a
  // braced list must share one type. The XDG specification has relative paths ignored, so they
  // fall back just like an empty value.
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative/state"}) {
    // Declared inside the loop, so the original environment is back before the next value is
    // tried.
    EnvironmentOverride env;
    if (value)
      env.set("XDG_STATE_HOME", QString::fromUtf8(value));
    else
      env.unset("XDG_STATE_HOME");
    EXPECT_EQ(AppPaths::logsDir(), fallback) << (value ? value : "(unset)");
  }
}

TEST(AppPaths, ConfigAndDataHomesFallBackWhenUnsetOrRelative) {
  const struct {
    const char* variable;
    std::function<QString()> location;
    QString fallback;
  } cases[] = {
      {"XDG_CONFIG_HOME", AppPaths::preferencesDir, home() + QStringLiteral("/.config/") + bundle()},
      {"XDG_DATA_HOME", AppPaths::profileStoreFile,
       home() + QStringLiteral("/.local/share/") + bundle() + QStringLiteral("/PDF_Vindorax.sqlite")},
  };
  for (const auto& c : cases) {
    // "./here" starts with a dot rather than a letter but is still relative, so only a leading
    // slash would make a value count.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/folder", "./here"}) {
      EnvironmentOverride env;
      if (value)
        env.set(c.variable, QString::fromUtf8(value));
      else
        env.unset(c.variable);
      EXPECT_EQ(c.location(), c.fallback) << c.variable << "=" << (value ? value : "(unset)");
    }
  }
}

TEST(AppPaths, RuntimeDirExists) {
  const QString dir = AppPaths::runtimeDir();
  ASSERT_FALSE(dir.isEmpty());
  EXPECT_TRUE(QFileInfo(dir).isDir());
}

TEST(AppPaths, TemporaryDirIsPrivateAndStable) {
  const QString dir = AppPaths::temporaryDir();
  ASSERT_FALSE(dir.isEmpty());
  // A second call has to return the same folder, since other paths are built and compared against
  // it.
  EXPECT_EQ(AppPaths::temporaryDir(), dir);
  // Relies on the test environment having set XDG_CACHE_HOME; the folder must lie directly inside
  // the application's cache folder.
  EXPECT_EQ(QFileInfo(dir).absolutePath(),
            qEnvironmentVariable("XDG_CACHE_HOME") + QLatin1Char('/') + bundle());
  struct stat info;
  // lstat does not follow links, so a symbolic link to a folder would fail the S_ISDIR check,
  // where stat would accept it.
  ASSERT_EQ(::lstat(QFile::encodeName(dir).constData(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The mask strips the file type bits; 0700 leaves access to the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(AppPaths, NewTemporaryPathsAreFreshUuidNames) {
  // Upper-case hexadecimal digits in groups of 8-4-4-4-12. The pattern has no end anchor because
  // the suffix follows the UUID.
  const QRegularExpression uuid(
      QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"));
  QSet<QString> seen;
  for (int i = 0; i < 50; ++i) {
    const QString path = AppPaths::newTemporaryPath(QStringLiteral(".pdf"));
    EXPECT_EQ(QFileInfo(path).absolutePath(), AppPaths::temporaryDir());
    const QString name = QFileInfo(path).fileName();
    EXPECT_TRUE(uuid.match(name).hasMatch()) << name.toStdString();
    EXPECT_TRUE(name.endsWith(QStringLiteral(".pdf")));
    seen.insert(path);
  }
  // The set drops duplicates, so 50 entries mean that no path was repeated.
  EXPECT_EQ(seen.size(), 50);

  // Slashes in the suffix must become underscores: "/../../escape.txt" ends the name as
  // "_.._.._escape.txt", one file name whose dots can no longer climb out of the folder.
  const QString escaped = AppPaths::newTemporaryPath(QStringLiteral("/../../escape.txt"));
  EXPECT_EQ(QFileInfo(escaped).absolutePath(), AppPaths::temporaryDir());
  EXPECT_TRUE(escaped.endsWith(QStringLiteral("_.._.._escape.txt")));
}

// True only if the file opened and took all the bytes. The destructor closes it, so the content
// can be read as soon as this returns.
bool writeFile(const QString& path, const QByteArray& data = "x") {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

TEST(AppPaths, CurrentDirectoryKeepsTheShellsNameOnlyWhileItNamesTheFolder) {
  EnvironmentOverride env;
  const QString real = home() + QStringLiteral("/cwd-real");
  const QString link = home() + QStringLiteral("/cwd-link");
  ASSERT_TRUE(QDir().mkpath(real));
  QFile::link(real, link);
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(link));
  // The system reports the working folder with links resolved, so this is the real path even
  // though the link was entered. Comparing with it also works when the home folder itself is
  // reached through a link.
  const QString canonical = QDir::currentPath();
  env.set("PWD", link);
  EXPECT_EQ(AppPaths::currentDirectory(), link);
  env.set("PWD", home());
  EXPECT_EQ(AppPaths::currentDirectory(), canonical) << "a stale PWD names another folder";
  env.unset("PWD");
  EXPECT_EQ(AppPaths::currentDirectory(), canonical);
  // The working folder belongs to the whole process and EnvironmentOverride restores only
  // variables, so it is put back by hand.
  QDir::setCurrent(previous);
}

TEST(AppPaths, EmptyingRemovesEverythingInsideAndNothingOutside) {
  const QString tmp = AppPaths::temporaryDir();
  const QString outside = home() + QStringLiteral("/outside");
  ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/sub")));
  ASSERT_TRUE(writeFile(outside + QStringLiteral("/keep.pdf")));
  ASSERT_TRUE(writeFile(outside + QStringLiteral("/sub/keep-too.pdf")));

  ASSERT_TRUE(writeFile(tmp + QStringLiteral("/A.pdf")));
  ASSERT_TRUE(writeFile(tmp + QStringLiteral("/.hidden")));
  ASSERT_TRUE(QDir().mkpath(tmp + QStringLiteral("/images/deeper")));
  ASSERT_TRUE(writeFile(tmp + QStringLiteral("/images/deeper/img-1.jpg")));
  // The link must go but not what it leads to: following it while deleting would take keep.pdf and
  // sub/keep-too.pdf along.
  ASSERT_TRUE(QFile::link(outside, tmp + QStringLiteral("/link-to-folder")));
  ASSERT_TRUE(
      QFile::link(outside + QStringLiteral("/keep.pdf"), tmp + QStringLiteral("/images/link-to-file")));
  // A link without a target counts as nonexistent when it is followed, so emptying must not depend
  // on such a check.
  ASSERT_TRUE(QFile::link(QStringLiteral("/nonexistent/target"), tmp + QStringLiteral("/dangling")));

  QString error;
  EXPECT_TRUE(AppPaths::emptyTemporaryDir(&error)) << error.toStdString();
  EXPECT_TRUE(error.isEmpty());
  EXPECT_TRUE(QFileInfo(tmp).isDir());
  // Hidden brings in names starting with a dot and System brings in broken links; without these
  // flags leftovers of both kinds would go unnoticed.
  EXPECT_TRUE(
      QDir(tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
  EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.pdf")));
  EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/sub/keep-too.pdf")));

  // Emptying an empty folder is fine, and new paths still work afterwards.
  EXPECT_TRUE(AppPaths::emptyTemporaryDir());
  EXPECT_TRUE(writeFile(AppPaths::newTemporaryPath(QStringLiteral(".pdf"))));
  EXPECT_TRUE(AppPaths::emptyTemporaryDir());
}

// Helper run in a child process by the next test: makes the temporary folder and reports it.
TEST(AppPathsChild, MakesTemporaryFolder) {
  // The variable is both the switch that enables this test and the path to report to, so an
  // ordinary run of the whole suite skips it.
  const QString report = qEnvironmentVariable("VINDORAX_REPORT_TEMP_DIR");
  if (report.isEmpty()) GTEST_SKIP() << "runs only as the child of TemporaryDirGoesAtExit";
  const QString dir = AppPaths::temporaryDir();
  // Puts a file in the folder, so that the removal at exit has to cope with one that is not empty.
  ASSERT_TRUE(writeFile(AppPaths::newTemporaryPath(QStringLiteral(".pdf"))));
  ASSERT_TRUE(writeFile(report, QFile::encodeName(dir)));
}

// Removal at exit can be seen only from outside, so this program starts itself as a child and
// looks for the folder after the child has ended.
TEST(AppPaths, TemporaryDirGoesAtExit) {
  const QString report = home() + QStringLiteral("/child-temp-dir.txt");
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VINDORAX_REPORT_TEMP_DIR"), report);
  env.insert(QStringLiteral("VINDORAX_KEEP_TEST_HOME"), QStringLiteral("1"));
  child.setProcessEnvironment(env);
  // The filter limits the child to the helper test; without it the child would run this test too
  // and start a child of its own.
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=AppPathsChild.*")});
  // Also false when the child could not be started, so the exit code is read only after a real
  // run.
  ASSERT_TRUE(child.waitForFinished(60000));
  ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().constData();

  QFile file(report);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString childDir = QFile::decodeName(file.readAll());
  ASSERT_FALSE(childDir.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(childDir));
  EXPECT_TRUE(QFileInfo(QFileInfo(childDir).absolutePath()).isDir());  // the cache folder stays
  // The child kept its private home for this check; remove it now.
  const QString childHome = QDir::cleanPath(childDir + QStringLiteral("/../../.."));
  // The recursive removal runs only for a path with the test prefix, so an unexpected report
  // deletes nothing.
  if (childHome.startsWith(QStringLiteral("/tmp/vindorax-test-"))) QDir(childHome).removeRecursively();
}

}  // namespace
