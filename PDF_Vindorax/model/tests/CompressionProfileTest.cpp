// A profile's identity, title, typed values, change test and the dictionary the engine gets.
#include "ModelTestSupport.h"

#include <model/profiles/CompressionProfile.h>
#include <model/profiles/ProfileStoreContext.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTranslator>

#include <cmath>
#include <functional>
#include <limits>

using model::CompressionProfile;
using model::ProfileAttribute;
using model::ProfileStoreContext;

namespace {

// Exercises a profile against a profile store in a scratch folder: identity, shown title, change
// signals, typed assignment, the comparison with the last save and the dictionary built from it.
// GoogleTest makes a new fixture for each test, so each has a context of its own. Most tests
// insert a profile and read it back directly. Those about unsaved changes and the dictionary save
// it first, because both work from the values committed by the last save. The translation tests
// install a translator for the whole application and take it out again at their end.
class CompressionProfileTest : public ::testing::Test {
 protected:
  // Must stand before the context, which takes its database path from it. Members are built in
  // this order and destroyed in reverse, so the folder outlives the store that uses it.
  modeltest::ScratchFolder folder;
  ProfileStoreContext context{folder.path(QStringLiteral("profiles.sqlite"))};

  // Inserts a profile with three known values and saves it, so that there are committed values to
  // compare with. Later tests count on exactly these: title Saved, quality 0.75, author Ann. A
  // failed save is reported, but the profile is still returned.
  CompressionProfile* savedProfile() {
    CompressionProfile* profile = context.insertProfile();
    profile->setStoredTitle(QStringLiteral("Saved"));
    profile->setImageQuality(0.75f);
    profile->setCustomAuthor(QStringLiteral("Ann"));
    EXPECT_TRUE(context.save().ok);
    return profile;
  }
};

// Translations of a few texts, as a translation file would give them.
class GermanTexts : public QTranslator {
 public:
  // No translation file is loaded here, and without one the base class would call itself empty.
  bool isEmpty() const override { return false; }
  // Answers for one context and two source texts. The null string returned otherwise tells Qt that
  // this translator has nothing to offer, so the source text is shown: "Scans for the archive"
  // falls through to the last return and stays as it is.
  QString translate(const char* context, const char* source, const char*, int) const override {
    if (QLatin1String(context) != QLatin1String("CompressionProfile")) return {};
    if (QLatin1String(source) == QLatin1String("untitled")) return QStringLiteral("unbenannt");
    if (QLatin1String(source) == QLatin1String("Medium Compression"))
      return QStringLiteral("Mittlere Kompression");
    return {};
  }
};

TEST_F(CompressionProfileTest, InsertionGivesEachProfileANewUpperCaseUuid) {
  // Anchored at both ends and limited to upper-case digits. The default form of QUuid::toString(),
  // with braces and lower-case letters, would not match.
  const QRegularExpression form(
      QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
  const QString first = context.insertProfile()->uuid();
  const QString second = context.insertProfile()->uuid();
  EXPECT_TRUE(form.match(first).hasMatch()) << first.toStdString();
  EXPECT_TRUE(form.match(second).hasMatch()) << second.toStdString();
  EXPECT_NE(first, second);
}

TEST_F(CompressionProfileTest, TitleShowsTheTranslationOfTheStoredTextOrUntitled) {
  CompressionProfile* profile = context.insertProfile();
  // A missing title is the null string in storage; the word untitled appears only in what title()
  // returns.
  EXPECT_TRUE(profile->storedTitle().isNull());
  EXPECT_EQ(profile->title(), QStringLiteral("untitled"));
  profile->setStoredTitle(QStringLiteral("Medium Compression"));
  EXPECT_EQ(profile->title(), QStringLiteral("Medium Compression"));

  GermanTexts german;
  QCoreApplication::installTranslator(&german);
  // The profile is not touched between installing the translator and this call, so the translation
  // has to be looked up when the title is read. The stored text stays in the source language,
  // which lets the shown one follow a change of language.
  EXPECT_EQ(profile->title(), QStringLiteral("Mittlere Kompression"));
  EXPECT_EQ(profile->storedTitle(), QStringLiteral("Medium Compression"));
  profile->setStoredTitle(QStringLiteral("Scans for the archive"));
  EXPECT_EQ(profile->title(), QStringLiteral("Scans for the archive"));
  profile->setStoredTitle(QString());
  EXPECT_EQ(profile->title(), QStringLiteral("unbenannt"));
  // The translator is a local object but is installed for the whole application; left in, it would
  // also change the titles that later tests read.
  QCoreApplication::removeTranslator(&german);
}

// Unlike the properties in the next test, setTitle() does not compare with the old text: setting
// Fax twice gives two notifications and two titleChanged signals. Code that listens must therefore
// not take a notification as proof that the text is a new one.
TEST_F(CompressionProfileTest, SettingTheTitlePostsTheRenameEveryTimeAlsoWithoutChange) {
  CompressionProfile* profile = context.insertProfile();
  modeltest::NotificationCounter renamed(
      QString::fromLatin1(model::CompressionProfileHasBeenRenamedNotification));
  int titleChanged = 0;
  QObject::connect(profile, &CompressionProfile::titleChanged, [&] { ++titleChanged; });
  profile->setTitle(QStringLiteral("Fax"));
  profile->setTitle(QStringLiteral("Fax"));
  EXPECT_EQ(renamed.count(), 2);
  EXPECT_EQ(titleChanged, 2);
  EXPECT_EQ(profile->storedTitle(), QStringLiteral("Fax"));
  // Through the property system, as the editor's bindings write it.
  EXPECT_TRUE(profile->setProperty("title", QStringLiteral("Web")));
  EXPECT_EQ(renamed.count(), 3);
  EXPECT_EQ(profile->storedTitle(), QStringLiteral("Web"));
}

TEST_F(CompressionProfileTest, PropertiesAnnounceOnlyRealChanges) {
  CompressionProfile* profile = context.insertProfile();
  int qualityChanged = 0;
  QList<ProfileAttribute> anyChanged;
  QObject::connect(profile, &CompressionProfile::imageQualityChanged, [&] { ++qualityChanged; });
  QObject::connect(profile, &CompressionProfile::attributeChanged,
                   [&](ProfileAttribute attribute) { anyChanged.append(attribute); });
  // The variant holds a double while the getter gives a float; 0.5 is exact in both, so the second
  // write finds an equal value. setProperty() returns true for it all the same: it reports that
  // the value was taken, not that it changed.
  EXPECT_TRUE(profile->setProperty("imageQuality", 0.5));
  EXPECT_TRUE(profile->setProperty("imageQuality", 0.5));
  EXPECT_FLOAT_EQ(profile->imageQuality(), 0.5f);
  EXPECT_EQ(qualityChanged, 1);
  // The generic signal keeps the same rule as the property's own one: two writes, one entry.
  EXPECT_EQ(anyChanged, QList<ProfileAttribute>{ProfileAttribute::imageQuality});
}

// Each row offers one value to setValue(). It is either accepted and converted to the attribute's
// own type, or refused with the old value left in place.
TEST_F(CompressionProfileTest, GenericSetterTakesOnlyValuesOfTheAttributesType) {
  struct Case {
    const char* key;
    QVariant value;
    bool accepted;
    QVariant stored;  // canonical value afterwards when accepted
  };
  // The rows sit at the edges of each type. A Boolean takes the integer 1 but not 2.
  // colorConversion is an unsigned int, so -1 is below its range and 1 << 33, which is 8589934592,
  // is above it. For the quality, NaN and 1e300 are refused, the latter being beyond the largest
  // float of about 3.4e38, and true does not pass as a number.
  const Case cases[] = {
      {"clipImages", false, true, false},
      {"clipImages", QVariant::fromValue(qint64{1}), true, true},
      {"clipImages", QVariant::fromValue(qint64{2}), false, {}},
      {"clipImages", QStringLiteral("yes"), false, {}},
      {"colorConversion", QVariant::fromValue(qint64{3}), true, QVariant::fromValue(3u)},
      {"colorConversion", QVariant::fromValue(qint64{-1}), false, {}},
      {"colorConversion", QVariant::fromValue(qint64{1} << 33), false, {}},
      {"colorConversion", 2.5, false, {}},
      {"rank", QVariant::fromValue(qint64{-7}), true, QVariant::fromValue(qint64{-7})},
      {"imageResolution", QVariant::fromValue(qint64{150}), true, QVariant::fromValue(150.0f)},
      {"imageQuality", 0.25, true, QVariant::fromValue(0.25f)},
      {"imageQuality", true, false, {}},
      {"imageQuality", std::numeric_limits<double>::quiet_NaN(), false, {}},
      {"imageQuality", 1e300, false, {}},
      {"customAuthor", QStringLiteral("Ann"), true, QStringLiteral("Ann")},
      {"customAuthor", QVariant::fromValue(qint64{5}), false, {}},
      {"customAuthor", QVariantMap{}, false, {}},
      {"notAnAttribute", true, false, {}},
  };
  for (const Case& c : cases) {
    // A new profile for each row, so that a value accepted earlier cannot be mistaken for the
    // result of this one.
    CompressionProfile* profile = context.insertProfile();
    const auto attribute = model::attributeNamed(QString::fromLatin1(c.key));
    const QVariant before = attribute ? profile->value(*attribute) : QVariant();
    EXPECT_EQ(profile->setValue(QString::fromLatin1(c.key), c.value), c.accepted) << c.key;
    // An unknown key has no attribute to read back; for it the refusal by setValue() is all there
    // is to check.
    if (!attribute) continue;
    const QVariant expected = c.accepted ? c.stored : before;
    EXPECT_TRUE(model::sameCanonicalValue(profile->value(*attribute), expected))
        << c.key << ": " << profile->value(*attribute).toString().toStdString();
  }
}

TEST_F(CompressionProfileTest, NeverSavedProfileHasNoUnsavedChangesAndAnEmptyDictionary) {
  CompressionProfile* profile = context.insertProfile();
  profile->setImageQuality(0.1f);
  // Nothing has been committed before the first save, so the edit to 0.1 has nothing to differ
  // from and the dictionary has no keys to list. A caller that needs the dictionary has to save
  // the profile first.
  EXPECT_TRUE(profile->committedValues().isEmpty());
  EXPECT_FALSE(profile->hasUnsavedChanges());
  EXPECT_TRUE(profile->currentValuesForCommittedKeys().isEmpty());
}

// Each row makes one edit to a freshly saved profile. The comparison goes by value and not by
// whether a setter ran: writing 0.75 over 0.75 leaves nothing unsaved. An empty author differs
// from Ann and counts, whereas a null author does not.
TEST_F(CompressionProfileTest, UnsavedChangesCountSettingsButNotTitleRankUuidOrCreator) {
  struct Case {
    const char* what;
    std::function<void(CompressionProfile*)> change;
    bool counts;
  };
  const Case cases[] = {
      {"title", [](auto* p) { p->setStoredTitle(QStringLiteral("Other")); }, false},
      {"rank", [](auto* p) { p->setRank(42); }, false},
      {"uuid", [](auto* p) { p->setUuid(QStringLiteral("00000000-0000-0000-0000-000000000000")); }, false},
      {"hasBeenCreatedByApp", [](auto* p) { p->setHasBeenCreatedByApp(true); }, false},
      {"imageQuality 0.75 to 0.6", [](auto* p) { p->setImageQuality(0.6f); }, true},
      {"imageQuality set to its saved value", [](auto* p) { p->setImageQuality(0.75f); }, false},
      {"colorConversion", [](auto* p) { p->setColorConversion(3); }, true},
      {"a Boolean", [](auto* p) { p->setStripThreads(true); }, true},
      {"customAuthor to another text", [](auto* p) { p->setCustomAuthor(QStringLiteral("Bob")); }, true},
      {"customAuthor to the empty text", [](auto* p) { p->setCustomAuthor(QStringLiteral("")); }, true},
      {"customAuthor to none", [](auto* p) { p->setCustomAuthor(QString()); }, false},
      {"customTitle to a text", [](auto* p) { p->setCustomTitle(QStringLiteral("T")); }, true},
      {"edited and set back",
       [](auto* p) {
         // This row needs subsetFonts to be true in the saved profile; with another starting value
         // the second call would leave a real change.
         p->setSubsetFonts(false);
         p->setSubsetFonts(true);
       },
       false},
  };
  for (const Case& c : cases) {
    CompressionProfile* profile = savedProfile();
    // Without a clean start the check after the edit would prove nothing, so the test ends here if
    // the saved profile already differs.
    ASSERT_FALSE(profile->hasUnsavedChanges()) << c.what;
    c.change(profile);
    EXPECT_EQ(profile->hasUnsavedChanges(), c.counts) << c.what;
  }
}

TEST_F(CompressionProfileTest, ATextClearedToNoneIsLoggedInsteadOfCompared) {
  CompressionProfile* profile = savedProfile();
  profile->setCustomAuthor(QString());
  // Opened after the edit, so that the expected warning comes from the comparison below and not
  // from the setter.
  modeltest::LogCapture log;
  EXPECT_FALSE(profile->hasUnsavedChanges());
  EXPECT_TRUE(log.contains(QStringLiteral("WARNING: #3IUFE: key: customAuthor value: nil")));
}

TEST_F(CompressionProfileTest, DictionaryHoldsCurrentValuesOfAllKeysInPropertyListTypes) {
  CompressionProfile* profile = savedProfile();
  profile->setImageQuality(0.6f);  // unsaved edits reach the engine
  const QVariantMap dictionary = profile->currentValuesForCommittedKeys();
  // Attributes without a value are counted too: none may be left out of the dictionary.
  ASSERT_EQ(dictionary.size(), model::profileAttributeCount);
  EXPECT_EQ(dictionary.value(QStringLiteral("imageQuality")).typeId(), QMetaType::Double);
  // A plain cast of 0.6f to double gives about 0.60000002 and would fail this exact comparison.
  // The dictionary has to carry the short decimal value instead.
  EXPECT_EQ(dictionary.value(QStringLiteral("imageQuality")).toDouble(), 0.6);
  // savedProfile() sets no resolution, so 150 is what a new profile starts with.
  EXPECT_EQ(dictionary.value(QStringLiteral("imageResolution")).toDouble(), 150.0);
  // Integers travel as signed 64-bit numbers whatever their own type: colorConversion is unsigned
  // in the profile, rank is signed.
  EXPECT_EQ(dictionary.value(QStringLiteral("colorConversion")).typeId(), QMetaType::LongLong);
  EXPECT_EQ(dictionary.value(QStringLiteral("rank")).typeId(), QMetaType::LongLong);
  EXPECT_EQ(dictionary.value(QStringLiteral("clipImages")).typeId(), QMetaType::Bool);
  EXPECT_EQ(dictionary.value(QStringLiteral("customAuthor")).toString(), QStringLiteral("Ann"));
  // Texts without a value travel as the empty text.
  EXPECT_EQ(dictionary.value(QStringLiteral("customProducer")).typeId(), QMetaType::QString);
  // A null and an empty QString compare equal, so it is the type check before this one that tells
  // an empty text from a missing entry.
  EXPECT_EQ(dictionary.value(QStringLiteral("customProducer")).toString(), QString());
  EXPECT_EQ(dictionary.value(QStringLiteral("title")).toString(), QStringLiteral("Saved"));
}

TEST_F(CompressionProfileTest, DictionaryCarriesTheTitleAsShown) {
  CompressionProfile* profile = savedProfile();
  profile->setStoredTitle(QStringLiteral("Medium Compression"));
  EXPECT_TRUE(context.save().ok);
  GermanTexts german;
  QCoreApplication::installTranslator(&german);
  // The committed text is the English one, yet the entry is German: the dictionary follows title()
  // and not storedTitle(), and so depends on the language at the time of the call.
  EXPECT_EQ(profile->currentValuesForCommittedKeys().value(QStringLiteral("title")).toString(),
            QStringLiteral("Mittlere Kompression"));
  QCoreApplication::removeTranslator(&german);
}

}  // namespace
