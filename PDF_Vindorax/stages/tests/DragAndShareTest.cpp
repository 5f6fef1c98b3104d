// The result icon and the share menu: only a successful result is dragged out (as a copy made in
// a folder of its own, counted in the statistics when the target copied it), opened or offered
// in the menu; the share menu's entries open what they say.
#include "StageTestSupport.h"

#include "stages/DraggableFileIconImageView.h"
#include "stages/FileCompressionResultStageViewController.h"
#include "widgets/FadingToolButton.h"

#include <model/application/SharingLinks.h>
#include <model/documents/CompressedPDFFile.h>
#include <model/documents/OriginalPDFFile.h>
#include <model/filelist/FilesArrayController.h>
#include <model/settings/Settings.h>

#include <platform/AppPaths.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QTest>

namespace stagetest {
namespace {

using State = model::CompressionState;

// The helpers here return null or an empty list when a step fails, so each test asserts on the
// result before using it. The stage and its icon are fetched afresh on every call instead of being
// kept as members.
class DragAndShare : public StageTest {
 protected:
  // A listed, selected file whose result was compressed successfully.
  model::CompressedPDFFile* successfulVariant() {
    // Adding the file also selects it, so its selected variant is the one the result stage shows.
    // Each failing step gives null, and waiting for the successful state matters because
    // compression finishes only while events are being processed.
    model::OriginalPDFFile* file = addSimpleFile(QStringLiteral("report.pdf"));
    if (!file) return nullptr;
    model::CompressedPDFFile* variant = file->selectedCompressedFile();
    if (!settle([variant] { return variant->state() == State::successful; })) return nullptr;
    return variant;
  }
  stages::DraggableFileIconImageView* icon() { return resultStage()->draggableFileIconImageView(); }
  // Begins a drag of the icon whose target answers action; the offered files, or none when no
  // drag ran.
  QList<QUrl> drag(Qt::DropAction action) {
    QList<QUrl> offered;
    bool ran = false;
    // The runner takes the place of the real drag loop, which would wait for a mouse, and its
    // return value plays the target's answer. It refers to locals of this call and is not taken
    // off again, so set a new runner before any later beginDrag().
    icon()->setDragRunner([&](QDrag* drag, Qt::DropActions actions) {
      ran = true;
      offered = drag->mimeData()->urls();
      EXPECT_EQ(actions, Qt::CopyAction);
      return action;
    });
    bool ended = false;
    // The connection lives only as long as this object. It is declared after ended and so
    // destroyed before it, which keeps the lambda from writing to a dead local and keeps repeated
    // calls from piling up connections.
    QObject context;
    QObject::connect(icon(), &stages::DraggableFileIconImageView::dragEnded, &context, [&] { ended = true; });
    icon()->beginDrag();
    // Waits for the signal, not just for beginDrag() to return, so that callers can check the
    // statistics and the copied files straight afterwards.
    EXPECT_TRUE(settle([&] { return ended; }));
    // A refused drag still returns the files it offered; only a drag whose runner was never called
    // gives an empty list.
    return ran ? offered : QList<QUrl>();
  }
  // Popups can be stacked, and the application reports only the topmost one, so this goes on until
  // none is left.
  void closePopups() {
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  }
};

TEST_F(DragAndShare, OnlyASuccessfulResultIsDraggedOpenedOrOffered) {
  model::CompressedPDFFile* variant = successfulVariant();
  ASSERT_TRUE(variant);
  // States a successful result can be put in without losing its output.
  for (State state :
       {State::waitingForCompressionToBegin, State::passwordProtected, State::failed, State::compressing}) {
    SCOPED_TRACE(model::caseName(state).toStdString());
    variant->setState(state);
    bool ran = false;
    icon()->setDragRunner([&ran](QDrag*, Qt::DropActions) {
      ran = true;
      return Qt::CopyAction;
    });
    icon()->beginDrag();
    // Lets queued work run first, so that a drag begun late would still be caught by the check
    // below.
    processEvents();
    EXPECT_FALSE(ran);
    // Counted anew in each pass, so the check concerns this double click alone.
    const qsizetype opened = harness().prompter().opened.size();
    QTest::mouseDClick(icon(), Qt::LeftButton);
    processEvents();
    EXPECT_EQ(harness().prompter().opened.size(), opened) << "the open command was sent";
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), icon()->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(icon(), &menu);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  }
  // The same variant with the same output now accepts the gestures refused above, which shows that
  // the state alone made the difference.
  variant->setState(State::successful);
  ASSERT_TRUE(stages::DraggableFileIconImageView::canDragOut(variant));

  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), icon()->mapToGlobal(QPoint(5, 5)));
  QCoreApplication::sendEvent(icon(), &menuEvent);
  // The menu opens without blocking: sendEvent() returns while it is still up, so it can be read
  // as the active popup. With no popup, or one of another type, the cast gives null and the
  // assertion stops the test.
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_TRUE(menu);
  QStringList titles;
  for (QAction* action : menu->actions()) titles << action->text();
  EXPECT_EQ(titles,
            (QStringList{QStringLiteral("Open"), QStringLiteral("Save"), QStringLiteral("Save as copy…")}));
  closePopups();

  const qsizetype opened = harness().prompter().opened.size();
  QTest::mouseDClick(icon(), Qt::LeftButton);
  // The open command opens the result (a copy named like the original) in the default viewer.
  EXPECT_TRUE(settle([&] { return harness().prompter().opened.size() == opened + 1; }));
}

TEST_F(DragAndShare, ADragOffersAFreshCopyNamedLikeTheOriginalAndCountsACopy) {
  model::CompressedPDFFile* variant = successfulVariant();
  ASSERT_TRUE(variant);
  model::Settings settings;
  // The totals are taken before the drag, so the checks measure what each drag adds and do not
  // depend on what the settings held at the start.
  const qint64 saves = settings.NumberOfCompressedFileSaves();
  const qint64 originals = settings.StatisticsOriginalFileSizeTotal();
  const qint64 results = settings.StatisticsCompressedFileSizeTotal();

  const QList<QUrl> first = drag(Qt::CopyAction);
  ASSERT_EQ(first.size(), 1);
  const QString copy = first.first().toLocalFile();
  EXPECT_EQ(QFileInfo(copy).fileName(), QStringLiteral("report.pdf"));
  EXPECT_TRUE(QFileInfo(copy).absolutePath().startsWith(platform::AppPaths::temporaryDir()));
  // The name comes from the original but the bytes must be those of the compressed output, hence
  // the comparison with the variant's working file.
  QFile made(copy), result(variant->tmpFilePath());
  ASSERT_TRUE(made.open(QIODevice::ReadOnly) && result.open(QIODevice::ReadOnly));
  EXPECT_EQ(made.readAll(), result.readAll());
  EXPECT_EQ(settings.NumberOfCompressedFileSaves(), saves + 1);
  // Both totals grow by whole file sizes, not by the saving: an original of 100 bytes compressed
  // to 60 would add 100 here and 60 to the total below.
  EXPECT_EQ(settings.StatisticsOriginalFileSizeTotal(), originals + variant->originalFile()->fileSize());
  EXPECT_EQ(settings.StatisticsCompressedFileSizeTotal(), results + variant->fileSize());

  const QList<QUrl> second = drag(Qt::CopyAction);
  ASSERT_EQ(second.size(), 1);
  // Both copies are called report.pdf, so separate folders are what keep the second drag from
  // replacing the first file.
  EXPECT_NE(QFileInfo(second.first().toLocalFile()).absolutePath(), QFileInfo(copy).absolutePath())
      << "every drag gets a folder of its own";
  EXPECT_TRUE(QFileInfo::exists(copy)) << "a target may still be reading the first copy";

  // The copy is made before the target answers, so even a refused drag offers one file.
  const QList<QUrl> refused = drag(Qt::IgnoreAction);
  ASSERT_EQ(refused.size(), 1);
  // Looks for the folder and not only the file, so an empty folder left behind would fail as well.
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(refused.first().toLocalFile()).absolutePath()))
      << "a copy no target took is removed";
  // Three drags ran but two were copied: the refused one adds nothing to the count.
  EXPECT_EQ(settings.NumberOfCompressedFileSaves(), saves + 2);
}

TEST_F(DragAndShare, TheShareMenuOffersTheReductionText) {
  model::CompressedPDFFile* variant = successfulVariant();
  ASSERT_TRUE(variant);
  const QString text = variant->shareText();
  // An empty text would let the link and clipboard comparisons below pass without showing
  // anything.
  ASSERT_FALSE(text.isEmpty());
  // For a successful result the stage's action is sharing. The menu is still open when the call
  // returns, so its entries can be triggered from here.
  resultStage()->performStateRelatedAction();
  QMenu* menu = resultStage()->sharingServicePicker();
  ASSERT_TRUE(menu);
  ASSERT_TRUE(menu->isVisible());
  QStringList titles;
  for (QAction* action : menu->actions()) titles << action->text();
  EXPECT_EQ(titles, (QStringList{QStringLiteral("Twitter"), QStringLiteral("Facebook"),
                                 QStringLiteral("Copy Text"), QStringLiteral("Send by E-Mail…")}));
  const QList<QAction*> actions = menu->actions();
  for (QAction* action : actions) action->trigger();
  // Four entries are triggered but three links are expected, in menu order: Copy Text opens
  // nothing and shows only in the clipboard. The whole list is compared, so any other opened
  // address would fail too.
  EXPECT_EQ(harness().prompter().opened,
            (QList<QUrl>{model::tweetUrl(text), model::facebookShareUrl(text), model::mailUrl(text)}));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
  closePopups();
}

TEST_F(DragAndShare, TheFramelessShareButtonStaysWhileItsMenuIsOpen) {
  model::CompressedPDFFile* variant = successfulVariant();
  ASSERT_TRUE(variant);
  stages::FileCompressionResultStageViewController* stage = resultStage();
  widgets::FadingToolButton* share = stage->actionButton();
  EXPECT_TRUE(share->autoRaise()) << "no frame";
  EXPECT_EQ(share->text(), QStringLiteral("Share"));
  // The real cursor is moved as well as the event sent, so that the pointer's position and the
  // enter event agree.
  QCursor::setPos(stage->mapToGlobal(QPoint(5, 5)));
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), stage->mapToGlobal(QPointF(5, 5)));
  QCoreApplication::sendEvent(stage, &enter);
  // Steps just past the hover delay on the test clock, without real waiting; the button is then
  // expected at full opacity at once.
  clock().advance(stages::FileCompressionResultStageViewController::kHoverDelaySeconds + 0.005);
  ASSERT_EQ(share->opacity(), 1.0);

  stage->performStateRelatedAction();
  ASSERT_TRUE(stage->sharingServicePicker());
  // An ordinary leave would let the button fade, but here it arrives while the share menu is open
  // and must be ignored.
  QEvent leave(QEvent::Leave);  // the menu takes the pointer
  QCoreApplication::sendEvent(stage, &leave);
  EXPECT_EQ(share->opacity(), 1.0);
  // The pointer went elsewhere while the menu was open.
  QCursor::setPos(stage->mapToGlobal(QPoint(-50, -50)));
  // The test sends no second leave event, so closing the menu itself has to make the stage notice
  // that the pointer is gone and hide the button.
  closePopups();
  EXPECT_EQ(share->opacity(), 0.0);

  // The same button serves both states, so changing the state must also bring back the frame that
  // was taken off for sharing.
  variant->setState(State::failed);
  EXPECT_FALSE(share->autoRaise()) << "the help button has its frame";
}

}  // namespace
}  // namespace stagetest
