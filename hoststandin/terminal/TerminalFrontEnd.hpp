#pragma once

#include <memory>
#include <string>

#include "DialogFrontEnd.hpp"
#include "UniqueFileDescriptor.hpp"

namespace host {

// Shows dialogs on a terminal in raw mode. The focus starts on the first
// check box; Tab, Shift-Tab and the arrow keys move it; Space toggles the
// focused check box; Enter presses the focused button, or OK when a check
// box has the focus; Esc is Cancel. The dialog is laid out for the
// terminal's size and drawn again when the terminal is resized or the
// program continues after Ctrl-Z; on a terminal too small for it only Esc
// acts. The terminal is given back as it was when the dialog ends, however
// it ends, and while the program is stopped.
class TerminalFrontEnd : public DialogFrontEnd {
public:
    // The process's controlling terminal; null when it has none.
    static std::unique_ptr<TerminalFrontEnd> openControllingTerminal();

    explicit TerminalFrontEnd(UniqueFileDescriptor terminal) : terminal_(std::move(terminal)) {}

    void runModal(ModalDialog& dialog) override;
    void showHelp(const ModalDialog& dialog, const std::string& text) override;

private:
    void draw(const std::string& screen) const;

    UniqueFileDescriptor terminal_;
};

}  // namespace host
