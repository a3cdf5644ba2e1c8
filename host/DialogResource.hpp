#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Part of the host library's interface: visible outside it.
#pragma GCC visibility push(default)
namespace host {

// The kinds of controls a dialog resource can hold. Local identifiers are
// counted separately for each kind.
enum class ControlKind {
    CheckBox,
    Frame,
    PushButton,
    OkButton,
    CancelButton,
    HelpButton,
};

// Where a control sits in its dialog, in character cells from the top left of
// the dialog's client area.
struct ControlLayout {
    int column = 0;
    int row = 0;
    int width = 0;
};

struct ControlResource {
    ControlKind kind = ControlKind::Frame;
    std::uint16_t localId = 0;
    std::string caption;
    ControlLayout layout;
};

// A dialog as a resource set describes it.
struct DialogResource {
    std::string title;
    int width = 0;   // character cells of the client area
    int height = 0;  // rows of the client area
    std::string helpText;
    std::vector<ControlResource> controls;

    // Null when the dialog has no control of that kind and local identifier.
    const ControlResource* findControl(ControlKind kind, std::uint16_t localId) const {
        for (const ControlResource& control : controls) {
            if (control.kind == kind && control.localId == localId) return &control;
        }
        return nullptr;
    }
};

}  // namespace host
#pragma GCC visibility pop
