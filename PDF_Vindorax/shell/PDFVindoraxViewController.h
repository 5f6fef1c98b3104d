// The base of every pane that works on the file list or the profile store: the stages, the
// sidebar, the status bar and the profile panes. It finds the shared objects on first use.
#pragma once

#include <QPointer>
#include <QWidget>

namespace model {
class FilesArrayController;
class OriginalPDFFile;
class ProfileStoreContext;
}  // namespace model

namespace shell {

class MainWindowController;
class TabViewController;

// Main thread. Each reference is resolved on its first read (or set from outside) and kept.
class PDFVindoraxViewController : public QWidget {
  Q_OBJECT
 public:
  explicit PDFVindoraxViewController(QWidget* parent = nullptr);
  ~PDFVindoraxViewController() override;

  // The application delegate's file list.
  model::FilesArrayController* filesArrayController();
  void setFilesArrayController(model::FilesArrayController* controller);
  // The nearest enclosing tab view controller.
  TabViewController* tabViewController();
  void setTabViewController(TabViewController* controller);
  // The controller of the main window that shows this pane; the pane must be in that window.
  MainWindowController* mainWindowController();
  void setMainWindowController(MainWindowController* controller);
  // The application delegate's profile store context.
  model::ProfileStoreContext* managedObjectContext();
  void setManagedObjectContext(model::ProfileStoreContext* context);

  // The first file an action targets (targetObjects), or none.
  model::OriginalPDFFile* selectedOriginalFile();

 protected:
  // The pane was shown in, or taken from, its window (not for minimising the window).
  virtual void viewDidAppear() {}
  virtual void viewDidDisappear() {}
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // Guarded as plain objects, so this header needs none of their declarations.
  QPointer<QObject> m_filesArrayController;
  QPointer<QObject> m_tabViewController;
  QPointer<QObject> m_mainWindowController;
  QPointer<QObject> m_managedObjectContext;
  bool m_visible = false;
};

}  // namespace shell
