/*
 * Runs a dialog on the controlling terminal as a loop that paints, waits for one key and acts on
 * it, until the dialog has ended, input stops or raw mode is lost. The focus is an index into the
 * list of focusable controls and lives only as long as runModal; what the user chooses goes
 * straight into the dialog's controls. runModal holds raw mode for its whole run. showHelp sets up
 * none itself and counts on being called while runModal has it active.
 */
#include "TerminalFrontEnd.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "CheckBox.hpp"
#include "FileIo.hpp"
#include "ModalDialog.hpp"
#include "PushButton.hpp"
#include "RawTerminalMode.hpp"
#include "TerminalDialogPainter.hpp"
#include "TerminalKeys.hpp"

namespace host {
namespace {

// Names the terminal itself, so dialogs work even when standard input or output is redirected.
constexpr const char* kControllingTerminal = "/dev/tty";

TerminalSize terminalSize(int terminal) {
    winsize window{};
    // A terminal may report zero rows or columns when its size is unknown; that is treated like a
    // failed call and gives the default of 24 by 80.
    if (::ioctl(terminal, TIOCGWINSZ, &window) != 0 || window.ws_row == 0 || window.ws_col == 0) {
        return {};
    }
    return TerminalSize{window.ws_row, window.ws_col};
}

// Tab order is the order in which the dialog lists its controls. The pointers stay owned
// elsewhere.
std::vector<Control*> focusOrder(const ModalDialog& dialog) {
    std::vector<Control*> order;
    std::copy_if(dialog.controls().begin(), dialog.controls().end(), std::back_inserter(order),
                 [](const Control* control) { return control->takesFocus(); });
    return order;
}

std::size_t initialFocus(const std::vector<Control*>& order) {
    auto firstCheckBox = std::find_if(order.begin(), order.end(), [](const Control* control) {
        return control->kind() == ControlKind::CheckBox;
    });
    // The fallback 0 is an index only if the list has entries, so callers check for an empty list
    // before using it.
    return firstCheckBox == order.end() ? 0 : std::size_t(firstCheckBox - order.begin());
}

PushButton* firstButtonOfKind(const ModalDialog& dialog, ControlKind kind) {
    for (Control* control : dialog.controls()) {
        // Only the first control of the kind is looked at; the result is null if that one is not a
        // PushButton.
        if (control->kind() == kind) return dynamic_cast<PushButton*>(control);
    }
    return nullptr;
}

// A focused button is clicked whatever its kind. From another control Enter goes to the OK button,
// and does nothing in a dialog without one.
void pressEnter(ModalDialog& dialog, Control* focused) {
    if (auto* button = dynamic_cast<PushButton*>(focused)) {
        button->click();
    } else if (PushButton* ok = firstButtonOfKind(dialog, ControlKind::OkButton)) {
        ok->click();
    }
}

// False when the dialog is closed without a button: Esc on a dialog with no
// Cancel button.
bool pressEscape(ModalDialog& dialog) {
    PushButton* cancel = firstButtonOfKind(dialog, ControlKind::CancelButton);
    if (cancel == nullptr) return false;
    cancel->click();
    return true;
}

// The focus after the key: moved by Tab, Shift-Tab and the arrows, kept by
// Space (which toggles a focused check box) and Enter (which presses).
std::size_t actOnKey(ModalDialog& dialog, const std::vector<Control*>& order, std::size_t focus,
                     TerminalKey key) {
    // Guards both the indexing below and the remainders, which would divide by zero.
    if (order.empty()) return focus;
    Control* focused = order[focus];
    switch (key) {
        case TerminalKey::Tab:
        case TerminalKey::Down:
        case TerminalKey::Right:
            return (focus + 1) % order.size();
        case TerminalKey::BackTab:
        case TerminalKey::Up:
        case TerminalKey::Left:
            // The size is added first because the index is unsigned and 0 - 1 would wrap: with 4
            // controls, focus 0 gives (0 + 4 - 1) % 4 = 3.
            return (focus + order.size() - 1) % order.size();
        case TerminalKey::Space:
            // The cast gives null on a button, so Space leaves buttons alone.
            if (auto* checkBox = dynamic_cast<CheckBox*>(focused)) checkBox->toggle();
            return focus;
        case TerminalKey::Enter:
            pressEnter(dialog, focused);
            return focus;
        default:
            return focus;
    }
}

}  // namespace

std::unique_ptr<TerminalFrontEnd> TerminalFrontEnd::openControllingTerminal() {
    UniqueFileDescriptor terminal(::open(kControllingTerminal, O_RDWR | O_NOCTTY | O_CLOEXEC));
    // On the null return the descriptor's owner closes it if it was opened.
    if (!terminal.isOpen() || ::isatty(terminal.get()) == 0) return nullptr;
    return std::make_unique<TerminalFrontEnd>(std::move(terminal));
}

void TerminalFrontEnd::runModal(ModalDialog& dialog) {
    // Declared first, so that each return below gives the terminal back through its destructor.
    RawTerminalMode rawMode(terminal_.get());
    // Returns with the dialog not ended, as do the returns in the loop; callers can tell by
    // isEnded().
    if (!rawMode.isActive()) return;
    std::vector<Control*> order = focusOrder(dialog);
    std::size_t focus = initialFocus(order);
    // Raw mode is checked on each turn because a signal handler can give the terminal back in the
    // middle of the loop; painting after that would draw over the shell's screen.
    while (!dialog.isEnded() && rawMode.isActive()) {
        Control* focused = order.empty() ? nullptr : order[focus];
        // The size is asked for anew on each turn, so after a resize it is enough to go round the
        // loop again.
        const PaintedScreen screen = paintDialog(dialog, focused, terminalSize(terminal_.get()));
        draw(screen.text);
        const TerminalKey key = readTerminalKey(terminal_.get(), RawTerminalMode::wakeDescriptor());
        switch (key) {
            case TerminalKey::Interrupted:
                // A resize or a continue after Ctrl-Z redraws; any other
                // signal is the program being asked to stop.
                if (RawTerminalMode::takeRedrawRequest()) break;
                return;
            case TerminalKey::EndOfInput:
                return;
            case TerminalKey::Escape:
                // Handled apart from the other keys, so that Esc works even while the too-small
                // message is showing.
                if (!pressEscape(dialog)) return;
                break;
            default:
                // Keys act only on a dialog the user can see.
                if (screen.showsDialog) focus = actOnKey(dialog, order, focus, key);
                break;
        }
    }
}

void TerminalFrontEnd::showHelp(const ModalDialog& dialog, const std::string& text) {
    // Repaints only after a resize or a continue; a key, the end of input or a stopping signal
    // ends the help. takeRedrawRequest clears the request it reports, so it is asked second, only
    // once the wait was interrupted.
    do {
        draw(paintHelp(dialog, text, terminalSize(terminal_.get())));
    } while (readTerminalKey(terminal_.get(), RawTerminalMode::wakeDescriptor()) ==
                 TerminalKey::Interrupted &&
             RawTerminalMode::takeRedrawRequest());
}

// A terminal that takes no more output leaves nothing to report to.
void TerminalFrontEnd::draw(const std::string& screen) const {
    writeAll(terminal_.get(), screen.data(), screen.size());
}

}  // namespace host
