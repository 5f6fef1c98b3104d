// The profile editor's logic with a real file list over the recording library: which profile it
// shows, its save buttons, save, cancel, the commit after a selection change, following the shown
// variant in the main window, a store that refuses, and observers across appearances.
#include "DocumentTestSupport.h"
#include "ModelTestSupport.h"

#include <model/documents/CompressedPDFFile.h>
#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/FilesArrayController.h>
#include <model/preferences/ProfileEditorController.h>
#include <model/profiles/CompressionProfile.h>
#include <model/profiles/CompressionProfilesArrayController.h>

#include <gtest/gtest.h>

#include <algorithm>

using model::CompressedPDFFile;
using model::CompressionProfile;
using model::CompressionState;
using model::ProfileEditorController;
using Trigger = model::ProfileEditorController::Trigger;

namespace {

class ProfileEditorTest : public ::testing::Test {
 protected:
  ProfileEditorTest() : files(&harness.context()), profiles(&harness.context()), editor(&profiles, &files) {
    QObject::connect(&editor, &ProfileEditorController::saveFailed, [this](const QString&) { ++failures; });
  }

  // Lists the files and waits until their default variants are compressed.
  void addFiles(const QList<doctest::FixtureOptions>& options) {
    QList<QUrl> urls;
    for (int i = 0; i < options.size(); ++i)
      urls << QUrl::fromLocalFile(harness.writePdf(QStringLiteral("in/file%1.pdf").arg(i), options[i]));
    files.addFiles(urls);
    ASSERT_TRUE(
        harness.settle([&] { return files.allFilesHaveBeenAdded() && files.files().size() == urls.size(); }));
    ASSERT_TRUE(harness.settleAll());
    recorder.clear();
  }
  CompressionProfile* profile(int row) const { return profiles.profileAt(row); }
  void select(int row) { profiles.setSelectedObjects({profiles.objectAt(row)}); }
  // The states of every listed file's variant for one profile, in raw-value order (the list's
  // order follows the titles).
  std::vector<CompressionState> statesOf(const CompressionProfile* p) const {
    std::vector<CompressionState> states;
    for (const CompressedPDFFile* v : ProfileEditorController::compressedFiles(files.files(), p))
      states.push_back(v ? v->state() : CompressionState::waitingForCompressionToBegin);
    std::sort(states.begin(), states.end());
    return states;
  }
  void refuseWrites() {
    ASSERT_EQ(
        modeltest::executeSql(harness.context().storePath(),
                              {QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON CompressionProfile "
                                              "BEGIN SELECT RAISE(ABORT, 'the store refuses'); END")}),
        QString());
  }
  // Variants that went to compressing since the recorder was made (or cleared).
  int restarts() const {
    int count = 0;
    for (const doctest::Event& event : recorder.events())
      if (event.name == QLatin1String("state") && event.state == QLatin1String("compressing")) ++count;
    return count;
  }

  doctest::Harness harness;
  model::FilesArrayController files;
  model::CompressionProfilesArrayController profiles;
  ProfileEditorController editor;
  doctest::NotificationRecorder recorder;
  int failures = 0;
};

constexpr CompressionState waiting = CompressionState::waitingForCompressionToBegin;
constexpr CompressionState successful = CompressionState::successful;

TEST_F(ProfileEditorTest, SaveButtonsShowForSettingEditsAndCancelRevertsOnlyTheShownProfile) {
  editor.setIsPartOfPreferences(true);
  editor.viewDidAppear();
  select(0);
  CompressionProfile* medium = profile(0);
  CompressionProfile* strong = profile(1);
  EXPECT_EQ(editor.shownProfile(), medium);
  medium->setTitle(QStringLiteral("Renamed"));
  EXPECT_FALSE(editor.saveButtonsVisible());  // a title alone does not count
  medium->setImageQuality(0.3f);
  EXPECT_TRUE(editor.saveButtonsVisible());
  medium->setImageQuality(0.75f);  // undone by hand
  EXPECT_FALSE(editor.saveButtonsVisible());
  medium->setImageQuality(0.3f);
  strong->setStripThumbnails(true);

  editor.cancelChanges();
  EXPECT_FALSE(editor.saveButtonsVisible());
  EXPECT_FLOAT_EQ(medium->imageQuality(), 0.75f);
  EXPECT_EQ(medium->title(), QStringLiteral("Medium Compression"));
  // Another profile's pending edit is no business of this cancel.
  EXPECT_TRUE(strong->stripThumbnails());
  EXPECT_EQ(restarts(), 0);
}

TEST_F(ProfileEditorTest, SaveRestartsTheChangedProfilesVariantsButNotThoseWaitingForAPassword) {
  addFiles({{}, {}, {.protection = doctest::Protection::userPassword}});
  editor.setIsPartOfPreferences(true);
  editor.viewDidAppear();
  select(0);
  CompressionProfile* medium = profile(0);
  CompressionProfile* strong = profile(1);
  CompressionProfile* light = profile(2);
  ASSERT_EQ(statesOf(medium), (std::vector{successful, successful, CompressionState::passwordProtected}));
  medium->setImageResolution(100.0f);
  strong->setSubsetFonts(false);
  modeltest::LogCapture log;
  const QList<CompressedPDFFile*> restarted =
      ProfileEditorController::restartVariantsOfChangedProfiles(files.files(), profiles.profiles());
  EXPECT_EQ(restarted.size(), 4);
  for (CompressedPDFFile* variant : restarted) EXPECT_EQ(variant->state(), CompressionState::compressing);
  ASSERT_TRUE(harness.settleAll());
  // The save button restarts them again and stores the edits.
  editor.recompressChangedProfiles(Trigger::saveButton);
  EXPECT_EQ(restarts(), 8);
  EXPECT_TRUE(log.contains(
      QStringLiteral("Recompress Medium Compression after compression profile settings have changed.")));
  EXPECT_EQ(log.text().count(QStringLiteral("Recompress Strong Compression after")), 4);
  EXPECT_FALSE(harness.context().hasChanges());
  EXPECT_FALSE(editor.saveButtonsVisible());
  ASSERT_TRUE(harness.settleAll());
  const auto protectedState = CompressionState::passwordProtected;
  EXPECT_EQ(statesOf(medium), (std::vector{successful, successful, protectedState}));
  EXPECT_EQ(statesOf(strong), (std::vector{successful, successful, protectedState}));
  EXPECT_EQ(statesOf(light), (std::vector{waiting, waiting, protectedState}));

  // Nothing changed: nothing restarts, and the save still runs.
  editor.recompressChangedProfiles(Trigger::saveButton);
  EXPECT_EQ(restarts(), 8);
  EXPECT_EQ(failures, 0);
}

TEST_F(ProfileEditorTest, ChoosingAnotherProfileCommitsThePendingEditsATenthOfASecondLater) {
  addFiles({{}});
  editor.setIsPartOfPreferences(true);
  editor.viewDidAppear();
  select(0);
  profile(0)->setImageQuality(0.5f);
  select(1);
  harness.clock().advance(0.09);
  EXPECT_TRUE(harness.context().hasChanges());
  harness.clock().advance(0.02);
  EXPECT_FALSE(harness.context().hasChanges());
  EXPECT_EQ(restarts(), 1);
}

TEST_F(ProfileEditorTest, InTheMainWindowItShowsTheProfileOfTheShownVariant) {
  addFiles({{}, {}});
  model::OriginalPDFFile* second = files.files().at(1);
  files.setSelectedObjects({second});
  second->setSelectedCompressedFile(second->compressedFile(profile(2)));
  editor.setIsPartOfPreferences(false);
  editor.viewDidAppear();
  EXPECT_EQ(editor.shownProfile(), profile(2));  // at once when it appears

  second->setSelectedCompressedFile(second->compressedFile(profile(1)));
  EXPECT_EQ(editor.shownProfile(), profile(1));
  model::OriginalPDFFile* first = files.files().at(0);
  files.setSelectedObjects({first});
  EXPECT_EQ(editor.shownProfile(), first->selectedCompressedFile()->compressionProfile());
  // Without a selected file the profile stays.
  CompressionProfile* shown = editor.shownProfile();
  files.setSelectedObjects({});
  EXPECT_EQ(editor.shownProfile(), shown);
  ASSERT_TRUE(harness.settleAll());
}

TEST_F(ProfileEditorTest, AStoreThatRefusesIsReportedOnceAndNotRetriedOnEverySelection) {
  addFiles({{}});
  editor.setIsPartOfPreferences(true);
  editor.viewDidAppear();
  select(0);
  refuseWrites();
  profile(0)->setImageQuality(0.5f);
  select(1);
  harness.clock().advance(0.2);
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(restarts(), 1);
  select(2);
  select(0);
  harness.clock().advance(0.2);
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(restarts(), 1);
  EXPECT_TRUE(editor.saveButtonsVisible());  // the edit is still pending

  // A new edit is tried again, quietly; the save button always tells.
  profile(0)->setImageQuality(0.4f);
  select(1);
  harness.clock().advance(0.2);
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(restarts(), 2);
  modeltest::LogCapture log;
  editor.recompressChangedProfiles(Trigger::saveButton);
  EXPECT_EQ(failures, 2);
  EXPECT_TRUE(log.contains(QStringLiteral("ERROR: #pE5svF")));
  ASSERT_TRUE(harness.settleAll());
}

TEST_F(ProfileEditorTest, ObserversLiveOnlyWhileShownAndLeavingCommits) {
  addFiles({{}});
  editor.setIsPartOfPreferences(true);
  for (int i = 0; i < 3; ++i) {
    editor.viewDidAppear();
    editor.viewDidAppear();
    editor.viewDidDisappear();
  }
  // Hidden: a selection change commits nothing.
  profile(0)->setImageQuality(0.5f);
  select(1);
  harness.clock().advance(0.2);
  EXPECT_TRUE(harness.context().hasChanges());
  EXPECT_EQ(restarts(), 0);

  editor.viewDidAppear();
  select(0);
  harness.clock().advance(0.2);
  EXPECT_EQ(restarts(), 1);  // once, not once per earlier appearance
  profile(0)->setImageQuality(0.45f);
  editor.viewDidDisappear();
  EXPECT_EQ(restarts(), 2);
  EXPECT_FALSE(harness.context().hasChanges());
  EXPECT_TRUE(profiles.selectedObjects().isEmpty());  // the settings window leaves no selection
  harness.clock().advance(0.2);
  EXPECT_EQ(restarts(), 2);
  ASSERT_TRUE(harness.settleAll());
}

}  // namespace
