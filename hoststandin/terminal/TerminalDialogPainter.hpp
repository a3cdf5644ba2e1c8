#pragma once

#include <string>

namespace host {

class Control;
class ModalDialog;

struct TerminalSize {
    int rows = 24;
    int columns = 80;
};

// The escape sequences that draw a dialog on a terminal: a box with the title
// in its top border, the controls at their layout positions, the focused
// control in reverse video. Text is taken as UTF-8, one column a character.
std::string paintDialog(const ModalDialog& dialog, const Control* focused, TerminalSize size);

// The dialog's help text in a box of its own, with a hint that any key goes
// back to the dialog.
std::string paintHelp(const ModalDialog& dialog, const std::string& text, TerminalSize size);

}  // namespace host
