#pragma once

#include <cstdint>

#include "Control.hpp"

namespace host {

// A captioned line that groups the controls below it.
class FrameControl : public Control {
public:
    FrameControl(ModalDialog& dialog, std::uint16_t localId)
        : Control(dialog, ControlKind::Frame, localId) {}
    ~FrameControl() override;
};

}  // namespace host
