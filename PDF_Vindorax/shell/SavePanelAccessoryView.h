// The view the save and folder panels show below their controls: what happens after saving
// (nothing, show the file in the file manager, open it in the default PDF application).
#pragma once

#include <QWidget>

class QButtonGroup;
class QRadioButton;

namespace shell {

// Main thread. The buttons' ids are their AfterSaveAction values 0, 1 and 2.
class SavePanelAccessoryView : public QWidget {
  Q_OBJECT
 public:
  // current is turned on; viewerName, when known, retitles the third button "Open in <name>".
  SavePanelAccessoryView(int current, const QString& viewerName, QWidget* parent = nullptr);

  QRadioButton* afterSaveDoNothingButton() const { return m_doNothing; }
  QRadioButton* afterSaveRevealInFinder() const { return m_reveal; }  // the file manager here
  QRadioButton* afterSaveOpenInViewerButton() const { return m_open; }
  int checkedAction() const;

 Q_SIGNALS:
  // The user chose another action (its tag).
  void afterSaveActionChosen(int tag);

 private:
  QButtonGroup* m_group;
  QRadioButton* m_doNothing;
  QRadioButton* m_reveal;
  QRadioButton* m_open;
};

}  // namespace shell
