#pragma once

#include <string>

// Part of the host library's interface: visible outside it.
#pragma GCC visibility push(default)
namespace host {

class ModalDialog;

// What shows a modal dialog to the user and turns the user's actions into
// calls on its controls.
class DialogFrontEnd {
public:
    DialogFrontEnd() = default;
    DialogFrontEnd(const DialogFrontEnd&) = delete;
    DialogFrontEnd& operator=(const DialogFrontEnd&) = delete;
    virtual ~DialogFrontEnd() = default;

    // Shows the dialog and runs it until it ends. A front-end that can no
    // longer reach the user returns without ending it; the dialog then counts
    // as cancelled.
    virtual void runModal(ModalDialog& dialog) = 0;
    // Shows the dialog's help text until the user dismisses it.
    virtual void showHelp(const ModalDialog& dialog, const std::string& text) = 0;
};

}  // namespace host
#pragma GCC visibility pop
