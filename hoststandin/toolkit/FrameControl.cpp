#include "FrameControl.hpp"

namespace host {

// Out of line, so that the class's type information lives in the host
// library alone.
FrameControl::~FrameControl() = default;

}  // namespace host
