#include "RawTerminalMode.hpp"

#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>

#include "FileIo.hpp"

namespace host {
namespace {

// Alternate screen on, cursor hidden; and back.
constexpr char kEnterScreen[] = "\x1b[?1049h\x1b[?25l";
constexpr char kLeaveScreen[] = "\x1b[?25h\x1b[?1049l";

constexpr int kRestoringSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::size_t kRestoringSignalCount = std::size(kRestoringSignals);

// What a signal handler needs to give the terminal back. Written only while
// no raw mode is active (the claim flag serialises that), read by handlers
// only while one is.
struct RawState {
    std::atomic<bool> claimed{false};
    volatile std::sig_atomic_t active = 0;
    int terminal = -1;
    termios saved{};
    struct sigaction previous[kRestoringSignalCount] {};
};

RawState rawState;

// Async-signal-safe: tcsetattr and write only.
void restoreTerminal() {
    writeAll(rawState.terminal, kLeaveScreen, sizeof kLeaveScreen - 1);
    ::tcsetattr(rawState.terminal, TCSAFLUSH, &rawState.saved);
}

void restorePreviousHandlers() {
    for (std::size_t i = 0; i < kRestoringSignalCount; ++i) {
        ::sigaction(kRestoringSignals[i], &rawState.previous[i], nullptr);
    }
}

// Gives the terminal back, then lets the signal do what it did before.
void restoreOnSignal(int signalNumber) {
    if (rawState.active) {
        rawState.active = 0;
        restoreTerminal();
    }
    restorePreviousHandlers();
    ::raise(signalNumber);
}

// Keeps the restoring signals from arriving while the raw state changes.
class SignalBlock {
public:
    SignalBlock() {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (int signalNumber : kRestoringSignals) sigaddset(&blocked, signalNumber);
        ::pthread_sigmask(SIG_BLOCK, &blocked, &previousMask_);
    }
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;
    ~SignalBlock() { ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr); }

private:
    sigset_t previousMask_;
};

void installHandlers() {
    struct sigaction action {};
    action.sa_handler = restoreOnSignal;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kRestoringSignals) sigaddset(&action.sa_mask, signalNumber);
    for (std::size_t i = 0; i < kRestoringSignalCount; ++i) {
        ::sigaction(kRestoringSignals[i], &action, &rawState.previous[i]);
    }
}

termios rawAttributes(termios attributes) {
    attributes.c_iflag &=
        ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    attributes.c_oflag &= ~tcflag_t(OPOST);
    attributes.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | IEXTEN);
    attributes.c_lflag |= ISIG;
    attributes.c_cflag = (attributes.c_cflag & ~tcflag_t(CSIZE | PARENB)) | CS8;
    attributes.c_cc[VMIN] = 1;
    attributes.c_cc[VTIME] = 0;
    attributes.c_cc[VSUSP] = _POSIX_VDISABLE;
    return attributes;
}

}  // namespace

RawTerminalMode::RawTerminalMode(int terminal) {
    if (rawState.claimed.exchange(true)) return;
    termios saved{};
    if (::isatty(terminal) == 0 || ::tcgetattr(terminal, &saved) != 0) {
        rawState.claimed = false;
        return;
    }
    SignalBlock block;
    rawState.terminal = terminal;
    rawState.saved = saved;
    installHandlers();
    rawState.active = 1;
    termios raw = rawAttributes(saved);
    if (::tcsetattr(terminal, TCSAFLUSH, &raw) != 0) {
        rawState.active = 0;
        restorePreviousHandlers();
        rawState.claimed = false;
        return;
    }
    writeAll(terminal, kEnterScreen, sizeof kEnterScreen - 1);
    active_ = true;
}

bool RawTerminalMode::isActive() const {
    return active_ && rawState.active != 0;
}

RawTerminalMode::~RawTerminalMode() {
    if (!active_) return;
    SignalBlock block;
    rawState.active = 0;
    restoreTerminal();
    restorePreviousHandlers();
    rawState.claimed = false;
}

}  // namespace host
