#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <typeindex>
#include <unordered_map>
#include <vector>

// Broadcast bus keyed by event class. Delivery is queued: listeners run after the code that
// fired the event has gone on, in the order they subscribed.
class EventBus : public QObject {
    Q_OBJECT
  public:
    using Listener = std::function<void()>;

    // `owner` ends the subscription when it is destroyed.
    template <class E>
    void on(QObject* owner, Listener fn) {
        subscribe(std::type_index(typeid(E)), owner, std::move(fn));
    }
    template <class E>
    void fire(const E& = E{}) {
        post(std::type_index(typeid(E)));
    }

    int listenerCount(std::type_index type) const;

  private:
    struct Entry {
        QPointer<QObject> owner;
        Listener fn;
    };
    void subscribe(std::type_index type, QObject* owner, Listener fn);
    void post(std::type_index type);

    std::unordered_map<std::type_index, std::vector<Entry>> m_listeners;
};
