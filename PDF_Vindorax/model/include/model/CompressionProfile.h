// A stored compression profile: one object of the entity "CompressionProfile" with a Qt property
// (and change signal) per attribute, its last saved values and the change test of the profile editor.
#pragma once

#include "model/ProfileAttributes.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <array>

namespace model {

class ProfileStoreContext;

// Posted (no object) on the default notification centre whenever a profile's title is set or a
// profile is created; the main window rebuilds its profiles pop-up.
inline constexpr char CompressionProfileHasBeenRenamedNotification[] =
    "CompressionProfileHasBeenRenamedNotification";
// Posted with the profile as object just before the preferences delete it; nothing here posts it.
inline constexpr char CompressionProfileWillBeDeletedNotification[] =
    "CompressionProfileWillBeDeletedNotification";

// Profiles are made, owned and kept alive by their ProfileStoreContext (also after deletion, until
// the context goes), and live on the main thread. Setters take any value of the property's type;
// the generic setValue() checks outside values against the attribute's type first.
class CompressionProfile : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool hasBeenCreatedByApp READ hasBeenCreatedByApp WRITE setHasBeenCreatedByApp NOTIFY
                 hasBeenCreatedByAppChanged)
  Q_PROPERTY(bool clipImages READ clipImages WRITE setClipImages NOTIFY clipImagesChanged)
  Q_PROPERTY(uint colorConversion READ colorConversion WRITE setColorConversion NOTIFY colorConversionChanged)
  Q_PROPERTY(bool convertToCFF READ convertToCFF WRITE setConvertToCFF NOTIFY convertToCFFChanged)
  Q_PROPERTY(bool forceRecompression READ forceRecompression WRITE setForceRecompression NOTIFY
                 forceRecompressionChanged)
  Q_PROPERTY(float imageQuality READ imageQuality WRITE setImageQuality NOTIFY imageQualityChanged)
  Q_PROPERTY(
      float imageResolution READ imageResolution WRITE setImageResolution NOTIFY imageResolutionChanged)
  Q_PROPERTY(bool reduceColorComplexity READ reduceColorComplexity WRITE setReduceColorComplexity NOTIFY
                 reduceColorComplexityChanged)
  Q_PROPERTY(QString uuid READ uuid WRITE setUuid NOTIFY uuidChanged)
  Q_PROPERTY(bool mergeEmbeddedFonts READ mergeEmbeddedFonts WRITE setMergeEmbeddedFonts NOTIFY
                 mergeEmbeddedFontsChanged)
  Q_PROPERTY(bool removeStandardFonts READ removeStandardFonts WRITE setRemoveStandardFonts NOTIFY
                 removeStandardFontsChanged)
  Q_PROPERTY(bool subsetFonts READ subsetFonts WRITE setSubsetFonts NOTIFY subsetFontsChanged)
  Q_PROPERTY(bool optimizeResources READ optimizeResources WRITE setOptimizeResources NOTIFY
                 optimizeResourcesChanged)
  Q_PROPERTY(bool removeRedundantObjects READ removeRedundantObjects WRITE setRemoveRedundantObjects NOTIFY
                 removeRedundantObjectsChanged)
  Q_PROPERTY(bool stripDocumentStructureTree READ stripDocumentStructureTree WRITE
                 setStripDocumentStructureTree NOTIFY stripDocumentStructureTreeChanged)
  Q_PROPERTY(bool stripThumbnails READ stripThumbnails WRITE setStripThumbnails NOTIFY stripThumbnailsChanged)
  Q_PROPERTY(bool stripSpiderInfo READ stripSpiderInfo WRITE setStripSpiderInfo NOTIFY stripSpiderInfoChanged)
  Q_PROPERTY(bool stripAlternateImages READ stripAlternateImages WRITE setStripAlternateImages NOTIFY
                 stripAlternateImagesChanged)
  Q_PROPERTY(bool stripAndFlattenFormFields READ stripAndFlattenFormFields WRITE setStripAndFlattenFormFields
                 NOTIFY stripAndFlattenFormFieldsChanged)
  Q_PROPERTY(bool stripAndFlattenLinkAnnotations READ stripAndFlattenLinkAnnotations WRITE
                 setStripAndFlattenLinkAnnotations NOTIFY stripAndFlattenLinkAnnotationsChanged)
  Q_PROPERTY(bool stripAndFlattenAnnotationsExceptFormFieldsAndLinks READ
                 stripAndFlattenAnnotationsExceptFormFieldsAndLinks WRITE
                     setStripAndFlattenAnnotationsExceptFormFieldsAndLinks NOTIFY
                         stripAndFlattenAnnotationsExceptFormFieldsAndLinksChanged)
  Q_PROPERTY(bool stripTheDocumentOutputIntents READ stripTheDocumentOutputIntents WRITE
                 setStripTheDocumentOutputIntents NOTIFY stripTheDocumentOutputIntentsChanged)
  Q_PROPERTY(bool stripMetadata READ stripMetadata WRITE setStripMetadata NOTIFY stripMetadataChanged)
  Q_PROPERTY(bool stripPieceInfo READ stripPieceInfo WRITE setStripPieceInfo NOTIFY stripPieceInfoChanged)
  Q_PROPERTY(bool stripThreads READ stripThreads WRITE setStripThreads NOTIFY stripThreadsChanged)
  Q_PROPERTY(bool removeSubject READ removeSubject WRITE setRemoveSubject NOTIFY removeSubjectChanged)
  Q_PROPERTY(bool removeTitle READ removeTitle WRITE setRemoveTitle NOTIFY removeTitleChanged)
  Q_PROPERTY(bool removeAuthor READ removeAuthor WRITE setRemoveAuthor NOTIFY removeAuthorChanged)
  Q_PROPERTY(bool removeKeywords READ removeKeywords WRITE setRemoveKeywords NOTIFY removeKeywordsChanged)
  Q_PROPERTY(bool removeAllImages READ removeAllImages WRITE setRemoveAllImages NOTIFY removeAllImagesChanged)
  Q_PROPERTY(bool removeCreator READ removeCreator WRITE setRemoveCreator NOTIFY removeCreatorChanged)
  Q_PROPERTY(bool removeProducer READ removeProducer WRITE setRemoveProducer NOTIFY removeProducerChanged)
  Q_PROPERTY(qint64 rank READ rank WRITE setRank NOTIFY rankChanged)
  Q_PROPERTY(QString customAuthor READ customAuthor WRITE setCustomAuthor NOTIFY customAuthorChanged)
  Q_PROPERTY(QString customCreator READ customCreator WRITE setCustomCreator NOTIFY customCreatorChanged)
  Q_PROPERTY(QString customKeywords READ customKeywords WRITE setCustomKeywords NOTIFY customKeywordsChanged)
  Q_PROPERTY(QString customProducer READ customProducer WRITE setCustomProducer NOTIFY customProducerChanged)
  Q_PROPERTY(QString customSubject READ customSubject WRITE setCustomSubject NOTIFY customSubjectChanged)
  Q_PROPERTY(QString customTitle READ customTitle WRITE setCustomTitle NOTIFY customTitleChanged)
  Q_PROPERTY(bool updateModificationAndCreationDate READ updateModificationAndCreationDate WRITE
                 setUpdateModificationAndCreationDate NOTIFY updateModificationAndCreationDateChanged)
  Q_PROPERTY(bool updateModificationDate READ updateModificationDate WRITE setUpdateModificationDate NOTIFY
                 updateModificationDateChanged)
  // Reads the title as shown (see title()); writes the stored title and posts the rename notification.
  Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)

 public:
  ~CompressionProfile() override;

  // The context that made this profile.
  ProfileStoreContext* context() const;

  // Runs once when the profile is inserted into a context: gives it a new identity, an upper-case
  // UUID of the form XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX.
  void awakeFromInsert();

  // One getter and setter per attribute, in declaration order (the title follows them). Texts
  // without a value are null QStrings; new profiles have empty replacement texts.
  bool hasBeenCreatedByApp() const { return m_values[index(ProfileAttribute::hasBeenCreatedByApp)].toBool(); }
  void setHasBeenCreatedByApp(bool value) {
    storeValue(ProfileAttribute::hasBeenCreatedByApp, QVariant::fromValue(value));
  }
  bool clipImages() const { return m_values[index(ProfileAttribute::clipImages)].toBool(); }
  void setClipImages(bool value) { storeValue(ProfileAttribute::clipImages, QVariant::fromValue(value)); }
  uint colorConversion() const { return m_values[index(ProfileAttribute::colorConversion)].toUInt(); }
  void setColorConversion(uint value) {
    storeValue(ProfileAttribute::colorConversion, QVariant::fromValue(value));
  }
  bool convertToCFF() const { return m_values[index(ProfileAttribute::convertToCFF)].toBool(); }
  void setConvertToCFF(bool value) { storeValue(ProfileAttribute::convertToCFF, QVariant::fromValue(value)); }
  bool forceRecompression() const { return m_values[index(ProfileAttribute::forceRecompression)].toBool(); }
  void setForceRecompression(bool value) {
    storeValue(ProfileAttribute::forceRecompression, QVariant::fromValue(value));
  }
  float imageQuality() const { return m_values[index(ProfileAttribute::imageQuality)].toFloat(); }
  void setImageQuality(float value) {
    storeValue(ProfileAttribute::imageQuality, QVariant::fromValue(value));
  }
  float imageResolution() const { return m_values[index(ProfileAttribute::imageResolution)].toFloat(); }
  void setImageResolution(float value) {
    storeValue(ProfileAttribute::imageResolution, QVariant::fromValue(value));
  }
  bool reduceColorComplexity() const {
    return m_values[index(ProfileAttribute::reduceColorComplexity)].toBool();
  }
  void setReduceColorComplexity(bool value) {
    storeValue(ProfileAttribute::reduceColorComplexity, QVariant::fromValue(value));
  }
  QString uuid() const { return m_values[index(ProfileAttribute::uuid)].toString(); }
  void setUuid(const QString& value) { storeValue(ProfileAttribute::uuid, QVariant::fromValue(value)); }
  bool mergeEmbeddedFonts() const { return m_values[index(ProfileAttribute::mergeEmbeddedFonts)].toBool(); }
  void setMergeEmbeddedFonts(bool value) {
    storeValue(ProfileAttribute::mergeEmbeddedFonts, QVariant::fromValue(value));
  }
  bool removeStandardFonts() const { return m_values[index(ProfileAttribute::removeStandardFonts)].toBool(); }
  void setRemoveStandardFonts(bool value) {
    storeValue(ProfileAttribute::removeStandardFonts, QVariant::fromValue(value));
  }
  bool subsetFonts() const { return m_values[index(ProfileAttribute::subsetFonts)].toBool(); }
  void setSubsetFonts(bool value) { storeValue(ProfileAttribute::subsetFonts, QVariant::fromValue(value)); }
  bool optimizeResources() const { return m_values[index(ProfileAttribute::optimizeResources)].toBool(); }
  void setOptimizeResources(bool value) {
    storeValue(ProfileAttribute::optimizeResources, QVariant::fromValue(value));
  }
  bool removeRedundantObjects() const {
    return m_values[index(ProfileAttribute::removeRedundantObjects)].toBool();
  }
  void setRemoveRedundantObjects(bool value) {
    storeValue(ProfileAttribute::removeRedundantObjects, QVariant::fromValue(value));
  }
  bool stripDocumentStructureTree() const {
    return m_values[index(ProfileAttribute::stripDocumentStructureTree)].toBool();
  }
  void setStripDocumentStructureTree(bool value) {
    storeValue(ProfileAttribute::stripDocumentStructureTree, QVariant::fromValue(value));
  }
  bool stripThumbnails() const { return m_values[index(ProfileAttribute::stripThumbnails)].toBool(); }
  void setStripThumbnails(bool value) {
    storeValue(ProfileAttribute::stripThumbnails, QVariant::fromValue(value));
  }
  bool stripSpiderInfo() const { return m_values[index(ProfileAttribute::stripSpiderInfo)].toBool(); }
  void setStripSpiderInfo(bool value) {
    storeValue(ProfileAttribute::stripSpiderInfo, QVariant::fromValue(value));
  }
  bool stripAlternateImages() const {
    return m_values[index(ProfileAttribute::stripAlternateImages)].toBool();
  }
  void setStripAlternateImages(bool value) {
    storeValue(ProfileAttribute::stripAlternateImages, QVariant::fromValue(value));
  }
  bool stripAndFlattenFormFields() const {
    return m_values[index(ProfileAttribute::stripAndFlattenFormFields)].toBool();
  }
  void setStripAndFlattenFormFields(bool value) {
    storeValue(ProfileAttribute::stripAndFlattenFormFields, QVariant::fromValue(value));
  }
  bool stripAndFlattenLinkAnnotations() const {
    return m_values[index(ProfileAttribute::stripAndFlattenLinkAnnotations)].toBool();
  }
  void setStripAndFlattenLinkAnnotations(bool value) {
    storeValue(ProfileAttribute::stripAndFlattenLinkAnnotations, QVariant::fromValue(value));
  }
  bool stripAndFlattenAnnotationsExceptFormFieldsAndLinks() const {
    return m_values[index(ProfileAttribute::stripAndFlattenAnnotationsExceptFormFieldsAndLinks)].toBool();
  }
  void setStripAndFlattenAnnotationsExceptFormFieldsAndLinks(bool value) {
    storeValue(ProfileAttribute::stripAndFlattenAnnotationsExceptFormFieldsAndLinks,
               QVariant::fromValue(value));
  }
  bool stripTheDocumentOutputIntents() const {
    return m_values[index(ProfileAttribute::stripTheDocumentOutputIntents)].toBool();
  }
  void setStripTheDocumentOutputIntents(bool value) {
    storeValue(ProfileAttribute::stripTheDocumentOutputIntents, QVariant::fromValue(value));
  }
  bool stripMetadata() const { return m_values[index(ProfileAttribute::stripMetadata)].toBool(); }
  void setStripMetadata(bool value) {
    storeValue(ProfileAttribute::stripMetadata, QVariant::fromValue(value));
  }
  bool stripPieceInfo() const { return m_values[index(ProfileAttribute::stripPieceInfo)].toBool(); }
  void setStripPieceInfo(bool value) {
    storeValue(ProfileAttribute::stripPieceInfo, QVariant::fromValue(value));
  }
  bool stripThreads() const { return m_values[index(ProfileAttribute::stripThreads)].toBool(); }
  void setStripThreads(bool value) { storeValue(ProfileAttribute::stripThreads, QVariant::fromValue(value)); }
  bool removeSubject() const { return m_values[index(ProfileAttribute::removeSubject)].toBool(); }
  void setRemoveSubject(bool value) {
    storeValue(ProfileAttribute::removeSubject, QVariant::fromValue(value));
  }
  bool removeTitle() const { return m_values[index(ProfileAttribute::removeTitle)].toBool(); }
  void setRemoveTitle(bool value) { storeValue(ProfileAttribute::removeTitle, QVariant::fromValue(value)); }
  bool removeAuthor() const { return m_values[index(ProfileAttribute::removeAuthor)].toBool(); }
  void setRemoveAuthor(bool value) { storeValue(ProfileAttribute::removeAuthor, QVariant::fromValue(value)); }
  bool removeKeywords() const { return m_values[index(ProfileAttribute::removeKeywords)].toBool(); }
  void setRemoveKeywords(bool value) {
    storeValue(ProfileAttribute::removeKeywords, QVariant::fromValue(value));
  }
  bool removeAllImages() const { return m_values[index(ProfileAttribute::removeAllImages)].toBool(); }
  void setRemoveAllImages(bool value) {
    storeValue(ProfileAttribute::removeAllImages, QVariant::fromValue(value));
  }
  bool removeCreator() const { return m_values[index(ProfileAttribute::removeCreator)].toBool(); }
  void setRemoveCreator(bool value) {
    storeValue(ProfileAttribute::removeCreator, QVariant::fromValue(value));
  }
  bool removeProducer() const { return m_values[index(ProfileAttribute::removeProducer)].toBool(); }
  void setRemoveProducer(bool value) {
    storeValue(ProfileAttribute::removeProducer, QVariant::fromValue(value));
  }
  qint64 rank() const { return m_values[index(ProfileAttribute::rank)].toLongLong(); }
  void setRank(qint64 value) { storeValue(ProfileAttribute::rank, QVariant::fromValue(value)); }
  QString customAuthor() const { return m_values[index(ProfileAttribute::customAuthor)].toString(); }
  void setCustomAuthor(const QString& value) {
    storeValue(ProfileAttribute::customAuthor, QVariant::fromValue(value));
  }
  QString customCreator() const { return m_values[index(ProfileAttribute::customCreator)].toString(); }
  void setCustomCreator(const QString& value) {
    storeValue(ProfileAttribute::customCreator, QVariant::fromValue(value));
  }
  QString customKeywords() const { return m_values[index(ProfileAttribute::customKeywords)].toString(); }
  void setCustomKeywords(const QString& value) {
    storeValue(ProfileAttribute::customKeywords, QVariant::fromValue(value));
  }
  QString customProducer() const { return m_values[index(ProfileAttribute::customProducer)].toString(); }
  void setCustomProducer(const QString& value) {
    storeValue(ProfileAttribute::customProducer, QVariant::fromValue(value));
  }
  QString customSubject() const { return m_values[index(ProfileAttribute::customSubject)].toString(); }
  void setCustomSubject(const QString& value) {
    storeValue(ProfileAttribute::customSubject, QVariant::fromValue(value));
  }
  QString customTitle() const { return m_values[index(ProfileAttribute::customTitle)].toString(); }
  void setCustomTitle(const QString& value) {
    storeValue(ProfileAttribute::customTitle, QVariant::fromValue(value));
  }
  bool updateModificationAndCreationDate() const {
    return m_values[index(ProfileAttribute::updateModificationAndCreationDate)].toBool();
  }
  void setUpdateModificationAndCreationDate(bool value) {
    storeValue(ProfileAttribute::updateModificationAndCreationDate, QVariant::fromValue(value));
  }
  bool updateModificationDate() const {
    return m_values[index(ProfileAttribute::updateModificationDate)].toBool();
  }
  void setUpdateModificationDate(bool value) {
    storeValue(ProfileAttribute::updateModificationDate, QVariant::fromValue(value));
  }

  // The title as users see it: the stored title looked up in the translations (a text without a
  // translation shows as it is), or the translated "untitled" when none is stored; never null.
  QString title() const;
  // Stores the title (a null QString stores none), announces titleChanged and then posts
  // "CompressionProfileHasBeenRenamedNotification" with no object; on every call, also when the
  // title stays the same.
  void setTitle(const QString& title);
  // The stored title without lookup; null when none is stored.
  QString storedTitle() const;
  // Stores the title and announces titleChanged, without the rename notification.
  void setStoredTitle(const QString& title);

  // The current value of an attribute in its canonical type (for "title" the stored title).
  QVariant value(ProfileAttribute attribute) const;
  // Sets an attribute from an outside value, as key-value coding would; the value must fit the
  // attribute's type (canonicalValue()), else nothing changes and the result is false. "title"
  // goes through setTitle().
  bool setValue(ProfileAttribute attribute, const QVariant& value);
  bool setValue(const QString& key, const QVariant& value);

  // The values of the last save, keyed by attribute name, in canonical types; empty for a profile
  // that was never saved.
  QVariantMap committedValues() const;
  // The dictionary the engine and the profile files get: the current values for the keys of the
  // committed values, in dictionary types (dictionaryValue()), "title" as shown. Unsaved edits are
  // therefore included, and a profile that was never saved gives an empty dictionary.
  QVariantMap currentValuesForCommittedKeys() const;

  // True when a setting (any attribute but title, uuid, hasBeenCreatedByApp and rank) differs from
  // its last saved value. A string setting without a value is not compared: it is logged with
  // "WARNING: #3IUFE: key: " and skipped. Never true for a profile that was never saved.
  bool hasUnsavedChanges() const;

 Q_SIGNALS:
  void hasBeenCreatedByAppChanged();
  void clipImagesChanged();
  void colorConversionChanged();
  void convertToCFFChanged();
  void forceRecompressionChanged();
  void imageQualityChanged();
  void imageResolutionChanged();
  void reduceColorComplexityChanged();
  void uuidChanged();
  void mergeEmbeddedFontsChanged();
  void removeStandardFontsChanged();
  void subsetFontsChanged();
  void optimizeResourcesChanged();
  void removeRedundantObjectsChanged();
  void stripDocumentStructureTreeChanged();
  void stripThumbnailsChanged();
  void stripSpiderInfoChanged();
  void stripAlternateImagesChanged();
  void stripAndFlattenFormFieldsChanged();
  void stripAndFlattenLinkAnnotationsChanged();
  void stripAndFlattenAnnotationsExceptFormFieldsAndLinksChanged();
  void stripTheDocumentOutputIntentsChanged();
  void stripMetadataChanged();
  void stripPieceInfoChanged();
  void stripThreadsChanged();
  void removeSubjectChanged();
  void removeTitleChanged();
  void removeAuthorChanged();
  void removeKeywordsChanged();
  void removeAllImagesChanged();
  void removeCreatorChanged();
  void removeProducerChanged();
  void rankChanged();
  void customAuthorChanged();
  void customCreatorChanged();
  void customKeywordsChanged();
  void customProducerChanged();
  void customSubjectChanged();
  void customTitleChanged();
  void updateModificationAndCreationDateChanged();
  void updateModificationDateChanged();
  void titleChanged();
  // Any attribute changed its value (after the property's own signal).
  void attributeChanged(model::ProfileAttribute attribute);

 private:
  friend class ProfileStoreContext;
  explicit CompressionProfile(ProfileStoreContext* context);

  static std::size_t index(ProfileAttribute attribute) {
    return static_cast<std::size_t>(attributeIndex(attribute));
  }
  // Stores a value that fits the attribute and announces a change; false when it does not fit.
  bool storeValue(ProfileAttribute attribute, const QVariant& value);
  void announce(ProfileAttribute attribute);
  // Context bookkeeping.
  void setCommittedValues(const QVariantMap& values) { m_committed = values; }
  QVariantMap currentValues() const;

  ProfileStoreContext* m_context;
  std::array<QVariant, profileAttributeCount> m_values;
  QVariantMap m_committed;
  // The row of this profile in the store; 0 while it is unsaved.
  qint64 m_rowId = 0;
  // Age in the context: larger is newer. Rows keep their row id; unsaved insertions count above
  // every row, in the order they were inserted.
  qint64 m_age = 0;
};

}  // namespace model
