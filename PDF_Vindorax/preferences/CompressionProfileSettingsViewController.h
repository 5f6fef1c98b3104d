// The compression-profile editor; the main window embeds one beside the stage area.
#pragma once

#include "shell/PDFVindoraxViewController.h"

namespace preferences {

class CompressionProfileSettingsViewController : public shell::PDFVindoraxViewController {
  Q_OBJECT
 public:
  explicit CompressionProfileSettingsViewController(QWidget* parent = nullptr);

  // True inside the settings window, false in the main window.
  bool isPartOfPreferences() const { return m_isPartOfPreferences; }
  void setIsPartOfPreferences(bool part) { m_isPartOfPreferences = part; }

 private:
  bool m_isPartOfPreferences = false;
};

}  // namespace preferences
