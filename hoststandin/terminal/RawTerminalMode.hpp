#pragma once

namespace host {

// Puts a terminal into raw mode on an alternate screen for as long as it
// lives, and restores the terminal as it was when it goes, when the process
// is interrupted or terminated by a signal too. Ctrl-C still interrupts.
// Ctrl-Z (SIGTSTP) gives the terminal back before the process stops, and
// continuing (SIGCONT) makes it raw again; that and a resize (SIGWINCH) ask
// for a redraw, and interrupt a read waiting for a key. One terminal at a
// time can be raw this way.
class RawTerminalMode {
public:
    explicit RawTerminalMode(int terminal);
    RawTerminalMode(const RawTerminalMode&) = delete;
    RawTerminalMode& operator=(const RawTerminalMode&) = delete;
    ~RawTerminalMode();

    // False when the terminal could not be switched (not a terminal, or one
    // is raw already), and once a signal has given the terminal back.
    bool isActive() const;

    // Whether the screen must be drawn again (the terminal was resized, or
    // the process continued after a stop) since the last call.
    static bool takeRedrawRequest();
    // Readable once a signal has been caught while raw mode is active; -1
    // when there is none. For waiting on keys and signals at once.
    static int wakeDescriptor();

private:
    bool active_ = false;
};

}  // namespace host
