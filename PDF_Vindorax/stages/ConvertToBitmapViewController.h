// The convert-to-bitmap sheet: turns the first selected file into a PDF of page pictures at the
// chosen resolution and image quality, then asks where to save it. One sheet for the life of the
// application, shown window-modal over the main window; it closes itself when a batch of files
// has been added to the list.
#pragma once

#include <platform/NotificationCenter.h>

#include <QDialog>
#include <QPointer>

#include <memory>
#include <optional>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;

namespace model {
class BitmapConversionEngine;
class BitmapConversionJob;
class FilesArrayController;
}  // namespace model

namespace shell {
class Prompter;
}

namespace stages {

class ConvertToBitmapViewController : public QDialog {
  Q_OBJECT
 public:
  enum class State { ready, converting, compressing, choosingDestination, closed };
  Q_ENUM(State)

  ConvertToBitmapViewController(model::FilesArrayController* filesArrayController, shell::Prompter* prompter,
                                std::shared_ptr<model::BitmapConversionEngine> engine,
                                QWidget* parent = nullptr);
  ~ConvertToBitmapViewController() override;

  // Shows the sheet over its window, ready to convert.
  void present();
  // Starts a conversion of the first selected file (nothing without one).
  void convertPageContentToBitmap();

  State state() const { return m_state; }
  QProgressBar* progressIndicator() const { return m_progressIndicator; }
  QPushButton* convertButton() const { return m_convertButton; }
  QPushButton* closeButton() const { return m_closeButton; }
  QSlider* imageQualitySlider() const { return m_imageQualitySlider; }
  QComboBox* imageResolutionComboBox() const { return m_imageResolutionComboBox; }
  bool isObservingCompletedAdding() const {
    return m_completedAddingFilesToArrayControllerObserver.has_value();
  }

 Q_SIGNALS:
  void stateChanged(stages::ConvertToBitmapViewController::State state);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void makeControlsReady();
  void setState(State state);
  void setControlsEnabled(bool enabled);
  void loadSettings();
  void showCompressing();
  // The compressed result is in the temporary folder: asks where it goes.
  void chooseDestination(const QString& resultPath);
  void saveResult(const QString& resultPath, const QString& destination, bool moveReplacedFileToTrash);
  void showFailure(const QString& message, const QString& detail);
  void appeared();
  void disappeared();

  QPointer<model::FilesArrayController> m_filesArrayController;
  shell::Prompter* m_prompter;
  std::shared_ptr<model::BitmapConversionEngine> m_engine;
  std::optional<platform::NotificationCenter::ObserverId> m_completedAddingFilesToArrayControllerObserver;
  QLabel* m_explanation;
  QProgressBar* m_progressIndicator;
  QLabel* m_progressText;
  QPushButton* m_convertButton;
  QPushButton* m_closeButton;
  QSlider* m_imageQualitySlider;
  QLabel* m_imageQualityText;
  QComboBox* m_imageResolutionComboBox;
  QPointer<model::BitmapConversionJob> m_job;
  State m_state = State::closed;
  // Counts presentations: an answer of a panel opened in an earlier one is dropped.
  quint64 m_presentation = 0;
  bool m_shown = false;
};

}  // namespace stages
