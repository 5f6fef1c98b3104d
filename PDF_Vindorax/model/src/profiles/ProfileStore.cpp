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

platform::Result<> createFactoryProfiles(ProfileStoreContext& context) {
  for (const FactoryProfile& factory : kFactoryProfiles) {
    createProfile(QString::fromLatin1(factory.title), factory.stripMetadata, true, factory.rank, context,
                  factory.imageQuality, factory.imageResolution);
  }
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

}  // namespace model
