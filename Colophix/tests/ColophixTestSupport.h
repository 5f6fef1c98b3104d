// Helpers of the about screen's tests: models with chosen values, parts found by name, pointer
// events, and links recorded instead of opened.
#pragma once

#include "colophix/ColophixModel.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <QWidget>

#include <optional>

namespace colophix {
class Colophix;
}

namespace colophix::testing {

struct ModelValues {
  std::optional<QString> appIconCreator;
  std::optional<QUrl> appIconCreatorURL;
  std::optional<QString> appStoreID;
  std::optional<QString> extraInfo;
  bool showAppStoreRateButton = false;
};

// A new model, made as the application makes it: with new, owned by nobody.
ColophixModel* makeModel(const ModelValues& values = {});

// The model's about window, built if need be, and the root view inside it.
QWidget* aboutWindow(ColophixModel* model);
Colophix* rootView(ColophixModel* model);

// Deletes what was released with deleteLater.
void runDeferredDeletes();

// The pointer entering or leaving a widget, and a click in its middle.
void hover(QWidget* widget, bool entering);
void click(QWidget* widget);
// Pressing the left button in the widget's middle, moving the pointer by `distance` and letting go.
void drag(QWidget* widget, QPoint distance);

// The label's text colour.
QColor textColor(const QWidget* widget);

// While it lives, links that the about screen opens are recorded here instead of being opened.
class LinkRecorder : public QObject {
  Q_OBJECT

 public:
  LinkRecorder();
  ~LinkRecorder() override;

  Q_INVOKABLE void open(const QUrl& url) { opened.append(url); }

  QList<QUrl> opened;
};

}  // namespace colophix::testing
