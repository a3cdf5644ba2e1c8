/*
 * Stands in for a user by playing a fixed script on each dialog it is given. runModal() records
 * the dialog, then hands actions to play() until the dialog ends, the script runs out or play()
 * returns false. The position in the script outlives the call, so a second dialog carries on where
 * the first stopped.
 */
#include "ScriptedFrontEnd.hpp"

#include "CheckBox.hpp"
#include "Control.hpp"
#include "ModalDialog.hpp"
#include "PushButton.hpp"

namespace host {
namespace {

Control* findControl(const ModalDialog& dialog, ControlKind kind, std::uint16_t localId) {
    for (Control* control : dialog.controls()) {
        if (control->kind() == kind && control->localId() == localId) return control;
    }
    return nullptr;
}

ShownDialog snapshot(const ModalDialog& dialog) {
    ShownDialog shown;
    shown.title = dialog.title();
    for (const Control* control : dialog.controls()) {
        shown.captions.push_back(control->caption());
        if (auto* checkBox = dynamic_cast<const CheckBox*>(control)) {
            shown.checkBoxes[checkBox->localId()] = checkBox->isChecked();
        }
    }
    return shown;
}

}  // namespace

void ScriptedFrontEnd::runModal(ModalDialog& dialog) {
    shownDialogs_.push_back(snapshot(dialog));
    while (!dialog.isEnded() && played_ < actions_.size()) {
        // A close has already counted itself inside play(), whereas an action without its control
        // stays uncounted, which keeps playedAll() false.
        if (!play(dialog, actions_[played_])) return;
        ++played_;
    }
}

bool ScriptedFrontEnd::play(ModalDialog& dialog, const ScriptAction& action) {
    if (action.kind == ScriptAction::Kind::Close) {
        ++played_;
        return false;
    }
    Control* control = findControl(dialog, action.control, action.localId);
    if (action.kind == ScriptAction::Kind::Toggle) {
        // A null control casts to null, so this covers a missing control too.
        auto* checkBox = dynamic_cast<CheckBox*>(control);
        if (checkBox == nullptr) return false;
        checkBox->toggle();
    } else {
        auto* button = dynamic_cast<PushButton*>(control);
        if (button == nullptr) return false;
        button->click();
    }
    return true;
}

void ScriptedFrontEnd::showHelp(const ModalDialog&, const std::string& text) {
    helpTexts_.push_back(text);
}

}  // namespace host
