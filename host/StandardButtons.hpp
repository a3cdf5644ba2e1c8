#pragma once

#include <cstdint>

#include "PushButton.hpp"

// Part of the host library's interface: visible outside it.
#pragma GCC visibility push(default)
namespace host {

// The toolkit's standard buttons; each acts on its dialog unless a click
// handler takes its place.

// Ends the dialog with kDialogResultOk.
class OkButton : public PushButton {
public:
    OkButton(ModalDialog& dialog, std::uint16_t localId)
        : PushButton(dialog, ControlKind::OkButton, localId) {}

protected:
    void defaultClick() override;
};

// Ends the dialog with kDialogResultCancel.
class CancelButton : public PushButton {
public:
    CancelButton(ModalDialog& dialog, std::uint16_t localId)
        : PushButton(dialog, ControlKind::CancelButton, localId) {}

protected:
    void defaultClick() override;
};

// Shows the dialog's help text.
class HelpButton : public PushButton {
public:
    HelpButton(ModalDialog& dialog, std::uint16_t localId)
        : PushButton(dialog, ControlKind::HelpButton, localId) {}

protected:
    void defaultClick() override;
};

}  // namespace host
#pragma GCC visibility pop
