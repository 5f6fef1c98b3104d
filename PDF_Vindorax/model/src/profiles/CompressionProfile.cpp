// A stored compression profile: attribute storage, title handling and the unsaved-changes test.
#include "model/profiles/CompressionProfile.h"

#include "model/profiles/ProfileStoreContext.h"

#include <platform/Log.h>
#include <platform/NotificationCenter.h>

#include <QCoreApplication>
#include <QMetaMethod>
#include <QUuid>

namespace model {

namespace {

// The change signal of each attribute's property, found once through the meta-object.
const QMetaMethod& notifySignalFor(ProfileAttribute attribute) {
  // Filled on the first call and shared by all profiles; after that a lookup is a plain array
  // access by attribute index.
  static const std::array<QMetaMethod, profileAttributeCount> signalsByAttribute = [] {
    std::array<QMetaMethod, profileAttributeCount> found;
    const QMetaObject& meta = CompressionProfile::staticMetaObject;
    for (const auto& info : profileAttributes()) {
      found[static_cast<std::size_t>(attributeIndex(info.attribute))] =
          meta.property(meta.indexOfProperty(info.name)).notifySignal();
    }
    return found;
  }();
  return signalsByAttribute[static_cast<std::size_t>(attributeIndex(attribute))];
}

}  // namespace

// The context is also the QObject parent and so deletes the profile with itself. The defaults go
// straight into m_values, so construction emits no change signals.
CompressionProfile::CompressionProfile(ProfileStoreContext* context) : QObject(context), m_context(context) {
  for (const auto& info : profileAttributes())
    m_values[index(info.attribute)] = newProfileValue(info.attribute);
}

CompressionProfile::~CompressionProfile() = default;

ProfileStoreContext* CompressionProfile::context() const {
  return m_context;
}

// Gives a new profile its own identity; the constructor alone leaves the uuid at its default.
void CompressionProfile::awakeFromInsert() {
  storeValue(ProfileAttribute::uuid, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

QString CompressionProfile::title() const {
  const QString stored = storedTitle();
  // Only a null title counts as untitled; an empty but non-null text goes on to the translation
  // lookup.
  if (stored.isNull()) {
    //: untitled profile
    return QCoreApplication::translate("CompressionProfile", "untitled");
  }
  // Stored titles are keys of the translations (the factory titles are English source texts).
  return QCoreApplication::translate("CompressionProfile", stored.toUtf8().constData());
}

// The notification is posted after the title is stored, so an observer that reads the title back
// gets the new one.
void CompressionProfile::setTitle(const QString& title) {
  setStoredTitle(title);
  platform::NotificationCenter::defaultCenter().post(
      QString::fromLatin1(CompressionProfileHasBeenRenamedNotification));
}

QString CompressionProfile::storedTitle() const {
  return m_values[index(ProfileAttribute::title)].toString();
}

void CompressionProfile::setStoredTitle(const QString& title) {
  const std::size_t i = index(ProfileAttribute::title);
  const QVariant value = QVariant::fromValue(title);
  // Compared before the slot is overwritten, as afterwards the two would be equal.
  const bool changed = !sameCanonicalValue(m_values[i], value);
  m_values[i] = value;
  // Observers of the title hear of every store, changed or not.
  Q_EMIT titleChanged();
  if (changed) Q_EMIT attributeChanged(ProfileAttribute::title);
}

QVariant CompressionProfile::value(ProfileAttribute attribute) const {
  return m_values[index(attribute)];
}

// False means that the value does not fit the attribute's type. Setting the value already held
// still returns true.
bool CompressionProfile::setValue(ProfileAttribute attribute, const QVariant& value) {
  const auto canonical = canonicalValue(attribute, value);
  if (!canonical) return false;
  // The title takes its own path because storeValue would neither post the rename notification nor
  // emit titleChanged for an unchanged title.
  if (attribute == ProfileAttribute::title) {
    setTitle(canonical->toString());
    return true;
  }
  return storeValue(attribute, *canonical);
}

bool CompressionProfile::setValue(const QString& key, const QVariant& value) {
  const auto attribute = attributeNamed(key);
  return attribute && setValue(*attribute, value);
}

bool CompressionProfile::storeValue(ProfileAttribute attribute, const QVariant& value) {
  const auto canonical = canonicalValue(attribute, value);
  if (!canonical) return false;
  QVariant& slot = m_values[index(attribute)];
  // An equal value emits nothing, which keeps an observer that writes the same value back from
  // starting an endless round of signals.
  if (sameCanonicalValue(slot, *canonical)) return true;
  // Stored before announcing, so slots that read the attribute see the new value.
  slot = *canonical;
  announce(attribute);
  return true;
}

void CompressionProfile::announce(ProfileAttribute attribute) {
  // The direct connection runs the slots before invoke returns, so listeners of the single
  // property hear of the change before those of attributeChanged.
  notifySignalFor(attribute).invoke(this, Qt::DirectConnection);
  Q_EMIT attributeChanged(attribute);
}

QVariantMap CompressionProfile::committedValues() const {
  return m_committed;
}

// Holds every attribute in canonical form, with the title as stored and not translated.
QVariantMap CompressionProfile::currentValues() const {
  QVariantMap values;
  for (const auto& info : profileAttributes()) {
    values.insert(QString::fromLatin1(info.name), m_values[index(info.attribute)]);
  }
  return values;
}

// Limited to the keys that were committed, with values in the form used for dictionaries. The
// title is the displayed one, so a profile without a title yields the translated "untitled" and
// not an empty text.
QVariantMap CompressionProfile::currentValuesForCommittedKeys() const {
  QVariantMap dictionary;
  for (auto it = m_committed.cbegin(); it != m_committed.cend(); ++it) {
    const auto attribute = attributeNamed(it.key());
    if (!attribute) continue;
    if (*attribute == ProfileAttribute::title) {
      dictionary.insert(it.key(), title());
    } else {
      dictionary.insert(it.key(), dictionaryValue(*attribute, m_values[index(*attribute)]));
    }
  }
  return dictionary;
}

// Compares current values with the committed ones, so an attribute changed and then set back is no
// change. Only committed keys are visited: a profile with nothing committed reports no unsaved
// changes.
bool CompressionProfile::hasUnsavedChanges() const {
  for (auto it = m_committed.cbegin(); it != m_committed.cend(); ++it) {
    if (excludedProfileKeys().contains(it.key())) continue;
    const auto attribute = attributeNamed(it.key());
    if (!attribute) continue;
    const QVariant& current = m_values[index(*attribute)];
    if (attributeInfo(*attribute).type == AttributeType::String && current.toString().isNull()) {
      // A text without a value has nothing to compare with; it does not count as a change.
      platform::log(QStringLiteral("WARNING: #3IUFE: key: ") + it.key() + QStringLiteral(" value: nil"));
      continue;
    }
    // Values of different types count as different, so the committed map has to hold canonical
    // values; a double 0.5 against a float 0.5 would read as a change.
    if (!sameCanonicalValue(current, it.value())) return true;
  }
  return false;
}

}  // namespace model
