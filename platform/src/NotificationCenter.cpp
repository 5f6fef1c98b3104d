// Named notifications delivered synchronously on the main thread, in the order observers were added.
#include "platform/NotificationCenter.h"

#include "platform/MainQueue.h"

#include <QPointer>

#include <memory>
#include <mutex>
#include <vector>

namespace platform {

struct NotificationCenter::Impl {
  struct Observer {
    ObserverId id = 0;
    QString name;
    bool hasContext = false;
    const QObject* contextAddress = nullptr;  // for removeObservers(); compared, never used
    QPointer<const QObject> context;
    bool hasSender = false;
    QPointer<const QObject> sender;
    Handler handler;
    bool removed = false;  // set under the lock; a delivery in progress skips it from then on

    bool wants(const QString& postedName, const QObject* object) const {
      if (name != postedName) return false;
      if (hasContext && context.isNull()) return false;
      if (hasSender && (sender.isNull() || sender.data() != object)) return false;
      return true;
    }
  };

  std::mutex mutex;
  ObserverId nextId = 1;
  std::vector<std::shared_ptr<Observer>> observers;

  void pruneLocked() {
    std::erase_if(observers,
                  [](const std::shared_ptr<Observer>& o) { return o->hasContext && o->context.isNull(); });
  }
  void deliver(const QString& name, QObject* object);
};

NotificationCenter::NotificationCenter() : m_impl(new Impl) {}

NotificationCenter& NotificationCenter::defaultCenter() {
  // Never destroyed: observers' contexts may still be torn down after static destruction began.
  static NotificationCenter* center = new NotificationCenter;
  return *center;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(const QString& name, const QObject* context,
                                                               Handler handler, const QObject* sender) {
  auto observer = std::make_shared<Impl::Observer>();
  observer->name = name;
  observer->hasContext = context != nullptr;
  observer->contextAddress = context;
  observer->context = context;
  observer->hasSender = sender != nullptr;
  observer->sender = sender;
  observer->handler = std::move(handler);
  std::lock_guard lock(m_impl->mutex);
  m_impl->pruneLocked();
  observer->id = m_impl->nextId++;
  m_impl->observers.push_back(observer);
  return observer->id;
}

void NotificationCenter::removeObserver(ObserverId id) {
  std::lock_guard lock(m_impl->mutex);
  std::erase_if(m_impl->observers, [id](const std::shared_ptr<Impl::Observer>& o) {
    if (o->id != id) return false;
    o->removed = true;
    return true;
  });
}

void NotificationCenter::removeObservers(const QObject* context) {
  if (!context) return;
  std::lock_guard lock(m_impl->mutex);
  std::erase_if(m_impl->observers, [context](const std::shared_ptr<Impl::Observer>& o) {
    if (o->contextAddress != context) return false;
    o->removed = true;
    return true;
  });
}

void NotificationCenter::Impl::deliver(const QString& name, QObject* object) {
  // Handlers run on a snapshot without the lock held, so they may add and remove observers
  // (themselves included) and post further notifications.
  std::vector<std::shared_ptr<Observer>> targets;
  {
    std::lock_guard lock(mutex);
    pruneLocked();
    for (const auto& observer : observers)
      if (observer->wants(name, object)) targets.push_back(observer);
  }
  for (const auto& observer : targets) {
    {
      std::lock_guard lock(mutex);
      if (observer->removed) continue;
    }
    if (observer->hasContext && observer->context.isNull()) continue;  // destroyed by an earlier handler
    observer->handler(object);
  }
}

void NotificationCenter::post(const QString& name, QObject* object) {
  if (MainQueue::isMainThread()) {
    m_impl->deliver(name, object);
    return;
  }
  // The object may be gone by the time the main thread delivers; then the post is dropped.
  const QPointer<QObject> guard(object);
  const bool hasObject = object != nullptr;
  Impl* impl = m_impl;
  MainQueue::async([impl, name, guard, hasObject] {
    if (hasObject && guard.isNull()) return;
    impl->deliver(name, guard.data());
  });
}

}  // namespace platform
