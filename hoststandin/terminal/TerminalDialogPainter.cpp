#include "TerminalDialogPainter.hpp"

#include <algorithm>
#include <sstream>
#include <vector>

#include "CheckBox.hpp"
#include "Control.hpp"
#include "ModalDialog.hpp"

namespace host {
namespace {

constexpr const char* kClearScreen = "\x1b[0m\x1b[2J";
constexpr const char* kReverseVideo = "\x1b[7m";
constexpr const char* kNormalVideo = "\x1b[0m";
constexpr const char* kHelpTitle = "Help";  // when the dialog has no Help button
constexpr const char* kHelpHint = "Press any key to return.";
// Border and one column of padding on either side.
constexpr int kHorizontalFrame = 4;
constexpr int kVerticalFrame = 2;
constexpr int kMinimumHelpWidth = 40;

int displayWidth(const std::string& text) {
    return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string repeated(char c, int count) {
    return std::string(std::max(count, 0), c);
}

std::string moveTo(int row, int column) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

struct Box {
    int top = 1;
    int left = 1;
    int width = 0;
    int height = 0;
};

// A box of the given outer size, centred on the screen where it fits.
Box centredBox(int width, int height, TerminalSize size) {
    return Box{std::max(1, (size.rows - height) / 2 + 1),
               std::max(1, (size.columns - width) / 2 + 1), width, height};
}

std::string paintBox(const Box& box, const std::string& title) {
    std::string out;
    std::string border = "+" + repeated('-', box.width - 2) + "+";
    std::string side = "|" + repeated(' ', box.width - 2) + "|";
    out += moveTo(box.top, box.left) + border;
    for (int row = 1; row < box.height - 1; ++row) out += moveTo(box.top + row, box.left) + side;
    out += moveTo(box.top + box.height - 1, box.left) + border;
    std::string caption = " " + title + " ";
    int titleColumn = box.left + std::max(1, (box.width - displayWidth(caption)) / 2);
    out += moveTo(box.top, titleColumn) + caption;
    return out;
}

std::string controlText(const Control& control) {
    const std::string& caption = control.caption();
    switch (control.kind()) {
        case ControlKind::CheckBox:
            return (static_cast<const CheckBox&>(control).isChecked() ? "[x] " : "[ ] ") + caption;
        case ControlKind::Frame: {
            std::string text = "-- " + caption + " ";
            return text + repeated('-', control.layout().width - displayWidth(text));
        }
        default:
            return "[ " + caption + " ]";
    }
}

std::vector<std::string> wrapped(const std::string& text, int width) {
    std::vector<std::string> lines;
    std::istringstream paragraphs(text);
    for (std::string paragraph; std::getline(paragraphs, paragraph);) {
        std::istringstream words(paragraph);
        std::string line;
        for (std::string word; words >> word;) {
            if (!line.empty() && displayWidth(line) + 1 + displayWidth(word) > width) {
                lines.push_back(line);
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
        }
        lines.push_back(line);
    }
    return lines;
}

// The help box is titled like the button that opened it.
std::string helpTitle(const ModalDialog& dialog) {
    for (const Control* control : dialog.controls()) {
        if (control->kind() == ControlKind::HelpButton) return control->caption();
    }
    return kHelpTitle;
}

}  // namespace

std::string paintDialog(const ModalDialog& dialog, const Control* focused, TerminalSize size) {
    Box box = centredBox(dialog.width() + kHorizontalFrame, dialog.height() + kVerticalFrame, size);
    std::string out = kClearScreen + paintBox(box, dialog.title());
    for (const Control* control : dialog.controls()) {
        const ControlLayout& layout = control->layout();
        out += moveTo(box.top + 1 + layout.row, box.left + 2 + layout.column);
        if (control == focused) out += kReverseVideo;
        out += controlText(*control);
        if (control == focused) out += kNormalVideo;
    }
    return out;
}

std::string paintHelp(const ModalDialog& dialog, const std::string& text, TerminalSize size) {
    int width = std::min(std::max(kMinimumHelpWidth, dialog.width() + kHorizontalFrame),
                         std::max(size.columns, kHorizontalFrame + 1));
    std::vector<std::string> lines = wrapped(text, width - kHorizontalFrame);
    lines.emplace_back();
    lines.emplace_back(kHelpHint);
    Box box = centredBox(width, static_cast<int>(lines.size()) + kVerticalFrame, size);
    std::string out = kClearScreen + paintBox(box, dialog.title() + " - " + helpTitle(dialog));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += moveTo(box.top + 1 + static_cast<int>(i), box.left + 2) + lines[i];
    }
    return out;
}

}  // namespace host
