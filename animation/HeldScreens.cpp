#include "HeldScreens.hpp"

#include <cstddef>

namespace animation {

std::vector<bool> heldScreens(const std::vector<std::int32_t>& delays,
                              const std::vector<bool>& unchanged) {
    std::vector<bool> held(delays.size(), false);
    // The time of the run of unchanged frames from the current one on.
    std::int64_t run = 0;
    for (std::size_t i = delays.size(); i-- > 0;) {
        run = unchanged[i] ? run + delays[i] : 0;
        held[i] = unchanged[i] && i > 0 && !unchanged[i - 1] && run >= kHeldScreenTime;
    }
    return held;
}

}  // namespace animation
