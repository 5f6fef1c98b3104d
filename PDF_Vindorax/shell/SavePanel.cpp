/*
 * Builds the save dialog, adds the optional tag field and accessory as rows below Qt's own
 * controls, and completes the typed name on accept. The native dialog must be switched off before
 * any row is added, because the rows go into the grid layout of Qt's own dialog.
 */
#include "shell/SavePanel.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace shell {

void addBelowFileDialog(QFileDialog* dialog, QWidget* label, QWidget* field) {
  auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
  Q_ASSERT_X(grid, "addBelowFileDialog", "the dialog is Qt's own file dialog");
  // Rows count from 0, so rowCount() is the first free one. With a label in column 0 the field
  // spans the rest, 2 columns of a 3-column grid.
  const int row = grid->rowCount();
  if (label) {
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1, 1, grid->columnCount() - 1);
  } else {
    grid->addWidget(field, row, 0, 1, grid->columnCount());
  }
}

// A folder gives itself and a file its parent, so /a/b.pdf gives /a. An empty or non-local URL
// gives an empty string, on which the callers set no folder.
QString panelStartFolder(const QUrl& directory) {
  if (!directory.isLocalFile()) return QString();
  const QFileInfo info(directory.toLocalFile());
  return info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

SavePanel::SavePanel(QWidget* parent, const SavePanelRequest& request) : QFileDialog(parent, request.title) {
  setObjectName(QStringLiteral("savePanel"));
  // The desktop's own dialog has no room for more.
  if (request.showsTagField || request.accessory) setOption(QFileDialog::DontUseNativeDialog);
  setAcceptMode(QFileDialog::AcceptSave);
  setFileMode(QFileDialog::AnyFile);
  setLabelText(QFileDialog::Accept, request.prompt.isEmpty() ? tr("Save") : request.prompt);
  if (!request.nameFilter.isEmpty()) {
    setNameFilter(request.nameFilter);
    // Stays empty without a name filter, and accept() then leaves a differing suffix alone.
    m_requiredSuffix = request.defaultSuffix;
  }
  setDefaultSuffix(request.defaultSuffix);
  if (const QString folder = panelStartFolder(request.directory); !folder.isEmpty()) setDirectory(folder);
  selectFile(request.proposedName);
  if (request.showsTagField) {
    auto* label = new QLabel(tr("&Tags:"), this);
    m_tagField = new QLineEdit(request.tags.join(QStringLiteral(", ")), this);
    m_tagField->setObjectName(QStringLiteral("tagField"));
    m_tagField->setPlaceholderText(tr("Separate tags with commas"));
    label->setBuddy(m_tagField);
    addBelowFileDialog(this, label, m_tagField);
  }
  if (request.accessory) {
    m_accessory = request.accessory(this);
    addBelowFileDialog(this, nullptr, m_accessory);
  }
}

// Blank entries and repeats are dropped: "a, b,,a" gives a and b. The comparison is
// case-sensitive, so "Tax" and "tax" both stay.
QStringList SavePanel::tags() const {
  QStringList tags;
  if (!m_tagField) return tags;
  for (const QString& tag : m_tagField->text().split(QLatin1Char(','))) {
    const QString trimmed = tag.trimmed();
    if (!trimmed.isEmpty() && !tags.contains(trimmed)) tags << trimmed;
  }
  return tags;
}

void SavePanel::accept() {
  const QStringList chosen = selectedFiles();
  // A differing suffix is kept and the required one appended: with "pdf", "v1.2" becomes
  // "v1.2.pdf", while "v1.PDF" is unchanged. The base accept() runs last so that it works on the
  // completed name.
  if (!m_requiredSuffix.isEmpty() && chosen.size() == 1) {
    const QFileInfo file(chosen.first());
    if (!file.isDir() && !file.fileName().isEmpty() &&
        file.suffix().compare(m_requiredSuffix, Qt::CaseInsensitive) != 0 && !file.suffix().isEmpty())
      selectFile(file.absoluteFilePath() + QLatin1Char('.') + m_requiredSuffix);
  }
  QFileDialog::accept();
}

}  // namespace shell
