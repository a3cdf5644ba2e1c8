/*
 * Builds whole screens as strings of text and escape sequences; writing them out is left to the
 * caller. Each screen begins by clearing the terminal, so no difference from the last one is
 * tracked. paintDialog takes its positions from fitDialog, draws the empty box and puts the
 * controls over it, or falls back to a message when there is no layout. paintHelp wraps and cuts
 * its text itself. Layout positions count from 0 and screen positions from 1.
 */
#include "TerminalDialogPainter.hpp"

#include <algorithm>
#include <sstream>
#include <vector>

#include "CheckBox.hpp"
#include "Control.hpp"
#include "ModalDialog.hpp"
#include "TerminalDialogLayout.hpp"

namespace host {
namespace {

// Attributes are reset before the erase, since terminals may fill erased cells with the current
// background.
constexpr const char* kClearScreen = "\x1b[0m\x1b[2J";
constexpr const char* kReverseVideo = "\x1b[7m";
constexpr const char* kNormalVideo = "\x1b[0m";
constexpr const char* kHelpTitle = "Help";  // when the dialog has no Help button
constexpr const char* kHelpHint = "Press any key to return.";
// fitDialog takes this frame off the terminal's size and paintDialog adds it back, so both frame
// sizes must stay equal to those used for the layout; larger ones here could push the box past the
// edge.
constexpr int kHorizontalFrame = 4;
constexpr int kVerticalFrame = 2;
constexpr int kPadding = 2;
constexpr int kMinimumHelpWidth = 40;

// A negative count gives an empty string; passed on as it is, it would become a huge size and make
// std::string throw.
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
    // 54 columns on a screen of 80 start at (80 - 54) / 2 + 1 = 14. A box larger than the screen
    // starts at 1.
    return Box{std::max(1, (size.rows - height) / 2 + 1),
               std::max(1, (size.columns - width) / 2 + 1), width, height};
}

std::string paintBox(const Box& box, const std::string& title) {
    std::string out;
    std::string border = "+" + repeated('-', box.width - 2) + "+";
    std::string side = "|" + repeated(' ', box.width - 2) + "|";
    out += moveTo(box.top, box.left) + border;
    // The side lines include the blank inside, so text for the inside has to be drawn after the
    // box.
    for (int row = 1; row < box.height - 1; ++row) out += moveTo(box.top + row, box.left) + side;
    out += moveTo(box.top + box.height - 1, box.left) + border;
    const std::string caption = clippedText(" " + title + " ", std::max(0, box.width - 2));
    // The title overwrites part of the border already drawn. At least one column is skipped to
    // keep the corner: in a box 20 wide, a caption of 7 starts 6 columns in.
    int titleColumn = box.left + std::max(1, (box.width - displayWidth(caption)) / 2);
    out += moveTo(box.top, titleColumn) + caption;
    return out;
}

// Breaks at white space and keeps the text's own line breaks; an empty line stays as an empty
// line, and runs of spaces shrink to one. A word longer than the width gets its own line and is
// cut there, not continued on the next.
std::vector<std::string> wrapped(const std::string& text, int width) {
    std::vector<std::string> lines;
    std::istringstream paragraphs(text);
    for (std::string paragraph; std::getline(paragraphs, paragraph);) {
        std::istringstream words(paragraph);
        std::string line;
        for (std::string word; words >> word;) {
            // The 1 is the joining space: at width 10, "press" and "key" take 5 + 1 + 3 = 9 and
            // share a line.
            if (!line.empty() && displayWidth(line) + 1 + displayWidth(word) > width) {
                lines.push_back(clippedText(line, width));
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
        }
        lines.push_back(clippedText(line, width));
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

std::string paintTooSmall(const ModalDialog& dialog, TerminalSize size) {
    const MinimumTerminalSize minimum = minimumTerminalSize(dialog);
    // Most important first: a tiny terminal shows only the start.
    const std::string message = "Terminal too small (needs " + std::to_string(minimum.columns) +
                                "x" + std::to_string(minimum.rows) +
                                "). Esc cancels. Enlarge the terminal to see \"" + dialog.title() +
                                "\".";
    std::vector<std::string> lines = wrapped(message, std::max(1, size.columns));
    // Only ever shortens the list, and a size without rows leaves it empty.
    lines.resize(std::min<std::size_t>(lines.size(), std::max(0, size.rows)));
    std::string out = kClearScreen;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += moveTo(static_cast<int>(i) + 1, 1) + lines[i];
    }
    return out;
}

}  // namespace

PaintedScreen paintDialog(const ModalDialog& dialog, const Control* focused, TerminalSize size) {
    const std::optional<TerminalDialogLayout> layout = fitDialog(dialog, size);
    if (!layout) return {paintTooSmall(dialog, size), false};
    const Box box = centredBox(layout->innerWidth + kHorizontalFrame,
                               layout->innerHeight + kVerticalFrame, size);
    std::string out = kClearScreen + paintBox(box, dialog.title());
    for (const ControlPlacement& placement : layout->placements) {
        const Control& control = *placement.control;
        // A frame's dashes are made for its original width and then cut to the cells it has in
        // this layout, so that they end at the edge of a narrowed box.
        const std::string text =
            clippedText(controlText(control, control.layout().width), placement.width);
        // Skips the top border, and on the left the border and its padding: with the box at row 5,
        // layout row 0 lands on screen row 6.
        out += moveTo(box.top + 1 + placement.row, box.left + kPadding + placement.column);
        // Focus is matched by address, so a null focus highlights nothing.
        if (&control == focused) out += kReverseVideo;
        out += text;
        if (&control == focused) out += kNormalVideo;
    }
    return {out, true};
}

std::string paintHelp(const ModalDialog& dialog, const std::string& text, TerminalSize size) {
    // Takes the dialog's outer width but at least 40 columns, then limits that to the terminal.
    // The lower bound of 5 leaves one column for text once the frame is taken off.
    const int width = std::min(std::max(kMinimumHelpWidth, dialog.width() + kHorizontalFrame),
                               std::max(size.columns, kHorizontalFrame + 1));
    std::vector<std::string> lines = wrapped(text, width - kHorizontalFrame);
    // A blank line sets the hint apart; it is the first line to go when the text is cut.
    lines.emplace_back();
    // On a short terminal the text is cut; the hint stays.
    const int fitting = std::max(1, size.rows - kVerticalFrame);
    // One row is held back for the hint: with 10 terminal rows 8 fit inside the box, so at most 7
    // lines stay and the hint is the eighth.
    lines.resize(std::min(lines.size(), static_cast<std::size_t>(fitting - 1)));
    lines.push_back(clippedText(kHelpHint, width - kHorizontalFrame));
    Box box = centredBox(width, static_cast<int>(lines.size()) + kVerticalFrame, size);
    std::string out = kClearScreen + paintBox(box, dialog.title() + " - " + helpTitle(dialog));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += moveTo(box.top + 1 + static_cast<int>(i), box.left + kPadding) + lines[i];
    }
    return out;
}

}  // namespace host
