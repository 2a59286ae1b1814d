/*
 * Holds what the session knows about the capture key in process-wide variables, written through
 * the setters and read by whoever words the explanation. Only the gap is atomic; hotKeyHeld and
 * setHotKeyHeld are a yes-or-no view of that same value.
 */
#include "platform/CaptureKey.h"

#include <QStandardPaths>

#include <atomic>
#include <chrono>

namespace varno::platform {

namespace {
std::atomic<KeyGap> g_gap{KeyGap::none};
QString g_desktopChord;
QString g_holder;
std::optional<uint32_t> g_showingDeadline;
} // namespace

void setShowingDeadline(std::optional<uint32_t> monotonicMs)
{
    g_showingDeadline = monotonicMs;
}

bool showingLate()
{
    if (!g_showingDeadline)
        return false;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count();
    // Subtracting in 32 bits and reading the result as signed survives the clock's wrap: deadline
    // 0xfffffff0 and now 0x10 give 32, which is late. The exact deadline is still in time.
    return int32_t(uint32_t(now) - *g_showingDeadline) > 0;
}

KeyGap captureKeyGap()
{
    return g_gap.load();
}

void setCaptureKeyGap(KeyGap gap)
{
    g_gap.store(gap);
}

bool hotKeyHeld()
{
    return captureKeyGap() != KeyGap::none;
}

void setHotKeyHeld(bool held)
{
    setCaptureKeyGap(held ? KeyGap::heldByOther : KeyGap::none);
}

QString desktopCaptureChord()
{
    return g_desktopChord;
}

void setDesktopCaptureChord(const QString &chord)
{
    g_desktopChord = chord;
}

QString captureKeyHolder()
{
    return g_holder;
}

void setCaptureKeyHolder(const QString &holder)
{
    g_holder = holder;
}

QStringList kdeShortcutSettings()
{
    // Plasma 6, then 5: the shortcuts module alone, else System Settings opened on it.
    const char *const tries[] = {"kcmshell6", "kcmshell5", "systemsettings", "systemsettings5"};
    // Order matters: the first program found wins.
    for (const char *t : tries) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(t));
        if (!program.isEmpty())
            return {program, QStringLiteral("kcm_keys")};
    }
    return {};
}

} // namespace varno::platform
