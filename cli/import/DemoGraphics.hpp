#pragma once

#include <string>
#include <vector>

#include "Picture.hpp"

namespace cli {

struct DemoGraphic {
    std::string fileName;
    Picture picture;
};

// An opaque photo-like gradient, a transparent logo-like drawing and a short
// animation with transparency and several delays, all drawn in code.
std::vector<DemoGraphic> demoGraphics();

}  // namespace cli
