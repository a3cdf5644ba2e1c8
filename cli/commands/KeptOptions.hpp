#pragma once

#include "FilterData.hpp"

namespace cli {

// Whether the host keeps exactly these values under the filter's
// configuration path, as read back from the kept options. The option store
// keeps what a dialog confirmed when it ends and reports a failure only on
// standard error, so reading back is how the program learns the outcome.
bool optionsAreKept(const host::FilterData& options);

}  // namespace cli
