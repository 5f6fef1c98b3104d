// A stored compression profile: one object of the entity "CompressionProfile" with a Qt property
// (and change signal) per attribute, its last saved values and the change test of the profile editor.
#pragma once

#include "model/profiles/ProfileAttributes.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <array>

namespace model {

class ProfileStoreContext;

// Posted (no object) on the default notification centre whenever a profile's title is set or a
// profile is created; the main window rebuilds its profiles pop-up.
inline constexpr char CompressionProfileHasBeenRenamedNotification[] =
    "CompressionProfileHasBeenRenamedNotification";
// Posted with the profile as object just before the preferences delete it; nothing here posts it.
inline constexpr char CompressionProfileWillBeDeletedNotification[] =
    "CompressionProfileWillBeDeletedNotification";

// Profiles are made, owned and kept alive by their ProfileStoreContext (also after deletion, until
// the context goes), and live on the main thread. Setters take any value of the property's type;
// the generic setValue() checks outside values against the attribute's type first.
class CompressionProfile : public QObject {
  Q_OBJECT
// One Qt property per profile key (engine/ProfileKeys.h): "clipImages" is read by clipImages(),
// written by setClipImages() and announced by clipImagesChanged().
#define VINDORAX_PROFILE_PROPERTY(name, Name, type, initial) \
  Q_PROPERTY(VINDORAX_PROFILE_TYPE(type) name READ name WRITE set##Name NOTIFY name##Changed)
  VINDORAX_PROFILE_KEYS(VINDORAX_PROFILE_PROPERTY)
#undef VINDORAX_PROFILE_PROPERTY
  // Reads the title as shown (see title()); writes the stored title and posts the rename notification.
  Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)

 public:
  ~CompressionProfile() override;

  // The context that made this profile.
  ProfileStoreContext* context() const;

  // Runs once when the profile is inserted into a context: gives it a new identity, an upper-case
  // UUID of the form XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX.
  void awakeFromInsert();

  // One getter and setter per attribute, in declaration order (the title follows them). Texts
  // without a value are null QStrings; new profiles have empty replacement texts.
#define VINDORAX_PROFILE_ACCESSORS(name, Name, type, initial)                            \
  VINDORAX_PROFILE_TYPE(type) name() const {                                             \
    return m_values[index(ProfileAttribute::name)].value<VINDORAX_PROFILE_TYPE(type)>(); \
  }                                                                                      \
  void set##Name(VINDORAX_PROFILE_TYPE(type) newValue) {                                 \
    storeValue(ProfileAttribute::name, QVariant::fromValue(newValue));                   \
  }
  VINDORAX_PROFILE_KEYS(VINDORAX_PROFILE_ACCESSORS)
#undef VINDORAX_PROFILE_ACCESSORS

  // The title as users see it: the stored title looked up in the translations (a text without a
  // translation shows as it is), or the translated "untitled" when none is stored; never null.
  QString title() const;
  // Stores the title (a null QString stores none), announces titleChanged and then posts
  // "CompressionProfileHasBeenRenamedNotification" with no object; on every call, also when the
  // title stays the same.
  void setTitle(const QString& title);
  // The stored title without lookup; null when none is stored.
  QString storedTitle() const;
  // Stores the title and announces titleChanged, without the rename notification.
  void setStoredTitle(const QString& title);

  // The current value of an attribute in its canonical type (for "title" the stored title).
  QVariant value(ProfileAttribute attribute) const;
  // Sets an attribute from an outside value, as key-value coding would; the value must fit the
  // attribute's type (canonicalValue()), else nothing changes and the result is false. "title"
  // goes through setTitle().
  bool setValue(ProfileAttribute attribute, const QVariant& value);
  bool setValue(const QString& key, const QVariant& value);

  // The values of the last save, keyed by attribute name, in canonical types; empty for a profile
  // that was never saved.
  QVariantMap committedValues() const;
  // The dictionary the engine and the profile files get: the current values for the keys of the
  // committed values, in dictionary types (dictionaryValue()), "title" as shown. Unsaved edits are
  // therefore included, and a profile that was never saved gives an empty dictionary.
  QVariantMap currentValuesForCommittedKeys() const;

  // True when a setting (any attribute but title, uuid, hasBeenCreatedByApp and rank) differs from
  // its last saved value. A string setting without a value is not compared: it is logged with
  // "WARNING: #3IUFE: key: " and skipped. Never true for a profile that was never saved.
  bool hasUnsavedChanges() const;

 Q_SIGNALS:
#define VINDORAX_PROFILE_SIGNAL(name, Name, type, initial) void name##Changed();
  VINDORAX_PROFILE_KEYS(VINDORAX_PROFILE_SIGNAL)
#undef VINDORAX_PROFILE_SIGNAL
  void titleChanged();
  // Any attribute changed its value (after the property's own signal).
  void attributeChanged(model::ProfileAttribute attribute);

 private:
  friend class ProfileStoreContext;
  explicit CompressionProfile(ProfileStoreContext* context);

  static std::size_t index(ProfileAttribute attribute) {
    return static_cast<std::size_t>(attributeIndex(attribute));
  }
  // Stores a value that fits the attribute and announces a change; false when it does not fit.
  bool storeValue(ProfileAttribute attribute, const QVariant& value);
  void announce(ProfileAttribute attribute);
  // Context bookkeeping.
  void setCommittedValues(const QVariantMap& values) {
    m_committed = values;
  }
  QVariantMap currentValues() const;

  ProfileStoreContext* m_context;
  std::array<QVariant, profileAttributeCount> m_values;
  QVariantMap m_committed;
  // The row of this profile in the store; 0 while it is unsaved.
  qint64 m_rowId = 0;
  // Age in the context: larger is newer. Rows keep their row id; unsaved insertions count above
  // every row, in the order they were inserted.
  qint64 m_age = 0;
};

}  // namespace model
