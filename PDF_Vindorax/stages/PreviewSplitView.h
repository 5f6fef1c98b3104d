// The split view of the comparison's two sides: a thick divider of 8 points in a faint colour.
#pragma once

#include <QSplitter>

namespace stages {

class PreviewSplitView : public QSplitter {
  Q_OBJECT
 public:
  static constexpr int dividerThickness = 8;

  explicit PreviewSplitView(QWidget* parent = nullptr);

  // A faint shade of the window's text colour, so it follows light and dark themes.
  static QColor dividerColor(const QPalette& palette);

 protected:
  QSplitterHandle* createHandle() override;
};

}  // namespace stages
