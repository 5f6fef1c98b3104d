// The side-by-side comparison of an original and its result. Registered with the main window
// while shown; the zoom commands act on it.
#pragma once

#include "shell/PDFVindoraxViewController.h"

namespace stages {

class FileComparisonStageViewController : public shell::PDFVindoraxViewController {
  Q_OBJECT
 public:
  explicit FileComparisonStageViewController(QWidget* parent = nullptr);

  virtual void zoomIn() {}
  virtual void zoomOut() {}
  virtual void zoomToFitSize() {}

 protected:
  void viewDidAppear() override;
  void viewDidDisappear() override;
};

}  // namespace stages
