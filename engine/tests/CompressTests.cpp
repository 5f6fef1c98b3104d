// One compression on the recording stand-in: the calls a profile makes, in order, and failures.
#include "RecordingFixture.h"

#include <CaseName.h>

#include <platform/MainQueue.h>

#include <QDateTime>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <optional>

using engine::EngineError;
using engine::PDFCompressor;
using engine::ProfileDictionary;

namespace enginetest {
namespace {

// These two keys are the required ones: a profile that is not empty but lacks a number for either
// fails, as the failure cases below show. Tests start from here and add only the key they examine.
ProfileDictionary baseProfile() {
  return {{QStringLiteral("imageQuality"), 0.75}, {QStringLiteral("imageResolution"), 150}};
}

// The profile is taken by value, so the caller's copy stays as it was. A key present in both takes
// its value from more, which is how a case replaces the base imageQuality of 0.75.
ProfileDictionary with(ProfileDictionary profile, const QVariantMap& more) {
  for (auto it = more.begin(); it != more.end(); ++it) profile.insert(it.key(), it.value());
  return profile;
}

class CompressTest : public RecordingFixture {
 protected:
  // Compresses in.pdf into out.pdf on this thread; returns the completion's error.
  std::optional<EngineError> compressSync(const ProfileDictionary& profile,
                                          const QDateTime& modification = {}, const QDateTime& creation = {},
                                          const QString& user = {}, const QString& owner = {}) {
    // An existing in.pdf is used again, so a test can compress twice in a row.
    const QString input = QFileInfo::exists(path("in.pdf")) ? path("in.pdf") : makeInput("in.pdf");
    // Clearing the recording right before the call leaves only this run's library calls in it,
    // which the tests that compare the whole list depend on.
    PdfOptimizeRecordingReset();
    int calls = 0;
    std::optional<EngineError> result;
    // The false argument asks for a synchronous job. The completion may therefore capture locals
    // by reference, as it has run by the time compress returns.
    m_compressor->compress(input, path("out.pdf"), user, owner, profile, modification, creation, false,
                           [&](const std::optional<EngineError>& error) {
                             ++calls;
                             result = error;
                           });
    EXPECT_EQ(calls, 1) << "a synchronous job completes once, before compress returns";
    return result;
  }
};

TEST_F(CompressTest, EmptyProfileUsesTheLibraryDefaultsAndNothingElse) {
  // An empty profile is a valid request and not a missing required key, so it must succeed without
  // imageQuality and imageResolution.
  const auto error = compressSync({});
  ASSERT_FALSE(error);
  const QString in = path("in.pdf");
  const QString out = path("out.pdf");
  // The whole list is compared, so any additional setter fails the test. SetProfile stands in for
  // all the single settings, and the empty arguments of OpenA and SaveAsA are the absent
  // passwords.
  EXPECT_EQ(recordedCalls(),
            (QStringList{QStringLiteral("CreateObject()"), QStringLiteral("OpenA(%1, )").arg(in),
                         QStringLiteral("SetProfile(1)"), QStringLiteral("SaveAsA(%1, , , -2)").arg(out),
                         QStringLiteral("Close()"), QStringLiteral("DestroyObject()")}));
  EXPECT_TRUE(
      m_lines.contains(QStringLiteral("No Profile has been provided, using default profile. Please wait.")));
  EXPECT_TRUE(QFileInfo::exists(out));
}

TEST_F(CompressTest, EmptyProfileLineIsNotPrintedWhenQuiet) {
  // Quiet mode must suppress the line about the default profile, and a successful run then prints
  // nothing at all.
  m_compressor->setVerbose(false);
  ASSERT_FALSE(compressSync({}));
  EXPECT_TRUE(m_lines.lines().isEmpty());
}

TEST_F(CompressTest, ProfileDrivesEverySettingInOrder) {
  // The base profile supplies only the quality and the resolution; the other values in the list
  // are what the compressor uses for absent keys.
  ASSERT_FALSE(compressSync(baseProfile()));
  // One resolution of 150 feeds both the target and the threshold of the bitonal, colour,
  // monochrome and general settings, and a quality of 0.75 becomes 75.
  const QStringList expected = {
      QStringLiteral("SetColorConversion(0)"),
      QStringLiteral("SetBitonalResolutionDPI(150.0)"),
      QStringLiteral("SetBitonalThresholdDPI(150.0)"),
      QStringLiteral("SetColorResolutionDPI(150.0)"),
      QStringLiteral("SetColorThresholdDPI(150.0)"),
      QStringLiteral("SetMonochromeResolutionDPI(150.0)"),
      QStringLiteral("SetMonochromeThresholdDPI(150.0)"),
      QStringLiteral("SetResolutionDPI(150.0)"),
      QStringLiteral("SetThresholdDPI(150.0)"),
      QStringLiteral("SetImageQuality(75)"),
      QStringLiteral("SetClipImages(1)"),
      QStringLiteral("SetReduceColorComplexity(1)"),
      QStringLiteral("SetForceRecompression(0)"),
      QStringLiteral("SetConvertToCFF(1)"),
      QStringLiteral("SetMergeEmbeddedFonts(1)"),
      QStringLiteral("SetRemoveStandardFonts(0)"),
      QStringLiteral("SetSubsetFonts(1)"),
      QStringLiteral("SetOptimizeResources(1)"),
      QStringLiteral("SetRemoveRedundantObjects(1)"),
      QStringLiteral("SetBitonalCompressions(1216)"),
      QStringLiteral("SetContinuousCompressions(1030)"),
      QStringLiteral("SetIndexedCompressions(1036)"),
      QStringLiteral("SetForceCompressionTypes(0)"),
      QStringLiteral("SetDitheringMode(0)"),
      QStringLiteral("SetMrcLayerCompression(8)"),
      QStringLiteral("SetMrcLayerResolutionDPI(70.0)"),
      QStringLiteral("SetMrcMaskCompression(6)"),
      QStringLiteral("SetMrcLayerQuality(20)"),
      QStringLiteral("SetMrcRecognizePictures(1)"),
      QStringLiteral("SetMrcPictCompression(1)"),
      QStringLiteral("SetLinearize(0)"),
      QStringLiteral("SetAutoLinearize(0)"),
      QStringLiteral("SetInfoEntryA(Producer, PDF Vindorax 4)"),
      QStringLiteral("SetStrip(68)"),
  };
  // Comparing every call that starts with Set fixes the order and also shows that SetProfile is
  // not called once a profile has been given.
  EXPECT_EQ(recordedCalls("Set"), expected);
  const QStringList all = recordedCalls();
  // The guard keeps the index and the mid call below within the list.
  ASSERT_GE(all.size(), 4);
  // The document is opened straight after the object is created, so the settings come after the
  // open.
  EXPECT_EQ(all.at(1), QStringLiteral("OpenA(%1, )").arg(path("in.pdf")));
  // Saving, closing and destroying come last, so no setting can arrive after the file has been
  // written.
  EXPECT_EQ(all.mid(all.size() - 3),
            (QStringList{QStringLiteral("SaveAsA(%1, , , -2)").arg(path("out.pdf")),
                         QStringLiteral("Close()"), QStringLiteral("DestroyObject()")}));
  EXPECT_FALSE(
      m_lines.contains(QStringLiteral("No Profile has been provided, using default profile. Please wait.")));
}

// A case lists only what its keys change. Calls that are in neither list are not checked, which
// keeps the table independent of unrelated defaults.
struct ValueCase {
  const char* name;
  QVariantMap profile;   // added to the base profile
  QStringList expected;  // calls that must be recorded
  QStringList absent;    // prefixes no recorded call may have
};

class ProfileValueTest : public CompressTest, public ::testing::WithParamInterface<ValueCase> {};

// Switches accept booleans and whole numbers, even when stored as a double: 0.0 reads as 0. A
// fraction such as 0.5 or a text such as "0" counts as missing, so the default applies.
TEST_P(ProfileValueTest, KeyTableAndTypeRules) {
  const ValueCase& c = GetParam();
  // The case's keys are laid over the base profile, so the two required numbers are present unless
  // the case replaces them.
  ASSERT_FALSE(compressSync(with(baseProfile(), c.profile)));
  const QStringList calls = recordedCalls();
  // Membership is tested, not position; the order of calls is covered by
  // ProfileDrivesEverySettingInOrder and RemovedEntriesComeBeforeTheProducer.
  for (const QString& call : c.expected) EXPECT_TRUE(calls.contains(call)) << qPrintable(call);
  // Matching by prefix rules out a setter whatever its argument. This matters for removeAllImages,
  // where false must make no call rather than a call with 0.
  for (const QString& prefix : c.absent) {
    for (const QString& call : calls) EXPECT_FALSE(call.startsWith(prefix)) << qPrintable(call);
  }
}

// These nine strip keys are off when absent. The other two, stripPieceInfo and
// stripAlternateImages, are on when absent and together give the default 68.
const QString kAllStripTrueButDefaults[] = {
    QStringLiteral("stripThreads"),
    QStringLiteral("stripMetadata"),
    QStringLiteral("stripDocumentStructureTree"),
    QStringLiteral("stripThumbnails"),
    QStringLiteral("stripSpiderInfo"),
    QStringLiteral("stripAndFlattenFormFields"),
    QStringLiteral("stripAndFlattenLinkAnnotations"),
    QStringLiteral("stripAndFlattenAnnotationsExceptFormFieldsAndLinks"),
    QStringLiteral("stripTheDocumentOutputIntents")};

// Sets all eleven strip keys to the opposite of their defaults. The result must be every bit of
// the default 68 cleared and the other nine set: 2047 - 68 = 1979.
QVariantMap allStripKeysTrueExceptDefaults() {
  QVariantMap m{{QStringLiteral("stripPieceInfo"), false}, {QStringLiteral("stripAlternateImages"), false}};
  for (const QString& key : kAllStripTrueButDefaults) m.insert(key, true);
  return m;
}

// Strip keys take booleans or the numbers 0 and 1: threads on adds 1 and piece info off removes 4,
// so 68 becomes 65, while "yes" or 2 leaves the default. Quality is multiplied by 100 and cut, so
// 0.579 gives 57, and huge values are clamped to the int range. A custom text counts only when its
// remove key is on; without text the entry is written empty, except the producer, which becomes a
// hyphen.
INSTANTIATE_TEST_SUITE_P(
    Compress, ProfileValueTest,
    ::testing::Values(
        ValueCase{"NoStripKeysGive68", {}, {QStringLiteral("SetStrip(68)")}, {}},
        ValueCase{"DefaultBitsOffOthersOnGive1979",
                  allStripKeysTrueExceptDefaults(),
                  {QStringLiteral("SetStrip(1979)")},
                  {}},
        ValueCase{"StripNumbersReadAsBooleans",
                  {{QStringLiteral("stripThreads"), 1}, {QStringLiteral("stripPieceInfo"), 0}},
                  {QStringLiteral("SetStrip(65)")},
                  {}},
        ValueCase{
            "StripValueOfOtherTypeCountsAsMissing",
            {{QStringLiteral("stripThreads"), QStringLiteral("yes")}, {QStringLiteral("stripPieceInfo"), 2}},
            {QStringLiteral("SetStrip(68)")},
            {}},
        ValueCase{"QualityTruncatesTowardZero",
                  {{QStringLiteral("imageQuality"), 0.579}},
                  {QStringLiteral("SetImageQuality(57)")},
                  {}},
        ValueCase{"QualityFromAnInteger",
                  {{QStringLiteral("imageQuality"), 1}},
                  {QStringLiteral("SetImageQuality(100)")},
                  {}},
        ValueCase{"ResolutionFromADouble",
                  {{QStringLiteral("imageResolution"), 72.5}},
                  {QStringLiteral("SetResolutionDPI(72.5)"), QStringLiteral("SetThresholdDPI(72.5)")},
                  {}},
        ValueCase{"ResolutionBeyondTheFloatRangeIsInfinite",
                  {{QStringLiteral("imageResolution"), 1e300}},
                  {QStringLiteral("SetResolutionDPI(inf)")},
                  {}},
        ValueCase{"QualityBeyondTheIntegerRangeIsClamped",
                  {{QStringLiteral("imageQuality"), -1e300}},
                  {QStringLiteral("SetImageQuality(-2147483648)")},
                  {}},
        ValueCase{"BooleanReadsAsInteger",
                  {{QStringLiteral("clipImages"), false}, {QStringLiteral("forceRecompression"), true}},
                  {QStringLiteral("SetClipImages(0)"), QStringLiteral("SetForceRecompression(1)")},
                  {}},
        ValueCase{"WholeDoubleReadsAsInteger",
                  {{QStringLiteral("subsetFonts"), 0.0}},
                  {QStringLiteral("SetSubsetFonts(0)")},
                  {}},
        ValueCase{"FractionOrTextCountsAsMissing",
                  {{QStringLiteral("clipImages"), 0.5}, {QStringLiteral("subsetFonts"), QStringLiteral("0")}},
                  {QStringLiteral("SetClipImages(1)"), QStringLiteral("SetSubsetFonts(1)")},
                  {}},
        ValueCase{"ColourConversionIsUnsigned",
                  {{QStringLiteral("colorConversion"), -1}},
                  {QStringLiteral("SetColorConversion(0)")},
                  {}},
        ValueCase{"ColourConversionValue",
                  {{QStringLiteral("colorConversion"), 3}},
                  {QStringLiteral("SetColorConversion(3)")},
                  {}},
        ValueCase{"RemoveAuthorWithoutTextSetsEmpty",
                  {{QStringLiteral("removeAuthor"), true}},
                  {QStringLiteral("SetInfoEntryA(Author, )")},
                  {}},
        ValueCase{"RemovedEntriesInTableOrder",
                  {{QStringLiteral("removeCreator"), true},
                   {QStringLiteral("customCreator"), QStringLiteral("Me")},
                   {QStringLiteral("removeTitle"), 1},
                   {QStringLiteral("customTitle"), QStringLiteral("T")},
                   {QStringLiteral("removeSubject"), 2}},
                  {QStringLiteral("SetInfoEntryA(Title, T)"), QStringLiteral("SetInfoEntryA(Creator, Me)")},
                  {QStringLiteral("SetInfoEntryA(Subject,")}},
        ValueCase{"CustomTextIgnoredWithoutRemoveKey",
                  {{QStringLiteral("customKeywords"), QStringLiteral("k")}},
                  {},
                  {QStringLiteral("SetInfoEntryA(Keywords,")}},
        ValueCase{"ProducerMissingIsTheApplication",
                  {},
                  {QStringLiteral("SetInfoEntryA(Producer, PDF Vindorax 4)")},
                  {}},
        ValueCase{"ProducerEmptyBecomesHyphen",
                  {{QStringLiteral("removeProducer"), true}, {QStringLiteral("customProducer"), QString()}},
                  {QStringLiteral("SetInfoEntryA(Producer, -)")},
                  {}},
        ValueCase{"ProducerWithoutTextBecomesHyphen",
                  {{QStringLiteral("removeProducer"), true}},
                  {QStringLiteral("SetInfoEntryA(Producer, -)")},
                  {}},
        ValueCase{"ProducerCustom",
                  {{QStringLiteral("removeProducer"), true},
                   {QStringLiteral("customProducer"), QStringLiteral("Acme")}},
                  {QStringLiteral("SetInfoEntryA(Producer, Acme)")},
                  {}},
        ValueCase{"ProducerCustomIgnoredWhenNotRemoved",
                  {{QStringLiteral("removeProducer"), false},
                   {QStringLiteral("customProducer"), QStringLiteral("Acme")}},
                  {QStringLiteral("SetInfoEntryA(Producer, PDF Vindorax 4)")},
                  {}},
        ValueCase{"RemoveAllImages",
                  {{QStringLiteral("removeAllImages"), true}},
                  {QStringLiteral("SetRemoveImages(1)")},
                  {}},
        ValueCase{"KeepImagesDoesNotCallTheSetter",
                  {{QStringLiteral("removeAllImages"), false}},
                  {},
                  {QStringLiteral("SetRemoveImages(")}},
        ValueCase{"IgnoredKeys",
                  {{QStringLiteral("title"), QStringLiteral("x")},
                   {QStringLiteral("rank"), 3},
                   {QStringLiteral("uuid"), QStringLiteral("u")},
                   {QStringLiteral("hasBeenCreatedByApp"), true}},
                  {QStringLiteral("SetStrip(68)")},
                  {}}),
    testsupport::CaseName());

TEST_F(CompressTest, RemovedEntriesComeBeforeTheProducer) {
  ProfileDictionary profile = baseProfile();
  // The remove keys are set without custom texts, so each entry must be overwritten with an empty
  // value.
  for (const char* key : {"removeAuthor", "removeSubject", "removeTitle", "removeKeywords", "removeCreator"})
    profile.insert(QLatin1String(key), true);
  ASSERT_FALSE(compressSync(profile));
  // The exact list fixes the order of the five entries. The producer is written last even though
  // removeProducer is absent, and then carries the application's own name.
  EXPECT_EQ(
      callsNamed({QStringLiteral("SetInfoEntryA")}),
      (QStringList{QStringLiteral("SetInfoEntryA(Author, )"), QStringLiteral("SetInfoEntryA(Subject, )"),
                   QStringLiteral("SetInfoEntryA(Title, )"), QStringLiteral("SetInfoEntryA(Keywords, )"),
                   QStringLiteral("SetInfoEntryA(Creator, )"),
                   QStringLiteral("SetInfoEntryA(Producer, PDF Vindorax 4)")}));
}

// Dates: the document's entries and the output file's dates.
struct DateCase {
  const char* name;
  QVariantMap keys;
  bool expectCreationEntry;  // CreationDate set to the current date
  bool expectModDateKept;    // ModDate read and written back
  // Given means that the output file carries the date passed to compress. Now and Untouched both
  // expect a fresh date and differ only in what the case describes, not in what is checked.
  enum { Untouched, Given, Now } fileModification;
};

class DateTest : public CompressTest, public ::testing::WithParamInterface<DateCase> {};

TEST_P(DateTest, DocumentAndFileDates) {
  // Each case is checked in two places: the date entries recorded inside the document and the
  // modification time of the output file on disk.
  const DateCase& c = GetParam();
  makeInput("in.pdf");
  // A date far in the past cannot be mistaken for the time of the test run.
  const QDateTime given = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6));
  // Two seconds of slack cover file systems that store times more coarsely than the clock.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
  PdfOptimizeRecordingReset();
  // Gives the document a ModDate to read, so a kept date can be recognised when it is written
  // back.
  PdfOptimizeRecordingSetInfoEntry("ModDate", "D:20010203040506+00'00'");
  int completions = 0;
  // compress is called directly because compressSync would reset the recording after the ModDate
  // entry had been set up.
  m_compressor->compress(path("in.pdf"), path("out.pdf"), {}, {}, with(baseProfile(), c.keys), given, given,
                         false, [&](const std::optional<EngineError>& error) {
                           EXPECT_FALSE(error);
                           ++completions;
                         });
  // The completion must have run before the recorded calls are examined.
  ASSERT_EQ(completions, 1);

  // Reads and writes are gathered together so that their order can be checked; the filter drops
  // the other entries, such as the producer.
  const QStringList dateCalls = callsNamed({QStringLiteral("SetInfoEntryA"), QStringLiteral("GetInfoEntryA")})
                                    .filter(QStringLiteral("Date"));
  QStringList creation = dateCalls.filter(QStringLiteral("CreationDate"));
  if (c.expectCreationEntry) {
    ASSERT_EQ(creation.size(), 1);
    // Only the start is compared, because the rest is the time of the run.
    EXPECT_TRUE(creation.first().startsWith(QStringLiteral("SetInfoEntryA(CreationDate, D:")));
  } else {
    EXPECT_TRUE(creation.isEmpty());
  }
  const QStringList mod = dateCalls.filter(QStringLiteral("ModDate"));
  // Keeping the date takes a read followed by a write of the same text. In the other cases the
  // compressor must not touch ModDate at all.
  if (c.expectModDateKept)
    EXPECT_EQ(mod, (QStringList{QStringLiteral("GetInfoEntryA(ModDate)"),
                                QStringLiteral("SetInfoEntryA(ModDate, D:20010203040506+00'00')")}));
  else
    EXPECT_TRUE(mod.isEmpty());

  // A failure to set the file's dates would show up as a printed ERROR line even though the job
  // itself succeeds.
  for (const QString& line : m_lines.lines())
    EXPECT_FALSE(line.startsWith(QStringLiteral("ERROR"))) << qPrintable(line);
  const QDateTime modified = QFileInfo(path("out.pdf")).lastModified();
  // The given date is compared in whole seconds, which leaves out any fraction the file system
  // adds or loses. The other two can only be tested as not older than the start of the test.
  switch (c.fileModification) {
    case DateCase::Given:
      EXPECT_EQ(modified.toSecsSinceEpoch(), given.toSecsSinceEpoch());
      break;
    case DateCase::Now:
    case DateCase::Untouched:
      EXPECT_GE(modified, before);
      break;
  }
}

// Date handling starts only when both keys hold a usable value; one key alone, or the text "no",
// leaves everything as it was. Both false, also written as 0, keeps ModDate and gives the file the
// passed dates. If the combined key is true, CreationDate is set to the current date even while
// the modification key is false.
INSTANTIATE_TEST_SUITE_P(
    Compress, DateTest,
    ::testing::Values(DateCase{"NoDateKeys", {}, false, false, DateCase::Untouched},
                      DateCase{"OnlyTheBothKey",
                               {{QStringLiteral("updateModificationAndCreationDate"), true}},
                               false,
                               false,
                               DateCase::Untouched},
                      DateCase{"OnlyTheModificationKey",
                               {{QStringLiteral("updateModificationDate"), false}},
                               false,
                               false,
                               DateCase::Untouched},
                      DateCase{"DateKeyOfOtherType",
                               {{QStringLiteral("updateModificationAndCreationDate"), QStringLiteral("no")},
                                {QStringLiteral("updateModificationDate"), false}},
                               false,
                               false,
                               DateCase::Untouched},
                      DateCase{"BothFalseKeepModDateAndGivenFileDates",
                               {{QStringLiteral("updateModificationAndCreationDate"), false},
                                {QStringLiteral("updateModificationDate"), false}},
                               false,
                               true,
                               DateCase::Given},
                      DateCase{"BothAsNumbers",
                               {{QStringLiteral("updateModificationAndCreationDate"), 0},
                                {QStringLiteral("updateModificationDate"), 0}},
                               false,
                               true,
                               DateCase::Given},
                      DateCase{"ModificationOnly",
                               {{QStringLiteral("updateModificationAndCreationDate"), false},
                                {QStringLiteral("updateModificationDate"), true}},
                               false,
                               false,
                               DateCase::Now},
                      DateCase{"CreationAndModification",
                               {{QStringLiteral("updateModificationAndCreationDate"), true},
                                {QStringLiteral("updateModificationDate"), false}},
                               true,
                               false,
                               DateCase::Now}),
    testsupport::CaseName());

// Here the document has no ModDate to read. The empty answer is still written back, in the same
// read and write order as a real date.
TEST_F(CompressTest, ModDateAbsentIsHandedBackEmptySoTheSaveAddsNone) {
  ASSERT_FALSE(compressSync(with(baseProfile(), {{QStringLiteral("updateModificationAndCreationDate"), false},
                                                 {QStringLiteral("updateModificationDate"), false}})));
  EXPECT_EQ(
      callsNamed({QStringLiteral("GetInfoEntryA"), QStringLiteral("SetInfoEntryA")})
          .filter(QStringLiteral("ModDate")),
      (QStringList{QStringLiteral("GetInfoEntryA(ModDate)"), QStringLiteral("SetInfoEntryA(ModDate, )")}));
}

TEST_F(CompressTest, OwnerPasswordOpensWhenGivenAndBothAreSaved) {
  // With both passwords given, the owner password opens the file, and both are passed on to the
  // save.
  ASSERT_FALSE(compressSync({}, {}, {}, QStringLiteral("user"), QStringLiteral("owner")));
  EXPECT_TRUE(recordedCalls().contains(QStringLiteral("OpenA(%1, owner)").arg(path("in.pdf"))));
  EXPECT_TRUE(recordedCalls().contains(QStringLiteral("SaveAsA(%1, user, owner, -2)").arg(path("out.pdf"))));
  // Without an owner password the user password opens the file. This second run uses the in.pdf
  // that the first one made.
  ASSERT_FALSE(compressSync({}, {}, {}, QStringLiteral("user"), QString()));
  EXPECT_TRUE(recordedCalls().contains(QStringLiteral("OpenA(%1, user)").arg(path("in.pdf"))));
}

TEST_F(CompressTest, PasswordsNeverReachPrintedOrLoggedLines) {
  PdfOptimizeRecordingFailOpen("", "wrong password");
  compressSync({}, {}, {}, QStringLiteral("s3cret-user"), QStringLiteral("s3cret-owner"));
  // Both passwords share this beginning, so one search per line covers the two of them.
  for (const QString& line : m_lines.lines())
    EXPECT_FALSE(line.contains(QStringLiteral("s3cret"))) << qPrintable(line);
}

// Failures: every one completes once with code 401 and an empty domain, prints its ERROR line
// also when quiet, and leaves no library object behind (checked in TearDown).
struct FailureCase {
  const char* name;
  // A plain function pointer is enough because the arranging lambdas capture nothing; a lambda
  // with captures would not convert.
  void (*arrange)();
  ProfileDictionary profile;
  QString description;
  // Only the beginning is compared, since the rest of a line can hold a path that changes with
  // every run.
  QString printedPrefix;
};

class CompressFailureTest : public CompressTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CompressFailureTest, FailsWithItsMessage) {
  const FailureCase& c = GetParam();
  // Quiet mode removes the informational lines, so the single line expected below has to be the
  // error.
  m_compressor->setVerbose(false);
  makeInput("in.pdf");
  // The reset comes before arrange, so that the failure is set up on a fresh recording and stays
  // in force for the compress call.
  PdfOptimizeRecordingReset();
  c.arrange();
  std::optional<EngineError> error;
  int calls = 0;
  m_compressor->compress(path("in.pdf"), path("out.pdf"), {}, {}, c.profile, {}, {}, false,
                         [&](const std::optional<EngineError>& e) {
                           error = e;
                           ++calls;
                         });
  ASSERT_EQ(calls, 1);
  // Must be fatal, as the lines below read through the optional.
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, 401);
  EXPECT_TRUE(error->domain.isEmpty());
  EXPECT_EQ(error->description, c.description);
  // One failure prints exactly one line; the joined output is shown if there are more or none.
  ASSERT_EQ(m_lines.lines().size(), 1) << qPrintable(m_lines.lines().join(QLatin1Char('\n')));
  EXPECT_TRUE(m_lines.lines().first().startsWith(c.printedPrefix)) << qPrintable(m_lines.lines().first());
  // A job that fails, even as late as the save, must not leave an output file that could be taken
  // for a result.
  EXPECT_FALSE(QFileInfo::exists(path("out.pdf")));
}

// For a failed open or save the description is the library's own message, unchanged. The last two
// cases arrange nothing because the profile itself is the fault: once it is not empty, both
// numbers are required, and the text "150" does not count as a number.
INSTANTIATE_TEST_SUITE_P(
    Compress, CompressFailureTest,
    ::testing::Values(
        FailureCase{"OpenFails",
                    [] { PdfOptimizeRecordingFailOpen("", "damaged file"); },
                    {},
                    QStringLiteral("damaged file"),
                    QStringLiteral("ERROR: # sdfgWWe :) - error: damaged file -  uncompressedFilePath: ")},
        FailureCase{"SaveFails",
                    [] { PdfOptimizeRecordingFailSave("", "disk full"); },
                    {},
                    QStringLiteral("disk full"),
                    QStringLiteral("ERROR: # 4ifmeee - errorMessage: disk full")},
        FailureCase{"NoLibraryObject",
                    [] { PdfOptimizeRecordingFailCreate(1); },
                    {},
                    QStringLiteral("The optimiser library could not make a document object."),
                    QStringLiteral("ERROR: ")},
        FailureCase{"QualityMissing",
                    [] {},
                    {{QStringLiteral("imageResolution"), 150}},
                    QStringLiteral("The compression profile has no numeric value for imageQuality."),
                    QStringLiteral("ERROR: ")},
        FailureCase{"ResolutionNotANumber",
                    [] {},
                    {{QStringLiteral("imageQuality"), 0.5},
                     {QStringLiteral("imageResolution"), QStringLiteral("150")}},
                    QStringLiteral("The compression profile has no numeric value for imageResolution."),
                    QStringLiteral("ERROR: ")}),
    testsupport::CaseName());

TEST_F(CompressTest, FailedOpenClosesAndDestroysTheObject) {
  makeInput("in.pdf");
  PdfOptimizeRecordingReset();
  PdfOptimizeRecordingFailOpen("", "no");
  // The completion is empty here, so the failure path also has to work without anyone to report
  // to.
  m_compressor->compress(path("in.pdf"), path("out.pdf"), {}, {}, {}, {}, {}, false, {});
  const QStringList calls = recordedCalls();
  // Guards the subtraction below against a list that is too short.
  ASSERT_GE(calls.size(), 2);
  // Even when nothing was opened, the object is closed and then destroyed, in that order, so a
  // failed job does not leak it.
  EXPECT_EQ(calls.mid(calls.size() - 2),
            (QStringList{QStringLiteral("Close()"), QStringLiteral("DestroyObject()")}));
}

TEST_F(CompressTest, AsyncSuccessCompletesOnTheMainThreadHalfASecondLater) {
  makeInput("in.pdf");
  // The test moves this clock by hand, so the half-second delay is checked without real waiting.
  platform::TestClock clock;
  std::atomic<int> calls{0};
  // A plain pointer is enough here, because on success the completion runs on this same thread.
  QThread* thread = nullptr;
  m_compressor->compress(path("in.pdf"), path("out.pdf"), {}, {}, {}, {}, {}, true,
                         [&](const std::optional<EngineError>& error) {
                           EXPECT_FALSE(error);
                           thread = QThread::currentThread();
                           ++calls;
                         });
  EXPECT_EQ(calls.load(), 0) << "an asynchronous job returns at once";
  // Waits for the compression work only. The completion is not part of that work and stays pending
  // until the clock reaches its time.
  m_compressor->compressionQueue()->waitForDone();
  // The two steps enclose the delay: nothing has happened at 0.49 seconds, and at 0.51 the
  // completion has run once.
  clock.advance(0.49);
  EXPECT_EQ(calls.load(), 0);
  clock.advance(0.02);
  EXPECT_EQ(calls.load(), 1);
  // The completion runs inside advance, on the thread that called it and not on the worker.
  EXPECT_EQ(thread, QThread::currentThread());
}

TEST_F(CompressTest, AsyncFailureCompletesAtOnceOnTheWorker) {
  makeInput("in.pdf");
  PdfOptimizeRecordingFailOpen("", "broken");
  std::atomic<int> calls{0};
  // Starts as true, so the final check passes only if the completion really ran and stored false.
  std::atomic<bool> onMainThread{true};
  m_compressor->compress(path("in.pdf"), path("out.pdf"), {}, {}, {}, {}, {}, true,
                         [&](const std::optional<EngineError>& error) {
                           EXPECT_TRUE(error);
                           onMainThread = platform::MainQueue::isMainThread();
                           ++calls;
                         });
  // No clock is needed: a failure is reported from the worker itself, without the half-second
  // delay, so it has arrived once the queue is empty.
  m_compressor->compressionQueue()->waitForDone();
  EXPECT_EQ(calls.load(), 1);
  EXPECT_FALSE(onMainThread.load());
}

// Failing to create the library object must not lose the job: the caller still gets one completion
// with an error by the time the queue is empty.
TEST_F(CompressTest, AsyncWithoutLibraryObjectFailsOnTheQueue) {
  makeInput("in.pdf");
  PdfOptimizeRecordingFailCreate(1);
  std::atomic<int> calls{0};
  m_compressor->compress(path("in.pdf"), path("out.pdf"), {}, {}, {}, {}, {}, true,
                         [&](const std::optional<EngineError>& error) {
                           EXPECT_TRUE(error);
                           ++calls;
                         });
  m_compressor->compressionQueue()->waitForDone();
  EXPECT_EQ(calls.load(), 1);
}

TEST(PDFCompressorInstance, QueueWidthIsHalfTheProcessorsAtLeastOne) {
  PDFCompressor compressor;
  // Half the processors, but never zero: 8 give 4 threads, while a single one would give 0 by
  // integer division and is raised to 1.
  EXPECT_EQ(compressor.compressionQueue()->maxThreadCount(), std::max(1, QThread::idealThreadCount() / 2));
  // Printing is on by default, which is why the quiet tests switch it off explicitly.
  EXPECT_TRUE(compressor.verbose());
  // Repeated calls must return the same object, so its settings and its queue are shared by all
  // users.
  EXPECT_EQ(&PDFCompressor::shared(), &PDFCompressor::shared());
}

TEST(PDFCompressorInstance, BracketsTheLibrarysLife) {
  PdfOptimizeRecordingReset();
  // The balance is compared with its starting value and not with zero, because another compressor,
  // such as the shared one, may still hold the library open.
  const int before = PdfOptimizeRecordingInitializeBalance();
  {
    PDFCompressor compressor;
    EXPECT_EQ(PdfOptimizeRecordingInitializeBalance(), before + 1);
  }
  EXPECT_EQ(PdfOptimizeRecordingInitializeBalance(), before);
  // The exact text shows one initialisation and one release in that order, with no document object
  // created along the way.
  EXPECT_EQ(QString::fromUtf8(PdfOptimizeRecordingCalls()), QStringLiteral("Initialize()\nUnInitialize()\n"));
}

}  // namespace
}  // namespace enginetest
