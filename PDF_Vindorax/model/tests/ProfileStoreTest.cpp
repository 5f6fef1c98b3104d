// Creation with renumbering, the factory profiles and the default profile.
#include "ModelTestSupport.h"

#include <model/profiles/CompressionProfile.h>
#include <model/profiles/ProfileStore.h>

#include <gtest/gtest.h>

using model::CompressionProfile;
using model::ProfileStoreContext;

namespace {

// Keeps the order it is given, so a comparison with a title list checks the sorting of
// fetchProfiles as well as which profiles exist. It reads storedTitle, the title as held in the
// store.
QStringList titlesOf(const QList<CompressionProfile*>& profiles) {
  QStringList titles;
  for (const auto* p : profiles) titles << p->storedTitle();
  return titles;
}

QList<qint64> ranksOf(const QList<CompressionProfile*>& profiles) {
  QList<qint64> ranks;
  for (const auto* p : profiles) ranks << p->rank();
  return ranks;
}

class ProfileStoreTest : public ::testing::Test {
 protected:
  // Declared before storePath because members are initialised in declaration order and storePath
  // calls folder.path.
  modeltest::ScratchFolder folder;
  const QString storePath = folder.path(QStringLiteral("PDF_Vindorax.sqlite"));
};

TEST_F(ProfileStoreTest, FactoryProfilesPutMediumFirstAndAreSaved) {
  const QStringList order{QStringLiteral("Medium Compression"), QStringLiteral("Strong Compression"),
                          QStringLiteral("Light Compression")};
  {
    // This context lives only in the inner block. It is gone before the same file is opened again
    // below, so the second half can see nothing but what was saved.
    ProfileStoreContext context(storePath);
    // Set up before the profiles are created, so that it counts one notification for each of the
    // three.
    modeltest::NotificationCounter renamed(
        QString::fromLatin1(model::CompressionProfileHasBeenRenamedNotification));
    ASSERT_TRUE(model::createFactoryProfiles(context).ok);
    EXPECT_EQ(renamed.count(), 3);
    // createFactoryProfiles saves by itself; createProfile, tested further down, leaves its
    // profile pending.
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(titlesOf(context.fetchProfiles()), order);
    EXPECT_EQ(model::defaultProfile(context)->storedTitle(), QStringLiteral("Medium Compression"));
  }

  ProfileStoreContext reopened(storePath);
  const auto profiles = reopened.fetchProfiles();
  EXPECT_EQ(titlesOf(profiles), order);
  EXPECT_EQ(ranksOf(profiles), (QList<qint64>{0, 1, 2}));
  struct Expected {
    bool stripMetadata;
    float quality;
    float resolution;
  };
  // Row i belongs to order[i], so the first row is Medium, the second Strong and the third Light.
  // Only Strong strips the metadata.
  const Expected expected[] = {{false, 0.75f, 144.0f}, {true, 0.5f, 72.0f}, {false, 0.8f, 300.0f}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(order[i].toStdString());
    EXPECT_EQ(profiles[i]->stripMetadata(), expected[i].stripMetadata);
    EXPECT_FLOAT_EQ(profiles[i]->imageQuality(), expected[i].quality);
    EXPECT_FLOAT_EQ(profiles[i]->imageResolution(), expected[i].resolution);
    EXPECT_TRUE(profiles[i]->hasBeenCreatedByApp());
  }
}

TEST_F(ProfileStoreTest, CreatingRenumbersAllProfilesAndGivesTiesToTheNewest) {
  struct Case {
    const char* what;
    qint64 rank;
    QStringList order;
  };
  // The requested rank decides only the place in the list; afterwards all ranks are counted anew
  // from 0. With rank 1 the new profile ties with Strong and goes before it, which gives Medium 0,
  // new 1, Strong 2, Light 3. Ranks outside the present range, such as 1000 or -5, mean last and
  // first.
  const Case cases[] = {
      {"after the last", 1000, {"Medium Compression", "Strong Compression", "Light Compression", "new"}},
      {"tie with the first", 0, {"new", "Medium Compression", "Strong Compression", "Light Compression"}},
      {"tie with the second", 1, {"Medium Compression", "new", "Strong Compression", "Light Compression"}},
      {"below all", -5, {"new", "Medium Compression", "Strong Compression", "Light Compression"}},
  };
  for (const Case& c : cases) {
    // Each case needs a store that holds just the three factory profiles, so it gets a folder of
    // its own rather than the fixture's.
    modeltest::ScratchFolder scratch;
    ProfileStoreContext context(scratch.path(QStringLiteral("store.sqlite")));
    ASSERT_TRUE(model::createFactoryProfiles(context).ok);
    // Set up after the factory profiles, whose three notifications would otherwise be added to the
    // one expected here.
    modeltest::NotificationCounter renamed(
        QString::fromLatin1(model::CompressionProfileHasBeenRenamedNotification));
    CompressionProfile* created =
        model::createProfile(QStringLiteral("new"), true, false, c.rank, context, 0.6f, 150.0f);
    EXPECT_EQ(renamed.count(), 1) << c.what;
    EXPECT_EQ(titlesOf(context.fetchProfiles()), c.order) << c.what;
    EXPECT_EQ(ranksOf(context.fetchProfiles()), (QList<qint64>{0, 1, 2, 3})) << c.what;
    // After the renumbering a rank equals the position in the list: the requested 1000 has become
    // 3 and the requested -5 has become 0.
    EXPECT_EQ(created->rank(), c.order.indexOf(QStringLiteral("new"))) << c.what;
    EXPECT_TRUE(created->stripMetadata()) << c.what;
    EXPECT_FALSE(created->hasBeenCreatedByApp()) << c.what;
    EXPECT_TRUE(context.isInserted(created)) << c.what;  // creation does not save
  }
}

TEST_F(ProfileStoreTest, AnEmptyStoreGetsTheUnsavedFallbackProfile) {
  ProfileStoreContext context(storePath);
  // Asking for the default has a side effect on an empty store: the fallback is inserted into the
  // context and stays unsaved.
  CompressionProfile* fallback = model::defaultProfile(context);
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(fallback->storedTitle(), QStringLiteral("Medium"));
  EXPECT_EQ(fallback->rank(), 0);
  EXPECT_TRUE(fallback->stripMetadata());
  EXPECT_TRUE(fallback->hasBeenCreatedByApp());
  EXPECT_FLOAT_EQ(fallback->imageQuality(), 0.6f);
  EXPECT_FLOAT_EQ(fallback->imageResolution(), 72.0f);
  EXPECT_TRUE(context.isInserted(fallback));
  // The second call must find the profile inserted by the first. The same pointer and a size of 1
  // show that repeated calls do not pile up fallbacks.
  EXPECT_EQ(model::defaultProfile(context), fallback);
  EXPECT_EQ(context.fetchProfiles().size(), 1);
}

TEST_F(ProfileStoreTest, FactoryProfilesThatCannotBeSavedStillServeTheSession) {
  // A plain file stands where the store's path needs a folder, so no database can be created at
  // "file/store.sqlite".
  modeltest::writeFile(folder.path(QStringLiteral("file")), "x");
  modeltest::LogCapture log;
  ProfileStoreContext context(folder.path(QStringLiteral("file/store.sqlite")));
  const platform::Result<> result = model::createFactoryProfiles(context);
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.error.isEmpty());
  EXPECT_TRUE(log.contains(QStringLiteral("Could not save the factory compression profiles")));
  // The failed save does not take the profiles back: all three remain in the context, and the
  // default is the factory's Medium rather than the fallback.
  EXPECT_EQ(context.fetchProfiles().size(), 3);
  EXPECT_EQ(model::defaultProfile(context)->storedTitle(), QStringLiteral("Medium Compression"));
}

}  // namespace
