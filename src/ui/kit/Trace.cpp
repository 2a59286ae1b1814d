/*
 * Forwards each step to one swappable process-wide sink.
 */
#include "ui/kit/Trace.h"

#include <atomic>

namespace varno::kit {

namespace {
std::atomic<TraceSink> g_sink{nullptr};
} // namespace

void setTrace(TraceSink sink)
{
    g_sink.store(sink, std::memory_order_relaxed);
}

void trace(const char *what, uint32_t arg)
{
    // One load, so a concurrent setTrace cannot null it between test and call.
    if (const TraceSink sink = g_sink.load(std::memory_order_relaxed))
        sink(what, arg);
}

} // namespace varno::kit
