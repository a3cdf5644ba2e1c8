/*
 * Shows the two GIF export options as check boxes and carries their states between the caller's
 * filter data and the screen. The constructor builds an option store on that data and sets the
 * boxes from it. OK writes both boxes to the store, hands the store's data back to the caller's
 * parameter and ends the dialog.
 */
#include "GifOptionsDialog.hpp"

#include <string>

#include "GifFilterContract.hpp"

namespace gif {
namespace {

// Local identifiers of the controls in dialog 16101.
constexpr std::uint16_t kInterlacedBoxId = 1;
constexpr std::uint16_t kSecondOptionBoxId = 2;
// Numbers repeat across kinds of control and differ only within one kind: 1 is a check box, a
// frame and each of the buttons.
constexpr std::uint16_t kFirstFrameId = 1;
constexpr std::uint16_t kSecondFrameId = 2;
constexpr std::uint16_t kOkButtonId = 1;
constexpr std::uint16_t kCancelButtonId = 1;
constexpr std::uint16_t kHelpButtonId = 1;

// Both options start checked when nothing is stored.
constexpr std::int32_t kUnstoredOptionValue = 1;

std::int32_t optionValue(const host::CheckBox& box) {
    return box.isChecked() ? 1 : 0;
}

}  // namespace

GifOptionsDialog::GifOptionsDialog(host::ExportDialogParameter& parameter)
    : ModalDialog(parameter.parentWindow, *parameter.resourceSet, kOptionsDialogResourceId),
      parameter(parameter),
      interlacedBox(*this, kInterlacedBoxId),
      secondOptionBox(*this, kSecondOptionBoxId),
      firstFrame(*this, kFirstFrameId),
      secondFrame(*this, kSecondFrameId),
      okButton(*this, kOkButtonId),
      cancelButton(*this, kCancelButtonId),
      helpButton(*this, kHelpButtonId),
      resourceSet(parameter.resourceSet) {
    // Comes after the initialiser list, so every control is already constructed here.
    finishLoading();
    optionStore = std::make_unique<host::FilterOptionStore>(gifoptions::kConfigurationPath,
                                                            &parameter.filterData);
    const std::string& firstKey = resourceSet->loadString(kFirstOptionKeyStringId);
    const std::string& secondKey = resourceSet->loadString(kSecondOptionKeyStringId);
    // Any stored value other than 0 checks the box; a stored 5 would be written back as 1 on OK.
    interlacedBox.setChecked(optionStore->readInteger(firstKey, kUnstoredOptionValue) != 0);
    secondOptionBox.setChecked(optionStore->readInteger(secondKey, kUnstoredOptionValue) != 0);
    okButton.setClickHandler([this] { onOkClicked(); });
}

// The members go in reverse order: the option store first, then the
// controls, then the dialog base.
GifOptionsDialog::~GifOptionsDialog() = default;

void GifOptionsDialog::onOkClicked() {
    const std::string& firstKey = resourceSet->loadString(kFirstOptionKeyStringId);
    const std::string& secondKey = resourceSet->loadString(kSecondOptionKeyStringId);
    optionStore->writeInteger(firstKey, optionValue(interlacedBox));
    optionStore->writeInteger(secondKey, optionValue(secondOptionBox));
    // The caller's record is updated before the dialog ends, so the new values are in place once
    // execute returns.
    parameter.filterData = optionStore->filterData();
    endDialog(host::kDialogResultOk);
}

}  // namespace gif
