// Asking for a missing value with the standard dialogs.
#include "DialogPrompt.h"

#include <QDir>
#include <QFileDialog>
#include <QInputDialog>

// Asks the user through modal Qt dialogs and returns the answer as an optional, empty when the
// dialog was cancelled. Each call blocks until its dialog closes and needs a running QApplication.
std::optional<qint64> DialogPrompt::askNumber(const QString& title, const QString& label, qint64 minimum,
                                              qint64 maximum, qint64 initial) {
  bool ok = false;
  const int value = QInputDialog::getInt(nullptr, title, label, static_cast<int>(initial),
                                         static_cast<int>(minimum), static_cast<int>(maximum), 1, &ok);
  if (!ok) return std::nullopt;
  return value;
}

std::optional<QStringList> DialogPrompt::askFiles(const QString& title) {
  const QStringList files = QFileDialog::getOpenFileNames(nullptr, title, QDir::homePath(),
                                                          QStringLiteral("PDF files (*.pdf *.PDF)"));
  // A cancelled chooser returns an empty list, so callers get either nullopt or at least one path.
  if (files.isEmpty()) return std::nullopt;
  return files;
}
