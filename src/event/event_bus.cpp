/*
 * Keeps listeners per event type and delivers a posted event from a zero-length timer, to the
 * listeners present when it fires.
 */
#include "event/event_bus.h"

#include <QTimer>

void EventBus::subscribe(std::type_index type, QObject* owner, Listener fn) {
    m_listeners[type].push_back(Entry{QPointer<QObject>(owner), std::move(fn)});
}

void EventBus::post(std::type_index type) {
    QTimer::singleShot(0, this, [this, type] {
        auto it = m_listeners.find(type);
        if (it == m_listeners.end()) return;
        auto& list = it->second;
        std::erase_if(list, [](const Entry& e) { return e.owner.isNull(); });
        // A listener may subscribe more; deliver to those present now.
        const std::vector<Entry> snapshot = list;
        for (const Entry& e : snapshot) {
            // Checked again because an earlier listener in this round may have destroyed this
            // owner.
            if (!e.owner.isNull()) e.fn();
        }
    });
}

// Entries with a destroyed owner are skipped, as they stay stored until the next delivery of this
// type.
int EventBus::listenerCount(std::type_index type) const {
    auto it = m_listeners.find(type);
    if (it == m_listeners.end()) return 0;
    int n = 0;
    for (const auto& e : it->second) n += e.owner.isNull() ? 0 : 1;
    return n;
}
