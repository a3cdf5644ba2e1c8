/*
 * Looks the control up in its dialog's resource before attaching it, so a look-up that throws
 * leaves no pointer to a half-built control behind.
 */
#include "Control.hpp"

#include "ModalDialog.hpp"

namespace host {

Control::Control(ModalDialog& dialog, ControlKind kind, std::uint16_t localId)
    : dialog_(dialog), kind_(kind), localId_(localId) {
    const ControlResource& resource = dialog.controlResource(kind, localId);
    caption_ = resource.caption;
    layout_ = resource.layout;
    dialog_.attach(*this);
}

Control::~Control() {
    dialog_.detach(*this);
}

}  // namespace host
