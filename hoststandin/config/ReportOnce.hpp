#pragma once

#include <string>

namespace host {

// Writes the message to standard error the first time it is reported in this
// process; any thread may call it.
void reportOnce(const std::string& message);

}  // namespace host
