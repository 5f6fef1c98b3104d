// The share menu of the result stage, standing where a system share picker would: it offers the
// reduction text to the pages of two social networks, to the clipboard and to an e-mail.
#pragma once

#include <QObject>
#include <QString>

class QMenu;
class QWidget;

namespace stages {

// Main thread; one per result stage, serving every menu it shows.
class StatisticsSharingServicePickerDelegate : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // A new menu for text, in this order: "Twitter", "Facebook", copy the text, send it by e-mail.
  // The web pages and the e-mail open with the desktop's default applications. The menu deletes
  // itself when it closes.
  QMenu* makeMenu(const QString& text, QWidget* parent);
};

}  // namespace stages
