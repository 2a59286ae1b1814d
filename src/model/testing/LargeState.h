#pragma once

#include "model/AppState.h"

// A big, realistic state for benchmarks and load tests. Deterministic: the same
// shape gives the same state (ids and dates included). Dates are whole seconds,
// so the state survives a trip through state.json unchanged.
struct LargeStateShape
{
    int folders = 50;
    int cards = 10000;        // spread evenly over the folders (plus 20 in the inbox; the trash stays empty)
    int history = 5000;
    int teams = 5;
    int teamCards = 500;      // per team, over 5 folders
    int noteLines = 4;        // memo lines per card
};

AppState makeLargeState(const LargeStateShape &shape = LargeStateShape());
