/*
 * Runs a dialog described by a resource. Controls register themselves while they are built and
 * leave when destroyed; execute passes the dialog to the parent window's front end, and endDialog,
 * called meanwhile, sets what execute returns. The resource is kept as a pointer into the resource
 * set, which must therefore still exist when controls are built.
 */
#include "ModalDialog.hpp"

#include <algorithm>
#include <stdexcept>

#include "Control.hpp"
#include "DialogFrontEnd.hpp"
#include "ResourceError.hpp"
#include "ResourceSet.hpp"
#include "Window.hpp"

namespace host {

ModalDialog::ModalDialog(Window* parent, const ResourceSet& resources, std::uint16_t dialogId)
    : parent_(parent), resource_(&resources.dialog(dialogId)) {
    title_ = resource_->title;
    width_ = resource_->width;
    height_ = resource_->height;
    helpText_ = resource_->helpText;
}

ModalDialog::~ModalDialog() = default;

std::uint16_t ModalDialog::execute() {
    // A dialog may run more than once, and endDialog would keep a result left from the run before.
    result_.reset();
    if (parent_ != nullptr) parent_->frontEnd().runModal(*this);
    // Without a parent, or when nothing called endDialog, the answer is Cancel.
    return result_.value_or(kDialogResultCancel);
}

void ModalDialog::endDialog(std::uint16_t result) {
    // The first call decides; later ones in the same run change nothing.
    if (!result_) result_ = result;
}

void ModalDialog::showHelp() const {
    if (parent_ != nullptr) parent_->frontEnd().showHelp(*this, helpText_);
}

const ControlResource& ModalDialog::controlResource(ControlKind kind, std::uint16_t localId) const {
    if (resource_ == nullptr) {
        throw std::logic_error("dialog \"" + title_ + "\": control built after loading");
    }
    const ControlResource* control = resource_->findControl(kind, localId);
    if (control == nullptr) {
        throw ResourceError("dialog \"" + title_ + "\" has no control " + std::to_string(localId) +
                            " of the kind asked for");
    }
    return *control;
}

void ModalDialog::attach(Control& control) {
    controls_.push_back(&control);
}

void ModalDialog::detach(Control& control) {
    controls_.erase(std::remove(controls_.begin(), controls_.end(), &control), controls_.end());
}

}  // namespace host
