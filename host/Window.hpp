#pragma once

namespace host {

class DialogFrontEnd;

// A host window that can parent modal dialogs. In this host a window is the
// front-end that shows dialogs to the user: a terminal or a test script.
class Window {
public:
    explicit Window(DialogFrontEnd& frontEnd) : frontEnd_(frontEnd) {}
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    DialogFrontEnd& frontEnd() const { return frontEnd_; }

private:
    DialogFrontEnd& frontEnd_;
};

}  // namespace host
