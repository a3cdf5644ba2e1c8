/*
 * Turns a dialog's controls into cell positions for a terminal of a given size, and works out the
 * smallest terminal that can hold them. fitDialog starts from the positions in the controls' own
 * layouts, closes up the rows when the height is short, then packs button rows that would cross
 * the right edge. Text widths are measured on what controlText returns, so a change to its
 * decoration also moves buttons and raises or lowers the minimum size. Nothing is kept between
 * calls.
 */
#include "TerminalDialogLayout.hpp"

#include <algorithm>
#include <map>

#include "CheckBox.hpp"
#include "Control.hpp"
#include "ModalDialog.hpp"

namespace host {
namespace {

// Border and one column of padding on either side; border above and below.
constexpr int kHorizontalFrame = 4;
constexpr int kVerticalFrame = 2;
// Narrower than this, check box captions would be cut to nothing useful.
constexpr int kMinimumInnerWidth = 16;
constexpr int kButtonGap = 1;

// Decided by exclusion: a kind that is neither check box nor frame counts as a button, which
// matches the default branch of controlText.
bool isButton(const Control& control) {
    return control.kind() != ControlKind::CheckBox && control.kind() != ControlKind::Frame;
}

// In UTF-8 the bytes after a character's first one have 10 as their top bits: of 0xC3 0xA9 only
// 0xA9 masks to 0x80, so the pair counts as one character.
bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::vector<ControlPlacement> naturalPlacements(const ModalDialog& dialog, int innerWidth) {
    std::vector<ControlPlacement> placements;
    for (const Control* control : dialog.controls()) {
        const ControlLayout& layout = control->layout();
        // A control that starts beyond the edge gets width 0, not a negative one: column 25 in 20
        // cells gives 0, which clippedText turns into empty text, while a negative width would let
        // the whole text through.
        placements.push_back(
            {control, layout.row, layout.column, std::max(0, innerWidth - layout.column)});
    }
    return placements;
}

// Rows keep their order; rows holding nothing but frames are left out.
std::vector<ControlPlacement> withoutFrameRows(std::vector<ControlPlacement> placements) {
    // Erasing comes before the renumbering, so that a row holding only frames gets no number. A
    // row that a frame shares with another control stays.
    placements.erase(std::remove_if(placements.begin(), placements.end(),
                                    [](const ControlPlacement& placement) {
                                        return placement.control->kind() == ControlKind::Frame;
                                    }),
                     placements.end());
    // The map sorts the rows in use and gives them consecutive numbers: 0, 2 and 5 become 0, 1 and
    // 2. Blank rows vanish too, and controls on one row stay together.
    std::map<int, int> compactRow;
    for (const ControlPlacement& placement : placements) compactRow.emplace(placement.row, 0);
    int next = 0;
    for (auto& [row, compact] : compactRow) compact = next++;
    for (ControlPlacement& placement : placements) placement.row = compactRow[placement.row];
    return placements;
}

// Measured from the lowest control, so blank rows above it count; 0 when there are no placements.
int rowsUsed(const std::vector<ControlPlacement>& placements) {
    int rows = 0;
    for (const ControlPlacement& placement : placements) rows = std::max(rows, placement.row + 1);
    return rows;
}

int textWidth(const Control& control) {
    // The frame width of 0 has no effect here, since only frames use it and only buttons are
    // measured.
    return displayWidth(controlText(control, 0));
}

// The buttons of one row side by side from the left edge.
int packedButtonsWidth(const std::vector<const Control*>& buttons) {
    int width = 0;
    for (const Control* button : buttons) width += textWidth(*button) + kButtonGap;
    // The loop adds a gap after the last button as well, which is taken off here; for an empty
    // list that would give -1, hence the lower bound.
    return std::max(0, width - kButtonGap);
}

// The pointers lead into the given vector, so that the caller can move the buttons in place. They
// hold only while that vector neither grows nor shrinks.
std::map<int, std::vector<ControlPlacement*>> buttonsByRow(
    std::vector<ControlPlacement>& placements) {
    std::map<int, std::vector<ControlPlacement*>> rows;
    for (ControlPlacement& placement : placements) {
        if (isButton(*placement.control)) rows[placement.row].push_back(&placement);
    }
    return rows;
}

void packButtonsThatOverflow(std::vector<ControlPlacement>& placements, int innerWidth) {
    for (auto& [row, buttons] : buttonsByRow(placements)) {
        // One button past the edge repacks its whole row, since moving it alone could cover a
        // neighbour. In 20 cells, "[ OK ]" at column 2 and "[ Cancel ]" at 12 would end at 22;
        // packed they start at 0 and 7 and end at 17.
        const bool overflows = std::any_of(buttons.begin(), buttons.end(), [&](auto* button) {
            return button->column + textWidth(*button->control) > innerWidth;
        });
        if (!overflows) continue;
        // The dialog may list its controls in another order than they stand on the row; sorting
        // keeps them left to right.
        std::sort(buttons.begin(), buttons.end(),
                  [](auto* a, auto* b) { return a->column < b->column; });
        int column = 0;
        for (ControlPlacement* button : buttons) {
            button->column = column;
            button->width = std::max(0, innerWidth - column);
            column += textWidth(*button->control) + kButtonGap;
        }
    }
}

// Groups by the original rows. Closing up rows later never merges two of them, so the widths found
// here still hold.
int widestButtonRow(const ModalDialog& dialog) {
    std::map<int, std::vector<const Control*>> rows;
    for (const Control* control : dialog.controls()) {
        if (isButton(*control)) rows[control->layout().row].push_back(control);
    }
    int widest = 0;
    for (const auto& [row, buttons] : rows) widest = std::max(widest, packedButtonsWidth(buttons));
    return widest;
}

}  // namespace

int displayWidth(const std::string& text) {
    return static_cast<int>(
        std::count_if(text.begin(), text.end(), [](char c) { return !isContinuationByte(c); }));
}

std::string clippedText(const std::string& text, int width) {
    int characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isContinuationByte(text[i])) continue;
        // The cut falls on the first byte of the character after the last one kept, so a
        // multi-byte character is never split. "abc" at width 2 stops at index 2 and gives "ab".
        if (characters++ == width) return text.substr(0, i);
    }
    return text;
}

std::string controlText(const Control& control, int frameWidth) {
    const std::string& caption = control.caption();
    switch (control.kind()) {
        case ControlKind::CheckBox:
            // The cast is unchecked and relies on the kind alone to tell that the control is a
            // CheckBox.
            return (static_cast<const CheckBox&>(control).isChecked() ? "[x] " : "[ ] ") + caption;
        case ControlKind::Frame: {
            std::string text = "-- " + caption + " ";
            // Dashes fill up to the frame's width: "Options" at 16 gives 11 characters of text and
            // 5 dashes. A longer caption gets no dashes and is left for the painter to cut.
            return text + std::string(std::max(0, frameWidth - displayWidth(text)), '-');
        }
        default:
            return "[ " + caption + " ]";
    }
}

MinimumTerminalSize minimumTerminalSize(const ModalDialog& dialog) {
    const std::vector<ControlPlacement> shown =
        withoutFrameRows(naturalPlacements(dialog, dialog.width()));
    // Buttons must fit whole while other texts may be cut, so only button rows raise the width.
    // The dialog's own width caps it below: a width of 50 with buttons taking 17 needs 21 columns.
    const int innerWidth = std::max(kMinimumInnerWidth, widestButtonRow(dialog));
    return {rowsUsed(shown) + kVerticalFrame,
            std::min(dialog.width(), innerWidth) + kHorizontalFrame};
}

std::optional<TerminalDialogLayout> fitDialog(const ModalDialog& dialog, TerminalSize size) {
    const int innerWidth = std::min(dialog.width(), size.columns - kHorizontalFrame);
    int innerHeight = std::min(dialog.height(), size.rows - kVerticalFrame);
    const MinimumTerminalSize minimum = minimumTerminalSize(dialog);
    // On a tiny terminal the two inner sizes above can be negative; this check returns before they
    // are used.
    if (size.columns < minimum.columns || size.rows < minimum.rows) return std::nullopt;
    std::vector<ControlPlacement> placements = naturalPlacements(dialog, innerWidth);
    // The closed-up rows are sure to fit, because minimumTerminalSize counted the same rows. The
    // box then shrinks to just those rows.
    if (rowsUsed(placements) > innerHeight) {
        placements = withoutFrameRows(std::move(placements));
        innerHeight = rowsUsed(placements);
    }
    packButtonsThatOverflow(placements, innerWidth);
    return TerminalDialogLayout{innerWidth, innerHeight, std::move(placements)};
}

}  // namespace host
