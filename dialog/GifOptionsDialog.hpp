#pragma once

#include <cstdint>
#include <memory>

#include "CheckBox.hpp"
#include "ExportDialogParameter.hpp"
#include "FilterOptionStore.hpp"
#include "FrameControl.hpp"
#include "ModalDialog.hpp"
#include "ResourceSet.hpp"
#include "StandardButtons.hpp"

namespace gif {

// Resources of the module's resource set.
constexpr std::uint16_t kOptionsDialogResourceId = 16101;
constexpr std::uint16_t kFirstOptionKeyStringId = 256;   // "Interlaced"
constexpr std::uint16_t kSecondOptionKeyStringId = 257;  // the second box's key

// The GIF export options: two check boxes whose states are kept in the
// filter data under the keys named by strings 256 and 257.
class GifOptionsDialog : public host::ModalDialog {
public:
    // parameter.resourceSet must hold the module's open resource set.
    explicit GifOptionsDialog(host::ExportDialogParameter& parameter);
    ~GifOptionsDialog() override;

private:
    void onOkClicked();

    host::ExportDialogParameter& parameter;
    host::CheckBox interlacedBox;
    host::CheckBox secondOptionBox;
    host::FrameControl firstFrame;
    host::FrameControl secondFrame;
    host::OkButton okButton;
    host::CancelButton cancelButton;
    host::HelpButton helpButton;
    std::unique_ptr<host::FilterOptionStore> optionStore;
    host::ResourceSet* resourceSet;
};

}  // namespace gif
