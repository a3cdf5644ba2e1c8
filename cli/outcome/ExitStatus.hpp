#pragma once

#include <csignal>

namespace cli {

constexpr int kExitSuccess = 0;
// A write failure or an image that GIF cannot hold.
constexpr int kExitFailure = 1;
// Bad usage, or an input that cannot be read or decoded.
constexpr int kExitBadInput = 2;
// The shell's convention for a program ended by a signal.
constexpr int kExitSignalBase = 128;
constexpr int kExitInterrupted = kExitSignalBase + SIGINT;

}  // namespace cli
