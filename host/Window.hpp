#pragma once

// Part of the host library's interface: visible outside it.
#pragma GCC visibility push(default)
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
#pragma GCC visibility pop
