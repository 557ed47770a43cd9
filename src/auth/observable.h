#pragma once

#include <QList>

#include <functional>
#include <utility>

namespace velumo {

/** A value with listeners. Assigning a value equal to the current one does nothing; assigning a
 *  different one stores it and then calls every listener synchronously, in the order they were added,
 *  before set() returns. A listener may add or remove listeners (itself included) while it runs; one
 *  removed during a round is not called later in that round.
 *
 *  Not thread-safe: the redirect handling touches these values on the UI thread only. */
template <typename T> class Observable {
public:
    using Listener = std::function<void(const T &)>;
    using ListenerId = int;

    explicit Observable(T initial = T()) : m_value(std::move(initial)) {}
    Observable(const Observable &) = delete;
    Observable &operator=(const Observable &) = delete;

    [[nodiscard]] const T &value() const { return m_value; }

    void set(T value)
    {
        if (value == m_value)
            return;
        m_value = std::move(value);
        const QList<ListenerId> round = ids();
        for (const ListenerId id : round) {
            Listener listener = find(id); // a copy: the listener may remove itself while it runs
            if (listener)
                listener(m_value);
        }
    }

    ListenerId addListener(Listener listener)
    {
        const ListenerId id = m_nextId++;
        m_listeners.append({id, std::move(listener)});
        return id;
    }

    void removeListener(ListenerId id)
    {
        for (qsizetype i = 0; i < m_listeners.size(); ++i) {
            if (m_listeners[i].first == id) {
                m_listeners.removeAt(i);
                return;
            }
        }
    }

    [[nodiscard]] qsizetype listenerCount() const { return m_listeners.size(); }

    /** Back to the start: the value given and no listeners (tests). */
    void reset(T value = T())
    {
        m_value = std::move(value);
        m_listeners.clear();
    }

private:
    [[nodiscard]] QList<ListenerId> ids() const
    {
        QList<ListenerId> result;
        result.reserve(m_listeners.size());
        for (const auto &entry : m_listeners)
            result.append(entry.first);
        return result;
    }
    [[nodiscard]] Listener find(ListenerId id) const
    {
        for (const auto &entry : m_listeners)
            if (entry.first == id)
                return entry.second;
        return {};
    }

    T m_value;
    QList<std::pair<ListenerId, Listener>> m_listeners;
    ListenerId m_nextId = 1;
};

} // namespace velumo
