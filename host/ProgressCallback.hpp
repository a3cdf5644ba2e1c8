#pragma once

#include <cstdint>

// Part of the host library's interface: visible outside it.
#pragma GCC visibility push(default)
namespace host {

// Called with the caller's data and a percentage; returning true cancels.
using ProgressCallback = bool (*)(void* callerData, std::uint32_t percent);

}  // namespace host
#pragma GCC visibility pop
