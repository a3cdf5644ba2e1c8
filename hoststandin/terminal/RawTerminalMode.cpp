#include "RawTerminalMode.hpp"

#include <fcntl.h>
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
// Suspending (Ctrl-Z), continuing (fg) and resizing the terminal.
constexpr int kControlSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr std::size_t kControlSignalCount = std::size(kControlSignals);

// What a signal handler needs to give the terminal back. Written only while
// no raw mode is active (the claim flag serialises that), read by handlers
// only while one is.
struct RawState {
    std::atomic<bool> claimed{false};
    volatile std::sig_atomic_t active = 0;
    volatile std::sig_atomic_t redrawRequested = 0;
    int terminal = -1;
    // Handlers write a byte to the second end, so that a wait for a key on
    // the first ends however close to it the signal came.
    int wakePipe[2] = {-1, -1};
    termios saved{};
    termios raw{};
    struct sigaction previous[kRestoringSignalCount] {};
    struct sigaction previousControl[kControlSignalCount] {};
};

RawState rawState;

// Async-signal-safe: tcsetattr and write only.
void restoreTerminal() {
    writeAll(rawState.terminal, kLeaveScreen, sizeof kLeaveScreen - 1);
    ::tcsetattr(rawState.terminal, TCSAFLUSH, &rawState.saved);
}

void enterRawMode() {
    ::tcsetattr(rawState.terminal, TCSAFLUSH, &rawState.raw);
    writeAll(rawState.terminal, kEnterScreen, sizeof kEnterScreen - 1);
}

void wakeKeyWait() {
    const unsigned char byte = 0;
    if (rawState.wakePipe[1] >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(rawState.wakePipe[1], &byte, 1);
    }
}

void restorePreviousHandlers() {
    for (std::size_t i = 0; i < kRestoringSignalCount; ++i) {
        ::sigaction(kRestoringSignals[i], &rawState.previous[i], nullptr);
    }
    for (std::size_t i = 0; i < kControlSignalCount; ++i) {
        ::sigaction(kControlSignals[i], &rawState.previousControl[i], nullptr);
    }
}

// Ctrl-Z: the shell gets its terminal back as it was, then the process
// stops as it would have without the dialog.
void suspendOnSignal(int signalNumber) {
    if (rawState.active) restoreTerminal();
    struct sigaction ours {};
    struct sigaction stopping {};
    stopping.sa_handler = SIG_DFL;
    sigemptyset(&stopping.sa_mask);
    ::sigaction(signalNumber, &stopping, &ours);
    sigset_t suspending;
    sigemptyset(&suspending);
    sigaddset(&suspending, signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &suspending, nullptr);
    ::raise(signalNumber);
    // Continued, or never stopped: a process group without a shell to
    // continue it ignores the stop. Raw again either way.
    ::sigaction(signalNumber, &ours, nullptr);
    if (rawState.active) {
        enterRawMode();
        rawState.redrawRequested = 1;
        wakeKeyWait();
    }
}

// fg, or any other continue: raw again, and the screen is drawn anew since
// the shell or another program has drawn over it.
void continueOnSignal(int) {
    if (!rawState.active) return;
    enterRawMode();
    rawState.redrawRequested = 1;
    wakeKeyWait();
}

void redrawOnSignal(int) {
    rawState.redrawRequested = 1;
    wakeKeyWait();
}

// Gives the terminal back, then lets the signal do what it did before.
void restoreOnSignal(int signalNumber) {
    wakeKeyWait();
    if (rawState.active) {
        rawState.active = 0;
        restoreTerminal();
    }
    restorePreviousHandlers();
    ::raise(signalNumber);
}

// Called with the signals blocked, once no handler can write any more.
void closeWakePipe() {
    for (int& end : rawState.wakePipe) {
        if (end >= 0) ::close(end);
        end = -1;
    }
}

// Keeps the restoring signals from arriving while the raw state changes.
class SignalBlock {
public:
    SignalBlock() {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (int signalNumber : kRestoringSignals) sigaddset(&blocked, signalNumber);
        for (int signalNumber : kControlSignals) sigaddset(&blocked, signalNumber);
        ::pthread_sigmask(SIG_BLOCK, &blocked, &previousMask_);
    }
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;
    ~SignalBlock() { ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr); }

private:
    sigset_t previousMask_;
};

// Without SA_RESTART, so that a key being waited for gives way to a redraw.
void installHandler(int signalNumber, void (*handler)(int), struct sigaction* previous) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (int blocked : kRestoringSignals) sigaddset(&action.sa_mask, blocked);
    for (int blocked : kControlSignals) sigaddset(&action.sa_mask, blocked);
    ::sigaction(signalNumber, &action, previous);
}

void installHandlers() {
    for (std::size_t i = 0; i < kRestoringSignalCount; ++i) {
        installHandler(kRestoringSignals[i], restoreOnSignal, &rawState.previous[i]);
    }
    void (*const controlHandlers[kControlSignalCount])(int) = {suspendOnSignal, continueOnSignal,
                                                               redrawOnSignal};
    for (std::size_t i = 0; i < kControlSignalCount; ++i) {
        installHandler(kControlSignals[i], controlHandlers[i], &rawState.previousControl[i]);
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
    rawState.raw = rawAttributes(saved);
    rawState.redrawRequested = 0;
    if (::pipe2(rawState.wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        rawState.wakePipe[0] = rawState.wakePipe[1] = -1;
    }
    installHandlers();
    rawState.active = 1;
    if (::tcsetattr(terminal, TCSAFLUSH, &rawState.raw) != 0) {
        rawState.active = 0;
        restorePreviousHandlers();
        closeWakePipe();
        rawState.claimed = false;
        return;
    }
    writeAll(terminal, kEnterScreen, sizeof kEnterScreen - 1);
    active_ = true;
}

bool RawTerminalMode::isActive() const {
    return active_ && rawState.active != 0;
}

int RawTerminalMode::wakeDescriptor() {
    return rawState.wakePipe[0];
}

bool RawTerminalMode::takeRedrawRequest() {
    if (rawState.redrawRequested == 0) return false;
    rawState.redrawRequested = 0;
    return true;
}

RawTerminalMode::~RawTerminalMode() {
    if (!active_) return;
    SignalBlock block;
    rawState.active = 0;
    restoreTerminal();
    restorePreviousHandlers();
    closeWakePipe();
    rawState.claimed = false;
}

}  // namespace host
