#include "platform/CaptureKey.h"

#include <atomic>

namespace varno::platform {

namespace {
std::atomic<bool> g_held{false};
} // namespace

bool hotKeyHeld()
{
    return g_held.load();
}

void setHotKeyHeld(bool held)
{
    g_held.store(held);
}

} // namespace varno::platform
