#pragma once

#include "ui/parts/TeamFlowUi.h"

namespace varno::account {

inline team::TeamSync::Ui teamUi(UIState &ui)
{
    return teamFlowUi(ui);
}

} // namespace varno::account
