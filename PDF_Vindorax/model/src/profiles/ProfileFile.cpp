// Import and export of profile files: outside dictionaries are checked key by key before they reach a
// profile.
#include "model/profiles/ProfileFile.h"

#include "model/profiles/CompressionProfile.h"
#include "model/profiles/ProfileAttributes.h"

#include <platform/Log.h>
#include <platform/PropertyList.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace model {

namespace {

// Profile files hold a few kilobytes; anything far larger is not one and is not read into memory.
constexpr qint64 kMaximumProfileFileSize = 16 * 1024 * 1024;
constexpr qint64 kFirstImportedRank = 1001;

// A key from a file, made safe for one log line.
QString printable(const QString& text) {
  QString shown = text.left(80);
  for (QChar& c : shown) {
    if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
        c.category() == QChar::Separator_Paragraph) {
      c = QLatin1Char('?');
    }
  }
  return text.size() > shown.size() ? shown + QStringLiteral("...") : shown;
}

QString propertyListTypeName(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Bool:
      return QStringLiteral("boolean");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return QStringLiteral("integer");
    case QMetaType::Double:
    case QMetaType::Float:
      return QStringLiteral("real");
    case QMetaType::QString:
      return QStringLiteral("string");
    case QMetaType::QDateTime:
      return QStringLiteral("date");
    case QMetaType::QByteArray:
      return QStringLiteral("data");
    case QMetaType::QVariantList:
      return QStringLiteral("array");
    case QMetaType::QVariantMap:
      return QStringLiteral("dictionary");
    default:
      return QString::fromLatin1(value.typeName());
  }
}

// Values a profile can hold but the settings do not allow.
bool isWithinRange(ProfileAttribute attribute, const QVariant& canonical) {
  switch (attribute) {
    case ProfileAttribute::imageQuality:
      return canonical.toFloat() >= 0.0f && canonical.toFloat() <= 1.0f;
    case ProfileAttribute::imageResolution:
      return canonical.toFloat() > 0.0f;
    default:
      return true;
  }
}

void insertImportedProfile(const QVariantMap& dictionary, ProfileStoreContext& context, qint64 rank,
                           QList<CompressionProfile*>* imported) {
  CompressionProfile* profile = context.insertProfile();
  for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
    // A profile keeps the identity it got when inserted.
    if (it.key() == QLatin1String("uuid")) continue;
    const auto attribute = attributeNamed(it.key());
    if (!attribute) {
      platform::log(QStringLiteral("WARNING: #kImp7s - Skipped \"") + printable(it.key()) +
                    QStringLiteral("\" of an imported profile: not a profile setting."));
      continue;
    }
    const auto canonical = canonicalValue(*attribute, it.value());
    if (!canonical || !isWithinRange(*attribute, *canonical)) {
      platform::log(QStringLiteral("WARNING: #kImp8t - Skipped \"") + it.key() +
                    QStringLiteral("\" of an imported profile: a ") + propertyListTypeName(it.value()) +
                    QStringLiteral(" value that does not fit the setting."));
      continue;
    }
    profile->setValue(*attribute, *canonical);
  }
  profile->setRank(rank);
  imported->append(profile);
}

// The parsed root of one profile file; at most kMaximumProfileFileSize bytes are read.
platform::Result<QVariant> readProfileFile(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  QFile file(path);
  // At most one byte past the limit: a device or a pipe has no size to check beforehand.
  const QByteArray data =
      file.open(QIODevice::ReadOnly) ? file.read(kMaximumProfileFileSize + 1) : QByteArray();
  if (!file.isOpen() || file.error() != QFileDevice::NoError) {
    return platform::Result<QVariant>::failure(
        QStringLiteral("The profile file \u201c%1\u201d could not be read: %2")
            .arg(name, file.errorString()));
  }
  if (data.size() > kMaximumProfileFileSize) {
    return platform::Result<QVariant>::failure(
        QStringLiteral("The file \u201c%1\u201d is too large to be a profile file.").arg(name));
  }
  platform::Result<QVariant> parsed = platform::PropertyList::parse(data);
  if (!parsed) {
    return platform::Result<QVariant>::failure(
        QStringLiteral("The profile file \u201c%1\u201d could not be read: %2").arg(name, parsed.error));
  }
  return parsed;
}

// The profile dictionaries of a file's root: an array of dictionaries, or one dictionary; none
// for a root of another kind.
std::optional<QList<QVariantMap>> profileDictionaries(const QVariant& root) {
  if (root.typeId() == QMetaType::QVariantMap) return QList<QVariantMap>{root.toMap()};
  if (root.typeId() != QMetaType::QVariantList) return std::nullopt;
  QList<QVariantMap> dictionaries;
  for (const QVariant& element : root.toList()) {
    if (element.typeId() != QMetaType::QVariantMap) return std::nullopt;
    dictionaries.append(element.toMap());
  }
  return dictionaries;
}

}  // namespace

platform::Result<QList<CompressionProfile*>> importProfiles(const QStringList& paths,
                                                            ProfileStoreContext& context) {
  using Imported = platform::Result<QList<CompressionProfile*>>;
  QList<CompressionProfile*> imported;
  qint64 rank = kFirstImportedRank;
  for (const QString& path : paths) {
    const platform::Result<QVariant> root = readProfileFile(path);
    if (!root) return Imported::failure(root.error);
    const std::optional<QList<QVariantMap>> dictionaries = profileDictionaries(root.value);
    if (!dictionaries) {
      platform::log(QStringLiteral("ERROR: #ztsrjg"));
      continue;
    }
    for (const QVariantMap& dictionary : *dictionaries)
      insertImportedProfile(dictionary, context, rank++, &imported);
  }

  const platform::Result<> saved = context.save();
  if (!saved) {
    // Left in the context, these profiles would be written (and fail) with every later save.
    for (CompressionProfile* profile : std::as_const(imported)) context.deleteProfile(profile);
    return Imported::failure(saved.error);
  }
  return Imported::success(imported);
}

QVariantMap profileFileDictionary(const CompressionProfile& profile) {
  QVariantMap dictionary;
  for (const auto& info : profileAttributes()) {
    const QString key = QString::fromLatin1(info.name);
    if (info.attribute == ProfileAttribute::title)
      dictionary.insert(key, profile.title());
    else
      dictionary.insert(key, dictionaryValue(info.attribute, profile.value(info.attribute)));
  }
  return dictionary;
}

platform::Result<> writeProfileFile(const QString& path, const QList<QVariantMap>& profiles) {
  QVariantList array;
  array.reserve(profiles.size());
  for (const QVariantMap& profile : profiles) {
    QVariantMap dictionary;
    for (auto it = profile.cbegin(); it != profile.cend(); ++it) {
      const auto attribute = attributeNamed(it.key());
      const auto canonical = attribute ? canonicalValue(*attribute, it.value()) : std::nullopt;
      // A property list has no "no value": a text without one is written as the empty text.
      dictionary.insert(it.key(), canonical ? dictionaryValue(*attribute, *canonical) : it.value());
    }
    array.append(dictionary);
  }

  QString error;
  if (!platform::PropertyList::writeFile(path, array, &error)) {
    if (error.isEmpty()) error = QStringLiteral("The profile file could not be written.");
    platform::log(QStringLiteral("ERROR: #4i<uer - ") + error);
    return platform::Result<>::failure(error);
  }
  return platform::Result<>::success();
}

}  // namespace model
