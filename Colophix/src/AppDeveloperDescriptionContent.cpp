// The about window's description: the application's version, copyright and credits, or the
// developer's description.
#include "colophix/AppDeveloperDescriptionContent.h"

#include "Appearance.h"
#include "ColophixBundle.h"
#include "Links.h"
#include "PointerArea.h"
#include "colophix/AppInfo.h"
#include "colophix/ColophixModel.h"

#include <QEvent>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace colophix {

namespace {

constexpr int kLineSpacing = 3;

}  // namespace

AppDeveloperDescriptionContent::AppDeveloperDescriptionContent(ColophixModel* colophixModel, QWidget* parent)
    : QWidget(parent), m_colophixModel(colophixModel) {
  setObjectName(QStringLiteral("appDeveloperDescriptionContent"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  m_applicationView = makeApplicationView();
  layout->addWidget(m_applicationView);

  // makeLine() sets plain text, so the format is changed to Markdown afterwards.
  m_developerDescription = makeLine(QStringLiteral("developerDescription"), this);
  // Markdown never fails to read in Qt: text that is not Markdown simply shows as it is.
  m_developerDescription->setTextFormat(Qt::MarkdownText);
  m_developerDescription->setText(m_colophixModel->developerDescription());
  // Setting these flags replaces the label's defaults, so links work with mouse and keyboard while
  // the text can't be selected.
  m_developerDescription->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  connect(m_developerDescription, &QLabel::linkActivated, this,
          [this](const QString& link) { openLink(this, QUrl(link)); });
  layout->addWidget(m_developerDescription);
  // Needs both views in place, because it uses their labels without a null check.
  refresh();
}

AppDeveloperDescriptionContent::~AppDeveloperDescriptionContent() = default;

// The label belongs to its Qt parent; m_lines holds plain pointers. Plain text is set so that a
// value such as "<b>" in a notice is shown literally instead of being read as markup.
QLabel* AppDeveloperDescriptionContent::makeLine(const QString& name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
  // Vertically the size hint is the minimum: a line may get more height but isn't squeezed below
  // what its text asks for.
  label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
  m_lines.push_back(label);
  return label;
}

QWidget* AppDeveloperDescriptionContent::makeApplicationView() {
  auto* view = new QWidget(this);
  view->setObjectName(QStringLiteral("applicationView"));
  auto* lines = new QVBoxLayout(view);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(kLineSpacing);
  const int margin = style()->pixelMetric(QStyle::PM_LayoutTopMargin);

  m_versionLine = makeLine(QStringLiteral("versionLine"), view);
  lines->addWidget(m_versionLine);
  m_copyrightLine = makeLine(QStringLiteral("copyrightLine"), view);
  lines->addWidget(m_copyrightLine);

  QLabel* shoutout = makeLine(QStringLiteral("shoutoutLine"), view);
  shoutout->setText(
      bundle::text("Thanks to everyone who reports a bug, suggests an idea or tells a friend.", "SHOUTOUT"));
  lines->addSpacing(margin);
  lines->addWidget(shoutout);

  // Tests whether the optional holds a value, not whether the text is empty: an empty string still
  // adds a margin and a blank line.
  if (const auto& extraInfo = m_colophixModel->extraInfo()) {
    QLabel* extra = makeLine(QStringLiteral("extraInfoLine"), view);
    extra->setText(*extraInfo);
    lines->addSpacing(margin);
    lines->addWidget(extra);
  }

  if (const auto& creator = m_colophixModel->appIconCreator()) {
    m_iconCreditLine = makeLine(QStringLiteral("iconCreditLine"), view);
    m_iconCreditLine->setText(bundle::text("The app icon has been designed by %1.").arg(*creator));
    lines->addSpacing(margin);
    lines->addWidget(m_iconCreditLine);
    // Only a credit with a page is a link: plain text gets no hand cursor and no hover colour.
    if (const auto& page = m_colophixModel->appIconCreatorURL()) {
      auto* pointer = new PointerArea(m_iconCreditLine, PointerArea::Clicks::Taken);
      // The address is copied into the handler, so the click doesn't depend on the reference
      // obtained here.
      connect(pointer, &PointerArea::clicked, this, [this, url = *page] { openLink(this, url); });
      connect(pointer, &PointerArea::hoveringChanged, this, [this](bool hovering) {
        m_isHoveringAppIconCreatorView = hovering;
        refresh();
      });
    }
  }
  return view;
}

void AppDeveloperDescriptionContent::setShowAboutDeveloper(bool showAboutDeveloper) {
  m_showAboutDeveloper = showAboutDeveloper;
  refresh();
}

// Qt reports the change after this widget's font or palette has its new value, so refresh()
// derives the lines' look from the new one.
void AppDeveloperDescriptionContent::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) refresh();
}

void AppDeveloperDescriptionContent::refresh() {
  const AppInfo info = AppInfo::fromBuild();
  // Both values go in with one arg() call, so a "%2" inside the version text isn't replaced by the
  // build number. With both values empty the untranslated line reads "Version 1.0 (0)".
  m_versionLine->setText(
      bundle::text("Version %1 (%2)").arg(info.shortVersionString(), info.buildNumberString()));
  m_copyrightLine->setText(info.copyrightNotice());

  // Only the lines get their own font and colours; this view keeps the window's, which they
  // are made from.
  const QFont callout = appearance::calloutFont(font());
  const QColor secondary = appearance::secondaryColor(palette());
  // Resets every line to the common look first; the bold version line and the highlighted credit
  // are exceptions applied afterwards, and would be overwritten if they came before the loop. When
  // hovering ends, this loop alone restores the credit's colour.
  for (QLabel* line : m_lines) {
    line->setFont(callout);
    appearance::setColor(line, secondary);
  }
  QFont bold = callout;
  bold.setBold(true);
  m_versionLine->setFont(bold);
  // The credit label is null when the model names no icon creator.
  if (m_iconCreditLine && m_isHoveringAppIconCreatorView)
    appearance::setColor(m_iconCreditLine, appearance::accentColor(palette()));

  m_applicationView->setVisible(!m_showAboutDeveloper);
  m_developerDescription->setVisible(m_showAboutDeveloper);
}

}  // namespace colophix
