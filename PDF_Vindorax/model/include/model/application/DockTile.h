// The badge of the application's launcher icon: a fixed mark set at launch ("BETA") and the
// activity dots of running compressions, which stand in front of the mark while they run.
#pragma once

#include <QObject>
#include <QString>

namespace model {

// Main thread. The desktop layer shows badgeLabel() where the desktop has a launcher badge.
class DockTile : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // What the badge shows: the activity label while there is one, else the fixed mark.
  QString badgeLabel() const { return m_activity.isEmpty() ? m_mark : m_activity; }
  QString mark() const { return m_mark; }
  QString activity() const { return m_activity; }

  void setMark(const QString& mark);
  // Clearing the activity leaves the fixed mark in place.
  void setActivity(const QString& activity);

 Q_SIGNALS:
  void badgeLabelChanged(const QString& label);

 private:
  void update(const QString& before);
  QString m_mark;
  QString m_activity;
};

}  // namespace model
