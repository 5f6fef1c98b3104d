// The save panel of the file commands: the file dialog with a tag field and a view of the
// application's own below its controls (the after-save choice), which keeps a name typed with
// another file type from being saved without the required one.
#pragma once

#include "shell/Prompter.h"

#include <QFileDialog>

class QLineEdit;

namespace shell {

// Qt's own file dialog (the desktop's cannot show more). Main thread.
class SavePanel : public QFileDialog {
  Q_OBJECT
 public:
  SavePanel(QWidget* parent, const SavePanelRequest& request);

  // The tags typed into the tag field (separated by commas), blanks dropped.
  QStringList tags() const;
  QWidget* accessoryView() const { return m_accessory; }

  // A name without the required suffix gets it before the dialog checks for an existing file.
  void accept() override;

 private:
  QString m_requiredSuffix;
  QLineEdit* m_tagField = nullptr;
  QWidget* m_accessory = nullptr;
};

// Puts row (a label and a field, or one view across) below the dialog's own controls; the
// dialog must be Qt's own (QFileDialog::DontUseNativeDialog).
void addBelowFileDialog(QFileDialog* dialog, QWidget* label, QWidget* field);
// The folder a panel starts in for directory: the folder itself, or the folder of a file.
QString panelStartFolder(const QUrl& directory);

}  // namespace shell
