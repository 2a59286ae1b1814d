#include "platform/CaptureKey.h"

#include <atomic>

namespace varno::platform {

namespace {
std::atomic<bool> g_held{false};
QString g_desktopChord;
} // namespace

bool hotKeyHeld()
{
    return g_held.load();
}

void setHotKeyHeld(bool held)
{
    g_held.store(held);
}

QString desktopCaptureChord()
{
    return g_desktopChord;
}

void setDesktopCaptureChord(const QString &chord)
{
    g_desktopChord = chord;
}

} // namespace varno::platform
