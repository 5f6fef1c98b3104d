// A row of segment buttons: in "select one" mode one segment stays chosen (or none), in
// "momentary" mode a segment is only pressed.
#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

class QButtonGroup;
class QToolButton;

namespace widgets {

class RVSegmentedControl : public QWidget {
  Q_OBJECT
 public:
  enum class TrackingMode { selectOne = 0, momentary = 2 };

  explicit RVSegmentedControl(QWidget* parent = nullptr);

  int addSegment(const QIcon& icon, const QString& toolTip, const QString& objectName);
  int segmentCount() const { return int(m_buttons.size()); }
  QToolButton* segment(int index) const { return m_buttons.value(index); }

  TrackingMode trackingMode() const { return m_mode; }
  void setTrackingMode(TrackingMode mode);
  // -1: none.
  int selectedSegment() const;
  void setSelectedSegment(int index);

 Q_SIGNALS:
  // The user pressed a segment (after the selection changed).
  void segmentClicked(int index);

 private:
  QButtonGroup* m_group;
  QList<QToolButton*> m_buttons;
  TrackingMode m_mode = TrackingMode::selectOne;
};

}  // namespace widgets
