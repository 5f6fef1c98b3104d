// A pane that stands where a later pane of the window goes: it shows its name and what comes.
#pragma once

#include <QWidget>

namespace stages {

class PlaceholderPane : public QWidget {
  Q_OBJECT
 public:
  PlaceholderPane(const QString& objectName, const QString& title, const QString& text,
                  QWidget* parent = nullptr);
};

}  // namespace stages
