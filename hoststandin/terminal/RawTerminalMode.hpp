#pragma once

namespace host {

// Puts a terminal into raw mode on an alternate screen for as long as it
// lives, and restores the terminal as it was when it goes, when the process
// is interrupted or terminated by a signal too. Ctrl-C still interrupts; the
// suspend character is disabled, since a stopped program would leave the
// terminal raw. One terminal at a time can be raw this way.
class RawTerminalMode {
public:
    explicit RawTerminalMode(int terminal);
    RawTerminalMode(const RawTerminalMode&) = delete;
    RawTerminalMode& operator=(const RawTerminalMode&) = delete;
    ~RawTerminalMode();

    // False when the terminal could not be switched (not a terminal, or one
    // is raw already), and once a signal has given the terminal back.
    bool isActive() const;

private:
    bool active_ = false;
};

}  // namespace host
