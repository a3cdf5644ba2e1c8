#pragma once

#include <cstdint>

#include "Control.hpp"

// Part of the host library's interface: visible outside it.
#pragma GCC visibility push(default)
namespace host {

// A check box; it starts unchecked.
class CheckBox : public Control {
public:
    CheckBox(ModalDialog& dialog, std::uint16_t localId)
        : Control(dialog, ControlKind::CheckBox, localId) {}
    ~CheckBox() override;

    bool isChecked() const { return checked_; }
    void setChecked(bool checked) { checked_ = checked; }
    void toggle() { checked_ = !checked_; }
    bool takesFocus() const override { return true; }

private:
    bool checked_ = false;
};

}  // namespace host
#pragma GCC visibility pop
