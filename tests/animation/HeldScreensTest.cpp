// Which frames start holding a screen long enough to draw it again: the
// first of a run of unchanged frames whose delays reach half a second.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "HeldScreens.hpp"

namespace {

struct HeldCase {
    const char* name;
    std::vector<std::int32_t> delays;
    std::vector<bool> unchanged;
    std::vector<bool> held;
};

TEST(HeldScreens, TheFirstUnchangedFrameOfALongRunHolds) {
    const HeldCase cases[] = {
        {"five tenths unchanged after the first frame",
         {10, 10, 10, 10, 10, 10},
         {false, true, true, true, true, true},
         {false, true, false, false, false, false}},
        {"two tenths unchanged are too short",
         {10, 10, 10},
         {false, true, true},
         {false, false, false}},
        {"a long delay with nothing after it to draw again",
         {10, 300},
         {false, false},
         {false, false}},
        {"one long unchanged frame, then a change and a run again",
         {10, 60, 10, 20, 30},
         {false, true, false, true, true},
         {false, true, false, true, false}},
        {"the run's time counts from its own frames only",
         {400, 10, 10},
         {false, true, true},
         {false, false, false}},
    };
    for (const HeldCase& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(animation::heldScreens(test.delays, test.unchanged), test.held);
    }
}

}  // namespace
