// The result stage (tab 1): the state of the selected file's selected result and what the user
// can do with it. Waiting: a start button. Compressing: a spinner with a stop button under the
// pointer, the growing size and a pulsing icon. Password protected: a password entry. Failed: the
// reason and a help button. Successful: the sizes, the reduction and a share button. Files
// dropped on it are added to the list.
#pragma once

#include "shell/PDFVindoraxViewController.h"
#include "widgets/Fading.h"

#include <model/documents/CompressedPDFFile.h>

#include <QMenu>
#include <QPointer>

#include <optional>

class QLabel;
class QLineEdit;
class QSequentialAnimationGroup;

namespace shell {
class RVDropPDFFileView;
}

namespace widgets {
class FadingToolButton;
}

namespace stages {

class CompressionProgressView;
class DraggableFileIconImageView;
class OriginalFileViewDelegateController;
class StatisticsSharingServicePickerDelegate;

// Main thread. The result in focus is always looked up afresh: the selected result of the first
// file the actions target.
class FileCompressionResultStageViewController : public shell::PDFVindoraxViewController {
  Q_OBJECT
 public:
  enum class IconSizeType : int { big = 1, small = 0 };
  // The view width (points) from which the big icon is used.
  static constexpr double smallIconLimit = 720.0;
  static constexpr int dimension(IconSizeType size) { return size == IconSizeType::big ? 256 : 128; }
  // The icon's height at the low point of its pulse.
  static constexpr int pulseHeight(IconSizeType size) { return size == IconSizeType::big ? 240 : 110; }
  static constexpr int fontSize(IconSizeType size) { return size == IconSizeType::big ? 15 : 13; }

  // Delays (seconds) and durations (milliseconds).
  static constexpr double kSizePollSeconds = 0.35;
  static constexpr double kIconLayoutDelaySeconds = 0.1;
  static constexpr double kHoverDelaySeconds = 0.01;
  static constexpr int kPulseHalfMs = 660;
  static constexpr int kPulseSettleMs = 100;
  static constexpr int kShakeCount = 4;
  static constexpr int kShakeOffset = 5;
  static constexpr int kShakeMoveMs = 80;
  static constexpr int kShakeSettleMs = 200;

  explicit FileCompressionResultStageViewController(QWidget* parent = nullptr);
  ~FileCompressionResultStageViewController() override;

  shell::RVDropPDFFileView* dropView() const { return m_dropView; }
  QWidget* resultsStackView() const { return m_resultsStackView; }
  DraggableFileIconImageView* draggableFileIconImageView() const { return m_icon; }
  CompressionProgressView* compressionProgressView() const { return m_progress; }
  QLineEdit* passwordSecureTextField() const { return m_password; }
  QLabel* compressedSizeTextField() const { return m_sizeText; }
  QLabel* messageTextField() const { return m_message; }
  widgets::FadingToolButton* actionButton() const { return m_actionButton; }
  OriginalFileViewDelegateController* originalPDFFileViewDelegateController();
  StatisticsSharingServicePickerDelegate* statisticsSharingServicePickerDelegate() const {
    return m_sharingDelegate;
  }

  std::optional<model::CompressionState> previousState() const { return m_previousState; }
  IconSizeType iconSize() const { return m_iconSize; }
  bool isInAnimationOfIcon() const { return m_isInAnimationOfIcon; }
  // The icon's width and height as they stand now.
  int iconWidth() const { return m_iconWidth; }
  int iconHeight() const { return m_iconHeight; }
  // The stage follows the pointer for the action button's hover effect.
  bool tracksPointer() const { return m_tracksPointer; }
  double passwordFieldOffset() const { return m_passwordOffset; }
  // A password is being checked.
  bool isCheckingPassword() const { return m_unlocking; }
  // How often a wrong password shook the field.
  int numberOfPasswordShakes() const { return m_shakes; }
  QSequentialAnimationGroup* iconPulseAnimation() const { return m_pulse; }
  QSequentialAnimationGroup* passwordShakeAnimation() const { return m_shake; }
  // The share menu shown last, while it is open.
  QMenu* sharingServicePicker() const { return m_sharingMenu; }

  // The actions of the start/stop button, the action button and the password field.
  void startStopCompressionOfSelectedFile();
  void performStateRelatedAction();
  void unlockFile();

  // The selection, its selected result or that result's state changed.
  void selectedCompressedFileStateDidChange();

 protected:
  void viewDidAppear() override;
  void viewDidDisappear() override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  enum class ActionStyle { help, share };

  model::CompressedPDFFile* selectedVariant();
  void configureSubviews(model::CompressionState state);
  void setActionStyle(ActionStyle style);
  void setTracksPointer(bool tracks);
  // Fades the action button in after the hover delay, unless a drag is over the stage.
  void showActionButtonSoon();
  void showIcon(model::CompressedPDFFile* variant);
  void startSizePolling(model::CompressedPDFFile* variant);
  void pollSize(QPointer<model::CompressedPDFFile> variant, quint64 generation);
  void startIconPulse();
  void stopIconPulse();
  void applyIconLayout();
  void setIconWidth(int width);
  void setIconHeight(int height);
  // Animates the height from where it stands (the pulse moves it too).
  void fadeIconHeight(int height, int milliseconds);
  void shakePasswordField();
  void setPasswordOffset(double offset);

  shell::RVDropPDFFileView* m_dropView;
  QWidget* m_resultsStackView;
  QWidget* m_iconSlot;
  DraggableFileIconImageView* m_icon;
  CompressionProgressView* m_progress;
  QWidget* m_passwordRow;
  QLineEdit* m_password;
  QLabel* m_sizeText;
  QLabel* m_message;
  widgets::FadingToolButton* m_actionButton;
  OriginalFileViewDelegateController* m_dropDelegate = nullptr;
  StatisticsSharingServicePickerDelegate* m_sharingDelegate;
  QPointer<QMenu> m_sharingMenu;

  std::optional<model::CompressionState> m_previousState;
  std::optional<ActionStyle> m_actionStyle;
  bool m_tracksPointer = false;
  bool m_observing = false;
  IconSizeType m_iconSize = IconSizeType::small;
  int m_iconWidth = dimension(IconSizeType::small);
  int m_iconHeight = dimension(IconSizeType::small);
  widgets::FadingValue m_iconWidthFade;
  widgets::FadingValue m_iconHeightFade;
  bool m_isInAnimationOfIcon = false;
  QSequentialAnimationGroup* m_pulse;
  QSequentialAnimationGroup* m_shake;
  double m_passwordOffset = 0;
  int m_shakes = 0;
  bool m_unlocking = false;
  QPointer<model::CompressedPDFFile> m_iconVariant;
  QMetaObject::Connection m_iconConnection;
  QPointer<model::CompressedPDFFile> m_polledVariant;
  quint64 m_pollGeneration = 0;
  quint64 m_layoutRequest = 0;
  quint64 m_hoverRequest = 0;
};

}  // namespace stages
