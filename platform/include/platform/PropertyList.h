// Property lists (XML or binary in, XML version 1.0 out) through libplist, as QVariant values:
// bool, qint64 (negative kept), double, QString, QDateTime (UTC), QByteArray (data),
// QVariantList (array) and QVariantMap (dictionary).
#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace platform {

class PropertyList {
 public:
  // Parses XML or binary property-list data. Bad input gives ok == false and a message.
  static Result<QVariant> parse(const QByteArray& data);
  // Settings, statistics and profile files hold kilobytes; readFile() refuses anything larger
  // than this instead of reading it (or an endless device) into memory.
  static constexpr qint64 maximumFileSize = 64 * 1024 * 1024;
  static Result<QVariant> readFile(const QString& path);

  // Serialises as an XML property list (version 1.0). Values of other types fail with a message.
  static bool toXml(const QVariant& value, QByteArray* xml, QString* error = nullptr);
  // Writes atomically (temporary file in the same folder, then rename); the folder must exist.
  // A value that cannot be serialised fails before the file is touched.
  static bool writeFile(const QString& path, const QVariant& value, QString* error = nullptr);

  // The value as it reads back after a write: other integer types become qint64, float double,
  // QStringList a QVariantList, QVariantHash a QVariantMap, dates UTC with whole seconds. Fails
  // for types a property list cannot hold, text with control characters XML cannot carry,
  // integers above the qint64 range and dates outside 1901 to 2069 (checked when writing).
  static Result<QVariant> normalized(const QVariant& value);

 private:
  static Result<QVariant> normalizedAt(const QVariant& value, const QString& where, int depth);
};

}  // namespace platform
