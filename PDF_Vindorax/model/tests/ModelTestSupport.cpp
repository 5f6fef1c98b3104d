// Helpers of the model tests.
#include "ModelTestSupport.h"

#include <platform/NotificationCenter.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace modeltest {

ScratchFolder::ScratchFolder() {
  // ASSERT_TRUE returns from the enclosing function, which a constructor does not permit, so a
  // missing folder is recorded here and the test runs on.
  EXPECT_TRUE(m_dir.isValid());
}

QString ScratchFolder::path(const QString& name) const {
  return m_dir.filePath(name);
}

LogCapture::LogCapture() {
  testing::internal::CaptureStderr();
}

// GoogleTest allows one stderr capture at a time, so a test that never asks for the text must
// still end the capture here.
LogCapture::~LogCapture() {
  text();
}

QString LogCapture::text() {
  // GetCapturedStderr may run just once per capture; the flag sends later calls, the destructor's
  // included, to the stored text.
  if (m_capturing) {
    m_capturing = false;
    m_text = QString::fromStdString(testing::internal::GetCapturedStderr());
  }
  return m_text;
}

NotificationCounter::NotificationCounter(const QString& name) {
  // The lambda holds this, so the destructor must remove it; m_context is the key for that.
  platform::NotificationCenter::defaultCenter().addObserver(name, &m_context,
                                                            [this](QObject*) { ++m_count; });
}

NotificationCounter::~NotificationCounter() {
  platform::NotificationCenter::defaultCenter().removeObservers(&m_context);
}

QString executeSql(const QString& storePath, const QStringList& statements) {
  static int counter = 0;
  const QString name = QStringLiteral("model-test-sql-%1").arg(++counter);
  QString error;
  {
    // The inner scope destroys the query and database handles before removeDatabase, which
    // otherwise finds the connection still in use.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(storePath);
    if (!db.open()) {
      error = db.lastError().text();
    } else {
      QSqlQuery query(db);
      for (const QString& statement : statements) {
        if (!query.exec(statement)) {
          error = query.lastError().text();
          break;
        }
      }
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
  return error;
}

QVariant queryValue(const QString& storePath, const QString& sql) {
  static int counter = 0;
  const QString name = QStringLiteral("model-test-query-%1").arg(++counter);
  QVariant value;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(storePath);
    if (db.open()) {
      QSqlQuery query(db);
      // A query that succeeds but yields no row also leaves the value invalid.
      if (query.exec(sql) && query.next()) value = query.value(0);
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(name);
  return value;
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // A failure returns from this helper only; the calling test continues.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(bytes);
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  // An unreadable file and an empty one give the same empty result.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

}  // namespace modeltest
