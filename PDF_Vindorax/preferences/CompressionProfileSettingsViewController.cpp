#include "preferences/CompressionProfileSettingsViewController.h"

#include "stages/PlaceholderPane.h"

#include <QVBoxLayout>

namespace preferences {

CompressionProfileSettingsViewController::CompressionProfileSettingsViewController(QWidget* parent)
    : shell::PDFVindoraxViewController(parent) {
  setObjectName(QStringLiteral("CompressionProfileSettingsViewController"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new stages::PlaceholderPane(QStringLiteral("profileEditorPlaceholder"),
                                                tr("Compression Profile"),
                                                tr("The profile editor comes with the preferences."), this));
}

}  // namespace preferences
