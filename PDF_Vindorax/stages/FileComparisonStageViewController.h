// The comparison stage: the selected original and one of its results side by side, each side with
// its source pop-up, kept in step while either side scrolls or zooms. A side whose result is not
// ready yet waits behind a spinner; one that cannot be shown sends the window back to the result
// stage. Registered with the main window while shown; the zoom commands act on its left side.
#pragma once

#include "shell/PDFVindoraxViewController.h"
#include "widgets/Fading.h"

#include <model/documents/PDFFile.h>

#include <QMetaObject>
#include <QPointer>

#include <memory>

class QAction;
class QLabel;
class QMenu;
class QPdfDocument;
class QPushButton;

namespace widgets {
class ProgressSpinner;
}

namespace stages {

class ColoredDividerlessSplitView;
class PreviewDocumentCache;
class PreviewPDFView;
class PreviewSplitView;

class FileComparisonStageViewController : public shell::PDFVindoraxViewController {
  Q_OBJECT
 public:
  enum class Side { left, right };

  // Margin by which a pane must be wider than its pop-up for the pop-up to show.
  static constexpr double labelOffset = 10.0;

  explicit FileComparisonStageViewController(QWidget* parent = nullptr);
  ~FileComparisonStageViewController() override;

  // The main window's zoom commands, on the left side (the right one follows).
  void zoomIn();
  void zoomOut();
  void zoomToFitSize();

  // Shows left and right (an original or one of its results each).
  void showFiles(model::PDFFile* left, model::PDFFile* right);

  PreviewSplitView* splitView() const { return m_splitView; }
  PreviewPDFView* leftPDFView() const { return m_left.view; }
  PreviewPDFView* rightPDFView() const { return m_right.view; }
  QPushButton* selectedLeftPreviewSourcePopUpButton() const { return m_left.popUp; }
  QPushButton* selectedRightPreviewSourcePopUpButton() const { return m_right.popUp; }
  widgets::ProgressSpinner* leftProgressIndocator() const { return m_left.spinner; }  // sic
  widgets::ProgressSpinner* rightProgressIndicator() const { return m_right.spinner; }
  model::PDFFile* leftPDFFile() const { return m_left.file; }
  model::PDFFile* rightPDFFile() const { return m_right.file; }
  // Why the side shows no document; empty while it shows one, waits or loads.
  QString failureText(Side side) const;
  // A side waits for its result (its spinner turns).
  bool isWaiting(Side side) const;
  // A document is still being opened.
  bool isLoading() const;
  // Refreshes the side's pop-up (as when its menu opens).
  void fillPopUp(Side side);
  QWidget* popUpContainer(Side which) const { return side(which).container; }
  double popUpAlpha(Side which) const { return side(which).containerAlpha->value(); }
  // The action of the source menus' entries.
  void changeSelectedOriginalFile(QAction* item);

 protected:
  void viewDidAppear() override;
  void viewDidDisappear() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct SideView {
    ColoredDividerlessSplitView* pane = nullptr;
    QWidget* container = nullptr;  // the pop-up's superview
    QPushButton* popUp = nullptr;
    QMenu* menu = nullptr;
    PreviewPDFView* view = nullptr;
    widgets::ProgressSpinner* spinner = nullptr;
    QLabel* failure = nullptr;
    QPointer<model::PDFFile> file;
    QString shownPath;  // the working file the shown document was opened from
    QMetaObject::Connection stateObservation;
    quint64 load = 0;  // the latest document request; older answers are dropped
    bool isScrolling = false;
    bool shouldScroll = true;
    std::unique_ptr<widgets::FadingValue> containerAlpha;
    std::unique_ptr<widgets::FadingValue> clipAlpha;
  };

  SideView& side(Side which) { return which == Side::left ? m_left : m_right; }
  const SideView& side(Side which) const { return which == Side::left ? m_left : m_right; }
  SideView& other(Side which) { return which == Side::left ? m_right : m_left; }
  void buildSide(Side which);
  void loadSide(Side which, bool originalChanged);
  void documentArrived(Side which, const QString& path, QPdfDocument* document, const QString& error,
                       bool originalChanged);
  void showWaiting(Side which);
  void showFailure(Side which, const QString& error);
  void sideStateChanged(Side which);
  void boundsChanged(Side changed);
  void scaleChanged(Side changed);
  void selectionChanged();
  void fadePopUps();
  void backToResultStage();
  void trimDocuments();

  PreviewSplitView* m_splitView;
  SideView m_left;
  SideView m_right;
  PreviewDocumentCache* m_documents;
  QMetaObject::Connection m_selectedFileObserver;
  QPointer<QWidget> m_observedWindow;
  bool m_isShown = false;
  quint64 m_appearance = 0;
};

}  // namespace stages
