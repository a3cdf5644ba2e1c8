#pragma once

#include <vector>

#include "HostAnimation.hpp"

namespace cli {

// Makes whole frames show each scene over a cleared screen, as the optimiser
// does: the frame before one that starts a scene restores the background, its
// bitmap grown with transparent pixels to every frame drawn since its own
// scene started, so that nothing of the earlier scene stays visible. A scene
// whose first frame covers all of that with opaque pixels needs no clearing,
// and its frames are left as they are.
void clearBeforeScenes(host::HostAnimation& animation, const std::vector<bool>& startsScene);

}  // namespace cli
