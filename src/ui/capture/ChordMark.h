#pragma once
// The capture chord as varno's own window sees it, where the desktop brings the key (GNOME's
// custom binding, KDE's portal). The window sees the chord's modifiers go down and up; the key
// itself the desktop usually keeps (GNOME 43 and KWin 5.27 do), sometimes passes on. Only those
// very modifiers, with nothing between but the chord's key, are its mark: a lone Alt, a layout
// switch (Shift+Alt, seen as Shift and ISO_Next_Group where the keymap switches on it), or a
// window switch (its Tab, or the window losing the keyboard while the modifier is down) is none.
#include <QString>
#include <QtGlobal>

namespace varno::capture {

// The chord's modifiers and key.
struct ChordKeys {
    enum : unsigned { shift = 1, ctrl = 2, alt = 4, super = 8 };
    // 0: not known (a binding the person made by hand): any modifiers with an Alt or a Super
    // among them may be it.
    unsigned mods = 0;
    int key = Qt::Key_Space;
    // From the chord as a person reads it ("Shift+Alt+Space", "Meta+Space", "Ctrl+Super+Space");
    // empty or unreadable: not known.
    static ChordKeys parse(const QString &readable);
    // The modifiers a key of the keyboard may stand for (Shift+Alt gives Meta on common keymaps);
    // 0: not one of a chord's.
    static unsigned modifierOf(int key);
};

// What a run of modifiers ended as.
enum class Mark {
    none, // not the chord
    bare, // the chord's modifiers alone: its key stayed with the desktop (or it was never pressed)
    sure, // the chord's modifiers and its key
};

// Fed every key of the window in order; says at the last modifier's release whether that run
// was the chord. Pure: keys, times and the window's losing the keyboard are all it reads.
struct ChordTrace {
    ChordKeys chord;
    qint64 downAt = -1;      // the run's first modifier went down; -1: none under way
    unsigned down = 0;       // the modifier keys down now, by slot (Alt and Meta share one: Alt
                             // pressed under Shift may come up as Alt)
    unsigned must = 0;       // the modifiers the run's unambiguous keys stood for
    unsigned maybe = 0;      // ... its keys that stand for one of several (Meta)
    bool other = false;      // a modifier none of the chord's, or one of Meta's that the chord lacks
    bool typed = false;      // a key not the chord's came while the modifiers were down
    bool keySeen = false;    // the chord's key came while they were down
    qint64 lastTypedAt = -1; // the window's last key that types, outside a run of modifiers
    qint64 markAt = -1;      // the last mark's time (its first modifier's going down)
    bool crossed = false;    // typing was going on as that mark came

    Mark feed(int key, bool press, bool autoRepeat, qint64 now);
    // The window lost the keyboard (Alt+Tab away): a run under way is no chord.
    void lost();
};

} // namespace varno::capture
