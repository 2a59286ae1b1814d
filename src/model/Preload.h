#pragma once
// One value made on a thread of its own while the process starts, and taken once by the code that
// would otherwise make it itself, at the moment it needs it.

#include <QString>

#include <functional>
#include <future>
#include <mutex>
#include <optional>

namespace varno {

template <class T>
class PreloadSlot {
public:
    // Starts `make`, unless a preload runs already (the first one stands); `key` names what it
    // reads, so that a taker of something else does not get it.
    void start(const QString &key, std::function<T()> make)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_result.valid())
            return;
        m_key = key;
        m_result = std::async(std::launch::async, std::move(make));
    }

    // The value, once, waiting for it if needed; nothing when none was started for `key`.
    std::optional<T> take(const QString &key)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_result.valid() || m_key != key)
            return std::nullopt;
        m_key.clear();
        return m_result.get();
    }

    // Waits for a preload still running and hands back what nobody took.
    std::optional<T> finish()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_key.clear();
        if (!m_result.valid())
            return std::nullopt;
        return m_result.get();
    }

private:
    std::mutex m_lock;
    QString m_key;
    std::future<T> m_result;
};

} // namespace varno
