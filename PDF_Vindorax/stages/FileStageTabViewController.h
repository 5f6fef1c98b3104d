// The work area of the main window: the drop stage (tab 0), the result stage (1, identifier
// "CompressionResult") and the comparison stage (2, "Compare"). It picks the stage from the
// number of listed files, opens and closes the files sidebar with it, shows the result stage
// when a compression starts, and switches between the result and the comparison stage.
// Registered with the main window while shown.
#pragma once

#include "shell/SplitViewItem.h"
#include "shell/TabViewController.h"

#include <platform/NotificationCenter.h>

#include <QMetaObject>
#include <QPointer>

namespace inspector {
class SideInspectorTabViewController;
}

namespace model {
class FilesArrayController;
}

namespace stages {

class FileComparisonStageViewController;
class FileCompressionResultStageViewController;
class FileDropStageViewController;

class FileStageTabViewController : public shell::TabViewController {
  Q_OBJECT
 public:
  enum Tab { dropStage = 0, resultStage = 1, comparisonStage = 2 };
  // The pages are named after their tab identifiers (TabViewController::indexOfTabViewItem).
  static constexpr char resultStageIdentifier[] = "CompressionResult";
  static constexpr char comparisonStageIdentifier[] = "Compare";

  // The sidebar follows the file count after these delays (seconds).
  static constexpr double kCollapseWhenEmptySeconds = 0.15;
  static constexpr double kCollapseForOneFileSeconds = 0.05;
  static constexpr double kExpandForSeveralFilesSeconds = 0.1;

  explicit FileStageTabViewController(QWidget* parent = nullptr);
  ~FileStageTabViewController() override;

  // The items of the enclosing split view: the files sidebar and the side inspector; resolved on
  // first use and kept.
  shell::SplitViewItem* sidebarSplitViewItem();
  shell::SplitViewItem* sideInspectorTabViewSplitViewItem();
  inspector::SideInspectorTabViewController* sideInspectorTabViewController();

  // Between the result and the comparison stage (nothing while no file is listed).
  void togglePreviewStage();

  FileDropStageViewController* fileDropStageViewController() const { return m_dropStage; }
  FileCompressionResultStageViewController* fileCompressionResultStageViewController() const {
    return m_resultStage;
  }
  FileComparisonStageViewController* fileComparisonStageViewController() const { return m_comparisonStage; }

  // The stage for the number of listed files, with the sidebar steps (Settings permitting).
  void fileCountDidChange();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  model::FilesArrayController* filesArrayController() const;
  shell::SplitViewItem* itemOf(const QMetaObject& type);
  void viewDidAppear();
  void viewDidDisappear();
  // Runs step delay seconds later when the file count then still satisfies stillWanted.
  void afterCountCheck(double delay, bool (*stillWanted)(int count), void (*step)(shell::SplitViewItem*));

  FileDropStageViewController* m_dropStage;
  FileCompressionResultStageViewController* m_resultStage;
  FileComparisonStageViewController* m_comparisonStage;
  QPointer<shell::SplitViewItem> m_sidebarItem;
  QPointer<shell::SplitViewItem> m_inspectorItem;
  bool m_visible = false;
  bool m_followsFileCount = false;
  QMetaObject::Connection m_showSidebarAutomaticallyObserver;
  platform::NotificationCenter::ObserverId m_compressionHasStartedObserver = 0;
};

}  // namespace stages
