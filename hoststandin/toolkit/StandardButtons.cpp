/*
 * Supplies what click falls back on when a standard button has no handler set.
 */
#include "StandardButtons.hpp"

#include "ModalDialog.hpp"

namespace host {

void OkButton::defaultClick() {
    dialog().endDialog(kDialogResultOk);
}

void CancelButton::defaultClick() {
    dialog().endDialog(kDialogResultCancel);
}

void HelpButton::defaultClick() {
    dialog().showHelp();
}

}  // namespace host
