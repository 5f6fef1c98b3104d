// The result stage's progress view: a spinner and the start/stop button in one place. While it
// tracks the pointer, the button takes the spinner's place when the pointer is over the view.
#pragma once

#include <QWidget>

namespace widgets {
class FadingToolButton;
class ProgressSpinner;
}  // namespace widgets

namespace stages {

class CompressionProgressView : public QWidget {
  Q_OBJECT
 public:
  explicit CompressionProgressView(QWidget* parent = nullptr);

  widgets::FadingToolButton* startStopCompressionButton() const { return m_button; }
  widgets::ProgressSpinner* progressIndicator() const { return m_spinner; }

  bool showButtonOnMouseover() const { return m_showButtonOnMouseover; }
  void setShowButtonOnMouseover(bool show) { m_showButtonOnMouseover = show; }
  // Starts or stops following the pointer, as showButtonOnMouseover says.
  void updateTrackingAreas();
  bool tracksPointer() const { return m_tracksPointer; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  widgets::FadingToolButton* m_button;
  widgets::ProgressSpinner* m_spinner;
  bool m_showButtonOnMouseover = true;
  bool m_tracksPointer = false;
};

}  // namespace stages
