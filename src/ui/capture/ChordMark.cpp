/*
 * Reads a chord's text into modifier bits and a key, then judges runs of modifier presses against
 * it. A run opens at the first modifier pressed and closes when the last slot is released; what
 * comes between gathers in ChordTrace's fields, and the verdict falls at that closing release.
 * Keys must therefore be fed in order, with the loss of the keyboard reported through lost().
 */
#include "ui/capture/ChordMark.h"

#include "ui/capture/BurstGuard.h"
#include "ui/capture/StrayKeys.h"

#include <QKeySequence>
#include <QStringList>

#include <utility>

namespace varno::capture {

ChordKeys ChordKeys::parse(const QString &readable)
{
    ChordKeys out;
    const QStringList parts = readable.split(QLatin1Char('+'), Qt::SkipEmptyParts);
    // At least one modifier and a key are needed. Empty parts are skipped, so "Ctrl++" leaves one
    // part and counts as not known.
    if (parts.size() < 2)
        return out;
    unsigned mods = 0;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QString p = parts.at(i).trimmed().toLower();
        if (p == QLatin1String("shift"))
            mods |= shift;
        else if (p == QLatin1String("ctrl") || p == QLatin1String("control"))
            mods |= ctrl;
        else if (p == QLatin1String("alt"))
            mods |= alt;
        else if (p == QLatin1String("super") || p == QLatin1String("meta") || p == QLatin1String("win"))
            mods |= super;
        else
            return out;
    }
    const QKeySequence seq(parts.last().trimmed());
    if (mods == 0 || seq.isEmpty())
        return out;
    // Set only once everything has been read, so each early return hands back the defaults, with
    // mods 0, and never half a chord.
    out.mods = mods;
    out.key = seq[0].key();
    return out;
}

unsigned ChordKeys::modifierOf(int key)
{
    switch (key) {
    case Qt::Key_Shift:
        return shift;
    case Qt::Key_Control:
        return ctrl;
    case Qt::Key_Alt:
        return alt;
    case Qt::Key_Meta:
        return alt | super; // Alt under Shift on common keymaps, or the Super key
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return super;
    default:
        return 0;
    }
}

namespace {
// A modifier key's place among those down: a key seen twice going down is down once.
unsigned slotOf(int key)
{
    switch (key) {
    case Qt::Key_Shift:
        return 1;
    case Qt::Key_Control:
        return 2;
    case Qt::Key_Alt:
    case Qt::Key_Meta:
        return 4;
    default:
        return 8; // Super
    }
}
} // namespace

Mark ChordTrace::feed(int key, bool press, bool autoRepeat, qint64 now)
{
    const unsigned mod = ChordKeys::modifierOf(key);
    if (press) {
        if (autoRepeat)
            return Mark::none;
        if (mod) {
            // Only the first modifier clears the run's findings: a stray key spoils the run until
            // all the modifiers are up. lastTypedAt survives, as the crossing test needs it.
            if (downAt < 0) {
                downAt = now;
                down = 0;
                must = maybe = 0;
                other = typed = keySeen = false;
            }
            down |= slotOf(key);
            if (mod == (ChordKeys::alt | ChordKeys::super))
                maybe |= mod;
            else
                must |= mod;
        } else if (downAt >= 0) {
            if (key == chord.key && !keySeen)
                keySeen = true;
            else if (BurstFilter::isModifier(key))
                other = true; // AltGr, a layout switch's own key, an input method's toggle
            else
                typed = true; // a shortcut of the window's, or a switch's Tab: not the desktop's key
        } else if (!BurstFilter::isModifier(key)) {
            lastTypedAt = now;
        }
        return Mark::none;
    }
    if (!mod || autoRepeat || downAt < 0)
        return Mark::none;
    // Shift then Meta gives 1 | 4 = 5; released as Alt and Shift, the shared slot still brings it
    // to 0.
    down &= ~slotOf(key);
    if (down != 0)
        return Mark::none;
    const qint64 at = std::exchange(downAt, -1);
    // For Shift+Alt (mods 5), Shift and Meta give must 1 and maybe 12; 12 & 5 is 4, so covered is
    // 5 and matches. With Ctrl as well, must is 3 and the run fails.
    const unsigned covered = must | (maybe & chord.mods);
    const bool chordsOwn = !other && !typed
                           && (chord.mods == 0 ? ((must | maybe) & (ChordKeys::alt | ChordKeys::super)) != 0
                                               : (must & ~chord.mods) == 0 && (maybe == 0 || (maybe & chord.mods))
                                                     && covered == chord.mods);
    if (!chordsOwn)
        return Mark::none;
    markAt = at;
    // Measured from the run's first press, not from this release, so holding the modifiers long
    // doesn't hide typing just before them.
    crossed = lastTypedAt >= 0 && at - lastTypedAt <= StrayRule::kCrossGapMs;
    return keySeen ? Mark::sure : Mark::bare;
}

void ChordTrace::lost()
{
    // Releases that still arrive are ignored while this is -1, and the next modifier press starts
    // a fresh run.
    downAt = -1;
    down = 0;
}

} // namespace varno::capture
