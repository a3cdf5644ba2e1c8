#pragma once

#include <atomic>
#include <cstddef>

namespace cli {

// How far an importer has got through an input, for a progress display on
// another thread: the frames decoded so far and the count the source leads
// one to expect (a clip's duration times its rate), 0 while unknown.
struct FramesDecoded {
    std::atomic<std::size_t> decoded{0};
    std::atomic<std::size_t> expected{0};
};

}  // namespace cli
