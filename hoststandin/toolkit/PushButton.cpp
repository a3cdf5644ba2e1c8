#include "PushButton.hpp"

namespace host {

// Out of line, so that the class's type information lives in the host
// library alone and front-ends recognise buttons a module built.
PushButton::~PushButton() = default;

void PushButton::click() {
    if (clickHandler_) {
        clickHandler_();
    } else {
        defaultClick();
    }
}

}  // namespace host
