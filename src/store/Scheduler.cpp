/*
 * Runs each delayed task on its own single-shot timer, tagged with a handle by which cancel finds
 * it among the context object's children.
 */
#include "store/Scheduler.h"

#include <QTimer>
#include <QVariant>

#include <cmath>

namespace varno {

namespace {
const char *const kHandleProperty = "varnoHandle";
}

QtScheduler::QtScheduler()
    : context_(std::make_unique<QObject>())
{
}

QtScheduler::~QtScheduler() = default;

Scheduler::Handle QtScheduler::after(double seconds, std::function<void()> task)
{
    const Handle handle = ++next_;
    auto *timer = new QTimer(context_.get());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setProperty(kHandleProperty, QVariant::fromValue(handle));
    QObject::connect(timer, &QTimer::timeout, timer, [timer, task = std::move(task)] {
        // Deletion waits for the event loop, so it does not destroy the lambda while its task
        // runs.
        timer->deleteLater();
        task();
    });
    // Negative delays become 0, and 2.6 seconds becomes 2600 ms.
    timer->start(static_cast<int>(std::llround(std::max(0.0, seconds) * 1000.0)));
    return handle;
}

void QtScheduler::cancel(Handle handle)
{
    if (handle == 0)
        return;
    for (QTimer *timer : context_->findChildren<QTimer *>(Qt::FindDirectChildrenOnly)) {
        if (timer->property(kHandleProperty).value<Handle>() == handle) {
            timer->stop();
            timer->deleteLater();
            return;
        }
    }
}

} // namespace varno
