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
    EndOfInput,  // the terminal hung up or cannot be read
};

// Reads one key from a terminal in raw mode. A lone escape byte is the Escape
// key; escape sequences for the arrow keys and Shift-Tab are decoded, others
// read as Other. A signal caught while waiting ends the input.
TerminalKey readTerminalKey(int terminal);

}  // namespace host
