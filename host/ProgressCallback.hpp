#pragma once

#include <cstdint>

namespace host {

// Called with the caller's data and a percentage; returning true cancels.
using ProgressCallback = bool (*)(void* callerData, std::uint32_t percent);

}  // namespace host
