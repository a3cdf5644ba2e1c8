#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DialogResource.hpp"

// Part of the host library's interface: visible outside it.
#pragma GCC visibility push(default)
namespace host {

class Control;
class ResourceSet;
class Window;

constexpr std::uint16_t kDialogResultCancel = 0;
constexpr std::uint16_t kDialogResultOk = 1;

// A dialog that holds the user until it ends. Dialogs derive from it, build
// their controls from the same dialog resource and run it with execute().
class ModalDialog {
public:
    ModalDialog(const ModalDialog&) = delete;
    ModalDialog& operator=(const ModalDialog&) = delete;
    virtual ~ModalDialog();

    // Shows the dialog on its parent's front-end until it ends. Returns the
    // result it was ended with; kDialogResultCancel when it was closed any
    // other way or has no parent to be shown on.
    std::uint16_t execute();
    void endDialog(std::uint16_t result);
    bool isEnded() const { return result_.has_value(); }
    // Shows the help text on the front-end the dialog runs on.
    void showHelp() const;

    const std::string& title() const { return title_; }
    int width() const { return width_; }
    int height() const { return height_; }
    const std::string& helpText() const { return helpText_; }
    // The controls in the order they were built.
    const std::vector<Control*>& controls() const { return controls_; }

protected:
    // Throws ResourceError when the set has no dialog of that identifier.
    ModalDialog(Window* parent, const ResourceSet& resources, std::uint16_t dialogId);
    // Ends building from the resource: the dialog no longer refers to its
    // resource set, so the set may close while the dialog lives on.
    void finishLoading() { resource_ = nullptr; }

private:
    friend class Control;
    // Throws ResourceError when the resource has no such control, or
    // std::logic_error once loading is finished.
    const ControlResource& controlResource(ControlKind kind, std::uint16_t localId) const;
    void attach(Control& control);
    void detach(Control& control);

    Window* parent_;
    const DialogResource* resource_;
    std::string title_;
    int width_;
    int height_;
    std::string helpText_;
    std::vector<Control*> controls_;
    std::optional<std::uint16_t> result_;
};

}  // namespace host
#pragma GCC visibility pop
