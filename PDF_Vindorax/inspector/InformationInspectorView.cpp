/*
 * Builds the metadata pane once and then refreshes it from the model. The constructor lays out one
 * row for each entry of kRows and one button for each entry of kTools, and connects the model's
 * property notifications to showModel(). That method reads the model afresh each time and sets
 * texts, visibility and enabled state, so no notification has to say what changed. Rows and model
 * getters are matched by index, which ties m_rows to the order of kRows. The buttons do no work
 * themselves but trigger the application's shared actions.
 */
#include "inspector/InformationInspectorView.h"

#include "inspector/InformationView.h"
#include "shell/AppActions.h"
#include "shell/AppDelegate.h"
#include "widgets/ProgressSpinner.h"

#include <model/inspector/InspectorProperties.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace inspector {

namespace {

constexpr int kPadding = 15;
constexpr int kHeaderGap = 10;
constexpr int kRowSpacing = 5;
constexpr int kToolSpacing = 10;
constexpr int kSmallSpinner = 16;
constexpr int kPreferredWidth = 300;

QFont headlineFont(const QFont& base) {
  QFont font = base;
  font.setBold(true);
  return font;
}

// Plain text keeps any markup in a string from being rendered. The colour is set as a palette role
// and not as a fixed value, so it follows the theme.
QLabel* secondaryLabel(const QString& text, const QFont& font, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  label->setTextFormat(Qt::PlainText);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

QFrame* divider(QFrame::Shape shape, QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(shape);
  line->setFrameShadow(QFrame::Plain);
  line->setForegroundRole(QPalette::Mid);
  return line;
}

// The rows in their order, each with the model field it shows.
struct Row {
  // Kept untranslated: QT_TRANSLATE_NOOP only marks the text for the translation tools, and the
  // constructor passes it to tr() when it builds the row.
  const char* title;
  // A pointer to a const getter of the model, called through std::invoke in showModel().
  QString (model::InspectorProperties::*value)() const;
};

// A new row needs just an entry here, since both the constructor and showModel() go through this
// table. The context string must stay the class name, or tr() will not find the translation.
const Row kRows[] = {
    {QT_TRANSLATE_NOOP("InformationInspectorView", "File name"),
     &model::InspectorProperties::fileNameTextField},
    {QT_TRANSLATE_NOOP("InformationInspectorView", "File size"),
     &model::InspectorProperties::fileSizeTextField},
    {QT_TRANSLATE_NOOP("InformationInspectorView", "Page count"),
     &model::InspectorProperties::pageCountTextField},
    {QT_TRANSLATE_NOOP("InformationInspectorView", "Image count"),
     &model::InspectorProperties::imageCountTextField},
    {QT_TRANSLATE_NOOP("InformationInspectorView", "Annotation count"),
     &model::InspectorProperties::annotationCountTextField},
    {QT_TRANSLATE_NOOP("InformationInspectorView", "Average image resolution"),
     &model::InspectorProperties::averageImageResolutionTextField},
    {QT_TRANSLATE_NOOP("InformationInspectorView", "Minimum image resolution"),
     &model::InspectorProperties::minImageResolutionTextField},
    {QT_TRANSLATE_NOOP("InformationInspectorView", "Maximum image resolution"),
     &model::InspectorProperties::maxImageResolutionTextField},
    {QT_TRANSLATE_NOOP("InformationInspectorView", "Title"), &model::InspectorProperties::titleTextField},
    {QT_TRANSLATE_NOOP("InformationInspectorView", "Author"),
     &model::InspectorProperties::authorNameTextField},
    {QT_TRANSLATE_NOOP("InformationInspectorView", "Subject"), &model::InspectorProperties::subjectTextField},
    {QT_TRANSLATE_NOOP("InformationInspectorView", "Keywords"),
     &model::InspectorProperties::keywordsTextField},
    {QT_TRANSLATE_NOOP("InformationInspectorView", "Producer"),
     &model::InspectorProperties::pdfProducerTextField},
    {QT_TRANSLATE_NOOP("InformationInspectorView", "Creator"),
     &model::InspectorProperties::contentCreatorTextField},
    {QT_TRANSLATE_NOOP("InformationInspectorView", "Creation date"),
     &model::InspectorProperties::creationDateTextField},
    {QT_TRANSLATE_NOOP("InformationInspectorView", "Modification date"),
     &model::InspectorProperties::modificationDateTextField},
};

struct Tool {
  const char* text;
  // A name looked up in the icon theme, not a file path.
  const char* icon;
  // Names the shared action that a click on the button triggers.
  shell::Command command;
};

const Tool kTools[] = {
    {QT_TRANSLATE_NOOP("InformationInspectorView", "Extract Images"), "image-x-generic",
     shell::Command::exportImages},
    {QT_TRANSLATE_NOOP("InformationInspectorView", "Extract Text"), "format-justify-left",
     shell::Command::exportText},
    {QT_TRANSLATE_NOOP("InformationInspectorView", "Convert to Bitmap"), "application-pdf",
     shell::Command::convertToBitmap},
};

}  // namespace

// Accepts a null model: the pane is then built in full, but nothing is connected and showModel()
// hides the facts and disables the tools.
InformationInspectorView::InformationInspectorView(model::InspectorProperties* inspectorProperties,
                                                   QWidget* parent)
    : QWidget(parent), m_properties(inspectorProperties) {
  setObjectName(QStringLiteral("InformationInspectorView"));
  const QFont headline = headlineFont(font());
  const QFont callout = InformationView::calloutFont(font());

  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(divider(QFrame::VLine, this));
  auto* column = new QVBoxLayout;
  column->setSpacing(0);
  outer->addLayout(column, 1);

  // The facts, scrolling.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("metadataScrollArea"));
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the content take the viewport's width. The horizontal scroll bar can then be off, and
  // only the height scrolls.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setBackgroundRole(QPalette::Window);
  auto* content = new QWidget(scroll);
  content->setBackgroundRole(QPalette::Window);
  auto* contentLayout = new QVBoxLayout(content);
  contentLayout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  contentLayout->setSpacing(0);
  // Holds the header, the rows and the reading line in one widget, so that showModel() can hide
  // them all with one call when nothing is selected.
  m_metadata = new QWidget(content);
  auto* metadataLayout = new QVBoxLayout(m_metadata);
  metadataLayout->setContentsMargins(0, 0, 0, 0);
  metadataLayout->setSpacing(0);
  m_header = secondaryLabel(QString(), headline, m_metadata);
  m_header->setObjectName(QStringLiteral("metadataHeader"));
  metadataLayout->addWidget(m_header);
  metadataLayout->addSpacing(kHeaderGap);
  auto* rowsLayout = new QVBoxLayout;
  rowsLayout->setSpacing(kRowSpacing);
  // Appends in table order, so m_rows[i] belongs to kRows[i]. showModel() relies on this.
  for (const Row& row : kRows) {
    auto* view = new InformationView(tr(row.title), m_metadata);
    rowsLayout->addWidget(view);
    m_rows << view;
  }
  m_readingLine = new QWidget(m_metadata);
  m_readingLine->setObjectName(QStringLiteral("readingLine"));
  auto* readingLayout = new QHBoxLayout(m_readingLine);
  readingLayout->setContentsMargins(0, 0, 0, 0);
  readingLayout->addWidget(secondaryLabel(tr("Reading metadata"), callout, m_readingLine));
  readingLayout->addStretch(1);
  m_readingSpinner = new widgets::ProgressSpinner(m_readingLine);
  m_readingSpinner->setFixedSize(kSmallSpinner, kSmallSpinner);
  readingLayout->addWidget(m_readingSpinner);
  rowsLayout->addWidget(m_readingLine);
  metadataLayout->addLayout(rowsLayout);
  contentLayout->addWidget(m_metadata);
  // Takes up the spare height, so the rows stay together at the top instead of spreading out.
  contentLayout->addStretch(1);
  scroll->setWidget(content);
  // The stretch factor of 1 gives extra height to the scrolling facts, while the tools below keep
  // their own height and stay in view.
  column->addWidget(scroll, 1);

  // The tools' header.
  column->addWidget(divider(QFrame::HLine, this));
  auto* toolsHeader = new QHBoxLayout;
  toolsHeader->setContentsMargins(kPadding, kHeaderGap, kPadding, 0);
  toolsHeader->addWidget(secondaryLabel(tr("Extra Tools"), headline, this));
  toolsHeader->addStretch(1);
  column->addLayout(toolsHeader);

  // The tools.
  auto* tools = new QVBoxLayout;
  tools->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  tools->setSpacing(kToolSpacing);
  for (const Tool& tool : kTools) {
    auto* button = new QToolButton(this);
    button->setText(tr(tool.text));
    button->setIcon(QIcon::fromTheme(QString::fromLatin1(tool.icon)));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setIconSize(QSize(16, 16));
    button->setFont(callout);
    const shell::Command command = tool.command;
    // The delegate is looked up at the click and not when the pane is built, so the pane can exist
    // without one. A click then does nothing.
    connect(button, &QToolButton::clicked, this, [command] {
      if (shell::AppDelegate* delegate = shell::AppDelegate::shared())
        delegate->actions()->action(command)->trigger();
    });
    tools->addWidget(button, 0, Qt::AlignLeft);
    m_toolButtons << button;
  }
  column->addLayout(tools);

  if (m_properties) {
    // Every published field redraws the view.
    const QMetaObject* meta = m_properties->metaObject();
    // The slot is found by its signature as text, which the compiler does not check. Renaming
    // showModel() or giving it a parameter without changing this string would stop the view from
    // updating.
    const QMetaMethod redraw = staticMetaObject.method(staticMetaObject.indexOfSlot("showModel()"));
    // Starting at propertyOffset() leaves out properties inherited from base classes, such as
    // QObject's objectName. Properties without a notify signal are passed over, as there is
    // nothing to connect.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
      if (meta->property(i).hasNotifySignal())
        connect(m_properties, meta->property(i).notifySignal(), this, redraw);
  }
  // Fills the pane from the model's present values, as no notification may come until something
  // changes.
  showModel();
}

// Widens the layout's own hint to at least kPreferredWidth: 220 becomes 300, while 340 stays. The
// height is left as it is.
QSize InformationInspectorView::sizeHint() const {
  return {std::max(QWidget::sizeHint().width(), kPreferredWidth), QWidget::sizeHint().height()};
}

void InformationInspectorView::showModel() {
  // m_properties is a QPointer and turns null if the model is destroyed, so each use below checks
  // for null.
  model::InspectorProperties* p = m_properties;
  const qint64 selected = p ? p->numberOfSelceedFiles() : 0;
  m_metadata->setVisible(selected != 0);
  // The count appears from two files on: 1 gives "Original File Metadata" and 3 gives "Metadata Of
  // 3 Files". With 0 the text is set as well, but the widget around it is hidden.
  m_header->setText(selected < 2 ? tr("Original File Metadata") : tr("Metadata Of %1 Files").arg(selected));
  for (qsizetype i = 0; i < m_rows.size(); ++i) {
    const auto value = kRows[i].value;
    m_rows[i]->setValue(p ? std::invoke(value, p) : QStringLiteral("-"));
  }
  // The model gives a number of reads in progress, not a flag, so the line and its spinner stay
  // until the last one is done.
  const bool reading = p && p->numberOfPropertyFetshes() != 0;
  m_readingLine->setVisible(reading);
  if (reading)
    m_readingSpinner->startAnimation();
  else
    m_readingSpinner->stopAnimation();
  // One flag of the model governs all the tool buttons, not just the one for images.
  const bool enabled = p && p->exportImagesButtonIsEnabled();
  for (QToolButton* button : m_toolButtons) button->setEnabled(enabled);
}

}  // namespace inspector
