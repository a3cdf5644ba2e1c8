#pragma once

namespace host {

// The keys a terminal dialog answers to.
enum class TerminalKey {
    Tab,
    BackTab,  // Shift-Tab
    Up,
    Down,
    Left,
    Right,
    Space,
    Enter,
    Escape,
    Other,
    Interrupted,  // a signal was caught while waiting
    EndOfInput,   // the terminal hung up or cannot be read
};

// Reads one key from a terminal in raw mode. A lone escape byte is the Escape
// key; escape sequences for the arrow keys and Shift-Tab are decoded, others
// read as Other. The wait ends with Interrupted as soon as the wake
// descriptor (when not -1) becomes readable; what is waiting there is read.
TerminalKey readTerminalKey(int terminal, int wakeDescriptor = -1);

}  // namespace host
