#pragma once

#include <QHash>
#include <QMutex>
#include <QtGlobal>

#include <functional>

// Values made from a key and kept for the process, up to a total cost (each
// value's cost as the maker states it): when the next value would pass that
// total, everything kept is dropped and collecting starts again. Safe from
// any thread; a value is made outside the lock, so two threads asking for a
// new key at once may both make it, and the second one is kept.
template <typename Key, typename Value>
class KeptValues
{
public:
    explicit KeptValues(qsizetype maximumCost) : m_maximumCost(maximumCost) {}

    Value value(const Key &key, const std::function<Value()> &make, const std::function<qsizetype(const Value &)> &cost)
    {
        {
            const QMutexLocker lock(&m_mutex);
            if (const auto found = m_kept.constFind(key); found != m_kept.constEnd())
                return *found;
        }
        Value made = make();
        const qsizetype madeCost = cost(made);
        const QMutexLocker lock(&m_mutex);
        if (m_cost + madeCost > m_maximumCost) {
            m_kept.clear();
            m_cost = 0;
        }
        m_kept.insert(key, made);
        m_cost += madeCost;
        return made;
    }

private:
    const qsizetype m_maximumCost;
    QMutex m_mutex;
    QHash<Key, Value> m_kept;
    qsizetype m_cost = 0;
};
