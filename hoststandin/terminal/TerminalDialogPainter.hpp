#pragma once

#include <string>

namespace host {

class Control;
class ModalDialog;

struct TerminalSize {
    int rows = 24;
    int columns = 80;
};

// The escape sequences that draw a screen, and whether it shows the dialog
// (false: the terminal is too small, and the screen says so).
struct PaintedScreen {
    std::string text;
    bool showsDialog = true;
};

// Draws a dialog on a terminal: a box with the title in its top border, the
// controls at their positions, the focused control in reverse video; laid
// out for the terminal's size and never drawn beyond it. A terminal too
// small for the dialog gets a message saying how large it must be. Text is
// taken as UTF-8, one column a character.
PaintedScreen paintDialog(const ModalDialog& dialog, const Control* focused, TerminalSize size);

// The dialog's help text in a box of its own, with a hint that any key goes
// back to the dialog; cut at the terminal's edges.
std::string paintHelp(const ModalDialog& dialog, const std::string& text, TerminalSize size);

}  // namespace host
