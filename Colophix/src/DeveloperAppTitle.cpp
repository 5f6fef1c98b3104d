// The about window's title block: the application's name and developer, or the other way round.
#include "colophix/DeveloperAppTitle.h"

#include "Appearance.h"
#include "ColophixBundle.h"
#include "PointerArea.h"
#include "colophix/AppInfo.h"
#include "colophix/ColophixModel.h"

#include <QEvent>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace colophix {

namespace {

// Shows two lines, the application's name above its developer or the developer's name above the
// application, and reports clicks on them. Construction, the mode setter, hovering and palette or
// font changes all end in refresh(), which derives texts, font and colours from the two flags and
// the widget's current state. The lines are plain text, so markup characters in a name appear as
// they are.
QLabel* makeLine(const QString& name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  return label;
}

}  // namespace

DeveloperAppTitle::DeveloperAppTitle(ColophixModel* colophixModel, QWidget* parent)
    : QWidget(parent),
      m_colophixModel(colophixModel),
      m_title(makeLine(QStringLiteral("titleLine"), this)),
      m_subtitle(makeLine(QStringLiteral("subtitleLine"), this)) {
  setObjectName(QStringLiteral("developerAppTitle"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  const int margin = style()->pixelMetric(QStyle::PM_LayoutTopMargin);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, margin, 0, margin);
  layout->addWidget(m_title);
  layout->addWidget(m_subtitle);

  // The area watches this widget, not the labels; presses on a label arrive because plain-text
  // labels ignore them and Qt passes them to the parent.
  auto* pointer = new PointerArea(this, PointerArea::Clicks::Taken);
  connect(pointer, &PointerArea::clicked, this, &DeveloperAppTitle::clicked);
  connect(pointer, &PointerArea::hoveringChanged, this, [this](bool hovering) {
    m_isHoveringAppAndDeveloperTextView = hovering;
    refresh();
  });
  refresh();
}

DeveloperAppTitle::~DeveloperAppTitle() = default;

void DeveloperAppTitle::setShowAboutDeveloper(bool showAboutDeveloper) {
  m_showAboutDeveloper = showAboutDeveloper;
  refresh();
}

void DeveloperAppTitle::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The labels hold a font and colours computed from this widget's, so they must be computed again
  // when either changes.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) refresh();
}

void DeveloperAppTitle::refresh() {
  const QString appName = AppInfo::fromBuild().applicationName();
  const QString& developerName = m_colophixModel->developerName();
  if (m_showAboutDeveloper) {
    m_title->setText(developerName);
    // The name is simply appended, so a translation has to keep the trailing space of the prefix.
    m_subtitle->setText(bundle::text("creator of ") + appName);
  } else {
    m_title->setText(appName);
    m_subtitle->setText(bundle::text("by ") + developerName);
  }

  // Starts from this widget's own font, not a label's, so repeated refreshes do not build on the
  // font already enlarged here.
  const QFont font = appearance::largeTitleFont(this->font());
  m_title->setFont(font);
  m_subtitle->setFont(font);
  const QPalette& colours = palette();
  const QColor accent = appearance::accentColor(colours);
  appearance::setColor(m_title,
                       m_isHoveringAppAndDeveloperTextView ? accent : appearance::primaryColor(colours));
  appearance::setColor(m_subtitle, m_isHoveringAppAndDeveloperTextView ? appearance::withOpacity(accent, 0.5)
                                                                       : appearance::secondaryColor(colours));
}

}  // namespace colophix
