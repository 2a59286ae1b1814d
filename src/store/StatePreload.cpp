#include "store/StatePreload.h"

#include "model/Preload.h"
#include "model/StartHeap.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace varno {

namespace {

PreloadSlot<PreloadedState> &slot()
{
    static PreloadSlot<PreloadedState> s;
    return s;
}

// Closed while the decoding waits; opened once, for good.
class Gate {
public:
    explicit Gate(bool open) : m_open(open) {}
    void open()
    {
        {
            std::lock_guard guard(m_lock);
            m_open = true;
        }
        m_changed.notify_all();
    }
    void wait()
    {
        std::unique_lock guard(m_lock);
        m_changed.wait(guard, [this] { return m_open; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open;
};

std::mutex &gateLock()
{
    static std::mutex m;
    return m;
}
std::shared_ptr<Gate> &currentGate()
{
    static std::shared_ptr<Gate> g;
    return g;
}

void openGate()
{
    std::shared_ptr<Gate> gate;
    {
        std::lock_guard guard(gateLock());
        gate = std::move(currentGate());
    }
    if (gate)
        gate->open();
}

PreloadedState readAndDecode(const QString &file, Gate &gate)
{
    PreloadedState out;
    // The file's bytes and this thread's share of the records: tens of megabytes in a large state.
    heap::stretchThisThread(16 << 20);
    QByteArray bytes;
    out.status = fileops::readWhole(file, &bytes, &out.error);
    if (out.status == fileops::ReadStatus::Ok) {
        gate.wait();
        out.decoded = decodeState(bytes);
    }
    return out;
}

} // namespace

StatePreload::StatePreload(const QString &stateFile, Decoding decoding)
{
    auto gate = std::make_shared<Gate>(decoding == Decoding::Now);
    if (decoding == Decoding::WhenReleased) {
        std::lock_guard guard(gateLock());
        if (currentGate()) // a preload holds already, and stands
            return;
        currentGate() = gate;
    }
    slot().start(stateFile, [stateFile, gate] { return readAndDecode(stateFile, *gate); });
}

StatePreload::~StatePreload()
{
    openGate();
    (void)slot().finish();
}

std::optional<PreloadedState> StatePreload::take(const QString &stateFile)
{
    openGate();
    return slot().take(stateFile);
}

void StatePreload::releaseDecoding()
{
    openGate();
}

} // namespace varno
