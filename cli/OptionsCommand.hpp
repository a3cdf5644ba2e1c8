#pragma once

#include "export/FilterEntryPoints.hpp"

namespace cli {

// The configuration path under which the GIF filter's options are kept. The
// options dialog binds its store to it, and so do exports, so that what the
// dialog confirmed holds for later exports.
constexpr const char* kGifConfigurationPath = "Zidora.Common/Filter/Graphic/Export/GIF";
constexpr const char* kKeepTransparencyOption = "KeepTransparency";

// Exit statuses of "gifexport --options".
constexpr int kOptionsConfirmed = 0;
constexpr int kOptionsNotConfirmed = 1;
constexpr int kOptionsNoParentWindow = 2;

// "gifexport --options": runs the module's options dialog on the controlling
// terminal and, once it is confirmed, prints the options it stored.
int runOptionsCommand(DoExportDialogFunction doExportDialog);

}  // namespace cli
