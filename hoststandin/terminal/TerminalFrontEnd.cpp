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

constexpr const char* kControllingTerminal = "/dev/tty";

TerminalSize terminalSize(int terminal) {
    winsize window{};
    if (::ioctl(terminal, TIOCGWINSZ, &window) != 0 || window.ws_row == 0 || window.ws_col == 0) {
        return {};
    }
    return TerminalSize{window.ws_row, window.ws_col};
}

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
    return firstCheckBox == order.end() ? 0 : std::size_t(firstCheckBox - order.begin());
}

PushButton* firstButtonOfKind(const ModalDialog& dialog, ControlKind kind) {
    for (Control* control : dialog.controls()) {
        if (control->kind() == kind) return dynamic_cast<PushButton*>(control);
    }
    return nullptr;
}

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

}  // namespace

std::unique_ptr<TerminalFrontEnd> TerminalFrontEnd::openControllingTerminal() {
    UniqueFileDescriptor terminal(::open(kControllingTerminal, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!terminal.isOpen() || ::isatty(terminal.get()) == 0) return nullptr;
    return std::make_unique<TerminalFrontEnd>(std::move(terminal));
}

void TerminalFrontEnd::runModal(ModalDialog& dialog) {
    RawTerminalMode rawMode(terminal_.get());
    if (!rawMode.isActive()) return;
    std::vector<Control*> order = focusOrder(dialog);
    std::size_t focus = initialFocus(order);
    while (!dialog.isEnded() && rawMode.isActive()) {
        Control* focused = order.empty() ? nullptr : order[focus];
        draw(paintDialog(dialog, focused, terminalSize(terminal_.get())));
        switch (readTerminalKey(terminal_.get())) {
            case TerminalKey::Tab:
            case TerminalKey::Down:
            case TerminalKey::Right:
                if (!order.empty()) focus = (focus + 1) % order.size();
                break;
            case TerminalKey::BackTab:
            case TerminalKey::Up:
            case TerminalKey::Left:
                if (!order.empty()) focus = (focus + order.size() - 1) % order.size();
                break;
            case TerminalKey::Space:
                if (auto* checkBox = dynamic_cast<CheckBox*>(focused)) checkBox->toggle();
                break;
            case TerminalKey::Enter:
                pressEnter(dialog, focused);
                break;
            case TerminalKey::Escape:
                if (!pressEscape(dialog)) return;
                break;
            case TerminalKey::Other:
                break;
            case TerminalKey::EndOfInput:
                return;
        }
    }
}

void TerminalFrontEnd::showHelp(const ModalDialog& dialog, const std::string& text) {
    draw(paintHelp(dialog, text, terminalSize(terminal_.get())));
    readTerminalKey(terminal_.get());
}

// A terminal that takes no more output leaves nothing to report to.
void TerminalFrontEnd::draw(const std::string& screen) const {
    writeAll(terminal_.get(), screen.data(), screen.size());
}

}  // namespace host
