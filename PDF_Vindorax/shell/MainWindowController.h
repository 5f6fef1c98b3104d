// The controller of the main window: its toolbar with the profiles pop-up, the save, share,
// preview, zoom and inspector controls, the split views, the menu bar, and the place where the
// window's panes find each other.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

#include <memory>

class QAction;
class QToolBar;
class QToolButton;

namespace model {
class FilesArrayController;
class OriginalPDFFile;
class ProfileStoreContext;
}  // namespace model

namespace stages {
class FileComparisonStageViewController;
class FileStageTabViewController;
}  // namespace stages

namespace widgets {
class ProfilesPopUpButton;
class RVSegmentedControl;
class WindowDraggableButton;
}  // namespace widgets

namespace shell {

class AppDelegate;
class FilesSidebarViewController;
class MainMenu;
class MainSplitViewController;
class RVMainWindow;
class SidebarsAndMainViewSplitViewController;

// Delays of the main window (seconds).
namespace WindowDelay {
inline constexpr double rebuildAfterProfileDeletion = 0.11;
inline constexpr double rebuildAfterStateChange = 0.01;
inline constexpr double reselectAfterEdit = 0.01;
inline constexpr double restoreSideInspector = 0.25;
}  // namespace WindowDelay

// Made once by the application delegate; lives with the application. Main thread.
class MainWindowController : public QObject {
  Q_OBJECT
 public:
  explicit MainWindowController(AppDelegate* appDelegate, QObject* parent = nullptr);
  ~MainWindowController() override;

  // The controller of the window that shows widget, or none.
  static MainWindowController* forWidget(const QWidget* widget);

  RVMainWindow* window() const { return m_window.get(); }
  MainMenu* mainMenu() const { return m_mainMenu.get(); }
  MainSplitViewController* mainSplitViewController() const { return m_mainSplit; }
  SidebarsAndMainViewSplitViewController* sidebarsSplitViewController() const { return m_sidebarsSplit; }

  // Toolbar outlets.
  widgets::ProfilesPopUpButton* compressionProfilesPopUpButton() const { return m_profilesPopUp; }
  QToolButton* shareButton() const { return m_shareButton; }
  widgets::RVSegmentedControl* zoomLeevelSegmentedControl() const { return m_zoomControl; }  // sic
  QAction* zoomLeevelToolbarItem() const { return m_zoomItem; }
  widgets::WindowDraggableButton* saveButton() const { return m_saveButton; }
  widgets::WindowDraggableButton* saveAsButton() const { return m_saveAsButton; }
  widgets::WindowDraggableButton* previewButton() const { return m_previewButton; }
  widgets::RVSegmentedControl* inspectorSegmentedControl() const { return m_inspectorControl; }

  // Set by the panes while they are shown, empty otherwise.
  FilesSidebarViewController* sidebarViewController() const;
  void setSidebarViewController(FilesSidebarViewController* controller);
  stages::FileComparisonStageViewController* comparisonStageViewController() const;
  void setComparisonStageViewController(stages::FileComparisonStageViewController* controller);
  stages::FileStageTabViewController* fileStageTabViewController() const;
  void setFileStageTabViewController(stages::FileStageTabViewController* controller);

  model::FilesArrayController* filesArrayController() const;
  model::ProfileStoreContext* managedObjectContext() const;

  void windowDidLoad();
  void showWindow();
  model::OriginalPDFFile* firstTargetOriginalFile() const;
  void rebuildCompressionProfilesMenu();
  void selectCompressedFile();
  void showCompressionProfilesPreferences();
  void menuWillOpen();
  void menuDidClose();
  // segment 0 zooms out, 1 in.
  void changeZoomLevel(int segment);
  void switchInspectorView(int paneIndex);
  void shareFile();
  void toggleSidebar();
  void toggleCompressionProfileSettings();
  void toggleShowStatusbar();
  void togglePreviewStage();
  void setFullScreen(bool fullScreen);
  void showBetaDockBadge();
  bool menuIsOpen() const { return m_menuIsOpen; }

  // The window is closing: its frame is stored, and the application quits when so set.
  void windowWillClose();
  // Stores the window's normal frame (never the full-screen one) and whether it is full screen.
  void storeWindowFrame();
  void windowStateChanged();
  // Swaps the save buttons' titles while Shift is held (the window manager takes Alt).
  void updateSaveButtonTitles(Qt::KeyboardModifiers modifiers);
  void saveOrSaveAs();
  void saveAsOrSaveAll();
  // The preview button and the zoom control follow the stage shown.
  void updateZoomAndPreview();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildToolbar();
  void successReaction(QObject* object);

  QPointer<AppDelegate> m_appDelegate;
  std::unique_ptr<RVMainWindow> m_window;
  std::unique_ptr<MainMenu> m_mainMenu;
  QToolBar* m_toolbar = nullptr;
  MainSplitViewController* m_mainSplit = nullptr;
  SidebarsAndMainViewSplitViewController* m_sidebarsSplit = nullptr;
  widgets::ProfilesPopUpButton* m_profilesPopUp = nullptr;
  QToolButton* m_shareButton = nullptr;
  widgets::RVSegmentedControl* m_zoomControl = nullptr;
  QAction* m_zoomItem = nullptr;
  widgets::WindowDraggableButton* m_saveButton = nullptr;
  widgets::WindowDraggableButton* m_saveAsButton = nullptr;
  widgets::WindowDraggableButton* m_previewButton = nullptr;
  widgets::RVSegmentedControl* m_inspectorControl = nullptr;
  // Keeps a pane in its slot until the pane goes or clears it (a destroyed pane clears itself).
  void registerPane(QWidget*& slot, QWidget* pane);
  QWidget* m_sidebarViewController = nullptr;
  QWidget* m_comparisonStage = nullptr;
  QWidget* m_fileStageTabViewController = nullptr;
  bool m_menuIsOpen = false;
  bool m_rebuildScheduled = false;
  QRect m_normalGeometry;
};

}  // namespace shell
