// User defaults in an XML property list: registered defaults under the user's values, atomic
// replacement under a lock shared between processes, unreadable files set aside.
#include "platform/UserDefaults.h"

#include "platform/AppPaths.h"
#include "platform/FileOperations.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>

namespace platform {

namespace {

// Another process holds the lock only for one read and one write.
constexpr int kLockTimeoutMs = 5000;

// What readFile found decides what may be written next. After Missing or SetAside the path is free
// for a new file; Unreadable means that a file is still there and must not be replaced.
enum class FileState { Read, Missing, SetAside, Unreadable };

// values is filled only in the Read state, so test state rather than an empty map: a valid, empty
// dictionary also gives an empty map.
struct FileContents {
  FileState state = FileState::Missing;
  QVariantMap values;
};

// Moves a file that cannot be parsed out of the way, so writing never destroys what the user
// may still want to recover by hand.
bool setAside(const QString& path, const QString& reason) {
  const Result<QString> aside = moveAside(path);
  if (!aside) {
    log(QStringLiteral("ERROR: #udAsd2 - The settings file ") + path + QStringLiteral(" cannot be read (") +
        reason + QStringLiteral(") and could not be moved aside; it is left unchanged"));
    return false;
  }
  log(QStringLiteral("WARNING: #udAsd1 - The settings file ") + path + QStringLiteral(" cannot be read (") +
      reason + QStringLiteral("); it was moved to ") + aside.value);
  return true;
}

// Reading can rename the file: contents that do not parse, or whose top level is not a dictionary,
// go through setAside. Failing to open or read the bytes never does, because the file itself may
// be intact.
FileContents readFile(const QString& path) {
  QFile file(path);
  if (!file.exists()) return {FileState::Missing, {}};
  if (!file.open(QIODevice::ReadOnly)) {
    log(QStringLiteral("ERROR: #udOpn1 - Could not open the settings file ") + path + QStringLiteral(": ") +
        file.errorString());
    return {FileState::Unreadable, {}};
  }
  const QByteArray data = file.readAll();
  // readAll returns whatever bytes it got without reporting failure. Without this check a read cut
  // short would look like a malformed file and be moved aside.
  if (file.error() != QFileDevice::NoError) {
    log(QStringLiteral("ERROR: #udRea1 - Could not read the settings file ") + path + QStringLiteral(": ") +
        file.errorString());
    return {FileState::Unreadable, {}};
  }
  file.close();
  const Result<QVariant> parsed = PropertyList::parse(data);
  QString problem;
  if (!parsed.ok)
    problem = parsed.error;
  else if (parsed.value.typeId() != QMetaType::QVariantMap)
    problem = QStringLiteral("the property list is not a dictionary");
  if (problem.isEmpty()) return {FileState::Read, parsed.value.toMap()};
  return {setAside(path, problem) ? FileState::SetAside : FileState::Unreadable, {}};
}

// All or nothing: the first entry that cannot be normalized ends the loop with an empty map.
// Callers have to look at error, since an empty input gives an empty map too.
QVariantMap normalizedEntries(const QVariantMap& map, QString* error) {
  QVariantMap result;
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    const Result<QVariant> entry = PropertyList::normalized(it.value());
    if (!entry.ok) {
      if (error) *error = QStringLiteral("the value of ") + it.key() + QStringLiteral(": ") + entry.error;
      return {};
    }
    result.insert(it.key(), entry.value);
  }
  return result;
}

// Returns the owning pointer by reference so that standard() can fill it and
// resetSharedInstances() can empty it. The local static is built on first use, whatever the
// initialization order of other files.
std::unique_ptr<UserDefaults>& standardInstance() {
  static std::unique_ptr<UserDefaults> instance;
  return instance;
}

std::unique_ptr<UserDefaults>& groupInstance() {
  static std::unique_ptr<UserDefaults> instance;
  return instance;
}

}  // namespace

// Two layers: values mirrors the file and is what updateLocked writes, while defaults lives only
// in memory and has to be registered again in each process.
struct UserDefaults::Impl {
  QString path;
  QVariantMap defaults;
  QVariantMap values;

  // A stored value hides the default even when it is 0, false or an empty string. A key in neither
  // map gives an invalid QVariant.
  QVariant effective(const QString& key) const {
    const auto value = values.constFind(key);
    if (value != values.cend()) return *value;
    return defaults.value(key);
  }
};

UserDefaults::UserDefaults(const QString& path, QObject* parent)
    : QObject(parent), m_impl(std::make_unique<Impl>()) {
  m_impl->path = path;
  const FileContents contents = readFile(path);
  // In the other states the object starts with no user values and remains usable; value() then
  // answers from the registered defaults.
  if (contents.state == FileState::Read) m_impl->values = contents.values;
}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard() {
  auto& instance = standardInstance();
  if (!instance) instance = std::make_unique<UserDefaults>(AppPaths::standardDefaultsFile());
  return *instance;
}

UserDefaults& UserDefaults::group() {
  auto& instance = groupInstance();
  if (!instance) instance = std::make_unique<UserDefaults>(AppPaths::groupDefaultsFile());
  return *instance;
}

// References obtained earlier from standard() or group() dangle after this. The next call asks
// AppPaths for the path again and rereads the file.
void UserDefaults::resetSharedInstances() {
  standardInstance().reset();
  groupInstance().reset();
}

QString UserDefaults::path() const {
  return m_impl->path;
}

// Merges into the earlier defaults: keys missing from this map keep what was registered before.
void UserDefaults::registerDefaults(const QVariantMap& defaults) {
  const QVariantMap before = m_impl->defaults;
  for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
    // Defaults come from code; keep them as given when they are not property-list values.
    const Result<QVariant> entry = PropertyList::normalized(it.value());
    m_impl->defaults.insert(it.key(), entry.ok ? entry.value : it.value());
  }
  // Signals wait until all defaults are in place, so an observer that reads another key gets its
  // new default. A key with a user value is skipped, because its effective value has not changed.
  for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
    if (!m_impl->values.contains(it.key()) && before.value(it.key()) != m_impl->defaults.value(it.key()))
      Q_EMIT valueChanged(it.key());
}

QVariantMap UserDefaults::registeredDefaults() const {
  return m_impl->defaults;
}

QVariant UserDefaults::value(const QString& key) const {
  return m_impl->effective(key);
}

bool UserDefaults::contains(const QString& key) const {
  return m_impl->values.contains(key) || m_impl->defaults.contains(key);
}

bool UserDefaults::boolValue(const QString& key) const {
  const QVariant v = value(key);
  switch (v.typeId()) {
    case QMetaType::Bool:
      return v.toBool();
    case QMetaType::LongLong:
    case QMetaType::Int:
      return v.toLongLong() != 0;
    case QMetaType::Double:
      return v.toDouble() != 0;
    case QMetaType::QString: {
      const QString text = v.toString().trimmed().toLower();
      if (text == QStringLiteral("yes") || text == QStringLiteral("true")) return true;
      bool ok = false;
      // Text other than yes or true counts only as a whole number: "2" is true, while "0", "on"
      // and "1.5" are false, the last because toLongLong rejects it.
      const qint64 number = text.toLongLong(&ok);
      return ok && number != 0;
    }
    default:
      return false;
  }
}

qint64 UserDefaults::integerValue(const QString& key) const {
  const QVariant v = value(key);
  switch (v.typeId()) {
    case QMetaType::Bool:
      return v.toBool() ? 1 : 0;
    case QMetaType::LongLong:
    case QMetaType::Int:
      return v.toLongLong();
    case QMetaType::Double: {
      const double d = v.toDouble();
      // Out-of-range and NaN reals have no integer; the conversion would be undefined.
      if (!(d > -9.2e18 && d < 9.2e18)) return 0;
      // The cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
      return static_cast<qint64>(d);
    }
    case QMetaType::QString: {
      bool ok = false;
      // Whole numbers are tried first because a double cannot hold them all: "9007199254740993"
      // would lose its last digit. Only then is the text read as a real, so "3.7" gives 3 and
      // "1e3" gives 1000.
      const qint64 number = v.toString().trimmed().toLongLong(&ok);
      if (ok) return number;
      const double d = v.toString().trimmed().toDouble(&ok);
      return ok && d > -9.2e18 && d < 9.2e18 ? static_cast<qint64>(d) : 0;
    }
    default:
      return 0;
  }
}

double UserDefaults::doubleValue(const QString& key) const {
  const QVariant v = value(key);
  switch (v.typeId()) {
    case QMetaType::Bool:
      return v.toBool() ? 1.0 : 0.0;
    case QMetaType::LongLong:
    case QMetaType::Int:
      return static_cast<double>(v.toLongLong());
    case QMetaType::Double:
      return v.toDouble();
    case QMetaType::QString: {
      bool ok = false;
      const double d = v.toString().trimmed().toDouble(&ok);
      return ok ? d : 0.0;
    }
    default:
      return 0.0;
  }
}

// Does not convert: a stored number 42 gives a null string, not "42".
QString UserDefaults::stringValue(const QString& key) const {
  const QVariant v = value(key);
  return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

QDateTime UserDefaults::dateValue(const QString& key) const {
  const QVariant v = value(key);
  return v.typeId() == QMetaType::QDateTime ? v.toDateTime() : QDateTime();
}

// An invalid QVariant asks for removal. False means either that the value was refused and nothing
// changed, or that the change may hold in this process but did not reach the file.
bool UserDefaults::setValue(const QString& key, const QVariant& value) {
  QVariant stored;
  if (value.isValid()) {
    const Result<QVariant> normal = PropertyList::normalized(value);
    if (!normal.ok) {
      log(QStringLiteral("WARNING: #udTyp1 - The setting ") + key + QStringLiteral(" was not changed: ") +
          normal.error);
      return false;
    }
    stored = normal.value;
  }
  // The callback changes just its own key, because the map it receives may be fresh from the file
  // and hold keys other processes wrote.
  return updateLocked([&](QVariantMap& values) {
    if (stored.isValid())
      values.insert(key, stored);
    else
      values.remove(key);
  });
}

bool UserDefaults::removeValue(const QString& key) {
  return setValue(key, QVariant());
}

// A missing file counts as cleared settings, so the registered defaults show again; replaceValues
// then signals the differences.
void UserDefaults::reload() {
  const FileContents contents = readFile(m_impl->path);
  QVariantMap values = m_impl->values;
  if (contents.state == FileState::Read)
    values = contents.values;
  else if (contents.state == FileState::Missing)
    values.clear();
  // Set aside or unreadable: the values of this process are the best there are.
  replaceValues(values);
}

// Read, change and write under one lock, then publish to this process. The result tells only
// whether the file holds the change; a failed write still changes the values in memory.
bool UserDefaults::updateLocked(const std::function<void(QVariantMap& values)>& update) {
  const QString& path = m_impl->path;
  bool written = false;
  bool updated = false;
  QVariantMap values = m_impl->values;
  {
    const QString folder = QFileInfo(path).absolutePath();
    QLockFile lock(path + QStringLiteral(".lock"));
    // The lock file sits beside the settings file, so the folder has to exist before tryLock can
    // create it.
    if (!QDir().mkpath(folder)) {
      log(QStringLiteral("ERROR: #udDir1 - Could not create the settings folder ") + folder);
    } else if (!lock.tryLock(kLockTimeoutMs)) {
      log(QStringLiteral("ERROR: #udLck1 - Could not lock the settings file ") + path);
    } else {
      // Read again under the lock, since the values in memory may be old. If another process
      // stored A and this one stores B, the file ends up with both.
      const FileContents contents = readFile(path);
      if (contents.state == FileState::Read) values = contents.values;
      update(values);
      updated = true;
      QString error;
      const QVariantMap normal = normalizedEntries(values, &error);
      if (!error.isEmpty()) {
        log(QStringLiteral("WARNING: #udTyp2 - The settings file ") + path +
            QStringLiteral(" was not written: ") + error);
        // Leaves m_impl->values untouched, as update worked on a local copy; the lock goes with
        // its scope.
        return false;
      }
      values = normal;
      if (contents.state == FileState::Unreadable) {
        // The file is there but could not be read or moved aside: writing would destroy it.
      } else if (contents.state == FileState::Read && contents.values == values) {
        written = true;  // nothing to change on disk
      } else if (PropertyList::writeFile(path, values, &error)) {
        written = true;
      } else {
        log(QStringLiteral("ERROR: #udWrt1 - ") + error);
      }
      // The lock is released here, before observers run and perhaps write again.
    }
  }
  if (!updated) {
    // The file could not be locked: the change still applies to this process.
    update(values);
    QString error;
    const QVariantMap normal = normalizedEntries(values, &error);
    if (!error.isEmpty()) return false;
    values = normal;
  }
  replaceValues(values);
  return written;
}

void UserDefaults::replaceValues(const QVariantMap& values) {
  const QVariantMap before = m_impl->values;
  QSet<QString> keys;
  for (auto it = before.cbegin(); it != before.cend(); ++it) keys.insert(it.key());
  for (auto it = values.cbegin(); it != values.cend(); ++it) keys.insert(it.key());
  QStringList changed;
  for (const QString& key : keys) {
    // Compares effective values: removing a user value of 5 over a default of 5 signals nothing.
    const QVariant old = before.contains(key) ? before.value(key) : m_impl->defaults.value(key);
    const QVariant now = values.contains(key) ? values.value(key) : m_impl->defaults.value(key);
    // Types are compared as well because QVariant treats the integer 1 and the real 1.0 as equal.
    if (old != now || old.typeId() != now.typeId()) changed << key;
  }
  // Stored before the first signal, so observers calling value() get the new state.
  m_impl->values = values;
  // QSet has no dependable order; sorting makes the order of signals repeatable.
  changed.sort();
  for (const QString& key : changed) Q_EMIT valueChanged(key);
}

}  // namespace platform
