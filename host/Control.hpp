#pragma once

#include <cstdint>
#include <string>

#include "DialogResource.hpp"

// Part of the host library's interface: visible outside it.
#pragma GCC visibility push(default)
namespace host {

class ModalDialog;

// A control of a modal dialog, built from the dialog's resource by its kind
// and local identifier. It belongs to the dialog while it lives.
class Control {
public:
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    virtual ~Control();

    ControlKind kind() const { return kind_; }
    std::uint16_t localId() const { return localId_; }
    const std::string& caption() const { return caption_; }
    const ControlLayout& layout() const { return layout_; }
    ModalDialog& dialog() const { return dialog_; }
    // Whether the user can move the focus to the control.
    virtual bool takesFocus() const { return false; }

protected:
    // Throws ResourceError when the dialog's resource has no such control.
    Control(ModalDialog& dialog, ControlKind kind, std::uint16_t localId);

private:
    ModalDialog& dialog_;
    ControlKind kind_;
    std::uint16_t localId_;
    std::string caption_;
    ControlLayout layout_;
};

}  // namespace host
#pragma GCC visibility pop
