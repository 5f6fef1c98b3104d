// Tests of user defaults: defaults under user values, typed reads, change signals, files set aside,
// writes that keep other processes' changes.
#include "platform/UserDefaults.h"

#include "platform/AppPaths.h"
#include "platform/PropertyList.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using platform::PropertyList;
using platform::UserDefaults;

// The keys of valueChanged signals, in order.
class ChangeRecorder {
 public:
  // The object must already exist, and signals sent before this call are missed. Sender and
  // receiver live in the same thread, so a key is recorded before the call that changed it
  // returns.
  explicit ChangeRecorder(UserDefaults* defaults) {
    QObject::connect(defaults, &UserDefaults::valueChanged, &m_receiver,
                     [this](const QString& key) { keys << key; });
  }
  // Public so that tests can take keys out as they check them, which lets the next step count from
  // zero.
  QStringList keys;

 private:
  // Context object of the connection. Its destruction disconnects the lambda, so a recorder that
  // goes away before its UserDefaults is not called through a dangling pointer.
  QObject m_receiver;
};

class UserDefaultsTest : public ::testing::Test {
 protected:
  QTemporaryDir m_dir{QDir(testsupport::testHome()).filePath(QStringLiteral("defaults-XXXXXX"))};
  // Built from m_dir, so it has to be declared after it. The file itself does not exist until a
  // test writes it.
  QString m_path = m_dir.filePath(QStringLiteral("org.vindorax.Test.plist"));

  // Reads from disk on each call, past the UserDefaults object's memory. A missing or unreadable
  // file also gives an empty map.
  QVariantMap fileValues() const { return PropertyList::readFile(m_path).value.toMap(); }
  // Replaces the whole file. The bytes are on disk when the function returns, because the QFile
  // closes as it goes out of scope.
  void writeRaw(const QByteArray& data) const {
    QFile file(m_path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
  }
  QStringList asideFiles() const {
    return QDir(m_dir.path()).entryList({QStringLiteral("*.corrupt-*")}, QDir::Files);
  }
};

TEST_F(UserDefaultsTest, RegisteredDefaultsLieUnderTheUsersValues) {
  UserDefaults defaults(m_path);
  defaults.registerDefaults({{QStringLiteral("ShowSidebarAlways"), true}, {QStringLiteral("Level"), 5}});
  // A key counts as contained when it has just a registered default and no user value.
  EXPECT_TRUE(defaults.contains(QStringLiteral("Level")));
  EXPECT_FALSE(defaults.contains(QStringLiteral("Unknown")));
  EXPECT_EQ(defaults.value(QStringLiteral("Level")), QVariant(qint64(5)));

  ASSERT_TRUE(defaults.setValue(QStringLiteral("ShowSidebarAlways"), false));
  EXPECT_FALSE(defaults.boolValue(QStringLiteral("ShowSidebarAlways")));
  EXPECT_EQ(fileValues(), (QVariantMap{{QStringLiteral("ShowSidebarAlways"), false}}));  // defaults stay out

  ASSERT_TRUE(defaults.removeValue(QStringLiteral("ShowSidebarAlways")));
  // Removing the user's false brings the registered true back into view.
  EXPECT_TRUE(defaults.boolValue(QStringLiteral("ShowSidebarAlways")));
  EXPECT_TRUE(fileValues().isEmpty());
  // An empty map could also mean a missing file. This shows that the file is still there and holds
  // an empty dictionary.
  EXPECT_TRUE(PropertyList::readFile(m_path).ok);
}

TEST_F(UserDefaultsTest, TypedReads) {
  const QDateTime date(QDate(2023, 4, 5), QTime(6, 7, 8), QTimeZone::utc());
  // Each row gives one stored value and what every typed read makes of it. Reals lose their
  // fraction as integers, 2.9 giving 2, and a real beyond the integer range gives 0, not the
  // maximum. NaN is true as a bool. Text " 12 " is read as 12 although the string keeps its
  // spaces, but a stored number is not turned into text.
  const struct {
    const char* name;
    QVariant stored;
    bool asBool;
    qint64 asInteger;
    double asDouble;
    QString asString;
    QDateTime asDate;
  } cases[] = {
      {"absent", QVariant(), false, 0, 0.0, QString(), QDateTime()},
      {"true", true, true, 1, 1.0, QString(), QDateTime()},
      {"integer", qint64(-7), true, -7, -7.0, QString(), QDateTime()},
      {"zero", qint64(0), false, 0, 0.0, QString(), QDateTime()},
      {"real", 2.9, true, 2, 2.9, QString(), QDateTime()},
      {"nan", std::nan(""), true, 0, std::nan(""), QString(), QDateTime()},
      {"huge real", 1e300, true, 0, 1e300, QString(), QDateTime()},
      {"YES", QStringLiteral("YES"), true, 0, 0.0, QStringLiteral("YES"), QDateTime()},
      {"number text", QStringLiteral(" 12 "), true, 12, 12.0, QStringLiteral(" 12 "), QDateTime()},
      {"word", QStringLiteral("abc"), false, 0, 0.0, QStringLiteral("abc"), QDateTime()},
      {"date", date, false, 0, 0.0, QString(), date},
      {"array", QVariantList{true}, false, 0, 0.0, QString(), QDateTime()},
  };
  UserDefaults defaults(m_path);
  const QString key = QStringLiteral("Key");
  for (const auto& c : cases) {
    // The same key is reused, so each row replaces the one before. An invalid QVariant means
    // removal, which makes the first row the case of an absent key.
    defaults.setValue(key, c.stored);
    EXPECT_EQ(defaults.boolValue(key), c.asBool) << c.name;
    EXPECT_EQ(defaults.integerValue(key), c.asInteger) << c.name;
    // NaN is not equal to itself, so the comparison in the other branch would fail even for the
    // right result.
    if (std::isnan(c.asDouble)) {
      EXPECT_TRUE(std::isnan(defaults.doubleValue(key))) << c.name;
    } else {
      EXPECT_DOUBLE_EQ(defaults.doubleValue(key), c.asDouble) << c.name;
    }
    EXPECT_EQ(defaults.stringValue(key), c.asString) << c.name;
    EXPECT_EQ(defaults.dateValue(key), c.asDate) << c.name;
  }
}

TEST_F(UserDefaultsTest, ValueChangedFollowsTheEffectiveValue) {
  UserDefaults defaults(m_path);
  // Connected before the defaults are registered, because registering already changes the
  // effective value of A from nothing to true and must be signalled.
  ChangeRecorder spy(&defaults);
  defaults.registerDefaults({{QStringLiteral("A"), true}});
  ASSERT_EQ(spy.keys.size(), 1);
  EXPECT_EQ(spy.keys.takeFirst(), QStringLiteral("A"));

  // The rows build on each other and must stay in order. The effective value runs true, true,
  // false, false, true, true: storing the same value as the default changes nothing, while
  // removing the stored false uncovers the default true and is signalled.
  const struct {
    const char* name;
    QVariant value;
    bool signalled;
  } steps[] = {
      {"same as the default", true, false}, {"different", false, true},
      {"same again", false, false},         {"removed, default differs", QVariant(), true},
      {"removed again", QVariant(), false},
  };
  for (const auto& s : steps) {
    defaults.setValue(QStringLiteral("A"), s.value);
    // With the recorder emptied after each signalled step, the size is the number of signals from
    // this step alone.
    EXPECT_EQ(spy.keys.size(), s.signalled ? 1 : 0) << s.name;
    if (!spy.keys.isEmpty()) {
      EXPECT_EQ(spy.keys.takeFirst(), QStringLiteral("A")) << s.name;
    }
  }
}

TEST_F(UserDefaultsTest, ValuesPersistWithTheirTypes) {
  const QVariantMap values = {
      {QStringLiteral("Bool"), true},
      {QStringLiteral("Negative"), qint64(-123456789012LL)},
      {QStringLiteral("Real"), 0.25},
      {QStringLiteral("Text"), QStringLiteral("_compressed")},
      {QStringLiteral("Date"), QDateTime(QDate(2022, 1, 2), QTime(3, 4, 5), QTimeZone::utc())},
      {QStringLiteral("Data"), QByteArray("\x00\x01", 2)},
      {QStringLiteral("Recent"), QVariantList{QStringLiteral("/a.pdf"), QStringLiteral("/b.pdf")}},
      {QStringLiteral("Frame"), QVariantMap{{QStringLiteral("x"), qint64(10)}}},
  };
  {
    // Lives in a block of its own, so it is gone before the second object is created and the
    // values can only come from the file.
    UserDefaults defaults(m_path);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
      ASSERT_TRUE(defaults.setValue(it.key(), it.value()));
  }
  UserDefaults again(m_path);
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    EXPECT_EQ(again.value(it.key()), it.value()) << it.key().toStdString();
    // Variants of different number types can compare equal, so the type is checked as well.
    EXPECT_EQ(again.value(it.key()).typeId(), it.value().typeId()) << it.key().toStdString();
  }
  QFile file(m_path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The file must stay readable XML, not the binary form.
  EXPECT_TRUE(file.readAll().startsWith("<?xml version=\"1.0\""));
}

TEST_F(UserDefaultsTest, AFileThatCannotBeParsedIsSetAside) {
  // The array root parses correctly but is no dictionary, and the empty file is not taken for
  // empty settings; both are set aside like garbage. The truncated case contains the start of a
  // Postfix entry, which must not be salvaged.
  const struct {
    const char* name;
    QByteArray contents;
  } cases[] = {
      {"garbage", "\x01\x02 not a plist"},
      {"truncated", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Postfix</key><string>_c"},
      {"array root", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>"},
      {"empty file", ""},
  };
  for (const auto& c : cases) {
    // Clears the file that the previous case set aside, so the count of one below belongs to this
    // case.
    for (const QString& aside : asideFiles()) QFile::remove(m_dir.filePath(aside));
    writeRaw(c.contents);
    UserDefaults defaults(m_path);
    // The lookup comes before the folder is listed, so by then the object has certainly had to
    // look at its file.
    EXPECT_FALSE(defaults.value(QStringLiteral("Postfix")).isValid()) << c.name;
    const QStringList aside = asideFiles();
    ASSERT_EQ(aside.size(), 1) << c.name;
    EXPECT_TRUE(aside.first().startsWith(QStringLiteral("org.vindorax.Test.plist.corrupt-"))) << c.name;
    QFile kept(m_dir.filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), c.contents) << c.name;

    // With the old file out of the way, the first write starts a new dictionary that holds nothing
    // else.
    ASSERT_TRUE(defaults.setValue(QStringLiteral("Postfix"), QStringLiteral("_new"))) << c.name;
    EXPECT_EQ(fileValues(), (QVariantMap{{QStringLiteral("Postfix"), QStringLiteral("_new")}})) << c.name;
    // Still one: the new file is valid, so writing must not set aside a second one.
    EXPECT_EQ(asideFiles().size(), 1) << c.name;
  }
}

TEST_F(UserDefaultsTest, WritesKeepOtherWritersChanges) {
  UserDefaults app(m_path);
  UserDefaults extension(m_path);  // another process on the same file
  ASSERT_TRUE(app.setValue(QStringLiteral("FromApp"), qint64(1)));
  // This object was created before FromApp was written, so saving just what it had loaded would
  // drop that key. A write has to merge its change into the file's present contents.
  ASSERT_TRUE(extension.setValue(QStringLiteral("FromExtension"), qint64(2)));
  EXPECT_EQ(fileValues(), (QVariantMap{{QStringLiteral("FromApp"), qint64(1)},
                                       {QStringLiteral("FromExtension"), qint64(2)}}));

  ChangeRecorder spy(&app);
  app.reload();
  EXPECT_EQ(app.integerValue(QStringLiteral("FromExtension")), 2);
  // Just the key that was new to this object is signalled. FromApp had the same value in memory
  // and in the file.
  ASSERT_EQ(spy.keys.size(), 1);
  EXPECT_EQ(spy.keys.at(0), QStringLiteral("FromExtension"));

  // A vanished file counts as having no values: reload drops what was in memory instead of keeping
  // it.
  QFile::remove(m_path);
  app.reload();
  EXPECT_FALSE(app.contains(QStringLiteral("FromApp")));
}

TEST_F(UserDefaultsTest, UpdatesUnderTheLockAddUp) {
  UserDefaults first(m_path);
  UserDefaults second(m_path);
  // The returned function adds to the value in the map it is handed, not to one remembered from
  // before. A missing entry converts to 0, so the first update needs no special case.
  auto add = [](qint64 size) {
    return [size](QVariantMap& values) {
      values.insert(QStringLiteral("OriginalSize"),
                    values.value(QStringLiteral("OriginalSize")).toLongLong() + size);
    };
  };
  // The two objects take turns, so each has to start from the other's last sum: 10 × 100 + 10 × 1
  // = 1010. Starting from its own memory, either would overwrite what the other had added.
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(first.updateLocked(add(100)));
    ASSERT_TRUE(second.updateLocked(add(1)));
  }
  EXPECT_EQ(fileValues().value(QStringLiteral("OriginalSize")), QVariant(qint64(1010)));
  // The second object made the last update, so its memory has to hold the final sum without a
  // reload.
  EXPECT_EQ(second.integerValue(QStringLiteral("OriginalSize")), 1010);
}

// Helper run in child processes by the next test: adds to a shared counter many times.
TEST(UserDefaultsChild, AddsToTheCounter) {
  const QString path = qEnvironmentVariable("VINDORAX_SHARED_DEFAULTS");
  if (path.isEmpty()) GTEST_SKIP() << "runs only as a child of UpdatesFromSeveralProcessesAddUp";
  UserDefaults defaults(path);
  // The path names a file that sibling processes update at the same time, so each step has to read
  // and write it within one hold of the lock.
  for (int i = 0; i < 40; ++i)
    ASSERT_TRUE(defaults.updateLocked([](QVariantMap& values) {
      values.insert(QStringLiteral("Count"), values.value(QStringLiteral("Count")).toLongLong() + 1);
    }));
}

TEST_F(UserDefaultsTest, UpdatesFromSeveralProcessesAddUp) {
  // Starts from the parent's environment, so that the child keeps the settings this run depends
  // on; just the path is added.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VINDORAX_SHARED_DEFAULTS"), m_path);
  std::vector<std::unique_ptr<QProcess>> children;
  // All children are started before the first is waited for, so that their updates overlap.
  for (int i = 0; i < 3; ++i) {
    children.push_back(std::make_unique<QProcess>());
    children.back()->setProcessEnvironment(env);
    // Runs this same test program again. The filter selects the helper alone, so a child does not
    // reach this test and start children of its own.
    children.back()->start(QCoreApplication::applicationFilePath(),
                           {QStringLiteral("--gtest_filter=UserDefaultsChild.*")});
  }
  for (auto& child : children) {
    ASSERT_TRUE(child->waitForFinished(120000));
    EXPECT_EQ(child->exitCode(), 0) << child->readAllStandardOutput().constData();
  }
  // Three children with 40 additions each make 120. The count also catches a child that did not
  // receive the path: its test would be skipped and still exit with 0.
  EXPECT_EQ(fileValues().value(QStringLiteral("Count")), QVariant(qint64(120)));
}

TEST_F(UserDefaultsTest, AFailedWriteKeepsTheValueInMemory) {
  // An ordinary file stands where the settings folder would have to be. Nothing can be created
  // below it, whatever permissions the test runs with.
  const QString blocker = m_dir.filePath(QStringLiteral("not-a-folder"));
  {
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  UserDefaults defaults(blocker + QStringLiteral("/prefs.plist"));
  ChangeRecorder spy(&defaults);
  // The false result speaks of the file only: the value is still taken over in memory and
  // signalled, so the running program goes on with it.
  EXPECT_FALSE(defaults.setValue(QStringLiteral("Postfix"), QStringLiteral("_small")));
  EXPECT_EQ(defaults.stringValue(QStringLiteral("Postfix")), QStringLiteral("_small"));
  EXPECT_EQ(spy.keys.size(), 1);

  // Counts the calls because an update that was repeated for memory after the failed write would
  // add twice to a sum.
  int runs = 0;
  EXPECT_FALSE(defaults.updateLocked([&](QVariantMap& values) {
    ++runs;
    values.insert(QStringLiteral("Count"), qint64(1));
  }));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(defaults.integerValue(QStringLiteral("Count")), 1);
}

TEST_F(UserDefaultsTest, ValuesAPropertyListCannotHoldChangeNothing) {
  UserDefaults defaults(m_path);
  ASSERT_TRUE(defaults.setValue(QStringLiteral("Key"), qint64(1)));
  ChangeRecorder spy(&defaults);
  EXPECT_FALSE(defaults.setValue(QStringLiteral("Key"), QPoint(1, 1)));
  // At the top level an invalid QVariant means removal, but inside a list it is a value that
  // cannot be stored, so the whole call is refused.
  EXPECT_FALSE(defaults.setValue(QStringLiteral("Other"), QVariantList{QVariant()}));
  // A refused value differs from a failed write: neither the memory nor the file changes, and
  // nothing is signalled.
  EXPECT_EQ(spy.keys.size(), 0);
  EXPECT_EQ(defaults.integerValue(QStringLiteral("Key")), 1);
  EXPECT_EQ(fileValues(), (QVariantMap{{QStringLiteral("Key"), qint64(1)}}));
}

TEST(UserDefaultsShared, StandardAndGroupUseTheirFiles) {
  EXPECT_EQ(UserDefaults::standard().path(), platform::AppPaths::standardDefaultsFile());
  EXPECT_EQ(UserDefaults::group().path(), platform::AppPaths::groupDefaultsFile());
  ASSERT_TRUE(UserDefaults::group().setValue(QStringLiteral("CompressedSize"), qint64(5)));
  EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("CompressedSize")));

  // Writes past the shared instance, as another process would. The instance goes on answering with
  // the 5 it has in memory.
  PropertyList::writeFile(platform::AppPaths::groupDefaultsFile(),
                          QVariantMap{{QStringLiteral("CompressedSize"), qint64(9)}});
  EXPECT_EQ(UserDefaults::group().integerValue(QStringLiteral("CompressedSize")), 5);
  // Discards the shared instances, so the next call to group() reads the file again and finds 9.
  UserDefaults::resetSharedInstances();
  EXPECT_EQ(UserDefaults::group().integerValue(QStringLiteral("CompressedSize")), 9);
  // Leaves no loaded values behind for tests that run later in the same process.
  UserDefaults::resetSharedInstances();
}

}  // namespace
