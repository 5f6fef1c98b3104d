// The SQLite store behind the context: persistence, fetch order, one-transaction saves, rollback,
// and stores that cannot be opened.
#include "ModelTestSupport.h"

#include <model/profiles/CompressionProfile.h>
#include <model/profiles/ProfileStoreContext.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <memory>

using model::CompressionProfile;
using model::ProfileAttribute;
using model::ProfileStoreContext;

namespace {

// Exercises the SQLite-backed profile context: edits, insertions and deletions gather in memory,
// save writes them in one transaction, and rollback drops them. Tests change profiles through one
// context and then open another on the same path, since only that shows what reached the file
// rather than what the first one remembers. SQL run directly on the store sets up situations the
// context would not create itself, such as refusing triggers, foreign schemas and odd values. The
// later tests cover opening: an unusable file is set aside and replaced, and an unreachable one
// leaves a context that works in memory.
QStringList titlesOf(const QList<CompressionProfile*>& profiles) {
  QStringList titles;
  for (const auto* p : profiles) titles << p->storedTitle();
  return titles;
}

// Leaves the profile as an unsaved insertion. Callers decide when to save, and the order of their
// calls counts as the order of age among equal ranks.
CompressionProfile* addProfile(ProfileStoreContext& context, const QString& title, qint64 rank) {
  CompressionProfile* profile = context.insertProfile();
  profile->setStoredTitle(title);
  profile->setRank(rank);
  return profile;
}

class ProfileStoreContextTest : public ::testing::Test {
 protected:
  modeltest::ScratchFolder folder;
  // Initialised from the folder, so it has to stay declared after it.
  const QString storePath = folder.path(QStringLiteral("store/PDF_Vindorax.sqlite"));
};

// Opening a path without a file creates an empty, usable store. It gets no factory profiles by
// itself; those are made separately.
TEST_F(ProfileStoreContextTest, ANewStoreCarriesTheSchemaVersion) {
  {
    // The block closes this context before plain SQL and a second context use the file.
    ProfileStoreContext context(storePath);
    EXPECT_TRUE(context.isOpen());
    EXPECT_TRUE(context.setAsidePath().isEmpty());
  }
  // The select succeeds only if the table exists; an empty string from executeSql means no error.
  EXPECT_EQ(modeltest::executeSql(storePath, {QStringLiteral("SELECT 1 FROM CompressionProfile")}),
            QString());
  ProfileStoreContext reopened(storePath);
  EXPECT_TRUE(reopened.isOpen());
  EXPECT_TRUE(reopened.fetchProfiles().isEmpty());
  EXPECT_EQ(modeltest::queryValue(storePath, QStringLiteral("PRAGMA user_version")).toInt(),
            ProfileStoreContext::schemaVersion);
}

// Writes values that are easily damaged on the way, such as quotes, non-ASCII letters, a negative
// rank and a fraction, then compares the full attribute table after reopening.
TEST_F(ProfileStoreContextTest, EveryAttributeSurvivesSaveAndReopen) {
  // Lives outside the block so that the expected values outlast the context and profile they come
  // from.
  QVariantMap written;
  {
    ProfileStoreContext context(storePath);
    CompressionProfile* profile = context.insertProfile();
    // Survives only if texts are bound as data; pasted into the statement, it would end the string
    // and run as SQL.
    profile->setStoredTitle(QStringLiteral("'); DROP TABLE CompressionProfile; --"));
    profile->setImageQuality(0.6f);
    profile->setImageResolution(72.5f);
    profile->setColorConversion(3);
    profile->setRank(-4);
    profile->setStripThreads(true);
    profile->setClipImages(false);
    profile->setCustomAuthor(QStringLiteral("Zoë \"Z\" O'Neil"));
    profile->setCustomSubject(QStringLiteral(""));  // empty text, not none
    profile->setCustomKeywords(QString());          // none
    ASSERT_TRUE(context.save().ok);
    // Taken after the save, when the committed values are the ones just written.
    written = profile->committedValues();
    ASSERT_EQ(written.size(), model::profileAttributeCount);
  }
  ProfileStoreContext reopened(storePath);
  const auto profiles = reopened.fetchProfiles();
  ASSERT_EQ(profiles.size(), 1);
  const QVariantMap read = profiles.first()->committedValues();
  // Checks each attribute twice, as committed value and as current value, because loading has to
  // fill both alike.
  for (const auto& info : model::profileAttributes()) {
    const QString key = QString::fromLatin1(info.name);
    EXPECT_TRUE(model::sameCanonicalValue(read.value(key), written.value(key)))
        << info.name << ": " << read.value(key).toString().toStdString();
    EXPECT_TRUE(model::sameCanonicalValue(profiles.first()->value(info.attribute), written.value(key)))
        << info.name;
  }
  // Null and empty text are different values to the store: a missing text must not come back as an
  // empty one, nor the other way round.
  EXPECT_TRUE(profiles.first()->customKeywords().isNull());
  EXPECT_FALSE(profiles.first()->customSubject().isNull());
  // Loading does not count as editing; otherwise a freshly opened store would want to be saved.
  EXPECT_FALSE(profiles.first()->hasUnsavedChanges());
  EXPECT_FALSE(reopened.hasChanges());
}

// Lower ranks come first, and among equal ranks the newer profile does. Rank 0 thus gives "new 0"
// before "stored 0", then rank 1 gives "new 1" before "stored 1". Unsaved insertions take part in
// the sort, and a deleted one is left out at once.
TEST_F(ProfileStoreContextTest, FetchSortsByRankNewestFirstAmongEqualRanksWithUnsavedInsertions) {
  ProfileStoreContext context(storePath);
  addProfile(context, QStringLiteral("stored 1"), 1);
  addProfile(context, QStringLiteral("stored 0"), 0);
  ASSERT_TRUE(context.save().ok);
  addProfile(context, QStringLiteral("new 1"), 1);
  CompressionProfile* gone = addProfile(context, QStringLiteral("new 0 deleted"), 0);
  addProfile(context, QStringLiteral("new 0"), 0);
  context.deleteProfile(gone);

  const QStringList expected{QStringLiteral("new 0"), QStringLiteral("stored 0"), QStringLiteral("new 1"),
                             QStringLiteral("stored 1")};
  EXPECT_EQ(titlesOf(context.fetchProfiles()), expected);
  // The limit applies to the merged and sorted list: the single result is an unsaved profile,
  // which a limit on the SQL query alone would miss.
  EXPECT_EQ(titlesOf(context.fetchProfiles(1)), QStringList{QStringLiteral("new 0")});
  EXPECT_TRUE(context.isDeleted(gone));

  // Saving keeps the order of age: the saved insertions stay newer than the older rows.
  ASSERT_TRUE(context.save().ok);
  EXPECT_EQ(titlesOf(context.fetchProfiles()), expected);
  // The order of age must come from the file too, since this context never saw the insertions
  // happen.
  ProfileStoreContext reopened(storePath);
  EXPECT_EQ(titlesOf(reopened.fetchProfiles()), expected);
}

// A deletion hides the profile from fetches right away but is written only by the next save.
TEST_F(ProfileStoreContextTest, DeletionsReachTheStoreAtTheNextSave) {
  {
    ProfileStoreContext context(storePath);
    addProfile(context, QStringLiteral("keep"), 0);
    addProfile(context, QStringLiteral("drop"), 1);
    ASSERT_TRUE(context.save().ok);
    // Rank 1 sorts behind the rank 0 of "keep", so the last one is the profile to drop.
    CompressionProfile* drop = context.fetchProfiles().last();
    context.deleteProfile(drop);
    EXPECT_TRUE(context.hasChanges());
    EXPECT_EQ(titlesOf(context.fetchProfiles()), QStringList{QStringLiteral("keep")});
    // Still a live object for those who kept a pointer.
    EXPECT_EQ(drop->storedTitle(), QStringLiteral("drop"));
    ASSERT_TRUE(context.save().ok);
    EXPECT_FALSE(context.hasChanges());
  }
  ProfileStoreContext reopened(storePath);
  EXPECT_EQ(titlesOf(reopened.fetchProfiles()), QStringList{QStringLiteral("keep")});
}

// A save is all or nothing. One refused insertion also holds back an update that would have
// worked, and both stay pending so that the same save can be repeated once the cause is gone.
TEST_F(ProfileStoreContextTest, AFailingSaveWritesNothingAndKeepsThePendingChanges) {
  ProfileStoreContext context(storePath);
  CompressionProfile* kept = addProfile(context, QStringLiteral("kept"), 0);
  ASSERT_TRUE(context.save().ok);
  // The condition on the title lets other inserts through, so the refusal hits just the second
  // profile.
  ASSERT_EQ(modeltest::executeSql(
                storePath,
                {QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON CompressionProfile "
                                "WHEN NEW.title = 'refused' BEGIN SELECT RAISE(ABORT, 'refused'); END")}),
            QString());

  kept->setImageQuality(0.2f);  // an update that would succeed on its own
  addProfile(context, QStringLiteral("refused"), 1);
  const platform::Result<> result = context.save();
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.error.contains(QStringLiteral("refused"))) << result.error.toStdString();
  EXPECT_TRUE(context.hasChanges());
  EXPECT_TRUE(kept->hasUnsavedChanges());
  {
    // Read from the file by another context: still one row, with the quality 0.6 from the first
    // save and not the pending 0.2.
    ProfileStoreContext other(storePath);
    ASSERT_EQ(other.fetchProfiles().size(), 1);
    EXPECT_FLOAT_EQ(other.fetchProfiles().first()->imageQuality(), 0.6f);
  }

  ASSERT_EQ(modeltest::executeSql(storePath, {QStringLiteral("DROP TRIGGER refuse")}), QString());
  // Nothing is edited again before this call; the update and the insertion kept from the failed
  // save go through now.
  EXPECT_TRUE(context.save().ok);
  ProfileStoreContext other(storePath);
  EXPECT_EQ(other.fetchProfiles().size(), 2);
}

// Rolls back all kinds of pending change at once. Profile pointers stay usable afterwards: the
// edited one shows its saved values, the deleted one is back, and the inserted one reports itself
// as deleted.
TEST_F(ProfileStoreContextTest, RollbackForgetsInsertionsDeletionsAndEdits) {
  ProfileStoreContext context(storePath);
  CompressionProfile* edited = addProfile(context, QStringLiteral("edited"), 0);
  CompressionProfile* deleted = addProfile(context, QStringLiteral("deleted"), 1);
  ASSERT_TRUE(context.save().ok);

  edited->setImageQuality(0.1f);
  edited->setStoredTitle(QStringLiteral("renamed"));
  context.deleteProfile(deleted);
  CompressionProfile* inserted = addProfile(context, QStringLiteral("inserted"), 2);
  int qualityChanged = 0;
  // Connected after the edit to 0.1, so the count of one belongs to the rollback alone: going back
  // to 0.6 must be signalled, or a view would keep showing the dropped value.
  QObject::connect(edited, &CompressionProfile::imageQualityChanged, [&] { ++qualityChanged; });

  context.rollback();
  EXPECT_FALSE(context.hasChanges());
  EXPECT_EQ(titlesOf(context.fetchProfiles()),
            (QStringList{QStringLiteral("edited"), QStringLiteral("deleted")}));
  EXPECT_FLOAT_EQ(edited->imageQuality(), 0.6f);
  EXPECT_EQ(qualityChanged, 1);
  // The dropped insertion moves from inserted to deleted, which lets holders of the old pointer
  // notice that it is no longer part of the store.
  EXPECT_TRUE(context.isDeleted(inserted));
  EXPECT_FALSE(context.isInserted(inserted));
  EXPECT_FALSE(context.isDeleted(deleted));
}

// The variant with an argument touches one profile only. Another profile's edit, a pending
// deletion and a pending insertion must all outlive it.
TEST_F(ProfileStoreContextTest, RollbackOfOneProfileKeepsEveryOtherPendingChange) {
  ProfileStoreContext context(storePath);
  CompressionProfile* edited = addProfile(context, QStringLiteral("edited"), 0);
  CompressionProfile* other = addProfile(context, QStringLiteral("other"), 1);
  CompressionProfile* deleted = addProfile(context, QStringLiteral("deleted"), 2);
  ASSERT_TRUE(context.save().ok);

  edited->setImageQuality(0.1f);
  edited->setTitle(QStringLiteral("renamed"));
  other->setImageQuality(0.3f);
  context.deleteProfile(deleted);
  CompressionProfile* inserted = addProfile(context, QStringLiteral("inserted"), 3);
  // Created after the rename above, so the one notification counted is for the title going back.
  modeltest::NotificationCounter renamed(
      QString::fromLatin1(model::CompressionProfileHasBeenRenamedNotification));

  context.rollback(edited);
  EXPECT_FLOAT_EQ(edited->imageQuality(), 0.6f);
  EXPECT_EQ(edited->storedTitle(), QStringLiteral("edited"));
  EXPECT_EQ(renamed.count(), 1);
  EXPECT_FALSE(edited->hasUnsavedChanges());
  EXPECT_FLOAT_EQ(other->imageQuality(), 0.3f);
  EXPECT_TRUE(context.isDeleted(deleted));
  EXPECT_TRUE(context.isInserted(inserted));
  // An insertion has nothing to go back to and stays as it is.
  inserted->setImageQuality(0.9f);
  context.rollback(inserted);
  EXPECT_FLOAT_EQ(inserted->imageQuality(), 0.9f);
  EXPECT_TRUE(context.isInserted(inserted));
}

// Follows the two signals and the change flag through an empty save, an insertion, a real save and
// an edit that is taken back.
TEST_F(ProfileStoreContextTest, ContextsReportTheirChanges) {
  ProfileStoreContext context(storePath);
  int changes = 0;
  int saves = 0;
  QObject::connect(&context, &ProfileStoreContext::objectsChanged, [&] { ++changes; });
  QObject::connect(&context, &ProfileStoreContext::saved, [&] { ++saves; });
  EXPECT_FALSE(context.hasChanges());
  // Succeeds without emitting the saved signal, so listeners are not told of a save that wrote
  // nothing.
  EXPECT_TRUE(context.save().ok);  // nothing to do
  EXPECT_EQ(saves, 0);

  CompressionProfile* profile = context.insertProfile();
  EXPECT_TRUE(context.isInserted(profile));
  EXPECT_TRUE(context.hasChanges());
  ASSERT_TRUE(context.save().ok);
  EXPECT_FALSE(context.isInserted(profile));
  EXPECT_FALSE(context.hasChanges());
  EXPECT_EQ(saves, 1);

  // Compared with a snapshot because earlier steps may have reported changes too, and no exact
  // number of signals is promised.
  const int before = changes;
  profile->setRank(5);
  EXPECT_GT(changes, before);
  EXPECT_TRUE(context.hasChanges());
  // The flag compares values and does not remember edits: going from 0 to 5 and back to 0 leaves
  // nothing to save.
  profile->setRank(0);
  EXPECT_FALSE(context.hasChanges());
}

// A store file that cannot serve: moved aside with a logged error, and a new store in its place.
TEST_F(ProfileStoreContextTest, AnUnusableStoreIsSetAsideAndRecreated) {
  struct Case {
    const char* what;
    // Prepares the bad file at the given path before any context under test opens it.
    std::function<void(const QString& path)> make;
  };
  const Case cases[] = {
      {"not a database", [](const QString& path) { modeltest::writeFile(path, QByteArray(4096, 'x')); }},
      {"a damaged SQLite file",
       [](const QString& path) {
         // Starts with the genuine 16-byte SQLite signature, so a look at the header alone would
         // accept the file. The closing zero byte is appended separately, since QByteArray stops
         // reading a literal at its first zero.
         modeltest::writeFile(path, QByteArray("SQLite format 3") + '\0' + QByteArray(4000, 'g'));
       }},
      {"a foreign database",
       [](const QString& path) {
         // A sound database that belongs to something else; it must be kept, not filled with
         // profile tables.
         ASSERT_EQ(modeltest::executeSql(path, {QStringLiteral("CREATE TABLE notes (text TEXT)")}),
                   QString());
       }},
      {"a newer schema",
       [](const QString& path) {
         { ProfileStoreContext created(path); }
         // The context in the braces creates a regular store and closes it before the version is
         // raised to 99, beyond what this code knows how to read.
         ASSERT_EQ(modeltest::executeSql(path, {QStringLiteral("PRAGMA user_version = 99")}), QString());
       }},
      {"a profile table without its columns",
       [](const QString& path) {
         // The right table name and a version number are not enough; the columns have to be there
         // as well.
         ASSERT_EQ(
             modeltest::executeSql(path, {QStringLiteral("CREATE TABLE CompressionProfile (id INTEGER)"),
                                          QStringLiteral("PRAGMA user_version = 1")}),
             QString());
       }},
  };
  for (const Case& c : cases) {
    modeltest::ScratchFolder scratch;
    const QString path = scratch.path(QStringLiteral("PDF_Vindorax.sqlite"));
    c.make(path);
    // Read before the context opens the path, because opening moves the file away.
    const QByteArray original = modeltest::readFile(path);

    modeltest::LogCapture log;
    // Held by pointer so that it can be closed midway, before the path is opened a second time.
    auto context = std::make_unique<ProfileStoreContext>(path);
    const QString logged = log.text();
    EXPECT_TRUE(logged.contains(QStringLiteral("ERROR: #4t3iuf"))) << c.what << logged.toStdString();
    EXPECT_TRUE(context->isOpen()) << c.what << context->openError().toStdString();
    ASSERT_FALSE(context->setAsidePath().isEmpty()) << c.what;
    // The set-aside file must match byte for byte, as it may be the only copy of someone's data.
    EXPECT_EQ(modeltest::readFile(context->setAsidePath()), original) << c.what;
    EXPECT_TRUE(logged.contains(context->setAsidePath())) << c.what;
    EXPECT_TRUE(context->fetchProfiles().isEmpty()) << c.what;

    addProfile(*context, QStringLiteral("fresh"), 0);
    EXPECT_TRUE(context->save().ok) << c.what;
    context.reset();
    // The replacement has to be a regular store: this opening sets nothing aside and finds the
    // saved profile.
    ProfileStoreContext reopened(path);
    EXPECT_TRUE(reopened.setAsidePath().isEmpty()) << c.what;
    EXPECT_EQ(titlesOf(reopened.fetchProfiles()), QStringList{QStringLiteral("fresh")}) << c.what;
  }
}

// A plain file stands where the folder should be, so no store can be created or moved aside.
// Profiles can still be inserted and fetched in memory, but a save returns an error instead of
// pretending to succeed, and the insertion stays pending.
TEST_F(ProfileStoreContextTest, AStoreThatCannotBeReachedWorksInMemoryAndRefusesToSave) {
  modeltest::writeFile(folder.path(QStringLiteral("plain-file")), "not a folder");
  const QString path = folder.path(QStringLiteral("plain-file/PDF_Vindorax.sqlite"));
  modeltest::LogCapture log;
  ProfileStoreContext context(path);
  EXPECT_TRUE(log.contains(QStringLiteral("ERROR: #4t3iuf")));
  EXPECT_FALSE(context.isOpen());
  EXPECT_FALSE(context.openError().isEmpty());

  CompressionProfile* profile = addProfile(context, QStringLiteral("memory"), 0);
  EXPECT_EQ(context.fetchProfiles(), QList<CompressionProfile*>{profile});
  const platform::Result<> saved = context.save();
  EXPECT_FALSE(saved.ok);
  EXPECT_FALSE(saved.error.isEmpty());
  EXPECT_TRUE(context.isInserted(profile));
}

// SQLite lets a column hold values of another type, so a stored value may not fit its attribute.
// Such a value is replaced by that of a new profile and logged, while the rest of the row, like
// the title, still loads.
TEST_F(ProfileStoreContextTest, AValueEditedFromOutsideLoadsAsTheValueOfANewProfile) {
  {
    ProfileStoreContext context(storePath);
    // 300 differs from the 150 of a new profile, so reading 150 later cannot be the saved value.
    addProfile(context, QStringLiteral("edited outside"), 0)->setImageResolution(300.0f);
    ASSERT_TRUE(context.save().ok);
  }
  ASSERT_EQ(modeltest::executeSql(storePath,
                                  {QStringLiteral("UPDATE CompressionProfile SET imageResolution = 'high', "
                                                  "clipImages = 7")}),
            QString());
  // Set up before the context opens, since the message about the bad value comes while loading.
  modeltest::LogCapture log;
  ProfileStoreContext context(storePath);
  ASSERT_EQ(context.fetchProfiles().size(), 1);
  const CompressionProfile* profile = context.fetchProfiles().first();
  EXPECT_FLOAT_EQ(profile->imageResolution(), 150.0f);
  EXPECT_TRUE(profile->clipImages());
  EXPECT_EQ(profile->storedTitle(), QStringLiteral("edited outside"));
  EXPECT_TRUE(log.contains(QStringLiteral("imageResolution")));
}

}  // namespace
