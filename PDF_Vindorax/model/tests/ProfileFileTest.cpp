// Profile files: import from arrays and single dictionaries, checked keys and types, failing
// saves, and the export writer with its round trip.
#include "ModelTestSupport.h"

#include <model/profiles/CompressionProfile.h>
#include <model/profiles/ProfileFile.h>
#include <model/profiles/ProfileStore.h>

#include <platform/PropertyList.h>

#include <gtest/gtest.h>

#include <QFile>

using model::CompressionProfile;
using model::ProfileStoreContext;

namespace {

// Checks importing and exporting profile files against real property lists and real SQLite stores
// in a scratch folder. A test writes a list to disk, runs importProfiles on a store context, then
// looks at the returned profiles, the context's pending changes and the captured log. Two kinds of
// trouble are kept apart throughout: unfitting content is logged and skipped while the import
// succeeds, whereas a file that cannot be read or parsed, or a save that fails, makes the result
// fail. The export tests go the other way, through writeProfileFile, and feed its output back into
// the import.
QList<qint64> ranksOf(const QList<CompressionProfile*>& profiles) {
  QList<qint64> ranks;
  for (const auto* p : profiles) ranks << p->rank();
  return ranks;
}

// The rank 7 and the fixed uuid are there to be ignored: an import hands out its own ranks from
// 1001 and a different uuid, and tests compare against these literals. stripThreads and the
// resolution 96 are ordinary settings that must come through.
QVariantMap profileDictionary(const QString& title, double quality) {
  return {{QStringLiteral("title"), title},
          {QStringLiteral("imageQuality"), quality},
          {QStringLiteral("imageResolution"), 96.0},
          {QStringLiteral("rank"), QVariant::fromValue(qint64{7})},
          {QStringLiteral("uuid"), QStringLiteral("11111111-2222-3333-4444-555555555555")},
          {QStringLiteral("stripThreads"), true}};
}

class ProfileFileTest : public ::testing::Test {
 protected:
  modeltest::ScratchFolder folder;
  // Declared after the folder because its path comes from it; members are also destroyed in
  // reverse, so the store closes before the folder object goes.
  ProfileStoreContext context{folder.path(QStringLiteral("PDF_Vindorax.sqlite"))};

  // Uses EXPECT, since gtest's ASSERT macros need a function returning void. After a failed write
  // the test therefore runs on with the path of a file that may not exist.
  QString writePlist(const QString& name, const QVariant& root) {
    const QString path = folder.path(name);
    QString error;
    EXPECT_TRUE(platform::PropertyList::writeFile(path, root, &error)) << error.toStdString();
    return path;
  }
};

// Each root runs against a store of its own that already holds the factory profiles, so the counts
// and ranks of one case cannot leak into the next.
TEST_F(ProfileFileTest, ImportTakesArraysAndSingleDictionariesWithRanksFrom1001) {
  struct Case {
    // Printed with each failure, because the loop's line numbers alone do not tell which case
    // broke.
    const char* what;
    QVariant root;
    QList<qint64> ranks;
  };
  const Case cases[] = {
      {"one dictionary", profileDictionary(QStringLiteral("A"), 0.5), {1001}},
      {"an array of three",
       QVariantList{profileDictionary(QStringLiteral("A"), 0.5), profileDictionary(QStringLiteral("B"), 0.6),
                    profileDictionary(QStringLiteral("C"), 0.7)},
       {1001, 1002, 1003}},
      {"an empty array", QVariantList{}, {}},
  };
  for (const Case& c : cases) {
    modeltest::ScratchFolder scratch;
    ProfileStoreContext store(scratch.path(QStringLiteral("store.sqlite")));
    // Puts three profiles in place first; the size check below adds the imported ones to them, so
    // the array of three must give 3 + 3 = 6.
    ASSERT_TRUE(model::createFactoryProfiles(store).ok);
    const QString path = writePlist(QStringLiteral("import.pdvxcp"), c.root);
    // Starts after the factory profiles are made, so the check for errors covers just writing the
    // captured import.
    modeltest::LogCapture log;
    const auto result = model::importProfiles({path}, store);
    ASSERT_TRUE(result.ok) << c.what << result.error.toStdString();
    EXPECT_EQ(ranksOf(result.value), c.ranks) << c.what;
    // The import saves by itself; the caller has nothing left to commit.
    EXPECT_FALSE(store.hasChanges()) << c.what;
    EXPECT_FALSE(log.contains(QStringLiteral("ERROR"))) << c.what;
    for (const CompressionProfile* profile : result.value) {
      EXPECT_NE(profile->uuid(), QStringLiteral("11111111-2222-3333-4444-555555555555")) << c.what;
      EXPECT_TRUE(profile->stripThreads()) << c.what;
      EXPECT_FLOAT_EQ(profile->imageResolution(), 96.0f) << c.what;
    }
    // Imported profiles sort after the existing ones.
    EXPECT_EQ(store.fetchProfiles().size(), 3 + result.value.size()) << c.what;
    EXPECT_EQ(store.fetchProfiles().first()->storedTitle(), QStringLiteral("Medium Compression")) << c.what;
  }
}

// One call numbers its profiles in a single run: the first file takes 1001 and the second goes on
// with 1002 and 1003. The next call starts at 1001 again although that rank is already in the
// store, so ranks are not unique and must not serve as keys.
TEST_F(ProfileFileTest, RanksRunOnAcrossFilesAndStartAgainWithTheNextImport) {
  const QString first = writePlist(QStringLiteral("one.pdvxcp"), profileDictionary(QStringLiteral("A"), 0.5));
  const QString second = writePlist(
      QStringLiteral("two.pdvxcp"),
      QVariantList{profileDictionary(QStringLiteral("B"), 0.5), profileDictionary(QStringLiteral("C"), 0.5)});
  // Must exist before the import, which posts one rename notification per imported profile, three
  // here.
  modeltest::NotificationCounter renamed(
      QString::fromLatin1(model::CompressionProfileHasBeenRenamedNotification));
  const auto both = model::importProfiles({first, second}, context);
  ASSERT_TRUE(both.ok);
  EXPECT_EQ(ranksOf(both.value), (QList<qint64>{1001, 1002, 1003}));
  EXPECT_EQ(both.value[2]->storedTitle(), QStringLiteral("C"));
  EXPECT_EQ(renamed.count(), 3);
  const auto again = model::importProfiles({first}, context);
  EXPECT_EQ(ranksOf(again.value), QList<qint64>{1001});
}

// Mixes fitting and unfitting values in one dictionary to show that checking is done per key: a
// refused key is logged and leaves its default, and the others still count.
TEST_F(ProfileFileTest, OnlyProfileAttributesWithFittingValuesAreTaken) {
  // Whole numbers are accepted where they fit: 200 becomes the resolution 200.0 and 1 turns
  // removeCreator on. The same type is refused for the title, and -1 is refused for
  // colorConversion, which is unsigned. Texts are not converted, so "high" and "yes" are skipped.
  QVariantMap dictionary{
      {QStringLiteral("title"), QVariant::fromValue(qint64{5})},
      {QStringLiteral("imageQuality"), QStringLiteral("high")},
      {QStringLiteral("imageResolution"), QVariant::fromValue(qint64{200})},
      {QStringLiteral("clipImages"), QStringLiteral("yes")},
      {QStringLiteral("convertToCFF"), false},
      {QStringLiteral("colorConversion"), QVariant::fromValue(qint64{-1})},
      {QStringLiteral("customAuthor"), QVariantList{QStringLiteral("nested")}},
      {QStringLiteral("customCreator"), QStringLiteral("Scanner")},
      {QStringLiteral("removeCreator"), QVariant::fromValue(qint64{1})},
      {QStringLiteral("stripThumbnails"), QDateTime::currentDateTimeUtc()},
      {QStringLiteral("bogusSetting"), true},
      {QStringLiteral("evil\nERROR: #fake"), true},
  };
  const QString path = writePlist(QStringLiteral("typed.pdvxcp"), dictionary);
  modeltest::LogCapture log;
  const auto result = model::importProfiles({path}, context);
  const QString logged = log.text();
  ASSERT_TRUE(result.ok) << result.error.toStdString();
  // Asserted rather than expected, because first() on an empty list is undefined.
  ASSERT_EQ(result.value.size(), 1);
  const CompressionProfile* profile = result.value.first();
  // Taken:
  EXPECT_FLOAT_EQ(profile->imageResolution(), 200.0f);
  EXPECT_FALSE(profile->convertToCFF());
  EXPECT_EQ(profile->customCreator(), QStringLiteral("Scanner"));
  EXPECT_TRUE(profile->removeCreator());
  // Skipped, so left at the values of a new profile:
  EXPECT_TRUE(profile->storedTitle().isNull());
  EXPECT_FLOAT_EQ(profile->imageQuality(), 0.6f);
  EXPECT_TRUE(profile->clipImages());
  EXPECT_EQ(profile->colorConversion(), 0u);
  EXPECT_EQ(profile->customAuthor(), QString());
  EXPECT_FALSE(profile->stripThumbnails());
  // Refused values and the unknown key must be named in the log, in quotes, so that a user can
  // find out why a setting did not arrive.
  for (const char* key : {"title", "imageQuality", "clipImages", "colorConversion", "customAuthor",
                          "stripThumbnails", "bogusSetting"}) {
    EXPECT_TRUE(logged.contains(QStringLiteral("\"%1\"").arg(QString::fromLatin1(key)))) << key;
  }
  // A key from the file cannot start a log line of its own.
  EXPECT_FALSE(logged.contains(QStringLiteral("\nERROR: #fake")));
  EXPECT_FALSE(context.hasChanges());
}

// The types fit here, but the numbers do not: a quality of 75.0 and a resolution of -3.0 are
// dropped, not clamped to the nearest limit. The profile is still created, with 0.6 and 150 as in
// a new one.
TEST_F(ProfileFileTest, ImportedValuesOutsideTheirRangeAreSkipped) {
  const QString path = writePlist(QStringLiteral("range.pdvxcp"),
                                  QVariantList{QVariantMap{{QStringLiteral("imageQuality"), 75.0},
                                                           {QStringLiteral("imageResolution"), -3.0}}});
  modeltest::LogCapture log;
  const auto result = model::importProfiles({path}, context);
  ASSERT_EQ(result.value.size(), 1);
  EXPECT_FLOAT_EQ(result.value.first()->imageQuality(), 0.6f);
  EXPECT_FLOAT_EQ(result.value.first()->imageResolution(), 150.0f);
  EXPECT_TRUE(log.contains(QStringLiteral("\"imageQuality\"")));
}

// An array is taken as a whole or not at all: the text entry in the mixed file also costs its
// valid profile A. Each bad file logs one error, hence two, and uses up no rank, so G still gets
// 1001.
TEST_F(ProfileFileTest, ARootOfAnotherKindIsLoggedAndSkipped) {
  const QString text = writePlist(QStringLiteral("text.pdvxcp"), QStringLiteral("not a profile"));
  const QString mixed =
      writePlist(QStringLiteral("mixed.pdvxcp"),
                 QVariantList{profileDictionary(QStringLiteral("A"), 0.5), QStringLiteral("x")});
  const QString good = writePlist(QStringLiteral("good.pdvxcp"), profileDictionary(QStringLiteral("G"), 0.5));
  modeltest::LogCapture log;
  const auto result = model::importProfiles({text, mixed, good}, context);
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(log.text().count(QStringLiteral("ERROR: #ztsrjg")), 2);
  ASSERT_EQ(result.value.size(), 1);
  EXPECT_EQ(result.value.first()->storedTitle(), QStringLiteral("G"));
  EXPECT_EQ(result.value.first()->rank(), 1001);
  EXPECT_FALSE(context.hasChanges());
}

// Unlike a root of the wrong kind, a file that cannot be read stops the import with an error. The
// profile from the good file before it stays in the context as a pending insertion, which the
// caller has to save or roll back.
TEST_F(ProfileFileTest, AReadOrParseErrorEndsTheImportLeavingEarlierProfilesUnsaved) {
  const QString good = writePlist(QStringLiteral("good.pdvxcp"), profileDictionary(QStringLiteral("G"), 0.5));
  const QString garbage = folder.path(QStringLiteral("garbage.pdvxcp"));
  // Written as raw bytes, since the property list writer would not produce broken XML.
  modeltest::writeFile(garbage, "<?xml version=\"1.0\"?><plist><dict><key>unclosed");
  struct Case {
    const char* what;
    QString second;
  };
  // Reading /dev/zero never reaches an end, so the import has to give up by itself; a plain read
  // to the end would hang the test.
  const Case cases[] = {{"missing file", folder.path(QStringLiteral("missing.pdvxcp"))},
                        {"not a plist", garbage},
                        {"an endless device", QStringLiteral("/dev/zero")}};
  for (const Case& c : cases) {
    // A store per case, otherwise the unsaved G of earlier cases could add to the count of one.
    ProfileStoreContext store(
        folder.path(QStringLiteral("store-%1.sqlite").arg(QString::fromLatin1(c.what))));
    const auto result = model::importProfiles({good, c.second}, store);
    EXPECT_FALSE(result.ok) << c.what;
    EXPECT_FALSE(result.error.isEmpty()) << c.what;
    ASSERT_EQ(store.fetchProfiles().size(), 1) << c.what;
    EXPECT_TRUE(store.isInserted(store.fetchProfiles().first())) << c.what;
  }
}

// The file is valid and the store refuses. The import must then remove its own insertions from the
// context, or every later save would run into the same refusal.
TEST_F(ProfileFileTest, AFailingSaveTakesBackWhatTheImportInserted) {
  CompressionProfile* existing =
      model::createProfile(QStringLiteral("existing"), false, false, 0, context, 0.5f, 100);
  ASSERT_TRUE(context.save().ok);
  // Installed after the existing profile is saved, because it blocks every insert. Updates still
  // pass, which the end of the test relies on.
  ASSERT_EQ(modeltest::executeSql(context.storePath(),
                                  {QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON CompressionProfile "
                                                  "BEGIN SELECT RAISE(ABORT, 'disk says no'); END")}),
            QString());
  const QString path = writePlist(
      QStringLiteral("two.pdvxcp"),
      QVariantList{profileDictionary(QStringLiteral("A"), 0.5), profileDictionary(QStringLiteral("B"), 0.5)});
  const auto result = model::importProfiles({path}, context);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.error.contains(QStringLiteral("disk says no"))) << result.error.toStdString();
  EXPECT_TRUE(result.value.isEmpty());
  // Fetching includes unsaved insertions, so this shows that A and B have left the context and not
  // merely missed the file.
  EXPECT_EQ(context.fetchProfiles(), QList<CompressionProfile*>{existing});
  EXPECT_FALSE(context.hasChanges());

  // Later saves of other changes still work.
  existing->setImageQuality(0.9f);
  EXPECT_TRUE(context.save().ok);
  // A second context reads the value from the file, not from the objects the first one holds in
  // memory.
  ProfileStoreContext reopened(context.storePath());
  ASSERT_EQ(reopened.fetchProfiles().size(), 1);
  EXPECT_FLOAT_EQ(reopened.fetchProfiles().first()->imageQuality(), 0.9f);
}

// Takes the factory profiles and one custom profile through a file and back, comparing settings by
// attribute. The import goes into the context that still holds the originals, so both sets stay
// available side by side.
TEST_F(ProfileFileTest, ExportedProfilesImportWithTheSameSettingsAndNewIdentities) {
  ASSERT_TRUE(model::createFactoryProfiles(context).ok);
  // Rank 9 places it behind the factory profiles in the fetch, which is why the last array entry
  // is expected to be this one.
  CompressionProfile* custom =
      model::createProfile(QStringLiteral("Custom"), false, false, 9, context, 0.35f, 110);
  // Angle brackets, ampersand and quotes have meaning in XML and come back intact only if the
  // writer escapes them.
  custom->setCustomAuthor(QStringLiteral("Ann <&> \"Bee\""));
  custom->setRemoveAuthor(true);
  custom->setCustomTitle(QString());  // no value: exported as the empty text
  custom->setColorConversion(3);
  custom->setStripAndFlattenFormFields(true);
  ASSERT_TRUE(context.save().ok);
  // This order is the order in the file and of the import result, so the same index finds a
  // profile and its copy later on.
  const QList<CompressionProfile*> exported = context.fetchProfiles();
  QList<QVariantMap> dictionaries;
  for (const CompressionProfile* profile : exported) dictionaries << profile->currentValuesForCommittedKeys();

  const QString path = folder.path(QStringLiteral("export.pdvxcp"));
  ASSERT_TRUE(model::writeProfileFile(path, dictionaries).ok);
  EXPECT_TRUE(modeltest::readFile(path).startsWith("<?xml"));
  const auto parsed = platform::PropertyList::readFile(path);
  ASSERT_TRUE(parsed.ok) << parsed.error.toStdString();
  const QVariantList array = parsed.value.toList();
  ASSERT_EQ(array.size(), exported.size());
  const QVariantMap first = array.first().toMap();
  // The export writes the full set of attributes, including those an import leaves out.
  EXPECT_EQ(first.size(), model::profileAttributeCount);
  // Texts without a value are written as the empty text.
  const QVariantMap last = array.last().toMap();
  EXPECT_EQ(last.value(QStringLiteral("title")).toString(), QStringLiteral("Custom"));
  EXPECT_EQ(last.value(QStringLiteral("customTitle")).typeId(), QMetaType::QString);
  EXPECT_EQ(last.value(QStringLiteral("customTitle")).toString(), QString());
  // 0.75 has an exact binary form, so the way from float to double allows a plain comparison.
  EXPECT_EQ(first.value(QStringLiteral("imageQuality")).toDouble(), 0.75);

  const auto imported = model::importProfiles({path}, context);
  ASSERT_TRUE(imported.ok) << imported.error.toStdString();
  ASSERT_EQ(imported.value.size(), exported.size());
  for (qsizetype i = 0; i < exported.size(); ++i) {
    const CompressionProfile* before = exported[i];
    const CompressionProfile* after = imported.value[i];
    SCOPED_TRACE(before->title().toStdString());
    EXPECT_EQ(after->title(), before->title());
    EXPECT_NE(after->uuid(), before->uuid());
    EXPECT_EQ(after->rank(), 1001 + i);
    // Walking the attribute table means a newly added attribute is checked without touching this
    // test. Keys excluded from import are passed over, as they are meant to differ.
    for (const auto& info : model::profileAttributes()) {
      if (model::excludedProfileKeys().contains(QString::fromLatin1(info.name))) continue;
      QVariant expected = before->value(info.attribute);
      // A text without value comes back as the empty text.
      if (info.type == model::AttributeType::String && expected.toString().isNull())
        expected = QStringLiteral("");
      EXPECT_TRUE(model::sameCanonicalValue(after->value(info.attribute), expected)) << info.name;
    }
    EXPECT_EQ(after->hasBeenCreatedByApp(), before->hasBeenCreatedByApp());
  }
}

// A failed export must leave the file already at that path untouched, and it both returns and logs
// the error.
TEST_F(ProfileFileTest, AFailedExportKeepsTheExistingFileAndIsLogged) {
  const QString path = folder.path(QStringLiteral("kept.pdvxcp"));
  modeltest::writeFile(path, "old content");
  struct Case {
    const char* what;
    QString path;
    QList<QVariantMap> profiles;
  };
  // The first case aims at the existing file itself with an invalid QVariant, which has no
  // property list form. The second uses that plain file as if it were a folder, so nothing can be
  // created below it.
  const Case cases[] = {
      {"a value a property list cannot hold", path, {QVariantMap{{QStringLiteral("extra"), QVariant()}}}},
      {"a folder that cannot exist", path + QStringLiteral("/x.pdvxcp"), {QVariantMap{}}},
  };
  for (const Case& c : cases) {
    modeltest::LogCapture log;
    const platform::Result<> result = model::writeProfileFile(c.path, c.profiles);
    EXPECT_FALSE(result.ok) << c.what;
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR: #4i<uer - "))) << c.what;
  }
  EXPECT_EQ(modeltest::readFile(path), QByteArray("old content"));
}

}  // namespace
