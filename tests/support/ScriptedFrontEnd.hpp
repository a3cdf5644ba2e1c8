#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "DialogFrontEnd.hpp"
#include "DialogResource.hpp"

namespace host {

// One step a test script plays on a dialog.
struct ScriptAction {
    enum class Kind {
        Toggle,  // toggle the check box
        Click,   // click the button
        Close,   // close the dialog's window, as a window manager would
    };
    Kind kind = Kind::Close;
    ControlKind control = ControlKind::CheckBox;
    std::uint16_t localId = 0;

    static ScriptAction toggle(std::uint16_t checkBoxId) {
        return {Kind::Toggle, ControlKind::CheckBox, checkBoxId};
    }
    static ScriptAction click(ControlKind button, std::uint16_t buttonId) {
        return {Kind::Click, button, buttonId};
    }
    static ScriptAction close() { return {}; }
};

// What a scripted front-end saw of a dialog when it was shown.
struct ShownDialog {
    std::string title;
    std::map<std::uint16_t, bool> checkBoxes;  // checked state by local id
    std::vector<std::string> captions;         // of all controls, in order
};

// A front-end for tests: plays a list of actions on the dialogs it runs and
// records what they showed. A dialog still open when the script runs out is
// closed.
class ScriptedFrontEnd : public DialogFrontEnd {
public:
    explicit ScriptedFrontEnd(std::vector<ScriptAction> actions) : actions_(std::move(actions)) {}

    void runModal(ModalDialog& dialog) override;
    void showHelp(const ModalDialog& dialog, const std::string& text) override;

    const std::vector<ShownDialog>& shownDialogs() const { return shownDialogs_; }
    const std::vector<std::string>& helpTexts() const { return helpTexts_; }
    // Actions played so far; the script stops at an action naming a control
    // the dialog does not have.
    bool playedAll() const { return played_ == actions_.size(); }

private:
    bool play(ModalDialog& dialog, const ScriptAction& action);

    std::vector<ScriptAction> actions_;
    std::size_t played_ = 0;
    std::vector<ShownDialog> shownDialogs_;
    std::vector<std::string> helpTexts_;
};

}  // namespace host
