// The document-information pane of the side inspector: hosts the inspector's view and refreshes
// the shared model from the file list's selection while the pane is shown.
#pragma once

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace model {
class FilesArrayController;
class InspectorProperties;
class OriginalPDFFile;
}  // namespace model

namespace inspector {

class InformationInspectorView;

class InformationInspectorViewController2 : public QWidget {
  Q_OBJECT
 public:
  explicit InformationInspectorViewController2(QWidget* parent = nullptr);

  QWidget* contentView() const { return m_contentView; }
  InformationInspectorView* informationInspectorView() const { return m_view; }
  model::InspectorProperties* inspectorProperties() const { return m_inspectorProperties; }

  // The file list whose selection the pane shows: the application delegate's unless set.
  model::FilesArrayController* filesArrayController();
  void setFilesArrayController(model::FilesArrayController* controller);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The pane is shown while it is visible and not collapsed to nothing by its split view.
  void followVisibility();
  void startObserving();
  void stopObserving();
  void refresh();
  // Refreshes again when what the last refresh saw of the shown files changed since: their
  // working copy was finished (dates, size, protection become known) or a password was given.
  void refreshIfFilesChanged();
  struct ShownFile {
    QPointer<model::OriginalPDFFile> file;
    bool settled;
    bool userProtected;
    bool ownerProtected;
    bool operator==(const ShownFile& other) const = default;
  };
  QList<ShownFile> shownFiles() const;

  QWidget* m_contentView;
  model::InspectorProperties* m_inspectorProperties;
  InformationInspectorView* m_view = nullptr;
  QPointer<model::FilesArrayController> m_filesArrayController;
  QList<QMetaObject::Connection> m_observations;
  QList<QMetaObject::Connection> m_fileObservations;
  QList<ShownFile> m_shownFiles;
  bool m_observing = false;
};

}  // namespace inspector
