// The about window's content: the application view and, after a click, the developer view.
#include "colophix/Colophix.h"

#include "Appearance.h"
#include "ColophixBundle.h"
#include "CrossFade.h"
#include "Links.h"
#include "PointerArea.h"
#include "colophix/AppDeveloperDescriptionContent.h"
#include "colophix/ColophixModel.h"
#include "colophix/DeveloperAppImage.h"
#include "colophix/DeveloperAppTitle.h"
#include "colophix/DocumentWindows.h"
#include "platform/MainQueue.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>

namespace colophix {

namespace {

// Lays out the about window in two columns and switches them between the application and the
// developer view. A click on the left column or the title reaches toggleShowAboutDeveloper(),
// which hands the change to crossFade(); setShowAboutDeveloper() then passes the new state to the
// picture, title and description and refreshes the buttons and the rating link. Hovering and
// palette changes go through the same refresh methods. The rating address is worked out before the
// columns are built, because it decides whether the rating link and button exist.
constexpr int kMinimumWidth = 750;
constexpr int kMinimumHeight = 300;
constexpr int kTopMargin = 20;
constexpr int kTrailingMargin = 20;
constexpr int kButtonSpacing = 20;

// The names of the two documents, which also title their windows.
const char* const kLicenseAgreement = QT_TRANSLATE_NOOP("Colophix", "License Agreement");
const char* const kAcknowledgments = QT_TRANSLATE_NOOP("Colophix", "Acknowledgments");

constexpr char32_t kSlightlySmilingFace = 0x1F642;
constexpr char32_t kSmilingFaceWithSmilingEyes = 0x1F60A;

}  // namespace

// The address is initialised before the body runs, and both column builders read it. The document
// controllers are also made here, so the button handlers can use them without a check.
Colophix::Colophix(ColophixModel* colophixModel, QWidget* parent)
    : QWidget(parent),
      m_colophixModel(colophixModel),
      m_licenseWC(makeRTFWindowController(QString::fromUtf8(kLicenseAgreement))),
      m_acknoledgmentsWC(makeRTFWindowController(QString::fromUtf8(kAcknowledgments))),
      m_writeReviewURL(writeReviewURL(*colophixModel)) {
  setObjectName(QStringLiteral("colophix"));
  setFocusPolicy(Qt::NoFocus);
  // With the maximum set to the same 750, the width is fixed and only the height can grow. The
  // right column gets 750 - 232 = 518 pixels, less the layout's spacing and its own margin of 20.
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  // Wrapped text takes the width the window has rather than widening it.
  setMaximumWidth(kMinimumWidth);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, kTopMargin, 0, 0);
  layout->addWidget(makeLeadingColumn(), 0, Qt::AlignTop);
  layout->addWidget(makeTrailingColumn(), 1);

  new PointerArea(this, PointerArea::Clicks::Ignored);  // the background moves the window
  // Must follow both columns: it uses the picture, title, description and button groups without
  // null checks.
  setShowAboutDeveloper(false);
}

Colophix::~Colophix() = default;

// "org.example.App" gives "appstream:org.example.App". An empty identifier, "-app" or "my app"
// fails the pattern and gives an empty URL, whose isValid() is false; the builders then leave out
// the rating link and button.
QUrl Colophix::writeReviewURL(const ColophixModel& colophixModel) {
  const auto& id = colophixModel.appStoreID();
  if (!colophixModel.showAppStoreRateButton() || !id) return {};
  // Software centres know applications by reverse-domain identifiers; anything else could
  // change what the address names.
  static const QRegularExpression validID(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_.-]*$"));
  if (!validID.match(*id).hasMatch()) return {};
  return QUrl(QStringLiteral("appstream:") + *id);
}

QWidget* Colophix::makeLeadingColumn() {
  auto* column = new QWidget(this);
  column->setObjectName(QStringLiteral("leadingColumn"));
  column->setFixedWidth(appearance::kLeadingColumnWidth);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  m_image = new DeveloperAppImage(column);
  layout->addWidget(m_image, 0, Qt::AlignHCenter);

  // Without a valid address m_rateMeLink and its effect and animation stay null, which
  // refreshRateMeLink() checks for.
  if (m_writeReviewURL.isValid()) {
    m_rateMeLink = new QLabel(column);
    m_rateMeLink->setObjectName(QStringLiteral("rateMeLink"));
    m_rateMeLink->setTextFormat(Qt::PlainText);
    m_rateMeLink->setAlignment(Qt::AlignCenter);
    // Opacity is animated instead of visibility so that the layout doesn't move when the link
    // appears. The label owns both the effect and the animation.
    m_rateMeLinkOpacity = new QGraphicsOpacityEffect(m_rateMeLink);
    m_rateMeLinkOpacity->setOpacity(0.0);
    m_rateMeLink->setGraphicsEffect(m_rateMeLinkOpacity);
    m_rateMeLinkFade = new QPropertyAnimation(m_rateMeLinkOpacity, "opacity", m_rateMeLink);
    m_rateMeLinkFade->setDuration(appearance::kEaseInOutMilliseconds);
    m_rateMeLinkFade->setEasingCurve(appearance::easeInOut());
    auto* pointer = new PointerArea(m_rateMeLink, PointerArea::Clicks::Taken);
    connect(pointer, &PointerArea::clicked, this, [this] { openLink(this, m_writeReviewURL); });
    connect(pointer, &PointerArea::hoveringChanged, this, [this](bool hovering) {
      m_isHoveringRateMeLink = hovering;
      refreshRateMeLink();
    });
    layout->addWidget(m_rateMeLink);
  }

  auto* pointer = new PointerArea(column, PointerArea::Clicks::Taken);
  connect(pointer, &PointerArea::clicked, this, &Colophix::toggleShowAboutDeveloper);
  // Only the application view reacts to hovering here, as the developer view never shows the link.
  connect(pointer, &PointerArea::hoveringChanged, this, [this](bool hovering) {
    if (!m_showAboutDeveloper) setIsHoveringLeadingView(hovering);
  });
  return column;
}

QWidget* Colophix::makeTrailingColumn() {
  auto* column = new QWidget(this);
  column->setObjectName(QStringLiteral("trailingColumn"));
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, kTrailingMargin, style()->pixelMetric(QStyle::PM_LayoutBottomMargin));
  m_title = new DeveloperAppTitle(m_colophixModel, column);
  connect(m_title, &DeveloperAppTitle::clicked, this, &Colophix::toggleShowAboutDeveloper);
  layout->addWidget(m_title);
  m_description = new AppDeveloperDescriptionContent(m_colophixModel, column);
  layout->addWidget(m_description);
  // Takes the spare height, which keeps the button row at the bottom whatever the length of the
  // description.
  layout->addStretch(1);
  layout->addWidget(makeButtonRow());
  return column;
}

// Puts both button groups side by side in one row. refreshButtonRow() hides one of them, and a
// hidden widget takes no room in a layout, so the visible group starts at the left edge.
QWidget* Colophix::makeButtonRow() {
  auto* row = new QWidget(this);
  row->setObjectName(QStringLiteral("buttonRow"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(kButtonSpacing);

  auto makeGroup = [&](const QString& name) {
    auto* group = new QWidget(row);
    group->setObjectName(name);
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->setContentsMargins(0, 0, 0, 0);
    groupLayout->setSpacing(kButtonSpacing);
    layout->addWidget(group);
    return group;
  };
  auto addButton = [&](QWidget* group, const QString& name, const QString& text, auto action) {
    auto* button = new QPushButton(text, group);
    button->setObjectName(name);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, action);
    group->layout()->addWidget(button);
    // Kept so that refreshButtonRow() can recolour the buttons of both groups, the hidden one
    // included.
    m_buttons.append(button);
  };

  m_developerButtons = makeGroup(QStringLiteral("developerButtons"));
  addButton(m_developerButtons, QStringLiteral("visitWebsiteButton"),
            bundle::applicationText("Visit website"),
            [this] { openLink(this, m_colophixModel->developerWebsiteURL()); });
  if (m_writeReviewURL.isValid())
    addButton(m_developerButtons, QStringLiteral("rateThisAppButton"), bundle::text("Rate this app"),
              [this] { openLink(this, m_writeReviewURL); });

  m_applicationButtons = makeGroup(QStringLiteral("applicationButtons"));
  // Shows the window built by the constructor, so repeated clicks bring up the same one.
  addButton(m_applicationButtons, QStringLiteral("acknowledgmentsButton"), bundle::text(kAcknowledgments),
            [this] { m_acknoledgmentsWC->showWindow(); });
  addButton(m_applicationButtons, QStringLiteral("licenseButton"), bundle::text(kLicenseAgreement),
            [this] { m_licenseWC->showWindow(); });

  layout->addStretch(1);
  return row;
}

// The callback reads the flag when it runs, so it flips the state current at that moment.
void Colophix::toggleShowAboutDeveloper() {
  crossFade(this, appearance::kEaseInOutMilliseconds,
            [this] { setShowAboutDeveloper(!m_showAboutDeveloper); });
}

// The flag is stored first because both refresh methods read it rather than take an argument.
void Colophix::setShowAboutDeveloper(bool showAboutDeveloper) {
  m_showAboutDeveloper = showAboutDeveloper;
  m_image->setShowAboutDeveloper(showAboutDeveloper);
  m_title->setShowAboutDeveloper(showAboutDeveloper);
  m_description->setShowAboutDeveloper(showAboutDeveloper);
  refreshButtonRow();
  refreshRateMeLink();
}

void Colophix::setIsVisable(bool isVisable) {
  m_isVisable = isVisable;
  m_image->setIsVisable(isVisable);
}

void Colophix::setIsHoveringLeadingView(bool hovering) {
  m_isHoveringLeadingView = hovering;
  refreshRateMeLink();
}

// Sets the link's text and colour on each call, but starts a fade only when the wanted opacity
// differs from where the link is already heading. It can therefore be called for any change of
// state without restarting a running fade.
void Colophix::refreshRateMeLink() {
  if (!m_rateMeLink) return;
  // Both faces lie above U+FFFF and need two UTF-16 units each, so the text is made with
  // fromUcs4() rather than from a single QChar.
  const char32_t face = m_isHoveringRateMeLink ? kSmilingFaceWithSmilingEyes : kSlightlySmilingFace;
  m_rateMeLink->setText(bundle::text("Please rate this app %1").arg(QString::fromUcs4(&face, 1)));
  appearance::setColor(m_rateMeLink, m_isHoveringRateMeLink ? appearance::accentColor(palette())
                                                            : appearance::primaryColor(palette()));

  // The link keeps its place while hidden, and lets clicks through to the column then.
  const bool shown = m_isHoveringLeadingView && !m_showAboutDeveloper;
  m_rateMeLink->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
  const qreal target = shown ? 1.0 : 0.0;
  const bool running = m_rateMeLinkFade->state() == QAbstractAnimation::Running;
  // A running fade is judged by its end value, not its momentary opacity: at 0.3 on the way to 1
  // it counts as 1, so another call for 1 changes nothing.
  const qreal heading = running ? m_rateMeLinkFade->endValue().toReal() : m_rateMeLinkOpacity->opacity();
  // qFuzzyCompare() compares relative to the size of its arguments and is unsuitable near 0, so
  // both sides are shifted by 1.
  if (qFuzzyCompare(1.0 + heading, 1.0 + target)) return;
  m_rateMeLinkFade->stop();
  // Starts from the present opacity to avoid a jump: if the pointer leaves at 0.4, the link fades
  // from 0.4 to 0, over the full duration.
  m_rateMeLinkFade->setStartValue(m_rateMeLinkOpacity->opacity());
  m_rateMeLinkFade->setEndValue(target);
  m_rateMeLinkFade->start();
}

void Colophix::refreshButtonRow() {
  m_applicationButtons->setVisible(!m_showAboutDeveloper);
  m_developerButtons->setVisible(m_showAboutDeveloper);
  // A colour set on a button no longer follows the window's palette, so it is set again whenever
  // this runs.
  for (QWidget* button : m_buttons)
    appearance::setColor(button, appearance::accentColor(palette()), QPalette::ButtonText);
}

// Runs on each show, but nothing in this class sets the state back to false, so later shows only
// repeat the same value.
void Colophix::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  platform::MainQueue::after(
      appearance::kIconFadeInDelay, [this] { setIsVisable(true); }, this);
}

void Colophix::paintEvent(QPaintEvent*) {
  // The temporary painter ends with this statement, before the child widgets paint on top.
  QPainter(this).fillRect(rect(), bundle::aboutWindowBackgroundColor(palette()));
}

// Renews the colours this class sets itself; the description handles its own palette changes. The
// link's fade is left alone, since its target stays the same.
void Colophix::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) {
    refreshButtonRow();
    refreshRateMeLink();
  }
}

}  // namespace colophix
