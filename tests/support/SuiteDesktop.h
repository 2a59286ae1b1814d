#pragma once
// One window manager for a whole suite of X11 cases: focus, activation and stacking as a desktop
// gives them, started once rather than for each case.

#include "support/Desktop.h"

#include <gtest/gtest.h>

namespace testdesk {

template<class Base = ::testing::Test>
class OnOneDesktop : public Base {
protected:
    static void SetUpTestSuite()
    {
        desktop = new Desktop();
        ASSERT_TRUE(desktop->startWindowManager());
    }
    static void TearDownTestSuite()
    {
        delete desktop;
        desktop = nullptr;
    }

    inline static Desktop *desktop = nullptr;
};

} // namespace testdesk
