/*
 * Builds the editor for one compression profile: a title row, tab buttons over a stack of scrolled
 * pages, and a Save/Cancel row. Controls on the pages write user edits through store() and are
 * refreshed by closures registered with bind(), while the title takes its own path through
 * commitTitle(). The editor controller, created on first use by editorController(), decides which
 * profile is shown; shownProfileChanged() then follows that profile's attribute changes and fills
 * the controls. The mode flag m_isPartOfPreferences picks the layout and also which pair of
 * appear/disappear calls reaches the editor controller.
 */
#include "preferences/CompressionProfileSettingsViewController.h"

#include "shell/AppDelegate.h"
#include "widgets/ColoredBackgroundView.h"
#include "widgets/MultilineCheckBoxTextField.h"

#include <model/preferences/ProfileEditorController.h>
#include <model/profiles/CompressionProfile.h>
#include <model/profiles/CompressionProfilesArrayController.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace preferences {

namespace {

using model::ProfileAttribute;

// Used only in the settings layout; applyLayout() goes back to the style's own spacing in the
// other mode.
constexpr int kSettingsButtonSpacing = 40;
// The spin box clamps what it shows to these bounds. A profile holding 5 dpi is shown as 10, yet
// keeps its 5 until the user edits the field, because store() ignores changes made while a value
// is being shown.
constexpr int kMinimumResolution = 10;
constexpr int kMaximumResolution = 2400;

// A page of the tab view, scrolled when the editor is short.
QWidget* scrolled(QWidget* page) {
  auto* area = new QScrollArea;
  // The scroll area takes ownership of the page here, and also turns on the page's background
  // filling.
  area->setWidget(page);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Neither the viewport nor the page may paint a background, or the colour set on the view behind
  // them would be covered. The page's flag has to be cleared after setWidget(), which sets it.
  area->viewport()->setAutoFillBackground(false);
  page->setAutoFillBackground(false);
  return area;
}

QLabel* pageHeading(const QString& text) {
  auto* label = new QLabel(text);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

}  // namespace

// Most members are created without a parent and get one when a layout, stack or scroll area takes
// them in. The constructor leaves the editor empty and disabled: no editor controller is made
// here, so a profile arrives only once editorController() has run.
CompressionProfileSettingsViewController::CompressionProfileSettingsViewController(QWidget* parent)
    : shell::PDFVindoraxViewController(parent),
      m_coloredBackgroundView(new widgets::ColoredBackgroundView),
      m_titleLabel(new QLabel(tr("&Title:"))),
      m_titleTextField(new QLineEdit),
      m_horizontalLine(new QFrame),
      m_buttonsStackView(new QWidget),
      m_buttonsLayout(new QHBoxLayout(m_buttonsStackView)),
      m_tabView(new QStackedWidget),
      m_saveButtonsStackView(new QWidget),
      m_saveButton(new QPushButton(tr("&Save"))),
      m_cancelButton(new QPushButton(tr("&Cancel"))) {
  setObjectName(QStringLiteral("CompressionProfileSettingsViewController"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(m_coloredBackgroundView);
  // The whole editor is laid out inside the background view, so enabling or disabling that one
  // widget does the same to the title, the tabs and the save buttons.
  auto* layout = new QVBoxLayout(m_coloredBackgroundView);

  m_titleLabel->setBuddy(m_titleTextField);
  m_titleTextField->setObjectName(QStringLiteral("titleTextField"));
  m_titleTextField->setPlaceholderText(tr("untitled"));
  auto* titleRow = new QHBoxLayout;
  titleRow->addWidget(m_titleLabel);
  titleRow->addWidget(m_titleTextField, 1);
  layout->addLayout(titleRow);
  m_horizontalLine->setFrameShape(QFrame::HLine);
  m_horizontalLine->setFrameShadow(QFrame::Sunken);
  layout->addWidget(m_horizontalLine);

  struct Tab {
    QString title;
    const char* icon;
    QWidget* page;
  };
  // The make functions do more than build widgets: they also register the bindings that
  // showValue() runs, so the pages must exist before a profile is shown.
  const Tab tabs[] = {{tr("&Images"), "image-x-generic", makeImagesPage()},
                      {tr("&Fonts"), "preferences-desktop-font", makeFontsPage()},
                      {tr("&Document"), "document-properties", makeDocumentPage()},
                      {tr("I&nfo"), "documentinfo", makeInformationPage()}};
  m_buttonsLayout->setContentsMargins(0, 0, 0, 0);
  m_buttonsLayout->addStretch(1);
  for (const Tab& tab : tabs) {
    auto* button = new QToolButton;
    button->setText(tab.title);
    button->setIcon(QIcon::fromTheme(QString::fromLatin1(tab.icon)));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setCheckable(true);
    button->setAutoRaise(true);
    // The button's tag: the index of its page.
    button->setProperty("tag", m_tabView->count());
    // The tag was read from count() before this insertion, so it equals the index the page gets
    // here: 0 for Images up to 3 for Info. Adding the page first would make each tag one too high.
    m_tabView->addWidget(scrolled(tab.page));
    // The clicked signal comes from a user's click but not from setChecked(), so the handler can
    // change the check marks of the buttons without calling itself again.
    connect(button, &QToolButton::clicked, this, [this, button] { changeSelectedTabViewItem(button); });
    m_buttonsLayout->addWidget(button);
    m_tabButtons << button;
  }
  m_buttonsLayout->addStretch(1);
  // Matches the stack, which makes the first page added to it the current one.
  m_tabButtons.first()->setChecked(true);
  layout->addWidget(m_buttonsStackView);
  layout->addWidget(m_tabView, 1);

  auto* saveLayout = new QHBoxLayout(m_saveButtonsStackView);
  saveLayout->setContentsMargins(0, 0, 0, 0);
  saveLayout->addStretch(1);
  saveLayout->addWidget(m_cancelButton);
  saveLayout->addWidget(m_saveButton);
  m_saveButton->setDefault(true);
  m_saveButton->setToolTip(tr("Saves the profile and compresses the files made with it again"));
  // Stays hidden until the editor controller asks for it, through saveButtonsVisibleChanged or the
  // state read in shownProfileChanged().
  m_saveButtonsStackView->setVisible(false);
  layout->addWidget(m_saveButtonsStackView);

  // editingFinished comes on Return or when the field loses focus, so a title is stored as one
  // edit rather than one per key. Code that needs the title sooner calls commitTitle() itself.
  connect(m_titleTextField, &QLineEdit::editingFinished, this,
          &CompressionProfileSettingsViewController::commitTitle);
  connect(m_saveButton, &QPushButton::clicked, this,
          &CompressionProfileSettingsViewController::recompressFilesWithUpdatedProfiles);
  connect(m_cancelButton, &QPushButton::clicked, this,
          &CompressionProfileSettingsViewController::cancelChanges);
  // There is no profile to edit yet; shownProfileChanged() enables the view when there is one.
  m_coloredBackgroundView->setEnabled(false);
  applyLayout();
}

CompressionProfileSettingsViewController::~CompressionProfileSettingsViewController() = default;

// Builds a check box with a separate label beside it and ties it to one attribute in both
// directions: a click stores the new state, and the binding sets the box from the profile. When
// boxOut is given it receives the box, which the layout owns, so that the caller can connect more
// to it.
QWidget* CompressionProfileSettingsViewController::checkRow(const QString& text, ProfileAttribute attribute,
                                                            QAbstractButton** boxOut) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* box = new QCheckBox;
  box->setObjectName(model::attributeName(attribute));
  auto* label = new widgets::MultilineCheckBoxTextField(text);
  label->setBuddy(box);
  // The ampersand only marks the keyboard shortcut in the label, so it is left out of the name
  // given to assistive tools.
  box->setAccessibleName(label->text().remove(QLatin1Char('&')));
  // Aligned to the top so that the box stays beside the first line when the label takes several.
  layout->addWidget(box, 0, Qt::AlignTop);
  layout->addWidget(label, 1);
  // clicked is sent for user actions only. The setChecked() in the binding below sends toggled but
  // not clicked, so showing a profile does not come back here as an edit.
  connect(box, &QCheckBox::clicked, this, [this, attribute](bool on) { store(attribute, on); });
  bind(attribute, [box](const QVariant& value) { box->setChecked(value.toBool()); });
  if (boxOut) *boxOut = box;
  return row;
}

// The quality is a fraction in the profile and a whole percentage on the slider: position 37 is
// stored as 0.37, and 0.37 is shown as 37 %.
QWidget* CompressionProfileSettingsViewController::makeImagesPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);

  auto* quality = new QSlider(Qt::Horizontal);
  quality->setObjectName(QStringLiteral("imageQuality"));
  quality->setRange(0, 100);
  quality->setPageStep(5);
  auto* qualityValue = new QLabel;
  // Room for the widest text is reserved, so the slider does not change its length as the number
  // gains or loses digits.
  qualityValue->setMinimumWidth(qualityValue->fontMetrics().horizontalAdvance(QStringLiteral("100 %")));
  auto* qualityLabel = new QLabel(tr("&Quality:"));
  qualityLabel->setBuddy(quality);
  auto* qualityRow = new QHBoxLayout;
  qualityRow->addWidget(quality, 1);
  qualityRow->addWidget(qualityValue);
  // Runs for changes made by the binding as well as by the user. The label should follow both,
  // while store() drops the first kind.
  connect(quality, &QSlider::valueChanged, this, [this, qualityValue](int value) {
    qualityValue->setText(tr("%1 %").arg(value));
    store(ProfileAttribute::imageQuality, value / 100.0);
  });
  bind(ProfileAttribute::imageQuality, [quality, qualityValue](const QVariant& value) {
    // Rounded rather than cut off, so a float lying just under a whole percentage does not appear
    // one lower.
    const int percent = qRound(value.toFloat() * 100);
    quality->setValue(percent);
    // Set here too because valueChanged is not sent when the slider already stands at the value.
    // For a first profile with quality 0 the slider does not move from its initial 0, and the
    // label would stay blank.
    qualityValue->setText(tr("%1 %").arg(percent));
  });

  auto* resolution = new QSpinBox;
  resolution->setObjectName(QStringLiteral("imageResolution"));
  resolution->setRange(kMinimumResolution, kMaximumResolution);
  resolution->setSuffix(tr(" dpi"));
  // Typed digits are one value, not one edit per digit.
  resolution->setKeyboardTracking(false);
  resolution->setAccessibleName(tr("Image resolution"));
  auto* resolutionLabel = new QLabel(tr("&Resolution:"));
  resolutionLabel->setBuddy(resolution);
  connect(resolution, &QSpinBox::valueChanged, this,
          [this](int value) { store(ProfileAttribute::imageResolution, double(value)); });
  bind(ProfileAttribute::imageResolution,
       [resolution](const QVariant& value) { resolution->setValue(qRound(value.toFloat())); });

  m_colorConversion = new QComboBox;
  m_colorConversion->setObjectName(QStringLiteral("colorConversion"));
  // The items' tags are the values of colorConversion.
  m_colorConversion->addItem(tr("Keep the colours"), 0u);
  m_colorConversion->addItem(tr("RGB"), 1u);
  m_colorConversion->addItem(tr("CMYK"), 2u);
  m_colorConversion->addItem(tr("Gray"), 3u);
  auto* colorLabel = new QLabel(tr("C&olours:"));
  colorLabel->setBuddy(m_colorConversion);
  // activated is sent only when the user picks an item, so the setCurrentIndex() in the binding
  // does not store anything.
  connect(m_colorConversion, &QComboBox::activated, this, [this](int index) {
    store(ProfileAttribute::colorConversion, m_colorConversion->itemData(index).toUInt());
  });
  // The item is found by its tag, not its position, so items could be reordered without changing
  // what profiles mean. A value of 2 selects CMYK; a value with no item gives index -1, which
  // leaves the box without a selection and the profile unchanged until the user picks one.
  bind(ProfileAttribute::colorConversion, [this](const QVariant& value) {
    m_colorConversion->setCurrentIndex(m_colorConversion->findData(value.toUInt()));
  });

  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  form->addRow(qualityLabel, qualityRow);
  form->addRow(resolutionLabel, resolution);
  form->addRow(colorLabel, m_colorConversion);
  layout->addLayout(form);
  layout->addWidget(
      checkRow(tr("Recompress images that are already compressed"), ProfileAttribute::forceRecompression));
  layout->addWidget(
      checkRow(tr("Reduce colours where an image has few"), ProfileAttribute::reduceColorComplexity));
  layout->addWidget(checkRow(tr("Cut images to the part that is shown"), ProfileAttribute::clipImages));
  layout->addWidget(checkRow(tr("Remove all images"), ProfileAttribute::removeAllImages));
  layout->addStretch(1);
  return page;
}

// checkRow() does all the wiring, so a new option needs only a row here. Its attribute must also
// be in model::profileAttributes(), because showAllValues() walks that list to fill the controls
// when the profile changes.
QWidget* CompressionProfileSettingsViewController::makeFontsPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(checkRow(tr("Keep only the characters the document uses (subset fonts)"),
                             ProfileAttribute::subsetFonts));
  layout->addWidget(checkRow(tr("Store identical fonts once"), ProfileAttribute::mergeEmbeddedFonts));
  layout->addWidget(
      checkRow(tr("Remove embedded copies of the standard fonts"), ProfileAttribute::removeStandardFonts));
  layout->addWidget(checkRow(tr("Convert fonts to the compact CFF format"), ProfileAttribute::convertToCFF));
  layout->addStretch(1);
  return page;
}

QWidget* CompressionProfileSettingsViewController::makeDocumentPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(pageHeading(tr("Structure")));
  layout->addWidget(checkRow(tr("Store identical parts once and drop unused resources"),
                             ProfileAttribute::optimizeResources));
  layout->addWidget(checkRow(tr("Remove unused objects"), ProfileAttribute::removeRedundantObjects));
  layout->addWidget(pageHeading(tr("Remove")));
  // The order of this table is the order of the rows on the page.
  const QPair<QString, ProfileAttribute> removals[] = {
      {tr("Metadata"), ProfileAttribute::stripMetadata},
      {tr("Page thumbnails"), ProfileAttribute::stripThumbnails},
      {tr("The structure tree (tags for accessibility)"), ProfileAttribute::stripDocumentStructureTree},
      {tr("Private data of other applications"), ProfileAttribute::stripPieceInfo},
      {tr("Web capture information"), ProfileAttribute::stripSpiderInfo},
      {tr("Alternate images"), ProfileAttribute::stripAlternateImages},
      {tr("Article threads"), ProfileAttribute::stripThreads},
      {tr("Output intents (colour profiles for printing)"), ProfileAttribute::stripTheDocumentOutputIntents},
      {tr("Links"), ProfileAttribute::stripAndFlattenLinkAnnotations},
  };
  for (const auto& [text, attribute] : removals) layout->addWidget(checkRow(text, attribute));
  layout->addWidget(pageHeading(tr("Flatten into the page")));
  layout->addWidget(checkRow(tr("Form fields"), ProfileAttribute::stripAndFlattenFormFields));
  layout->addWidget(checkRow(tr("Other annotations (comments, stamps, drawings)"),
                             ProfileAttribute::stripAndFlattenAnnotationsExceptFormFieldsAndLinks));
  layout->addStretch(1);
  return page;
}

QWidget* CompressionProfileSettingsViewController::makeInformationPage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(pageHeading(tr("Document information")));
  // Each row pairs a flag, whether the field is replaced, with the text to put there. They are
  // separate attributes, so switching the flag off here does not erase the text.
  struct Entry {
    QString text;
    ProfileAttribute replace;
    ProfileAttribute custom;
  };
  const Entry entries[] = {
      {tr("Replace the title"), ProfileAttribute::removeTitle, ProfileAttribute::customTitle},
      {tr("Replace the author"), ProfileAttribute::removeAuthor, ProfileAttribute::customAuthor},
      {tr("Replace the subject"), ProfileAttribute::removeSubject, ProfileAttribute::customSubject},
      {tr("Replace the keywords"), ProfileAttribute::removeKeywords, ProfileAttribute::customKeywords},
      {tr("Replace the creator"), ProfileAttribute::removeCreator, ProfileAttribute::customCreator},
      {tr("Replace the producer"), ProfileAttribute::removeProducer, ProfileAttribute::customProducer},
  };
  for (const Entry& entry : entries) {
    QAbstractButton* box = nullptr;
    layout->addWidget(checkRow(entry.text, entry.replace, &box));
    auto* text = new QLineEdit;
    text->setObjectName(model::attributeName(entry.custom));
    text->setPlaceholderText(tr("empty"));
    text->setAccessibleName(entry.text);
    // Matches the box, which starts unchecked. Both must start in step, since toggled is sent only
    // when the state changes.
    text->setEnabled(false);
    auto* indented = new QHBoxLayout;
    indented->addSpacing(24);
    indented->addWidget(text, 1);
    layout->addLayout(indented);
    // toggled, unlike clicked, is also sent when the binding sets the box, so the text field is
    // enabled correctly for a newly shown profile and not just after a click.
    connect(box, &QAbstractButton::toggled, text, &QLineEdit::setEnabled);
    // textEdited is sent for the user's typing but not for setText(), and each keystroke is stored
    // at once.
    connect(text, &QLineEdit::textEdited, this,
            [this, entry](const QString& value) { store(entry.custom, value); });
    bind(entry.custom, [text](const QVariant& value) {
      // A stored keystroke can return here through the profile's attributeChanged. Setting the
      // same text again would move the cursor to the end while the user types in the middle, so
      // equal text is left alone.
      if (text->text() != value.toString()) text->setText(value.toString());
    });
  }
  layout->addWidget(pageHeading(tr("Dates")));
  layout->addWidget(checkRow(tr("Set the modification date to the time of compression"),
                             ProfileAttribute::updateModificationDate));
  layout->addWidget(checkRow(tr("Set the creation and modification dates to the time of compression"),
                             ProfileAttribute::updateModificationAndCreationDate));
  layout->addStretch(1);
  return page;
}

// Registers how a value is put into its control. The closures hold plain pointers to widgets of
// the pages, so those widgets must live as long as the bindings; an attribute may have several,
// and showValue() runs each.
void CompressionProfileSettingsViewController::bind(ProfileAttribute attribute,
                                                    std::function<void(const QVariant&)> show) {
  m_bindings.push_back({attribute, std::move(show)});
}

// The path for user edits from the pages into the profile. It does nothing without a profile or
// while showValue() is running. For example, a quality of 0.333 puts the slider at 33, whose
// valueChanged would otherwise overwrite the profile with 0.33.
void CompressionProfileSettingsViewController::store(ProfileAttribute attribute, const QVariant& value) {
  // Showing a value is not an edit (a slider would round it).
  if (m_shown && !m_showing) m_shown->setValue(attribute, value);
}

// The comparison keeps a field that was merely entered and left from counting as an edit. It may
// be called at any time and any number of times; without a profile it does nothing.
void CompressionProfileSettingsViewController::commitTitle() {
  if (m_shown && m_titleTextField->text() != m_shown->title()) m_shown->setTitle(m_titleTextField->text());
}

// May be called before the editor controller exists: the flag is kept, and editorController()
// passes it on when it creates the controller.
void CompressionProfileSettingsViewController::setIsPartOfPreferences(bool part) {
  m_isPartOfPreferences = part;
  if (m_editor) m_editor->setIsPartOfPreferences(part);
  applyLayout();
}

// Sets each property in both branches, so the mode can be switched either way at any time without
// leaving traces of the other layout.
void CompressionProfileSettingsViewController::applyLayout() {
  if (m_isPartOfPreferences) {
    m_horizontalLine->setVisible(false);
    m_coloredBackgroundView->setBackgroundColor(QColor(Qt::transparent));
    m_tabView->setMinimumWidth(tabViewWidth);
    // Lifts the upper limit that setFixedWidth() in the other branch sets. Without this the tabs
    // could not grow with the settings window after a change of mode.
    m_tabView->setMaximumWidth(QWIDGETSIZE_MAX);
    m_buttonsLayout->setSpacing(kSettingsButtonSpacing);
  } else {
    m_horizontalLine->setVisible(true);
    m_coloredBackgroundView->setBackgroundColor(std::nullopt);
    m_tabView->setFixedWidth(tabViewWidth);
    // A negative spacing tells Qt to use the style's default.
    m_buttonsLayout->setSpacing(-1);
  }
}

// Makes a controller on this view's managed object context only if none has been set by the time
// one is needed.
model::CompressionProfilesArrayController*
CompressionProfileSettingsViewController::compressionProfilesArrayController() {
  if (!m_profiles) m_profiles = new model::CompressionProfilesArrayController(managedObjectContext(), this);
  return m_profiles;
}

// Works before and after the editor controller is made: an existing one is told of the change, and
// a later one picks up the stored pointer.
void CompressionProfileSettingsViewController::setCompressionProfilesArrayController(
    model::CompressionProfilesArrayController* profiles) {
  m_profiles = profiles;
  if (m_editor) m_editor->setProfilesController(profiles);
}

// Creates the controller on first use and connects it. Code that only winds things down tests
// m_editor directly instead, so as not to create one for nothing.
model::ProfileEditorController* CompressionProfileSettingsViewController::editorController() {
  if (m_editor) return m_editor;
  m_editor =
      new model::ProfileEditorController(compressionProfilesArrayController(), filesArrayController(), this);
  m_editor->setIsPartOfPreferences(m_isPartOfPreferences);
  connect(m_editor, &model::ProfileEditorController::shownProfileChanged, this,
          &CompressionProfileSettingsViewController::shownProfileChanged);
  connect(m_editor, &model::ProfileEditorController::saveButtonsVisibleChanged, m_saveButtonsStackView,
          &QWidget::setVisible);
  connect(m_editor, &model::ProfileEditorController::saveFailed, this,
          &CompressionProfileSettingsViewController::showSaveFailure);
  // A quit while the title is being typed keeps the title.
  if (shell::AppDelegate* app = shell::AppDelegate::shared()) {
    app->registerEditingCommitter(this, [this] {
      commitTitle();
      return true;
    });
  }
  // Signals sent before the connections above were made are lost, so the current profile and the
  // visibility of the buttons are read once here. m_editor must already be set, as the slot reads
  // from it.
  shownProfileChanged();
  return m_editor;
}

void CompressionProfileSettingsViewController::shownProfileChanged() {
  model::CompressionProfile* profile = m_editor ? m_editor->shownProfile() : nullptr;
  // A repeated signal for the same profile changes nothing. A null profile does not return early,
  // so the first call without a profile still disables the view and clears the title.
  if (profile == m_shown && profile) return;
  // The previous profile must stop reporting before m_shown moves on: showValue() reads from
  // m_shown, whichever profile sent the signal. On the first call the connection is empty and this
  // has no effect.
  disconnect(m_shownAttributes);
  m_shown = profile;
  if (profile)
    m_shownAttributes = connect(profile, &model::CompressionProfile::attributeChanged, this,
                                &CompressionProfileSettingsViewController::showValue);
  m_coloredBackgroundView->setEnabled(profile != nullptr);
  m_saveButtonsStackView->setVisible(m_editor && m_editor->saveButtonsVisible());
  // Needs m_shown to be the new profile already, since the values are read from there.
  showAllValues();
}

// Copies one attribute from the profile to its controls, both when a profile is first shown and
// each time it reports a change. An attribute without a binding is passed over.
void CompressionProfileSettingsViewController::showValue(ProfileAttribute attribute) {
  if (!m_shown) return;
  if (attribute == ProfileAttribute::title) {
    // Setting equal text would needlessly move the cursor in a title being edited.
    if (m_titleTextField->text() != m_shown->title()) m_titleTextField->setText(m_shown->title());
    return;
  }
  const QVariant value = m_shown->value(attribute);
  // Makes store() ignore the signals that the controls send while they are being set. It has to be
  // cleared afterwards, or later user edits would be dropped.
  m_showing = true;
  for (const Binding& binding : m_bindings)
    if (binding.attribute == attribute) binding.show(value);
  m_showing = false;
}

void CompressionProfileSettingsViewController::showAllValues() {
  if (!m_shown) {
    // Only the title is emptied. The other controls keep their last values, but are disabled along
    // with the rest of the view.
    m_titleTextField->clear();
    return;
  }
  showValue(ProfileAttribute::title);
  for (const auto& info : model::profileAttributes()) showValue(info.attribute);
}

// Makes the checkable buttons behave like one exclusive group. With Images (tag 0) shown, a click
// on Document (tag 2) arrives with that button already on; the stack goes to page 2 and the
// buttons tagged 0, 1 and 3 are switched off.
void CompressionProfileSettingsViewController::changeSelectedTabViewItem(QAbstractButton* sender) {
  // The click has already toggled the button: one that is off now was the page shown.
  if (!sender->isChecked()) {
    // Clicking the current tab must not leave the bar with no button on, so the check mark is put
    // back and the page stays.
    sender->setChecked(true);
    return;
  }
  const int tag = sender->property("tag").toInt();
  Q_ASSERT_X(tag >= 0 && tag < m_tabView->count(), "changeSelectedTabViewItem",
             "a tab button's tag is a page");
  m_tabView->setCurrentIndex(tag);
  for (QAbstractButton* button : std::as_const(m_tabButtons))
    if (button->property("tag").toInt() != tag) button->setChecked(false);
}

void CompressionProfileSettingsViewController::recompressFilesWithUpdatedProfiles() {
  // Save can be triggered from the keyboard while the title field still has the focus, so
  // editingFinished may not have come yet. The title has to be in the profile before the
  // controller collects the changes.
  commitTitle();
  editorController()->recompressChangedProfiles(model::ProfileEditorController::Trigger::saveButton);
}

void CompressionProfileSettingsViewController::cancelChanges() {
  editorController()->cancelChanges();
}

void CompressionProfileSettingsViewController::showSaveFailure(const QString& message) {
  shell::AppDelegate* app = shell::AppDelegate::shared();
  // Without the application object there is no prompter to show the alert with, so the failure
  // goes unreported here.
  if (!app) return;
  app->prompter().alert(
      window(),
      {shell::AlertRequest::Style::critical,
       tr("The compression profiles could not be saved."),
       tr("Your changes stay in the editor; they are saved with the next change that can be "
          "saved.") +
           QStringLiteral("\n\n") + message,
       {},
       {}},
      [](int, bool) {});
}

// The first appearance creates the editor controller, which loads the shown profile into the
// controls.
void CompressionProfileSettingsViewController::didAppear() {
  editorController()->viewDidAppear();
  // Drops the focus only if it lies inside this editor, so that opening it does not start in the
  // middle of editing a field. If that is the title, losing the focus calls commitTitle(), which
  // stores nothing when the text is unchanged.
  if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
}

// When the editor is embedded in the settings window, the surrounding pane reports through
// embeddingPaneDidAppear() instead. The opposite tests in the two methods let just one of them
// through in either mode.
void CompressionProfileSettingsViewController::viewDidAppear() {
  if (!m_isPartOfPreferences) didAppear();
}

// Does nothing if no controller was ever made. The title is committed first, so the controller
// finds it in the profile when it is told that the view has gone.
void CompressionProfileSettingsViewController::viewDidDisappear() {
  if (m_isPartOfPreferences || !m_editor) return;
  commitTitle();
  m_editor->viewDidDisappear();
}

void CompressionProfileSettingsViewController::embeddingPaneDidAppear() {
  if (m_isPartOfPreferences) didAppear();
}

// The counterpart of viewDidDisappear() for the embedded editor, with the same order: title first,
// then the controller.
void CompressionProfileSettingsViewController::embeddingPaneDidDisappear() {
  if (!m_isPartOfPreferences || !m_editor) return;
  commitTitle();
  m_editor->viewDidDisappear();
}

}  // namespace preferences
