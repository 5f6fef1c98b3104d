// The drop stage (tab 0): shown while the file list is empty, it invites the user to drop PDF
// files or folders, or to double-click to choose some.
#pragma once

#include "shell/PDFVindoraxViewController.h"
#include "widgets/Fading.h"

class QLabel;

namespace shell {
class RVDropPDFFileView;
}

namespace stages {

class OriginalFileViewDelegateController;

class FileDropStageViewController : public shell::PDFVindoraxViewController {
  Q_OBJECT
 public:
  // The hint text fades in this long after the stage appears, over this time.
  static constexpr double kHintDelaySeconds = 0.33;
  static constexpr int kHintFadeMs = 550;

  explicit FileDropStageViewController(QWidget* parent = nullptr);

  // The stage's root view, the drop target.
  shell::RVDropPDFFileView* dropView() const { return m_dropView; }
  QWidget* contentView() const { return m_contentView; }
  QLabel* dropFilesHereTextField() const { return m_dropFilesHereTextField; }
  QLabel* dropFilesHereImageView() const { return m_dropFilesHereImageView; }
  OriginalFileViewDelegateController* originalPDFFileViewDelegateController();
  double hintOpacity() const { return m_hintOpacity.value(); }

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void viewDidAppear() override;

 private:
  void setHintOpacity(double opacity);

  shell::RVDropPDFFileView* m_dropView;
  QWidget* m_contentView;
  QLabel* m_dropFilesHereTextField;
  QLabel* m_dropFilesHereImageView;
  OriginalFileViewDelegateController* m_delegate = nullptr;
  widgets::FadingValue m_hintOpacity;
  quint64 m_appearance = 0;
};

}  // namespace stages
