// Creation of profiles with renumbering, the factory profiles and the default profile.
#include "model/profiles/ProfileStore.h"

#include "model/profiles/CompressionProfile.h"

#include <platform/Log.h>
#include <platform/NotificationCenter.h>

#include <QCoreApplication>

namespace model {

namespace {

struct FactoryProfile {
  const char* title;
  bool stripMetadata;
  qint64 rank;
  float imageQuality;
  float imageResolution;
};

// The stored titles are English source texts; the title getter shows their translations.
constexpr FactoryProfile kFactoryProfiles[] = {
    //: Strong Compression Profile Settings. Factory Settings
    {QT_TRANSLATE_NOOP("CompressionProfile", "Strong Compression"), true, 1, 0.5f, 72.0f},
    //: Medium Compression Profile Settings. Factory Settings
    {QT_TRANSLATE_NOOP("CompressionProfile", "Medium Compression"), false, 0, 0.75f, 144.0f},
    //: Low Compression Profile Settings. Factory Settings
    {QT_TRANSLATE_NOOP("CompressionProfile", "Light Compression"), false, 2, 0.8f, 300.0f},
};

void renumberProfiles(ProfileStoreContext& context) {
  const QList<CompressionProfile*> profiles = context.fetchProfiles();
  for (qsizetype i = 0; i < profiles.size(); ++i) profiles[i]->setRank(i);
}

}  // namespace

CompressionProfile* createProfile(const QString& title, bool stripMetadata, bool hasBeenCreatedByApp,
                                  qint64 rank, ProfileStoreContext& context, float imageQuality,
                                  float imageResolution) {
  CompressionProfile* profile = context.insertProfile();
  profile->setRank(rank);
  profile->setStoredTitle(title);
  platform::NotificationCenter::defaultCenter().post(
      QString::fromLatin1(CompressionProfileHasBeenRenamedNotification));
  profile->setHasBeenCreatedByApp(hasBeenCreatedByApp);
  profile->setImageQuality(imageQuality);
  profile->setImageResolution(imageResolution);
  profile->setStripMetadata(stripMetadata);
  renumberProfiles(context);
  return profile;
}

void insertFactoryProfiles(ProfileStoreContext& context) {
  for (const FactoryProfile& factory : kFactoryProfiles) {
    createProfile(QString::fromLatin1(factory.title), factory.stripMetadata, true, factory.rank, context,
                  factory.imageQuality, factory.imageResolution);
  }
}

platform::Result<> createFactoryProfiles(ProfileStoreContext& context) {
  insertFactoryProfiles(context);
  const platform::Result<> saved = context.save();
  if (!saved) {
    // The profiles still serve this session; the error is the caller's to show.
    platform::log(QStringLiteral("ERROR: #fPs4vE - Could not save the factory compression profiles: ") +
                  saved.error);
  }
  return saved;
}

CompressionProfile* defaultProfile(ProfileStoreContext& context) {
  const QList<CompressionProfile*> first = context.fetchProfiles(1);
  if (!first.isEmpty()) return first.first();
  return createProfile(QStringLiteral("Medium"), true, true, 1000, context, 0.6f, 72.0f);
}

void moveProfile(ProfileStoreContext& context, CompressionProfile* profile, MoveDirection direction) {
  const QList<CompressionProfile*> profiles = context.fetchProfiles();
  const qsizetype i = profiles.indexOf(profile);
  if (i < 0) return;
  qsizetype j = direction == MoveDirection::up ? i - 1 : i + 1;
  // At either end nobody trades, and the ranks still become 0 ... n-1.
  if (j < 0 || j >= profiles.size()) j = i;
  for (qsizetype k = 0; k < profiles.size(); ++k) profiles[k]->setRank(k == j ? i : k == i ? j : k);
}

QList<CompressionProfile*> duplicateProfiles(ProfileStoreContext& context,
                                             const QList<CompressionProfile*>& sources) {
  constexpr qint64 kCopyRank = 999;
  QList<CompressionProfile*> copies;
  for (const CompressionProfile* source : sources) {
    CompressionProfile* copy = context.insertProfile();
    for (const auto& info : profileAttributes()) {
      switch (info.attribute) {
        case ProfileAttribute::uuid:
        case ProfileAttribute::hasBeenCreatedByApp:
        case ProfileAttribute::title:
          break;
        case ProfileAttribute::rank:
          copy->setRank(kCopyRank);
          break;
        default:
          copy->setValue(info.attribute, source->value(info.attribute));
          break;
      }
    }
    //: The title of a duplicated compression profile; %1 is the title of the original profile
    copy->setStoredTitle(QCoreApplication::translate("CompressionProfile", "%1 copy").arg(source->title()));
    platform::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(CompressionProfileHasBeenRenamedNotification));
    copies.append(copy);
  }
  return copies;
}

}  // namespace model
