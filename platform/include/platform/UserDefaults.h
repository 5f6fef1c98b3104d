// User defaults: registered defaults in memory under the user's values, which live in an XML
// property list that is replaced atomically on every change.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace platform {

class UserDefaults : public QObject {
  Q_OBJECT
 public:
  // A store backed by the property list at path. A file that cannot be parsed is renamed aside
  // (path + ".corrupt-<timestamp>") with a log line, never overwritten in place.
  explicit UserDefaults(const QString& path, QObject* parent = nullptr);
  ~UserDefaults() override;

  // The application's standard domain (AppPaths::standardDefaultsFile()) and the application
  // group's suite (AppPaths::groupDefaultsFile()). Main thread objects, made on first use.
  static UserDefaults& standard();
  static UserDefaults& group();
  // Tests: forget the shared instances so the next call reads the files again.
  static void resetSharedInstances();

  QString path() const;

  // Defaults that apply while the user has no value; not written to the file.
  void registerDefaults(const QVariantMap& defaults);
  QVariantMap registeredDefaults() const;

  // The user's value, else the registered default, else an invalid QVariant.
  QVariant value(const QString& key) const;
  bool contains(const QString& key) const;  // user value or default

  bool boolValue(const QString& key) const;       // false when absent or not convertible
  qint64 integerValue(const QString& key) const;  // 0 when absent
  double doubleValue(const QString& key) const;   // 0 when absent
  QString stringValue(const QString& key) const;  // empty when absent or not a string
  QDateTime dateValue(const QString& key) const;  // invalid when absent or not a date

  // Sets the user's value and writes the file (re-read under the lock first, so other processes'
  // changes to other keys survive); an invalid QVariant removes the key. Emits valueChanged(key)
  // when the effective value changed. Returns false when the file could not be written (the
  // value is kept in memory), or when the value is no property-list value (then nothing changes).
  bool setValue(const QString& key, const QVariant& value);
  bool removeValue(const QString& key);

  // Re-reads the file (another process may have written it).
  void reload();

  // Runs update under a lock shared with other processes using the same file: re-reads the
  // file, lets update change the map of user values, and writes it back atomically. update runs
  // exactly once; when the file cannot be locked or written its change still applies in memory
  // and the result is false. A file that can be neither read nor set aside is never overwritten.
  bool updateLocked(const std::function<void(QVariantMap& values)>& update);

 Q_SIGNALS:
  void valueChanged(const QString& key);

 private:
  void replaceValues(const QVariantMap& values);  // emits valueChanged for every key that changed

  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace platform
