#pragma once
// The press rule's clock (a press in the first half second after what lies under a resting
// pointer changed acts on nothing) set to a Hand's while this lives: the hand's clicks "a second
// later" are a second later for the rule too, whatever the machine's clock did meanwhile.
#include "support/Pointer.h"
#include "ui/kit/PointerRest.h"

namespace testpointer {

class HandClock {
public:
    explicit HandClock(const Hand &hand) { varno::kit::setRestClock([&hand] { return qint64(hand.clock()); }); }
    ~HandClock() { varno::kit::setRestClock({}); }
    HandClock(const HandClock &) = delete;
    HandClock &operator=(const HandClock &) = delete;
};

} // namespace testpointer
