// Tests of the about screen's model: its values, its one window per model, where the window
// shows, and that closing the window releases the model and every window it made.
#include "ColophixTestSupport.h"
#include "colophix/AppInfo.h"
#include "colophix/Colophix.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <cstdlib>

namespace colophix {
namespace {

using testing::aboutWindow;
using testing::makeModel;
using testing::rootView;
using testing::runDeferredDeletes;

// Checks the model's values and the life of its window: made on first use, kept for later calls,
// centred at each showing, and released together with the model on closing. Deferred deletions are
// run by hand, because deleteLater would otherwise wait for an event loop. QPointers, which turn
// null when their object dies, and counts of top-level widgets reveal anything left behind. The
// last test covers the defaults and build values of AppInfo.
QPoint screenCentre() {
  return QGuiApplication::primaryScreen()->availableGeometry().center();
}

// Centred up to rounding and, before the window first showed, the size of its frame, which is not
// known until then.
void expectCentred(const QWidget* window, bool frameKnown) {
  const QPoint offset = window->frameGeometry().center() - screenCentre();
  const QSize frame = window->frameGeometry().size() - window->geometry().size();
  // With a frame that adds 4 by 30, the slack is 5 by 31 before the first showing and 1 by 1
  // afterwards.
  const int slackX = 1 + (frameKnown ? 0 : frame.width()), slackY = 1 + (frameKnown ? 0 : frame.height());
  EXPECT_LE(std::abs(offset.x()), slackX) << "window centre is off by " << offset.x() << "," << offset.y();
  EXPECT_LE(std::abs(offset.y()), slackY) << "window centre is off by " << offset.x() << "," << offset.y();
}

// Closes the model's about window and lets the released objects go.
void closeAboutWindow(ColophixModel* model) {
  // Closing only schedules the model's deletion; the next call carries it out. A plain pointer to
  // the model dangles after that, so callers that look at it again hold a QPointer.
  aboutWindow(model)->close();
  runDeferredDeletes();
}

TEST(ColophixModel, KeepsItsValuesAndTheModulesDeveloperDefaults) {
  // The product page and icon name are not among the values given here: makeModel sets them
  // itself, and the checks below expect its fixed ones.
  QPointer<ColophixModel> model =
      makeModel({.appIconCreator = QStringLiteral("Ada"),
                 .appIconCreatorURL = QUrl(QStringLiteral("https://ada.example/")),
                 .appStoreID = QStringLiteral("org.example.App"),
                 .extraInfo = QStringLiteral("Extra"),
                 .showAppStoreRateButton = true});
  EXPECT_EQ(model->productPageURL(), QUrl(QStringLiteral("https://product.example/")));
  EXPECT_EQ(model->appIconCreator(), QStringLiteral("Ada"));
  EXPECT_EQ(model->appIconCreatorURL(), QUrl(QStringLiteral("https://ada.example/")));
  EXPECT_EQ(model->appStoreID(), QStringLiteral("org.example.App"));
  EXPECT_EQ(model->extraInfo(), QStringLiteral("Extra"));
  EXPECT_TRUE(model->showAppStoreRateButton());
  EXPECT_EQ(model->appIconName(), QStringLiteral("AppIcon"));
  EXPECT_FALSE(model->developerName().isEmpty());
  EXPECT_FALSE(model->developerDescription().isEmpty());
  EXPECT_TRUE(model->developerWebsiteURL().isValid());
  // No window was made whose closing could release the model, so the test deletes it.
  delete model;
}

TEST(ColophixModel, BuildsItsWindowOnFirstUseOnly) {
  // Counted first, so that the comparisons hold whatever top-level widgets exist already.
  const qsizetype before = QApplication::topLevelWidgets().size();
  ColophixModel* model = makeModel();
  EXPECT_EQ(QApplication::topLevelWidgets().size(), before);  // no window yet

  WindowController* controller = model->aboutBoxWindowController();
  // The same controller comes back, and asking for it leaves the window hidden.
  EXPECT_EQ(model->aboutBoxWindowController(), controller);
  EXPECT_FALSE(controller->window()->isVisible());
  // The model owns the window, so deleting it must remove a window that was never shown or closed.
  delete model;
  EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
}

TEST(ColophixModel, ShowingTwiceShowsOneWindowCentredAgain) {
  ColophixModel* model = makeModel();
  model->showAboutWindow();
  QWidget* window = aboutWindow(model);
  ASSERT_TRUE(window->isVisible());
  EXPECT_TRUE(window->isWindow());
  // Passes false because the window was centred before it had been shown and had a frame.
  expectCentred(window, false);
  EXPECT_TRUE(window->windowTitle().isEmpty());
  EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
  // This equality comes from the fixed size constraint on the window's layout.
  EXPECT_EQ(window->minimumSize(), window->maximumSize());  // not resizable
  EXPECT_GE(window->width(), 750);
  EXPECT_GE(window->height(), 300);

  // Moves the window off centre, so the check below passes only if the second showing centres it
  // again.
  window->move(3, 4);
  model->showAboutWindow();
  EXPECT_EQ(aboutWindow(model), window);
  expectCentred(window, true);
  closeAboutWindow(model);
}

TEST(ColophixModel, EachModelHasAWindowOfItsOwn) {
  QPointer<ColophixModel> first = makeModel();
  QPointer<ColophixModel> second = makeModel();
  first->showAboutWindow();
  second->showAboutWindow();
  QPointer<QWidget> firstWindow = aboutWindow(first);
  // Stops here if both models share a window, since closing one would then take the other's away
  // and the later checks would mean nothing.
  ASSERT_NE(firstWindow, aboutWindow(second));
  EXPECT_TRUE(aboutWindow(second)->isVisible());

  // The second model is closed first, to show that this leaves the first model and its window
  // untouched.
  closeAboutWindow(second);
  EXPECT_TRUE(second.isNull());
  ASSERT_FALSE(first.isNull());
  EXPECT_TRUE(firstWindow->isVisible());
  closeAboutWindow(first);
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(firstWindow.isNull());
}

// Every about command makes a new model and window; closing the window must leave none of them
// behind, whether it was closed by its close button or by Escape, and with a document open.
TEST(ColophixModel, ClosingTheWindowReleasesModelAndWindowsEveryTime) {
  enum class Close { Button, Escape };
  struct Case {
    const char* name;
    Close close;
    bool documentOpen;
  };
  const Case cases[] = {
      {"close button", Close::Button, false},
      {"Escape", Close::Escape, false},
      {"close button with the licence open", Close::Button, true},
  };
  const qsizetype before = QApplication::topLevelWidgets().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < 20; ++round) {
      QPointer<ColophixModel> model = makeModel();
      model->showAboutWindow();
      QPointer<QWidget> window = aboutWindow(model);
      // Fetched in every case, so the release of the licence window is checked even where it was
      // never shown.
      QPointer<QWidget> licence = rootView(model)->licenseWC()->window();
      if (c.documentOpen) rootView(model)->licenseWC()->showWindow();

      // Both ways end in the dialog's finished signal, to which the model ties its own deletion.
      if (c.close == Close::Button)
        window->close();
      else
        QTest::keyClick(window, Qt::Key_Escape);
      runDeferredDeletes();

      ASSERT_TRUE(model.isNull()) << "round " << round;
      EXPECT_TRUE(window.isNull());
      EXPECT_TRUE(licence.isNull());
    }
  }
  // Catches windows that the QPointers above do not follow: 3 cases of 20 rounds, each leaving one
  // behind, would raise the count by 60.
  EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
}

TEST(AppInfo, EmptyValuesReadAsTheirDefaults) {
  const AppInfo empty;
  EXPECT_EQ(empty.applicationName(), QStringLiteral("App Name"));
  EXPECT_EQ(empty.shortVersionString(), QStringLiteral("1.0"));
  EXPECT_EQ(empty.buildNumberString(), QStringLiteral("0"));
  EXPECT_EQ(empty.copyrightNotice(), QString::fromUtf8("© 20xx Developer Name"));

  const AppInfo build = AppInfo::fromBuild();
  EXPECT_EQ(build.applicationName(), QStringLiteral("PDF Vindorax"));
  // Reads the fields and not the accessors, whose defaults would hide an empty value.
  EXPECT_FALSE(build.shortVersion.isEmpty());
  EXPECT_FALSE(build.buildNumber.isEmpty());
  EXPECT_TRUE(build.copyright.startsWith(QString::fromUtf8("©")));
  EXPECT_FALSE(applicationIcon().isNull());
}

}  // namespace
}  // namespace colophix
