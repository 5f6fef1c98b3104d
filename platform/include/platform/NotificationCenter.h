// Named notifications: post(name, object) delivered synchronously to observers on the main thread.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace platform {

class NotificationCenter {
 public:
  using ObserverId = quint64;
  using Handler = std::function<void(QObject* object)>;

  // The process-wide centre (the "default centre").
  static NotificationCenter& defaultCenter();

  // Observes name; when sender is given, only posts with that object. When context is destroyed
  // the observer is removed (a null context: until removeObserver). Returns an id for
  // removeObserver. Main thread only.
  ObserverId addObserver(const QString& name, const QObject* context, Handler handler,
                         const QObject* sender = nullptr);
  // Safe while notifications are being delivered, also from inside a handler for itself.
  void removeObserver(ObserverId id);
  void removeObservers(const QObject* context);

  // Delivers at once on the main thread, in the order observers were added. An observer removed
  // by an earlier handler is not called; one added during the delivery waits for the next post.
  // From another thread the post is forwarded to the main thread and delivered there (dropped
  // when object is destroyed before that).
  void post(const QString& name, QObject* object = nullptr);

  struct Impl;

 private:
  NotificationCenter();
  Impl* m_impl;
};

}  // namespace platform
