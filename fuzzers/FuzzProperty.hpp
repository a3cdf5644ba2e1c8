#pragma once

namespace fuzz {

// Fails the fuzz run with a message: a property the target checks is broken.
[[noreturn]] void fail(const char* what);

}  // namespace fuzz
