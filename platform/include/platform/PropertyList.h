// Property lists (XML or binary in, XML version 1.0 out) through libplist, as QVariant values:
// bool, qint64 (negative kept), double, QString, QDateTime (UTC), QByteArray (data),
// QVariantList (array) and QVariantMap (dictionary).
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace platform {

struct PropertyListResult {
  QVariant value;  // valid only when ok
  QString error;   // why reading or writing failed
  bool ok = false;
};

class PropertyList {
 public:
  // Parses XML or binary property-list data. Bad input gives ok == false and a message.
  static PropertyListResult parse(const QByteArray& data);
  static PropertyListResult readFile(const QString& path);

  // Serialises as an XML property list (version 1.0). Values of other types fail with a message.
  static bool toXml(const QVariant& value, QByteArray* xml, QString* error = nullptr);
  // Writes atomically (temporary file in the same folder, then rename).
  static bool writeFile(const QString& path, const QVariant& value, QString* error = nullptr);
};

}  // namespace platform
