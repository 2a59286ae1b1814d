/*
 * Hands out the team-flow callbacks by forwarding to parts::teamFlowUi().
 */
#pragma once

#include "ui/parts/TeamFlowUi.h"

namespace varno::account {

inline team::TeamSync::Ui teamUi(UIState &ui)
{
    return parts::teamFlowUi(ui);
}

} // namespace varno::account
