#include "stages/CompressionProgressView.h"

#include "widgets/FadingToolButton.h"
#include "widgets/ProgressSpinner.h"

#include <QGridLayout>

namespace stages {

namespace {
constexpr int kSpinnerSize = 32;
}

CompressionProgressView::CompressionProgressView(QWidget* parent)
    : QWidget(parent),
      m_button(new widgets::FadingToolButton(this)),
      m_spinner(new widgets::ProgressSpinner(this)) {
  setObjectName(QStringLiteral("compressionProgressView"));
  m_button->setObjectName(QStringLiteral("startStopCompressionButton"));
  m_spinner->setObjectName(QStringLiteral("progressIndicator"));
  m_spinner->setFixedSize(kSpinnerSize, kSpinnerSize);
  m_button->setIconSize(QSize(kSpinnerSize - 8, kSpinnerSize - 8));
  // Both in one cell: the spinner in front, the button taking its place under the pointer.
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_button, 0, 0, Qt::AlignCenter);
  layout->addWidget(m_spinner, 0, 0, Qt::AlignCenter);
}

void CompressionProgressView::updateTrackingAreas() {
  const bool started = m_showButtonOnMouseover && !m_tracksPointer;
  m_tracksPointer = m_showButtonOnMouseover;
  // A pointer that already rests on the view (it has just pressed start) gets no enter event: it
  // sees the stop button all the same.
  if (started && underMouse()) {
    m_spinner->fadeTo(0);
    m_button->fadeTo(1);
  }
}

void CompressionProgressView::enterEvent(QEnterEvent* event) {
  if (m_tracksPointer) {
    m_spinner->fadeTo(0);
    m_button->fadeTo(1);
  }
  QWidget::enterEvent(event);
}

void CompressionProgressView::leaveEvent(QEvent* event) {
  if (m_tracksPointer) {
    m_spinner->fadeTo(1);
    m_button->fadeTo(0);
  }
  QWidget::leaveEvent(event);
}

}  // namespace stages
