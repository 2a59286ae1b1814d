#pragma once

// Keys typed into the capture panel while the app could not answer come back as keys (see
// X11KeyHold::setOnTyped). They are made into text the way the person's own typing would have
// been: through the input method the app has (a Korean one composes the syllables), or through
// the keymap alone where none is on. Nothing is shown and no other program hears of them.
#include "platform/X11KeyHold.h"

#include <QString>

#include <functional>
#include <vector>

namespace varno::platform {

// The text the keymap alone makes of the keys (a Backspace takes back the character before it).
QString keymapText(const std::vector<TypedKey> &keys);

// Makes the text of the keys, on the UI thread, and hands it to `done` there (at once without an
// input method, else once the input method has answered them all, or has not in time).
void composeTyped(const std::vector<TypedKey> &keys, std::function<void(const QString &)> done);

} // namespace varno::platform
