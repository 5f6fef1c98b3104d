// The password entry of the result stage on files encrypted with qpdf: which password it asks
// for, a wrong one shakes the field and is not kept, a right one lets the file compress.
#include "StageTestSupport.h"

#include "stages/FileCompressionResultStageViewController.h"
#include "widgets/Animations.h"

#include <model/documents/CompressedPDFFile.h>
#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/FilesArrayController.h>
#include <model/settings/Settings.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSequentialAnimationGroup>
#include <QTest>

namespace stagetest {
namespace {

using State = model::CompressionState;
using Stage = stages::FileCompressionResultStageViewController;

// Tests first call addProtected(), which returns once the file is known to be locked, and then
// enter(), which returns once the check has answered. State can therefore be read directly after
// either call.
class PasswordEntry : public StageTest {
 protected:
  // A file encrypted with the passwords and restrictions, listed and selected.
  model::OriginalPDFFile* addProtected(const QString& name, const QString& user, const QString& owner,
                                       const QStringList& restrictions = {}) {
    // The plain file is only the source for the encryption and is never listed; the prefix keeps
    // the two files from sharing a path.
    const QString plain = harness().writePdf(QStringLiteral("plain-") + name);
    const QString encrypted = harness().path(name);
    // The order matters: if encrypting fails, nothing is added to the list.
    if (!encryptPdf(plain, encrypted, user, owner, restrictions) || !addFiles({encrypted})) return nullptr;
    model::OriginalPDFFile* file = select(encrypted);
    // The variant may not exist yet when the file is selected, so the condition tests the pointer
    // before its state. A null file skips the wait and is returned as it is.
    if (file && !settle([file] {
          return file->selectedCompressedFile() &&
                 file->selectedCompressedFile()->state() == State::passwordProtected;
        }))
      return nullptr;
    return file;
  }
  QLineEdit* field() { return resultStage()->passwordSecureTextField(); }
  // Types the password and presses Enter, then waits for the check's answer.
  void enter(const QString& password) {
    field()->setText(password);
    QTest::keyClick(field(), Qt::Key_Return);
    // The check must already be running when the key press returns. Otherwise the wait below,
    // which looks for the check to be over, would succeed at once without any answer.
    EXPECT_TRUE(resultStage()->isCheckingPassword());
    EXPECT_TRUE(settle([this] { return !resultStage()->isCheckingPassword(); }));
  }
  bool compresses(model::OriginalPDFFile* file) {
    // Uses the selected variant without testing it, so call this only with a file that
    // addProtected() returned.
    return settle([file] { return file->selectedCompressedFile()->state() == State::successful; });
  }
};

TEST_F(PasswordEntry, AFileWithAnOpenPasswordAsksForItAndCompressesAfterIt) {
  model::OriginalPDFFile* file =
      addProtected(QStringLiteral("user.pdf"), QStringLiteral("userpw"), QStringLiteral("ownerpw"));
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->isUserPasswordProtected());
  EXPECT_EQ(field()->placeholderText(), QStringLiteral("User Password"));
  EXPECT_EQ(resultStage()->messageTextField()->text(), QStringLiteral("This file is password protected."));
  EXPECT_TRUE(field()->isEnabled());

  enter(QStringLiteral("wrong"));
  EXPECT_EQ(resultStage()->numberOfPasswordShakes(), 1);
  EXPECT_EQ(field()->text(), QStringLiteral("wrong")) << "a wrong password stays in the field";
  EXPECT_TRUE(file->userPassword().isEmpty()) << "and is not kept";
  EXPECT_EQ(file->selectedCompressedFile()->state(), State::passwordProtected);

  // A right password does three things: it empties the field, lifts the protection flag and is
  // kept with the file, which then compresses without a further command.
  enter(QStringLiteral("userpw"));
  EXPECT_TRUE(field()->text().isEmpty());
  EXPECT_FALSE(file->isUserPasswordProtected());
  EXPECT_EQ(file->userPassword(), QStringLiteral("userpw"));
  EXPECT_TRUE(compresses(file));
}

TEST_F(PasswordEntry, AFileThatOnlyRestrictsChangesAsksForItsOwnerPassword) {
  // The empty open password means that anyone can open the file; the print restriction is what
  // makes the stage ask for the owner password.
  model::OriginalPDFFile* file = addProtected(QStringLiteral("owner.pdf"), QString(),
                                              QStringLiteral("ownerpw"), {QStringLiteral("--print=none")});
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->isOwnerPasswordProtected());
  EXPECT_FALSE(file->isUserPasswordProtected());
  EXPECT_EQ(field()->placeholderText(), QStringLiteral("Owner Password"));
  EXPECT_NE(resultStage()->messageTextField()->text(), QStringLiteral("This file is password protected."))
      << "the text says that the file opens but restricts changes";
  // Neither value is the owner password: the empty one does open the file, and the other does not
  // belong to this file at all.
  for (const QString& wrong : {QString(), QStringLiteral("userpw")}) {
    SCOPED_TRACE(wrong.toStdString());
    // The count carries on between the passes, going from 0 to 1 and then to 2, so each pass
    // compares with its own start.
    const int shakes = resultStage()->numberOfPasswordShakes();
    enter(wrong);  // the empty open password opens the file but keeps its restrictions
    EXPECT_EQ(resultStage()->numberOfPasswordShakes(), shakes + 1);
    EXPECT_TRUE(file->ownerPassword().isEmpty());
  }
  enter(QStringLiteral("ownerpw"));
  EXPECT_FALSE(file->isOwnerPasswordProtected());
  EXPECT_EQ(file->ownerPassword(), QStringLiteral("ownerpw"));
  EXPECT_TRUE(compresses(file));
}

TEST_F(PasswordEntry, AfterTheOwnerPasswordTheOpenPasswordIsStillChecked) {
  model::OriginalPDFFile* file = addProtected(QStringLiteral("both.pdf"), QStringLiteral("userpw"),
                                              QStringLiteral("ownerpw"), {QStringLiteral("--print=none")});
  ASSERT_TRUE(file);
  // Both flags, as for a file whose restrictions were read before it was locked.
  file->setIsOwnerPasswordProtected(true);
  // The flag was set directly on the file, so the stage is told to read it again. With both flags
  // set it asks for the owner password first.
  resultStage()->selectedCompressedFileStateDidChange();
  ASSERT_EQ(field()->placeholderText(), QStringLiteral("Owner Password"));
  // This password is right for opening the file, but the stage is asking for the owner password
  // and so has to refuse it.
  enter(QStringLiteral("userpw"));
  EXPECT_EQ(resultStage()->numberOfPasswordShakes(), 1) << "the open password lifts no restriction";

  enter(QStringLiteral("ownerpw"));
  // The accepted owner password completes only the first step: the field is emptied for the next
  // password and the file stays locked.
  EXPECT_EQ(field()->placeholderText(), QStringLiteral("User Password"));
  EXPECT_TRUE(field()->text().isEmpty());
  EXPECT_EQ(file->selectedCompressedFile()->state(), State::passwordProtected);

  enter(QStringLiteral("wrong"));
  // One shake came from the open password given as owner password and one from this wrong entry;
  // the accepted owner password in between added none.
  EXPECT_EQ(resultStage()->numberOfPasswordShakes(), 2);
  EXPECT_TRUE(file->userPassword().isEmpty());
  enter(QStringLiteral("userpw"));
  EXPECT_EQ(file->userPassword(), QStringLiteral("userpw"));
  EXPECT_TRUE(compresses(file));
}

TEST_F(PasswordEntry, WithoutAutomaticCompressionAnUnlockedFileWaits) {
  // Set before the file is added, so that neither listing nor unlocking it starts a compression.
  model::Settings().setAutomaticallyCompressFilesWithDefaultProfile(false);
  model::OriginalPDFFile* file =
      addProtected(QStringLiteral("user.pdf"), QStringLiteral("userpw"), QStringLiteral("ownerpw"));
  ASSERT_TRUE(file);
  enter(QStringLiteral("userpw"));
  // Goes through all variants, since unlocking the file must release each of them and not just the
  // selected one.
  for (model::CompressedPDFFile* variant : file->compressedFiles())
    EXPECT_EQ(variant->state(), State::waitingForCompressionToBegin);
}

TEST_F(PasswordEntry, AWorkingCopyThatCannotBeOpenedShowsTheFailedState) {
  model::OriginalPDFFile* file =
      addProtected(QStringLiteral("user.pdf"), QStringLiteral("userpw"), QStringLiteral("ownerpw"));
  ASSERT_TRUE(file);
  // The working copy is removed only after the file was recognised as locked. The password entered
  // next is right, so the failure can come only from the missing file.
  ASSERT_TRUE(QFile::remove(file->tmpFilePath()));
  enter(QStringLiteral("userpw"));
  EXPECT_EQ(file->selectedCompressedFile()->state(), State::failed);
  // The stage's own record of the state is checked too, which shows that the stage followed the
  // variant's change.
  EXPECT_EQ(resultStage()->previousState(), State::failed);
  // A password that could not be checked against the file is not kept, even though it is the right
  // one.
  EXPECT_TRUE(file->userPassword().isEmpty());
}

TEST_F(PasswordEntry, AWrongPasswordShakesTheFieldFourTimes) {
  // Switched on before the wrong password is entered, so that the shake really runs and can be
  // observed.
  widgets::setAnimationsEnabled(true);
  model::OriginalPDFFile* file =
      addProtected(QStringLiteral("user.pdf"), QStringLiteral("userpw"), QStringLiteral("ownerpw"));
  ASSERT_TRUE(file);
  enter(QStringLiteral("wrong"));
  QSequentialAnimationGroup* shake = resultStage()->passwordShakeAnimation();
  EXPECT_EQ(shake->state(), QAbstractAnimation::Running);
  // Each shake takes two moves and one more is added at the end, so a shake count of 4 gives 9
  // animations. The total below is in milliseconds.
  EXPECT_EQ(shake->animationCount(), 2 * Stage::kShakeCount + 1);
  EXPECT_EQ(shake->totalDuration(), 840);
  ASSERT_TRUE(settle([shake] { return shake->state() == QAbstractAnimation::Stopped; }));
  // The last move must bring the field back to its place; any remainder would leave it shifted
  // after every wrong password.
  EXPECT_EQ(resultStage()->passwordFieldOffset(), 0.0);
}

}  // namespace
}  // namespace stagetest
