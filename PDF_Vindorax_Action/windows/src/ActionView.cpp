// The option pages, built from short tables of parameter keys and their labels.
#include "actionwindows/ActionView.h"

#include <action/PDF_Vindorax_Action.h>
#include <action/StringToNumberValueTransformer.h>
#include <engine/ProfileKeys.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace action {

namespace {

// A value the parameters lack reads as the engine would read it: the value of a new profile.
QVariant valueOf(const QVariantMap& parameters, const QString& key) {
  // valueOf looks in the parameters first, so a stored value wins over the default even when it is
  // false, zero or empty.
  if (parameters.contains(key)) return parameters.value(key);
  // The search goes by name, and the cast relies on the enumerators running from 0 to
  // profileKeyCount - 1 without gaps.
  for (int i = 0; i < engine::profileKeyCount; ++i) {
    const auto profileKey = static_cast<engine::ProfileKey>(i);
    if (engine::profileKeyName(profileKey) == key) return engine::newProfileValue(profileKey);
  }
  // A key known to neither side gives an invalid QVariant, which the callers' conversions turn
  // into false, 0 or an empty string.
  return {};
}

// One check box: key is both the entry in the parameter map and the object name of the box, label
// is the text that tr() translates when the box is made.
struct Switch {
  const char* key;
  const char* label;
};

}  // namespace

// Adds the controls of one page and keeps each in step with the edited parameters.
class PageBuilder {
 public:
  // The builder lives only while makePage runs, but the handlers it makes stay with the page, so
  // they must capture pointers to the view's map and to the widgets, never the builder itself. The
  // class stands outside the unnamed namespaces because the header already declares
  // action::PageBuilder in the signature of makePage.
  PageBuilder(QWidget* page, QVariantMap& edited, QList<std::function<void()>>& refreshers)
      : m_page(page), m_layout(new QFormLayout(page)), m_edited(edited), m_refreshers(refreshers) {
    m_layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  }

  QFormLayout* layout() { return m_layout; }

  // Makes one row per entry in list order. The key is copied into a QString that the lambdas hold
  // by value, since the list is gone by the time a box is clicked.
  void switches(std::initializer_list<Switch> list) {
    for (const Switch& s : list) {
      auto* box = new QCheckBox(QObject::tr(s.label), m_page);
      const QString key = QLatin1String(s.key);
      box->setObjectName(key);
      QVariantMap* edited = &m_edited;  // the view's, which outlives this builder
      QObject::connect(box, &QCheckBox::toggled, m_page, [edited, key](bool on) { edited->insert(key, on); });
      m_refreshers.append([edited, box, key] {
        // setChecked would emit toggled and write the shown value back into the map. Blocked, a
        // key the parameters lack stays absent until the user clicks: a default of true shows a
        // ticked box and stores nothing.
        const QSignalBlocker block(box);
        box->setChecked(valueOf(*edited, key).toBool());
      });
      m_layout->addRow(box);
    }
  }

  // A switch that lets the text beside it replace a document information entry.
  void replacement(const char* switchKey, const char* textKey, const char* label) {
    auto* box = new QCheckBox(QObject::tr(label), m_page);
    auto* field = new QLineEdit(m_page);
    const QString on = QLatin1String(switchKey);
    const QString text = QLatin1String(textKey);
    box->setObjectName(on);
    field->setObjectName(text);
    QVariantMap* edited = &m_edited;
    // Turning the switch off only disables the field; its text stays in the map and in the field,
    // so turning it on again brings the same text back.
    QObject::connect(box, &QCheckBox::toggled, m_page, [edited, on, field](bool checked) {
      edited->insert(on, checked);
      field->setEnabled(checked);
    });
    QObject::connect(field, &QLineEdit::textEdited, m_page,
                     [edited, text](const QString& value) { edited->insert(text, value); });
    m_refreshers.append([edited, box, field, on, text] {
      const QSignalBlocker blockBox(box);
      const QSignalBlocker blockField(field);
      box->setChecked(valueOf(*edited, on).toBool());
      field->setText(valueOf(*edited, text).toString());
      // The blocked box did not run its toggled handler, so the field's enabled state has to be
      // set here as well.
      field->setEnabled(box->isChecked());
    });
    m_layout->addRow(box, field);
  }

  // For controls that need more than a plain switch. Whoever adds a control outside switches and
  // replacement must register a refresher here, or the control will not follow a restore of the
  // defaults.
  void refreshWith(std::function<void()> refresher) { m_refreshers.append(std::move(refresher)); }
  QVariantMap& edited() { return m_edited; }
  QWidget* page() { return m_page; }

 private:
  QWidget* m_page;
  QFormLayout* m_layout;
  QVariantMap& m_edited;
  QList<std::function<void()>>& m_refreshers;
};

namespace {

void fillFilePage(PageBuilder& page) {
  QWidget* parent = page.page();
  auto* atInput = new QRadioButton(QObject::tr("Save next to the original file"), parent);
  auto* inFolder = new QRadioButton(QObject::tr("Save into this folder:"), parent);
  atInput->setObjectName(QStringLiteral("saveOutputAtInputLocation"));
  auto* folder = new QLineEdit(parent);
  folder->setObjectName(QLatin1String(ActionKey::outputPath));
  folder->setPlaceholderText(QObject::tr("No folder chosen"));
  auto* choose = new QPushButton(QObject::tr("&Choose…"), parent);
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(folder, 1);
  folderRow->addWidget(choose);
  page.layout()->addRow(atInput);
  page.layout()->addRow(inFolder);
  page.layout()->addRow(folderRow);

  QVariantMap* edited = &page.edited();  // the view's, which outlives the builder
  // The one place that stores the location and enables the folder controls, shared by the radio
  // button's signal and the refresher.
  const auto setLocation = [edited, folder, choose](bool atInputLocation) {
    edited->insert(QLatin1String(ActionKey::saveOutputAtInputLocation), atInputLocation);
    folder->setEnabled(!atInputLocation);
    choose->setEnabled(!atInputLocation);
  };
  // One connection covers both choices: radio buttons with the same parent exclude each other, so
  // picking the folder unchecks atInput and calls setLocation(false).
  QObject::connect(atInput, &QRadioButton::toggled, parent, setLocation);
  QObject::connect(folder, &QLineEdit::textEdited, parent, [edited](const QString& text) {
    edited->insert(QLatin1String(ActionKey::outputPath), text);
  });
  QObject::connect(choose, &QPushButton::clicked, parent, [edited, folder, parent] {
    const QString chosen =
        QFileDialog::getExistingDirectory(parent, QObject::tr("Choose the Output Folder"), folder->text());
    // A cancelled folder dialog returns an empty string, and the folder chosen before is kept.
    if (chosen.isEmpty()) return;
    folder->setText(chosen);
    // setText does not emit textEdited, so the chosen folder must be stored here by hand.
    edited->insert(QLatin1String(ActionKey::outputPath), chosen);
  });
  page.refreshWith([edited, atInput, inFolder, folder, setLocation] {
    // These keys are read straight from the map without the profile defaults, so a missing
    // location counts as false and shows the folder choice.
    const bool here = edited->value(QLatin1String(ActionKey::saveOutputAtInputLocation)).toBool();
    const QSignalBlocker blockA(atInput);
    const QSignalBlocker blockF(folder);
    (here ? atInput : inFolder)->setChecked(true);
    folder->setText(edited->value(QLatin1String(ActionKey::outputPath)).toString());
    folder->setEnabled(!here);
    // With atInput blocked nothing else would update the Choose button. This call also writes the
    // location into the map, so after the first refresh the key is present.
    setLocation(here);
  });

  page.switches(
      {{ActionKey::replaceExistingFiles, "Replace existing files (a replaced file goes to the Trash)"}});
  auto* postfix = new QLineEdit(parent);
  postfix->setObjectName(QLatin1String(ActionKey::postfix));
  postfix->setToolTip(QObject::tr("Written to the log at the start of every run"));
  QObject::connect(postfix, &QLineEdit::textEdited, parent, [edited](const QString& text) {
    edited->insert(QLatin1String(ActionKey::postfix), text);
  });
  page.refreshWith([edited, postfix] {
    const QSignalBlocker block(postfix);
    postfix->setText(edited->value(QLatin1String(ActionKey::postfix)).toString());
  });
  page.layout()->addRow(QObject::tr("&Postfix:"), postfix);
}

void fillImagesPage(PageBuilder& page) {
  QWidget* parent = page.page();
  QVariantMap* edited = &page.edited();  // the view's, which outlives the builder
  auto* quality = new QSpinBox(parent);
  quality->setObjectName(QStringLiteral("imageQuality"));
  // The range is set before valueChanged is connected: raising the minimum to 1 moves the box from
  // its initial 0 to 1, which would otherwise store a quality of 0.01.
  quality->setRange(1, 100);
  quality->setSuffix(QStringLiteral(" %"));
  QObject::connect(quality, &QSpinBox::valueChanged, parent, [edited](int percent) {
    // The box shows whole percent while the parameter is a fraction, so 85 is stored as 0.85.
    edited->insert(QStringLiteral("imageQuality"), percent / 100.0);
  });
  page.refreshWith([edited, quality] {
    // Without the blocker, merely showing a value would round it in the map: 0.333 shows as 33 and
    // would be stored as 0.33.
    const QSignalBlocker block(quality);
    // lround is needed because the product can fall just short of a whole number: 0.29 * 100 is
    // 28.999999999999996, which a bare cast would show as 28.
    quality->setValue(
        static_cast<int>(std::lround(valueOf(*edited, QStringLiteral("imageQuality")).toDouble() * 100)));
  });
  page.layout()->addRow(QObject::tr("Image &quality:"), quality);

  // Whole dots per inch, through the text-field transformer.
  auto* resolution = new QLineEdit(parent);
  resolution->setObjectName(QStringLiteral("imageResolution"));
  // The validator refuses letters and numbers above 100000, but an emptied field is only an
  // unfinished entry to it, so the transformer below can still receive an empty text.
  resolution->setValidator(new QIntValidator(1, 100000, resolution));
  QObject::connect(resolution, &QLineEdit::textEdited, parent, [edited](const QString& text) {
    edited->insert(QStringLiteral("imageResolution"),
                   StringToNumberValueTransformer::reverseTransformedValue(text));
  });
  page.refreshWith([edited, resolution] {
    const QSignalBlocker block(resolution);
    resolution->setText(
        StringToNumberValueTransformer::transformedValue(valueOf(*edited, QStringLiteral("imageResolution")))
            .toString());
  });
  auto* dpi = new QHBoxLayout;
  dpi->addWidget(resolution);
  dpi->addWidget(new QLabel(QStringLiteral("dpi"), parent));
  // addRow takes a layout here, and a label it made itself would have no buddy; the label is made
  // by hand so that its shortcut key leads to the field.
  auto* resolutionLabel = new QLabel(QObject::tr("Image &resolution:"), parent);
  resolutionLabel->setBuddy(resolution);
  page.layout()->addRow(resolutionLabel, dpi);

  auto* colours = new QComboBox(parent);
  colours->setObjectName(QStringLiteral("colorConversion"));
  // The position in this list is the stored number, from 0 for keeping the colours to 3 for gray,
  // so reordering the entries would change what saved parameters mean. The items are added before
  // the signal is connected, because the first one selects itself and would store 0.
  for (const char* item : {"Keep the colours", "RGB", "CMYK", "Gray"}) colours->addItem(QObject::tr(item));
  QObject::connect(colours, &QComboBox::currentIndexChanged, parent, [edited](int index) {
    // The index is -1 when nothing is selected; cast to uint without the max it would become
    // 4294967295.
    edited->insert(QStringLiteral("colorConversion"), static_cast<uint>(std::max(0, index)));
  });
  page.refreshWith([edited, colours] {
    const QSignalBlocker block(colours);
    // A stored number outside the list shows as the nearest entry, for example 7 as Gray, instead
    // of leaving the box blank. The map keeps the 7 until another entry is picked.
    colours->setCurrentIndex(std::clamp(valueOf(*edited, QStringLiteral("colorConversion")).toInt(), 0, 3));
  });
  page.layout()->addRow(QObject::tr("&Colours:"), colours);
  page.switches({{"clipImages", "Cut images to the part that is shown"},
                 {"reduceColorComplexity", "Reduce the colour complexity of images"},
                 {"forceRecompression", "Recompress every image"},
                 {"removeAllImages", "Remove all images"}});
}

}  // namespace

// The dialog works on m_edited, its own copy of the parameters, and hands it to the action on Save
// or on a restore of the defaults. The pages are built in the body, when m_edited and m_refreshers
// already exist for the builders to refer to.
ActionView::ActionView(PDF_Vindorax_Action& action, const QString& workflowPath, QWidget* parent)
    : QDialog(parent),
      m_action(action),
      m_edited(action.parameters()),
      m_tabButtons(new QButtonGroup(this)),
      m_pages(new QStackedWidget(this)),
      m_resetButton(new QPushButton(tr("Restore &Defaults"), this)) {
  setWindowTitle(tr("PDF Vindorax Action"));
  setWindowIcon(QIcon::fromTheme(QStringLiteral("org.vindorax.PDFVindorax"),
                                 QIcon::fromTheme(QStringLiteral("application-pdf"))));

  // The order of these addWidget calls must match the order of the tab titles below, as the index
  // is the only link between a button and its page.
  m_pages->addWidget(makePage(fillFilePage));
  m_pages->addWidget(makePage(fillImagesPage));
  m_pages->addWidget(makePage([](PageBuilder& page) {
    page.switches({{"subsetFonts", "Keep only the glyphs the document uses"},
                   {"mergeEmbeddedFonts", "Merge fonts embedded more than once"},
                   {"convertToCFF", "Convert Type 1 fonts to CFF"},
                   {"removeStandardFonts", "Remove embedded standard fonts"}});
  }));
  m_pages->addWidget(makePage([](PageBuilder& page) {
    page.switches({{"optimizeResources", "Remove unused resources"},
                   {"removeRedundantObjects", "Store identical objects once"},
                   {"stripMetadata", "Remove metadata"},
                   {"stripThumbnails", "Remove page thumbnails"},
                   {"stripDocumentStructureTree", "Remove the structure tree"},
                   {"stripPieceInfo", "Remove private application data"},
                   {"stripAlternateImages", "Remove alternate images"},
                   {"stripSpiderInfo", "Remove web capture information"},
                   {"stripThreads", "Remove article threads"},
                   {"stripTheDocumentOutputIntents", "Remove output intents"},
                   {"stripAndFlattenFormFields", "Flatten form fields"},
                   {"stripAndFlattenLinkAnnotations", "Remove links"},
                   {"stripAndFlattenAnnotationsExceptFormFieldsAndLinks", "Flatten other annotations"}});
  }));
  m_pages->addWidget(makePage([](PageBuilder& page) {
    auto* note = new QLabel(
        tr("Replace these entries of the document information (an empty text clears them):"), page.page());
    note->setWordWrap(true);
    page.layout()->addRow(note);
    // The first key is the switch and the second holds the text. With the switch on and the text
    // empty, the entry is cleared, as the note above tells the user.
    page.replacement("removeTitle", "customTitle", "Title:");
    page.replacement("removeAuthor", "customAuthor", "Author:");
    page.replacement("removeSubject", "customSubject", "Subject:");
    page.replacement("removeKeywords", "customKeywords", "Keywords:");
    page.replacement("removeCreator", "customCreator", "Creator:");
    page.replacement("removeProducer", "customProducer", "Producer:");
    page.switches({{"updateModificationAndCreationDate", "Set the creation and modification dates to now"},
                   {"updateModificationDate", "Set the modification date to now"}});
  }));

  // One push-on button per page; the group keeps exactly one on, and a click on the one that is
  // on changes nothing.
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  int index = 0;
  for (const QString& title : {tr("&File"), tr("&Images"), tr("F&onts"), tr("&Document"), tr("&Metadata")}) {
    auto* button = new QPushButton(title, this);
    button->setCheckable(true);
    button->setObjectName(QStringLiteral("tab%1").arg(index));
    // The page shown is told by more than the button's shade, which dark palettes barely change.
    connect(button, &QPushButton::toggled, button, [button](bool on) {
      QFont font = button->font();
      font.setBold(on);
      button->setFont(font);
    });
    // The button's id in the group is its page index, which idClicked passes on to selectTabView.
    m_tabButtons->addButton(button, index++);
    buttons->addWidget(button);
  }
  buttons->addStretch();
  m_tabButtons->setExclusive(true);
  // idClicked comes from clicks and not from setChecked, so selectTabView can check a button
  // without being called again.
  connect(m_tabButtons, &QButtonGroup::idClicked, this, &ActionView::selectTabView);

  auto* box = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
  box->addButton(m_resetButton, QDialogButtonBox::ResetRole);
  connect(box, &QDialogButtonBox::accepted, this, &ActionView::accept);
  connect(box, &QDialogButtonBox::rejected, this, &ActionView::reject);
  // A button with the reset role triggers neither accepted nor rejected and needs its own
  // connection. The edits go to the action first because the reset works on the action's
  // parameters and not on m_edited.
  connect(m_resetButton, &QPushButton::clicked, this, [this] {
    m_action.setParameters(m_edited);
    m_action.resetToDefaultParameters();
  });
  // The controls are refreshed on the action's signal and not in the click handler, so they also
  // follow a reset started elsewhere. m_edited must be replaced before showParameters, which reads
  // it.
  connect(&m_action, &BundleAction::parametersReset, this, [this] {
    m_edited = m_action.parameters();
    showParameters();
  });

  auto* where = new QLabel(tr("The parameters are saved in %1").arg(workflowPath), this);
  where->setTextInteractionFlags(Qt::TextSelectableByMouse);
  where->setWordWrap(true);
  where->setForegroundRole(QPalette::PlaceholderText);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(m_pages, 1);
  layout->addWidget(where);
  layout->addWidget(box);

  // The new controls still hold their widget defaults; this first refresh brings in the parameters
  // and has to come after the last page has added its refreshers.
  showParameters();
  selectTabView(0);  // the file page first, its button on
}

// Builds a page by running fill on a temporary builder. What remains afterwards is the page, owned
// by m_pages, and the refreshers appended to m_refreshers.
QWidget* ActionView::makePage(const std::function<void(PageBuilder&)>& fill) {
  auto* page = new QWidget(m_pages);
  PageBuilder builder(page, m_edited, m_refreshers);
  fill(builder);
  return page;
}

// Runs the refreshers in the order the controls were added. Each reads m_edited, so any code that
// replaces the map must call this afterwards.
void ActionView::showParameters() {
  for (const std::function<void()>& refresh : m_refreshers) refresh();
}

// Switches the page and its button together, so a call from code leaves the same state as a click.
// An index without a button changes neither.
void ActionView::selectTabView(int index) {
  m_pages->setCurrentIndex(index);
  if (QAbstractButton* button = m_tabButtons->button(index)) button->setChecked(true);
}

int ActionView::selectedTab() const {
  return m_pages->currentIndex();
}

// The action must hold the edits before parametersUpdated tells it that they changed. Cancel goes
// to reject instead, and edits not yet handed over are dropped with the dialog.
void ActionView::accept() {
  m_action.setParameters(m_edited);
  m_action.parametersUpdated();
  QDialog::accept();
}

}  // namespace action
