#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "Control.hpp"

// Part of the host library's interface: visible outside it.
#pragma GCC visibility push(default)
namespace host {

// A push button. A click runs the click handler when one is set, else the
// button kind's own action (none for a plain push button).
class PushButton : public Control {
public:
    using ClickHandler = std::function<void()>;

    PushButton(ModalDialog& dialog, std::uint16_t localId)
        : PushButton(dialog, ControlKind::PushButton, localId) {}
    ~PushButton() override;

    void setClickHandler(ClickHandler handler) { clickHandler_ = std::move(handler); }
    void click();
    bool takesFocus() const override { return true; }

protected:
    PushButton(ModalDialog& dialog, ControlKind kind, std::uint16_t localId)
        : Control(dialog, kind, localId) {}
    virtual void defaultClick() {}

private:
    ClickHandler clickHandler_;
};

}  // namespace host
#pragma GCC visibility pop
