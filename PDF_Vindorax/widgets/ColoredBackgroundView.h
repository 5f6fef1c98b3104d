// Plain views that fill themselves with one colour, and the application's own window background.
#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

#include <optional>

namespace widgets {

// The colour "SpecialWindowBackgroundColor": the palette's window colour a shade towards its
// base colour, so it follows light and dark themes.
QColor specialWindowBackgroundColor(const QPalette& palette);

// Fills itself with backgroundColor, or with specialWindowBackgroundColor() when none is set.
class ColoredBackgroundView : public QWidget {
  Q_OBJECT
 public:
  explicit ColoredBackgroundView(QWidget* parent = nullptr);
  std::optional<QColor> backgroundColor() const { return m_color; }
  // Stores the colour and redraws.
  void setBackgroundColor(std::optional<QColor> color);

 protected:
  void paintEvent(QPaintEvent* event) override;
  virtual QColor fallbackColor() const { return specialWindowBackgroundColor(palette()); }

 private:
  std::optional<QColor> m_color;
};

// The same with plain red when no colour is set (it shows a view whose colour was forgotten).
class ColoredBackgroundView2 : public ColoredBackgroundView {
  Q_OBJECT
 public:
  using ColoredBackgroundView::ColoredBackgroundView;

 protected:
  QColor fallbackColor() const override { return Qt::red; }
};

}  // namespace widgets
