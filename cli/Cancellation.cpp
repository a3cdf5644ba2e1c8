/*
 * Records SIGINT or SIGTERM in an atomic flag that running work polls, so the process ends by its
 * own path; installSignalHandlers() must run before that works.
 */
#include "Cancellation.hpp"

#include <atomic>
#include <csignal>

#include "ExitStatus.hpp"

namespace cli {

namespace {

// Written by the signal handler, read by every export thread.
std::atomic<std::sig_atomic_t> cancellingSignal{0};
static_assert(std::atomic<std::sig_atomic_t>::is_always_lock_free,
              "the signal handler may only touch a lock-free flag");

extern "C" void requestCancellation(int signalNumber) {
    cancellingSignal.store(signalNumber);
}

void handle(int signalNumber) {
    struct sigaction action {};
    action.sa_handler = &requestCancellation;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
}

void ignore(int signalNumber) {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
}

}  // namespace

void installSignalHandlers() {
    handle(SIGINT);
    handle(SIGTERM);
    // With these two ignored, writing to a closed pipe or past the file size limit fails with an
    // error instead of killing the process.
    ignore(SIGPIPE);
    ignore(SIGXFSZ);
}

bool cancellationRequested() {
    return cancellingSignal.load() != 0;
}

// Meaningful only once cancellationRequested() is true.
int cancellationExitStatus() {
    return kExitSignalBase + cancellingSignal.load();
}

}  // namespace cli
