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

// Replaces "이 Mac" by "이 컴퓨터" inside a longer text.
QString localize(const QString &text);

} // namespace varno::platform::words
