// Progress of a run, fed by the action's progress value.
#include "actionwindows/ProgressWindow.h"

#include <action/PDF_Vindorax_Action.h>

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

namespace action {

ProgressWindow::ProgressWindow(PDF_Vindorax_Action& action, int fileCount, QWidget* parent)
    : QWidget(parent), m_label(new QLabel(this)), m_bar(new QProgressBar(this)) {
  setWindowTitle(QStringLiteral("PDF Vindorax"));
  setWindowIcon(QIcon::fromTheme(QStringLiteral("org.vindorax.PDFVindorax"),
                                 QIcon::fromTheme(QStringLiteral("application-pdf"))));
  // One file has its own text because, without a loaded translation, %n inserts only the number
  // and would give "1 files".
  m_label->setText(fileCount == 1 ? tr("Compressing 1 file…")
                                  : tr("Compressing %n files…", nullptr, fileCount));
  // A thousand steps give the bar tenths of a percent: 0.4567 becomes 457.
  m_bar->setRange(0, 1000);
  m_bar->setTextVisible(true);
  m_bar->setFormat(QStringLiteral("%p%"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_label);
  layout->addWidget(m_bar);
  setMinimumWidth(360);
  // The queued connection runs the handler from the window's event loop, even when the action
  // emits from another thread.
  connect(
      &action, &BundleAction::progressValueChanged, this,
      [this](double value) {
        // Values outside 0 to 1 are held at the ends, so 1.2 fills the bar.
        m_bar->setValue(static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 1000)));
      },
      Qt::QueuedConnection);
}

// Both paths close the window and then call closed, but after an error that happens only once the
// message box is dismissed.
void ProgressWindow::showResult(const QStringList& outputs, const QString& error,
                                std::function<void()> closed) {
  if (error.isEmpty()) {
    close();
    closed();
    return;
  }
  m_bar->setValue(m_bar->maximum());
  m_label->setText(tr("%n file(s) written.", nullptr, static_cast<int>(outputs.size())));
  auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("PDF Vindorax"),
                              tr("Not every file could be compressed."), QMessageBox::Close, this);
  // The box shows the first line of the error; the full text goes into the details only when there
  // are more lines.
  box->setInformativeText(error.section(QLatin1Char('\n'), 0, 0));
  if (error.contains(QLatin1Char('\n'))) box->setDetailedText(error);
  box->setAttribute(Qt::WA_DeleteOnClose);
  connect(box, &QMessageBox::finished, this, [this, closed = std::move(closed)] {
    close();
    closed();
  });
  // open returns at once, so closed is moved into the handler above to outlive this call.
  box->open();
}

}  // namespace action
