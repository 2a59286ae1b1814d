#pragma once

// A team client for a copy that has none (its network module could not be opened): every
// request fails, later and on the main thread as the real client's answers come, with words
// that say why.

#include "team/TeamBackend.h"

#include <memory>

namespace varno::team {

std::unique_ptr<TeamBackend> makeUnavailableBackend();

// What the failures say.
QString unavailableText();

} // namespace varno::team
