#include "TerminalKeys.hpp"

#include <poll.h>
#include <unistd.h>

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

// A signal that interrupts the wait is the program being asked to stop, as
// when Ctrl-C is caught, so EINTR ends the input like a hang-up does.
std::optional<unsigned char> readByte(int terminal) {
    unsigned char byte = 0;
    if (::read(terminal, &byte, 1) == 1) return byte;
    return std::nullopt;
}

bool moreBytesWaiting(int terminal) {
    pollfd waiting{terminal, POLLIN, 0};
    int ready = ::poll(&waiting, 1, kEscapeSequenceWaitMilliseconds);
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
    std::optional<unsigned char> introducer = readByte(terminal);
    if (!introducer) return TerminalKey::EndOfInput;
    if (*introducer != kControlSequenceIntroducer && *introducer != kSingleShiftThree) {
        return TerminalKey::Other;
    }
    for (;;) {
        std::optional<unsigned char> byte = readByte(terminal);
        if (!byte) return TerminalKey::EndOfInput;
        if (*byte >= 0x40 && *byte <= 0x7E) return keyOfFinalByte(*byte);
    }
}

}  // namespace

TerminalKey readTerminalKey(int terminal) {
    std::optional<unsigned char> byte = readByte(terminal);
    if (!byte) return TerminalKey::EndOfInput;
    switch (*byte) {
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
