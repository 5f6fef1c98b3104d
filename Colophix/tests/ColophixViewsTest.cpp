// Tests of the about window's views: switching between the application and the developer view,
// the icon's delayed fade-in on the test clock, hover states, credits and the rating links.
#include "ColophixTestSupport.h"
#include "colophix/AppDeveloperDescriptionContent.h"
#include "colophix/AppInfo.h"
#include "colophix/Colophix.h"
#include "colophix/DeveloperAppImage.h"
#include "colophix/DeveloperAppTitle.h"
#include "platform/MainQueue.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>

namespace colophix {
namespace {

using testing::click;
using testing::hover;
using testing::LinkRecorder;
using testing::makeModel;
using testing::ModelValues;
using testing::rootView;
using testing::runDeferredDeletes;
using testing::textColor;

// An about window shown for a model with the given values, closed (and released) at the end.
class AboutWindow {
 public:
  // Nobody owns the new model, so it is held in a QPointer, which turns null by itself once the
  // model is deleted.
  explicit AboutWindow(const ModelValues& values = {}) : m_model(makeModel(values)) {
    m_model->showAboutWindow();
  }
  ~AboutWindow() {
    // A test may have closed the window already, so the model is checked first. Deletions that the
    // close leaves to deleteLater are then run by hand, which keeps one window's objects from
    // living on into the next case.
    if (m_model) m_model->aboutBoxWindowController()->window()->close();
    runDeferredDeletes();
  }

  Colophix* root() const { return rootView(m_model); }
  template <typename T = QWidget>
  T* part(const char* name) const {
    // The search goes through the whole tree below the root and gives null when no child has both
    // the name and the type T, so tests also use it to ask whether a part was made at all.
    return root()->findChild<T*>(QString::fromLatin1(name));
  }
  QString text(const char* name) const {
    QLabel* label = part<QLabel>(name);
    // The marker keeps a missing label apart from a label whose text is empty, and lets a
    // comparison fail with a readable value instead of following a null pointer.
    return label ? label->text() : QStringLiteral("<none>");
  }
  bool shown(const char* name) const {
    QWidget* widget = part(name);
    // isVisibleTo asks whether the widget would show if the root did, so the answer depends on the
    // view chosen and not on the state of the window itself. A part that does not exist counts as
    // not shown.
    return widget && widget->isVisibleTo(root());
  }

 private:
  QPointer<ColophixModel> m_model;
};

TEST(ColophixViews, AClickOnTheTitleOrTheLeftColumnSwitchesTheViewADragDoesNot) {
  AboutWindow about;
  const QString appName = AppInfo::fromBuild().applicationName();
  const QString developer = about.root()->colophixModel()->developerName();
  // Each of the two lambdas checks the parts of its own view and the absence of the other's, so a
  // switch that changes only some of the parts fails.
  auto expectApplicationView = [&] {
    EXPECT_FALSE(about.root()->showAboutDeveloper());
    EXPECT_EQ(about.text("titleLine"), appName);
    EXPECT_EQ(about.text("subtitleLine"), QStringLiteral("by ") + developer);
    EXPECT_TRUE(about.shown("applicationView"));
    EXPECT_FALSE(about.shown("developerDescription"));
    EXPECT_TRUE(about.shown("acknowledgmentsButton"));
    EXPECT_TRUE(about.shown("licenseButton"));
    EXPECT_FALSE(about.shown("visitWebsiteButton"));
    EXPECT_FALSE(about.part<DeveloperAppImage>("developerAppImage")->showAboutDeveloper());
  };
  auto expectDeveloperView = [&] {
    EXPECT_TRUE(about.root()->showAboutDeveloper());
    EXPECT_EQ(about.text("titleLine"), developer);
    EXPECT_EQ(about.text("subtitleLine"), QStringLiteral("creator of ") + appName);
    EXPECT_FALSE(about.shown("applicationView"));
    EXPECT_TRUE(about.shown("developerDescription"));
    EXPECT_FALSE(about.shown("acknowledgmentsButton"));
    EXPECT_TRUE(about.shown("visitWebsiteButton"));
    EXPECT_TRUE(about.part<DeveloperAppImage>("developerAppImage")->showAboutDeveloper());
  };

  // Both click targets are taken there and back, since each has to toggle the view in either
  // direction.
  expectApplicationView();
  click(about.part("developerAppTitle"));
  expectDeveloperView();
  click(about.part("developerAppTitle"));
  expectApplicationView();
  click(about.part("leadingColumn"));
  expectDeveloperView();
  click(about.part("leadingColumn"));
  expectApplicationView();

  // Pressing and moving drags the window instead: no switch.
  testing::drag(about.part("leadingColumn"), QPoint(40, 30));
  testing::drag(about.part("developerAppTitle"), QPoint(-40, 0));
  expectApplicationView();
  // The moves of 40 pixels above count as drags and this one of a single pixel as a click, so the
  // limit between the two has to lie somewhere in that range.
  testing::drag(about.part("leadingColumn"), QPoint(1, 0));  // a shaky click is still a click
  expectDeveloperView();
}

TEST(ColophixViews, TheDeveloperDescriptionIsShownAsMarkdown) {
  AboutWindow about;
  click(about.part("developerAppTitle"));
  auto* description = about.part<QLabel>("developerDescription");
  ASSERT_NE(description, nullptr);
  // The label holds the Markdown source and renders it itself, which is why its text can be
  // compared directly with the model's string.
  EXPECT_EQ(description->textFormat(), Qt::MarkdownText);
  EXPECT_EQ(description->text(), about.root()->colophixModel()->developerDescription());
}

TEST(ColophixViews, TheIconFadesInAndGrowsAQuarterSecondAfterTheWindowShows) {
  // The test clock has to be in place before the window is made, because showing the window is
  // what starts the delay.
  platform::TestClock clock;
  AboutWindow about;
  auto* image = about.part<DeveloperAppImage>("developerAppImage");
  ASSERT_NE(image, nullptr);
  EXPECT_FALSE(about.root()->isVisable());
  EXPECT_DOUBLE_EQ(image->iconSide(), 190.0);
  EXPECT_DOUBLE_EQ(image->iconOpacity(), 0.0);

  // Just short of the quarter second nothing may have begun: the animation object does not even
  // exist yet.
  clock.advance(0.24);
  EXPECT_FALSE(about.root()->isVisable());
  EXPECT_EQ(image->fadeIn(), nullptr);

  // 0.24 + 0.01 reaches the 0.25 seconds of the delay exactly.
  clock.advance(0.01);
  EXPECT_TRUE(about.root()->isVisable());
  QPropertyAnimation* fadeIn = image->fadeIn();
  ASSERT_NE(fadeIn, nullptr);
  EXPECT_EQ(fadeIn->state(), QAbstractAnimation::Running);
  // At the usual speed the same curve would take 1400 / 4 = 350 milliseconds.
  EXPECT_EQ(fadeIn->duration(), 1400);  // a quarter of the usual ease-in-out speed

  // Setting the time moves the animation without waiting for it. Halfway through, the side only
  // has to lie strictly between its ends, 190 and 210, so the check does not depend on the exact
  // shape of the curve.
  fadeIn->setCurrentTime(700);
  EXPECT_GT(image->iconSide(), 190.0);
  EXPECT_LT(image->iconSide(), 210.0);
  fadeIn->setCurrentTime(1400);
  EXPECT_DOUBLE_EQ(image->iconSide(), 210.0);
  EXPECT_DOUBLE_EQ(image->iconOpacity(), 1.0);

  // It never fades out again, also not when the view changes.
  click(about.part("leadingColumn"));
  click(about.part("leadingColumn"));
  // Runs whatever is still queued on the test clock, so that a fade-out scheduled by either click
  // would have happened before the checks below.
  clock.runAll();
  EXPECT_TRUE(about.root()->isVisable());
  EXPECT_DOUBLE_EQ(image->iconOpacity(), 1.0);
}

TEST(ColophixViews, HoveringTheTitleTurnsItTheAccentColour) {
  AboutWindow about;
  auto* title = about.part<DeveloperAppTitle>("developerAppTitle");
  // The accent is read from the window's own palette, so the test holds under whatever colour
  // theme it runs.
  const QColor accent = about.root()->palette().color(QPalette::Highlight);
  EXPECT_NE(textColor(about.part("titleLine")), accent);

  hover(title, true);
  EXPECT_TRUE(title->isHoveringAppAndDeveloperTextView());
  EXPECT_EQ(textColor(about.part("titleLine")), accent);
  // The subtitle takes the accent half of the check without its transparency: rgb() leaves the
  // alpha out, and the next line then requires the colour to be translucent.
  EXPECT_EQ(textColor(about.part("subtitleLine")).rgb(), accent.rgb());
  EXPECT_LT(textColor(about.part("subtitleLine")).alphaF(), 1.0);
  EXPECT_EQ(title->cursor().shape(), Qt::PointingHandCursor);

  hover(title, false);
  EXPECT_FALSE(title->isHoveringAppAndDeveloperTextView());
  EXPECT_NE(textColor(about.part("titleLine")), accent);
}

TEST(ColophixViews, TheLeftColumnsHoverCountsOnlyInTheApplicationView) {
  // The rating link is switched on here because the last check of this test needs it to exist.
  AboutWindow about(
      {.appStoreID = QStringLiteral("org.vindorax.PDFVindorax"), .showAppStoreRateButton = true});
  QWidget* column = about.part("leadingColumn");
  hover(column, true);
  EXPECT_TRUE(about.root()->isHoveringLeadingView());
  hover(column, false);
  EXPECT_FALSE(about.root()->isHoveringLeadingView());

  // The pointer has left the column by now, so the developer view starts with the hover state off
  // and the enter that follows is a fresh one.
  click(column);  // the developer view
  hover(column, true);
  EXPECT_FALSE(about.root()->isHoveringLeadingView());
  // Leaving and entering once more shows that the state stays off for later enters too, not just
  // for the first after the switch.
  hover(column, false);
  hover(column, true);
  EXPECT_FALSE(about.root()->isHoveringLeadingView());
  // The invisible rating link lets clicks through to the column there.
  EXPECT_TRUE(about.part("rateMeLink")->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(ColophixViews, HoveringTheRatingLinkChangesItsFaceAndColour) {
  // The recorder comes before the window and so outlives it, as locals are destroyed in reverse
  // order. Links are recorded only while it lives.
  LinkRecorder links;
  AboutWindow about(
      {.appStoreID = QStringLiteral("org.vindorax.PDFVindorax"), .showAppStoreRateButton = true});
  auto* link = about.part<QLabel>("rateMeLink");
  ASSERT_NE(link, nullptr);
  const QColor accent = about.root()->palette().color(QPalette::Highlight);
  // The face is a code point beyond 16 bits, which a QString stores as two units, hence fromUcs4
  // and endsWith instead of a look at the last QChar.
  EXPECT_TRUE(link->text().endsWith(QString::fromUcs4(U"\U0001F642")));
  EXPECT_EQ(textColor(link), about.root()->palette().color(QPalette::WindowText));

  // The column is entered before the link, so the link's hover state is tested while the column's
  // is on as well.
  hover(about.part("leadingColumn"), true);
  hover(link, true);
  EXPECT_TRUE(about.root()->isHoveringRateMeLink());
  EXPECT_TRUE(link->text().endsWith(QString::fromUcs4(U"\U0001F60A")));
  EXPECT_EQ(textColor(link), accent);

  click(link);
  EXPECT_FALSE(about.root()->showAboutDeveloper());  // the link is not a click on the column
  ASSERT_EQ(links.opened.size(), 1);
  // The address is the store identifier behind the scheme "appstream:", with nothing added.
  EXPECT_EQ(links.opened[0], QUrl(QStringLiteral("appstream:org.vindorax.PDFVindorax")));
}

TEST(ColophixViews, RatingLinksNeedTheSettingAndAValidStoreIdentifier) {
  struct Case {
    const char* name;
    bool showAppStoreRateButton;
    std::optional<QString> appStoreID;
    bool offered;
  };
  // An identifier that is set but empty is a case of its own, because the optional then holds a
  // value, unlike std::nullopt.
  const Case cases[] = {
      {"setting off", false, QStringLiteral("org.vindorax.PDFVindorax"), false},
      {"no identifier", true, std::nullopt, false},
      {"identifier that is no name", true, QStringLiteral("x/../y?z"), false},
      {"empty identifier", true, QString(), false},
      {"both", true, QStringLiteral("org.vindorax.PDFVindorax"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AboutWindow about({.appStoreID = c.appStoreID, .showAppStoreRateButton = c.showAppStoreRateButton});
    // Without an offer the link is not created at all, so the pointer is compared here and not the
    // visibility.
    EXPECT_EQ(about.part("rateMeLink") != nullptr, c.offered);
    // The rating button belongs to the developer view, so the view is switched before it is looked
    // for.
    click(about.part("leadingColumn"));
    EXPECT_EQ(about.shown("rateThisAppButton"), c.offered);
    EXPECT_TRUE(about.shown("visitWebsiteButton"));
  }
}

TEST(ColophixViews, TheDeveloperViewsButtonsOpenTheirPages) {
  LinkRecorder links;
  AboutWindow about(
      {.appStoreID = QStringLiteral("org.vindorax.PDFVindorax"), .showAppStoreRateButton = true});
  click(about.part("developerAppTitle"));
  about.part<QPushButton>("visitWebsiteButton")->click();
  about.part<QPushButton>("rateThisAppButton")->click();
  // An ASSERT, because the two lines below index the list and must not run when it is shorter. The
  // links stand in the order of the clicks.
  ASSERT_EQ(links.opened.size(), 2);
  EXPECT_EQ(links.opened[0], about.root()->colophixModel()->developerWebsiteURL());
  EXPECT_EQ(links.opened[1], QUrl(QStringLiteral("appstream:org.vindorax.PDFVindorax")));
}

TEST(ColophixViews, TheApplicationViewListsVersionCopyrightShoutoutAndCredits) {
  struct Case {
    const char* name;
    ModelValues values;
    QStringList lines;  // after the version and copyright lines
  };
  const QString credit = QStringLiteral("The app icon has been designed by Ada.");
  // A page alone gives no credit line, since the sentence needs a name; the fourth case expects
  // just the shoutout.
  const Case cases[] = {
      {"nothing extra", {}, {QStringLiteral("shoutoutLine")}},
      {"extra information", {.extraInfo = QStringLiteral("Beta")}, {"shoutoutLine", "extraInfoLine"}},
      {"credit", {.appIconCreator = QStringLiteral("Ada")}, {"shoutoutLine", "iconCreditLine"}},
      {"page without a name",
       {.appIconCreatorURL = QUrl(QStringLiteral("https://ada.example/"))},
       {"shoutoutLine"}},
      {"everything",
       {.appIconCreator = QStringLiteral("Ada"), .extraInfo = QStringLiteral("Beta")},
       {"shoutoutLine", "extraInfoLine", "iconCreditLine"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AboutWindow about(c.values);
    const AppInfo info = AppInfo::fromBuild();
    // Version 1.2 with build 34, for instance, has to read "Version 1.2 (34)".
    EXPECT_EQ(about.text("versionLine"),
              QStringLiteral("Version %1 (%2)").arg(info.shortVersionString(), info.buildNumberString()));
    EXPECT_TRUE(about.part("versionLine")->font().bold());
    EXPECT_EQ(about.text("copyrightLine"), info.copyrightNotice());

    QStringList shown;
    // findChildren returns every label below the view, so the comparison that follows also catches
    // an unexpected extra line and a change in the order.
    for (QLabel* line : about.part("applicationView")->findChildren<QLabel*>())
      shown.append(line->objectName());
    EXPECT_EQ(shown, QStringList({"versionLine", "copyrightLine"}) + c.lines);
    if (c.lines.contains(QStringLiteral("extraInfoLine"))) {
      EXPECT_EQ(about.text("extraInfoLine"), "Beta");
    }
    if (c.lines.contains(QStringLiteral("iconCreditLine"))) {
      EXPECT_EQ(about.text("iconCreditLine"), credit);
    }
  }
}

TEST(ColophixViews, TheIconCreditIsALinkOnlyWithAPage) {
  LinkRecorder links;
  const QColor accent = QApplication::palette().color(QPalette::Highlight);
  {
    // The inner block closes this window before the second one is made, while the recorder stays
    // in place for both.
    AboutWindow about({.appIconCreator = QStringLiteral("Ada")});
    QWidget* credit = about.part("iconCreditLine");
    hover(credit, true);
    // Without a page the credit is plain text: hovering changes neither colour nor cursor, and a
    // click opens nothing.
    EXPECT_NE(textColor(credit), accent);
    EXPECT_NE(credit->cursor().shape(), Qt::PointingHandCursor);
    click(credit);
    EXPECT_TRUE(links.opened.isEmpty());
  }
  AboutWindow about({.appIconCreator = QStringLiteral("Ada"),
                     .appIconCreatorURL = QUrl(QStringLiteral("https://ada.example/"))});
  QWidget* credit = about.part("iconCreditLine");
  auto* description = about.part<AppDeveloperDescriptionContent>("appDeveloperDescriptionContent");
  EXPECT_EQ(credit->cursor().shape(), Qt::PointingHandCursor);
  hover(credit, true);
  // This hover state is kept by the description content, not by the root view as the rating link's
  // is.
  EXPECT_TRUE(description->isHoveringAppIconCreatorView());
  EXPECT_EQ(textColor(credit), accent);
  hover(credit, false);
  EXPECT_NE(textColor(credit), accent);
  click(credit);
  // Comparing the whole list also proves that one click opened the page exactly once.
  EXPECT_EQ(links.opened, QList<QUrl>({QUrl(QStringLiteral("https://ada.example/"))}));
}

}  // namespace
}  // namespace colophix
