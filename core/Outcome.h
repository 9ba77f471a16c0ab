#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

// How an operation that can fail ended: done (with its result), cancelled by
// the user, or failed with a reason a person can read (German, shown in an
// alert). Every operation of the editor and the desktop reports one of the
// three, so that a failure can never pass for a cancel.
template <typename T = std::monostate>
class Outcome
{
public:
    static Outcome done(T value = T())
    {
        Outcome outcome;
        outcome.m_value = std::move(value);
        return outcome;
    }
    static Outcome cancelled() { return Outcome(); }
    static Outcome failed(QString reason)
    {
        Outcome outcome;
        outcome.m_failed = true;
        outcome.m_reason = std::move(reason);
        return outcome;
    }

    bool isDone() const { return m_value.has_value(); }
    bool isCancelled() const { return !m_value && !m_failed; }
    bool isFailed() const { return m_failed; }

    // Only for a done outcome.
    const T &value() const { return *m_value; }
    T &value() { return *m_value; }
    // Only for a failed outcome.
    const QString &reason() const { return m_reason; }

private:
    Outcome() = default;

    std::optional<T> m_value;
    bool m_failed = false;
    QString m_reason;
};

// An operation without a result of its own.
using Status = Outcome<>;
