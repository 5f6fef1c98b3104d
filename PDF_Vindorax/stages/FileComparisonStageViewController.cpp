#include "stages/FileComparisonStageViewController.h"

#include "shell/MainWindowController.h"
#include "stages/PlaceholderPane.h"

#include <QVBoxLayout>

namespace stages {

FileComparisonStageViewController::FileComparisonStageViewController(QWidget* parent)
    : shell::PDFVindoraxViewController(parent) {
  setObjectName(QStringLiteral("FileComparisonStageViewController"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new PlaceholderPane(
      QStringLiteral("comparisonPlaceholder"), tr("Comparison"),
      tr("The original and its result side by side come with the comparison stage."), this));
}

void FileComparisonStageViewController::viewDidAppear() {
  if (shell::MainWindowController* window = mainWindowController())
    window->setComparisonStageViewController(this);
}

void FileComparisonStageViewController::viewDidDisappear() {
  if (shell::MainWindowController* window = mainWindowController())
    window->setComparisonStageViewController(nullptr);
}

}  // namespace stages
