#pragma once

#include <cstdint>

#include "Control.hpp"

// Part of the host library's interface: visible outside it.
#pragma GCC visibility push(default)
namespace host {

// A captioned line that groups the controls below it.
class FrameControl : public Control {
public:
    FrameControl(ModalDialog& dialog, std::uint16_t localId)
        : Control(dialog, ControlKind::Frame, localId) {}
    ~FrameControl() override;
};

}  // namespace host
#pragma GCC visibility pop
