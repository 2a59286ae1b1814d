#pragma once
// What team sync asks of the window (show the login, the logout, close the flow, go to now),
// mapped onto the navigation state. Team sync never sees a widget.

#include "team/TeamSync.h"

namespace varno {
class UIState;
}

namespace varno::account {

team::TeamSync::Ui teamUi(UIState &ui);

} // namespace varno::account
