#pragma once

#include <QString>

// The few words that differ between desktops. The interface text names the
// computer and the modifier keys; on Linux it says "이 컴퓨터" and Ctrl/Alt.
namespace varno::platform::words {

// "이 컴퓨터": the place where local-only data lives.
QString thisComputer();

// Modifier names as shown in shortcut hints: "Ctrl", "Alt", "Shift".
QString commandKey();
QString optionKey();
QString shiftKey();

// A shortcut hint written with the other desktop's glyphs ("⌘K", "⌥Space",
// "⇧⌘9") in this desktop's words ("Ctrl+K", "Alt+Space", "Shift+Ctrl+9").
// Text without such glyphs comes back unchanged.
QString shortcut(const QString &glyphs);

// How quick capture is opened here, as a key hint: "Alt+Space" while the global key works;
// where another program holds it (platform::hotKeyHeld), the window's "Ctrl+N". The hint
// "⌥Space" given to shortcut() comes out as this too.
QString captureShortcut();
// Why Alt+Space does not open capture here, as one sentence: "다른 프로그램이 Alt+Space를 쓰고
// 있어요." or, on a Wayland session, that the desktop gives the key to no program; empty where
// the key works.
QString captureKeyReason();
// The capture button's help: "담아두기 (Alt + Space)", or with the key that works here.
QString captureHelp();

// Replaces "이 Mac" by "이 컴퓨터" inside a longer text.
QString localize(const QString &text);

// A sentence in this desktop's words: "이 Mac" as in localize; ⌘ and the word command become
// Ctrl; ⌥, 옵션 and the word option become Alt; a glyph joins the key after it with "+"
// ("⌥ Space" → "Alt+Space"); a particle right after a renamed key agrees with how the new
// name is read ("옵션을 누른 채" → "Alt를 누른 채": Alt is 알트, Ctrl 컨트롤).
QString sentence(const QString &text);

// The label of a drawn key cap: "⌘" → "Ctrl", "⌥" → "Alt", "⇧" → "Shift", "␣", "space" and
// "스페이스" → "Space", "↩" → "Enter"; any other label unchanged.
QString keyCap(const QString &label);

} // namespace varno::platform::words
