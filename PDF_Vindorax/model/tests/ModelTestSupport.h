// Helpers of the model tests: scratch folders, captured log lines, counted notifications and
// direct SQL access to a store file for fault injection.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

namespace modeltest {

// A folder of its own for one test, removed afterwards.
class ScratchFolder {
 public:
  ScratchFolder();
  QString path(const QString& name) const;
  QString root() const { return m_dir.path(); }

 private:
  QTemporaryDir m_dir;
};

// Captures everything written to standard error (the log) while it lives; one at a time.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  // Stops capturing and returns the text; later calls return the same text.
  QString text();
  bool contains(const QString& part) { return text().contains(part); }

 private:
  bool m_capturing = true;
  QString m_text;
};

// Counts the posts of one notification on the default centre while it lives.
class NotificationCounter {
 public:
  explicit NotificationCounter(const QString& name);
  ~NotificationCounter();
  int count() const { return m_count; }

 private:
  QObject m_context;
  int m_count = 0;
};

// Runs SQL on a store file through a connection of its own, beside any open context.
// Returns the error text, empty on success.
QString executeSql(const QString& storePath, const QStringList& statements);
// The first column of the first row of a query on a store file; invalid on error.
QVariant queryValue(const QString& storePath, const QString& sql);

// Writes bytes to a file, replacing it.
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

}  // namespace modeltest
