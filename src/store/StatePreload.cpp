#include "store/StatePreload.h"

#include "model/Preload.h"
#include "model/StartHeap.h"

#include <future>
#include <mutex>
#include <optional>
#include <utility>

namespace varno {

namespace {

PreloadSlot<PreloadedState> &slot()
{
    static PreloadSlot<PreloadedState> s;
    return s;
}

// The promise of a held preload, kept until something lets its decoding go.
std::mutex &holdLock()
{
    static std::mutex m;
    return m;
}
std::optional<std::promise<void>> &held()
{
    static std::optional<std::promise<void>> p;
    return p;
}

void letGo()
{
    std::optional<std::promise<void>> promise;
    {
        std::lock_guard guard(holdLock());
        promise = std::exchange(held(), std::nullopt);
    }
    if (promise)
        promise->set_value();
}

PreloadedState readAndDecode(const QString &file, const std::shared_future<void> &released)
{
    PreloadedState out;
    // The file's bytes and this thread's share of the records: tens of megabytes in a large state.
    heap::stretchThisThread(16 << 20);
    QByteArray bytes;
    out.status = fileops::readWhole(file, &bytes, &out.error);
    if (out.status == fileops::ReadStatus::Ok) {
        if (released.valid())
            released.wait();
        out.decoded = decodeState(bytes);
    }
    return out;
}

} // namespace

StatePreload::StatePreload(const QString &stateFile, Decoding decoding)
{
    std::shared_future<void> released;
    if (decoding == Decoding::WhenReleased) {
        std::lock_guard guard(holdLock());
        if (held()) // a preload holds already, and stands
            return;
        released = held().emplace().get_future().share();
    }
    slot().start(stateFile, [stateFile, released] { return readAndDecode(stateFile, released); });
}

StatePreload::~StatePreload()
{
    letGo();
    (void)slot().finish();
}

std::optional<PreloadedState> StatePreload::take(const QString &stateFile)
{
    letGo();
    return slot().take(stateFile);
}

void StatePreload::releaseDecoding()
{
    letGo();
}

} // namespace varno
