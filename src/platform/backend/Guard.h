#pragma once

#include "platform/backend/Result.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace varno::backend::detail {

// A caller's callback bound to its context object: dropped when the context is gone.
template <class T>
struct Guarded {
    QPointer<QObject> context;
    bool hadContext = false;
    Callback<T> done;

    void operator()(Result<T> r) const
    {
        if (hadContext && !context)
            return;
        if (done)
            done(std::move(r));
    }
};

template <class T>
Guarded<T> guard(QObject *context, Callback<T> done)
{
    return Guarded<T>{QPointer<QObject>(context), context != nullptr, std::move(done)};
}

// Delivers a result on a later turn of the event loop: a callback never runs inside the call
// that started it, whatever the path. Dropped when `owner` dies first.
template <class T>
void later(QObject *owner, Guarded<T> g, Result<T> r)
{
    QMetaObject::invokeMethod(
        owner, [g = std::move(g), r = std::move(r)]() mutable { g(std::move(r)); }, Qt::QueuedConnection);
}

} // namespace varno::backend::detail
