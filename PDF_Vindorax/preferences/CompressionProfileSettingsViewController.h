// The compression-profile editor: the title, the option pages chosen with a row of tab buttons,
// and Save and Cancel while the shown profile has unsaved changes. The settings window embeds one
// in its profiles pane; the main window shows one in its side inspector, following the profile
// of the variant shown for the selected file.
#pragma once

#include "shell/PDFVindoraxViewController.h"

#include <model/profiles/CompressionProfile.h>
#include <model/profiles/CompressionProfilesArrayController.h>
#include <model/profiles/ProfileAttributes.h>

#include <QList>
#include <QMetaObject>
#include <QPointer>

#include <functional>
#include <vector>

class QAbstractButton;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace model {
class ProfileEditorController;
}

namespace widgets {
class ColoredBackgroundView;
}

namespace preferences {

// Main thread. The controls write the shown profile's attributes as they are edited; the edits
// stay pending in the store until Save, another profile is chosen or the editor goes away
// (model::ProfileEditorController).
class CompressionProfileSettingsViewController : public shell::PDFVindoraxViewController {
  Q_OBJECT
 public:
  // The editor's width in the main window; at least this in the settings window.
  static constexpr int tabViewWidth = 280;

  explicit CompressionProfileSettingsViewController(QWidget* parent = nullptr);
  ~CompressionProfileSettingsViewController() override;

  // True inside the settings window, false in the main window; set before the editor appears.
  bool isPartOfPreferences() const { return m_isPartOfPreferences; }
  void setIsPartOfPreferences(bool part);

  // The profiles the editor shows the first target of; a list of its own over the application's
  // store unless the profiles pane gives its own.
  model::CompressionProfilesArrayController* compressionProfilesArrayController();
  void setCompressionProfilesArrayController(model::CompressionProfilesArrayController* profiles);
  model::ProfileEditorController* editorController();

  QLabel* titleLabel() const { return m_titleLabel; }
  QLineEdit* titleTextField() const { return m_titleTextField; }
  QWidget* buttonsStackView() const { return m_buttonsStackView; }
  QList<QAbstractButton*> tabButtons() const { return m_tabButtons; }
  QStackedWidget* tabView() const { return m_tabView; }
  QWidget* saveButtonsStackView() const { return m_saveButtonsStackView; }
  QFrame* horizontalLine() const { return m_horizontalLine; }
  widgets::ColoredBackgroundView* coloredBackgroundView() const { return m_coloredBackgroundView; }
  QComboBox* colorConversionPopUp() const { return m_colorConversion; }

  // Actions.
  void changeSelectedTabViewItem(QAbstractButton* sender);
  void recompressFilesWithUpdatedProfiles();
  void cancelChanges();

  // In the settings window the profiles pane tells when it appears and goes: the editor's own
  // visibility follows the selection there.
  void embeddingPaneDidAppear();
  void embeddingPaneDidDisappear();

 protected:
  void viewDidAppear() override;
  void viewDidDisappear() override;

 private:
  QWidget* makeImagesPage();
  QWidget* makeFontsPage();
  QWidget* makeDocumentPage();
  QWidget* makeInformationPage();
  // A check box with a wrapping label, bound to a Boolean attribute.
  QWidget* checkRow(const QString& text, model::ProfileAttribute attribute, QAbstractButton** box = nullptr);
  // Registers how a control shows an attribute's value.
  void bind(model::ProfileAttribute attribute, std::function<void(const QVariant&)> show);
  void store(model::ProfileAttribute attribute, const QVariant& value);
  // The title is stored when its field is left (or Save, a quit, the editor going away).
  void commitTitle();
  void applyLayout();
  void shownProfileChanged();
  void showValue(model::ProfileAttribute attribute);
  void showAllValues();
  void showSaveFailure(const QString& message);
  void didAppear();

  bool m_isPartOfPreferences = false;
  bool m_showing = false;
  QPointer<model::CompressionProfilesArrayController> m_profiles;
  model::ProfileEditorController* m_editor = nullptr;
  QPointer<model::CompressionProfile> m_shown;
  QMetaObject::Connection m_shownAttributes;
  struct Binding {
    model::ProfileAttribute attribute;
    std::function<void(const QVariant&)> show;
  };
  std::vector<Binding> m_bindings;

  widgets::ColoredBackgroundView* m_coloredBackgroundView;
  QLabel* m_titleLabel;
  QLineEdit* m_titleTextField;
  QFrame* m_horizontalLine;
  QWidget* m_buttonsStackView;
  QHBoxLayout* m_buttonsLayout;
  QList<QAbstractButton*> m_tabButtons;
  QStackedWidget* m_tabView;
  QWidget* m_saveButtonsStackView;
  QPushButton* m_saveButton;
  QPushButton* m_cancelButton;
  QComboBox* m_colorConversion = nullptr;
};

}  // namespace preferences
