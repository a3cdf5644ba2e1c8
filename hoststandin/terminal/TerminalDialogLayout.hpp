#pragma once

#include <optional>
#include <string>
#include <vector>

#include "TerminalDialogPainter.hpp"

namespace host {

class Control;
class ModalDialog;

// Where one control is drawn, in cells from the top left of the box's
// inside, and how many cells its text may take.
struct ControlPlacement {
    const Control* control = nullptr;
    int row = 0;
    int column = 0;
    int width = 0;
};

// A dialog fitted to a terminal: the size of the box's inside and every
// control that is shown.
struct TerminalDialogLayout {
    int innerWidth = 0;
    int innerHeight = 0;
    std::vector<ControlPlacement> placements;
};

// The smallest terminal a dialog can be fitted to.
struct MinimumTerminalSize {
    int rows = 0;
    int columns = 0;
};

// The dialog as its resource lays it out when that fits the terminal.
// Otherwise it is narrowed: frame rows go (they only decorate), buttons
// that would run past the edge are packed side by side, and longer texts
// are cut at the edge. Nothing when even that does not fit; every control
// that takes the focus is shown whenever a layout is returned.
std::optional<TerminalDialogLayout> fitDialog(const ModalDialog& dialog, TerminalSize size);

MinimumTerminalSize minimumTerminalSize(const ModalDialog& dialog);

// What a control shows: "[x] Caption", "[ OK ]", "-- Frame ----".
std::string controlText(const Control& control, int frameWidth);

// Text as UTF-8, one column a character.
int displayWidth(const std::string& text);
// The first `width` characters of the text.
std::string clippedText(const std::string& text, int width);

}  // namespace host
