#include "TerminalKeys.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace host {
namespace {

constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kTab = 0x09;
constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kSpace = 0x20;
constexpr unsigned char kControlSequenceIntroducer = '[';
constexpr unsigned char kSingleShiftThree = 'O';
// A lone escape byte has nothing after it within this time; the bytes of an
// escape sequence arrive together.
constexpr int kEscapeSequenceWaitMilliseconds = 50;
constexpr std::size_t kWakeDrainBytes = 64;

// What a read of one byte gave: the byte, a signal, or the end.
struct ReadByte {
    std::optional<unsigned char> byte;
    bool interrupted = false;
};

ReadByte readByte(int terminal) {
    unsigned char byte = 0;
    const ssize_t count = ::read(terminal, &byte, 1);
    if (count == 1) return {byte};
    return {std::nullopt, count < 0 && errno == EINTR};
}

enum class Woken { ByTerminal, ByWake };

// Waits until the terminal has a byte (or has hung up) or the wake
// descriptor has been written to. A signal handler writes there, so a
// signal that arrives just before the wait still ends it.
Woken waitForKeyOrWake(int terminal, int wakeDescriptor) {
    if (wakeDescriptor < 0) return Woken::ByTerminal;
    pollfd waiting[] = {{terminal, POLLIN, 0}, {wakeDescriptor, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(waiting, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || waiting[0].revents != 0) return Woken::ByTerminal;
        if (waiting[1].revents != 0) {
            unsigned char drained[kWakeDrainBytes];
            while (::read(wakeDescriptor, drained, sizeof drained) > 0) {
            }
            return Woken::ByWake;
        }
    }
}

bool moreBytesWaiting(int terminal) {
    pollfd waiting{terminal, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&waiting, 1, kEscapeSequenceWaitMilliseconds);
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (waiting.revents & POLLIN) != 0;
}

TerminalKey keyOfFinalByte(unsigned char finalByte) {
    switch (finalByte) {
        case 'A':
            return TerminalKey::Up;
        case 'B':
            return TerminalKey::Down;
        case 'C':
            return TerminalKey::Right;
        case 'D':
            return TerminalKey::Left;
        case 'Z':
            return TerminalKey::BackTab;
        default:
            return TerminalKey::Other;
    }
}

// After ESC: "[" or "O", parameter bytes, then one final byte 0x40..0x7E.
TerminalKey readEscapeSequence(int terminal) {
    if (!moreBytesWaiting(terminal)) return TerminalKey::Escape;
    const ReadByte introducer = readByte(terminal);
    if (!introducer.byte)
        return introducer.interrupted ? TerminalKey::Interrupted : TerminalKey::EndOfInput;
    if (*introducer.byte != kControlSequenceIntroducer && *introducer.byte != kSingleShiftThree) {
        return TerminalKey::Other;
    }
    for (;;) {
        const ReadByte next = readByte(terminal);
        if (!next.byte)
            return next.interrupted ? TerminalKey::Interrupted : TerminalKey::EndOfInput;
        if (*next.byte >= 0x40 && *next.byte <= 0x7E) return keyOfFinalByte(*next.byte);
    }
}

}  // namespace

TerminalKey readTerminalKey(int terminal, int wakeDescriptor) {
    if (waitForKeyOrWake(terminal, wakeDescriptor) == Woken::ByWake)
        return TerminalKey::Interrupted;
    const ReadByte read = readByte(terminal);
    if (!read.byte) return read.interrupted ? TerminalKey::Interrupted : TerminalKey::EndOfInput;
    switch (*read.byte) {
        case kEscape:
            return readEscapeSequence(terminal);
        case kTab:
            return TerminalKey::Tab;
        case kCarriageReturn:
        case kLineFeed:
            return TerminalKey::Enter;
        case kSpace:
            return TerminalKey::Space;
        default:
            return TerminalKey::Other;
    }
}

}  // namespace host
