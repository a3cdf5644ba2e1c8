#include "CheckBox.hpp"

namespace host {

// Out of line, so that the class's type information lives in the host
// library alone and front-ends recognise check boxes a module built.
CheckBox::~CheckBox() = default;

}  // namespace host
