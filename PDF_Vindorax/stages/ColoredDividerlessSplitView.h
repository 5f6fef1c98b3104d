// A split view without a divider that paints its background: a side of the comparison, its source
// pop-up above its document.
#pragma once

#include <QColor>
#include <QSplitter>

#include <optional>

namespace stages {

class ColoredDividerlessSplitView : public QSplitter {
  Q_OBJECT
 public:
  explicit ColoredDividerlessSplitView(Qt::Orientation orientation, QWidget* parent = nullptr);

  std::optional<QColor> backgroundColor() const { return m_backgroundColor; }
  // Without a colour the view paints the application's window background.
  void setBackgroundColor(std::optional<QColor> colour);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<QColor> m_backgroundColor;
};

}  // namespace stages
