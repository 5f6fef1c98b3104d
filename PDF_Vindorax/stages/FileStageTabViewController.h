// The work area of the main window: the drop stage (tab 0), the result stage (1) and the
// comparison stage (2). Registered with the main window while shown.
#pragma once

#include "shell/RVDropPDFFileView.h"
#include "shell/TabViewController.h"

#include <QPointer>

class QLabel;

namespace inspector {
class SideInspectorTabViewController;
}

namespace shell {
class SplitViewItem;
}

namespace stages {

class FileComparisonStageViewController;

class FileStageTabViewController : public shell::TabViewController, private shell::RVDropPDFFileViewDelegate {
  Q_OBJECT
 public:
  enum Tab { dropStage = 0, resultStage = 1, comparisonStage = 2 };

  explicit FileStageTabViewController(QWidget* parent = nullptr);

  // The items of the enclosing split view: the files sidebar and the side inspector.
  shell::SplitViewItem* sidebarSplitViewItem();
  shell::SplitViewItem* sideInspectorTabViewSplitViewItem();
  inspector::SideInspectorTabViewController* sideInspectorTabViewController();

  // Between the result and the comparison stage.
  void togglePreviewStage();

  shell::RVDropPDFFileView* dropStageView() const { return m_dropStage; }
  shell::RVDropPDFFileView* resultStageView() const { return m_resultStage; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void pdfFileViewDidDrop(shell::RVDropPDFFileView* view, const QList<QUrl>& files) override;
  void followSelection();
  shell::SplitViewItem* itemOf(const QMetaObject& type);

  shell::RVDropPDFFileView* m_dropStage;
  shell::RVDropPDFFileView* m_resultStage;
  QLabel* m_resultText;
  FileComparisonStageViewController* m_comparisonStage;
  QPointer<shell::SplitViewItem> m_sidebarItem;
  QPointer<shell::SplitViewItem> m_inspectorItem;
};

}  // namespace stages
