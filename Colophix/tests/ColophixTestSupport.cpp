// Helpers of the about screen's tests: models with chosen values, parts found by name, pointer
// events, and links recorded instead of opened.
#include "ColophixTestSupport.h"

#include "colophix/Colophix.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QTest>

namespace colophix::testing {

namespace {

// Builds models with a fixed product page and icon name, finds the window and its root view
// through the model, and sends pointer events straight to a widget. While a LinkRecorder lives, it
// is Qt's handler for the schemes listed here, so links with them reach the recorder and start no
// browser.
const char* const kSchemes[] = {"http", "https", "appstream"};

}  // namespace

ColophixModel* makeModel(const ModelValues& values) {
  return new ColophixModel(QUrl(QStringLiteral("https://product.example/")), values.appIconCreator,
                           values.appIconCreatorURL, values.appStoreID, values.extraInfo,
                           values.showAppStoreRateButton, QStringLiteral("AppIcon"));
}

QWidget* aboutWindow(ColophixModel* model) {
  // Asking for the controller makes the window if the model has none yet.
  return model->aboutBoxWindowController()->window();
}

Colophix* rootView(ColophixModel* model) {
  return aboutWindow(model)->findChild<Colophix*>();
}

void runDeferredDeletes() {
  // The null receiver stands for all objects, so pending deletions anywhere in the thread are
  // carried out, not just the model's.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void hover(QWidget* widget, bool entering) {
  if (entering) {
    const QPointF inside = QRectF(widget->rect()).center();
    QEnterEvent event(inside, widget->mapTo(widget->window(), inside), widget->mapToGlobal(inside));
    QCoreApplication::sendEvent(widget, &event);
  } else {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &event);
  }
}

void click(QWidget* widget) {
  QTest::mouseClick(widget, Qt::LeftButton);
}

void drag(QWidget* widget, QPoint distance) {
  const QPointF from = QRectF(widget->rect()).center();
  const QPointF to = from + distance;
  auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  // One move covers the whole distance. If it is shorter than the drag distance, the release below
  // counts as a click when it falls inside a clickable widget.
  send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

QColor textColor(const QWidget* widget) {
  return widget->palette().color(QPalette::WindowText);
}

LinkRecorder::LinkRecorder() {
  for (const char* scheme : kSchemes)
    QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
}

LinkRecorder::~LinkRecorder() {
  // Handlers are global to the process and point at this object, so they must go before it does.
  // Removal is by scheme, so a second recorder alive at the same time would lose its handlers too.
  for (const char* scheme : kSchemes) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

}  // namespace colophix::testing
