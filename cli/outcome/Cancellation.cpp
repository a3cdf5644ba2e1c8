#include "Cancellation.hpp"

#include <atomic>
#include <csignal>

#include "ExitStatus.hpp"

namespace cli {

namespace {

// A closed terminal (SIGHUP) and Ctrl-\ (SIGQUIT) end the program as
// Ctrl-C does, and must not leave partial files behind either.
constexpr int kCancellingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Written by the signal handler, read by every export thread.
std::atomic<std::sig_atomic_t> cancellingSignal{0};
static_assert(std::atomic<std::sig_atomic_t>::is_always_lock_free,
              "the signal handler may only touch a lock-free flag");

extern "C" void requestCancellation(int signalNumber) {
    cancellingSignal.store(signalNumber);
}

// A signal ignored when the program started stays ignored: nohup relies on
// it for SIGHUP, and a shell starting a background job without job control
// for SIGINT and SIGQUIT.
bool ignoredAtStart(int signalNumber) {
    struct sigaction current {};
    return sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void handle(int signalNumber) {
    if (ignoredAtStart(signalNumber)) return;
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
    for (const int signalNumber : kCancellingSignals) handle(signalNumber);
    ignore(SIGPIPE);
    ignore(SIGXFSZ);
}

bool cancellationRequested() {
    return cancellingSignal.load() != 0;
}

int cancellationExitStatus() {
    return kExitSignalBase + cancellingSignal.load();
}

}  // namespace cli
