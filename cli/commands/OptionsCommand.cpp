#include <cstdio>
#include <memory>

#include "Cancellation.hpp"
#include "Commands.hpp"
#include "ExportDialogParameter.hpp"
#include "KeptOptions.hpp"
#include "ModuleLocation.hpp"
#include "TerminalFrontEnd.hpp"
#include "Window.hpp"

namespace cli {
namespace {

constexpr const char* kFilterName = "GIF - Graphics Interchange Format";
constexpr const char* kMediaType = "image/gif";

// "--options" exits 0 when the dialog was confirmed and its values kept, 1
// when it was not confirmed or they could not be kept, and 2 when there is no
// terminal to show it on.
constexpr int kExitNotConfirmed = kExitFailure;
constexpr int kExitNoTerminal = kExitBadInput;

void printOptions(const host::FilterData& options) {
    for (const host::PropertyValue& option : options) {
        std::printf("%s = %d\n", option.name.c_str(), static_cast<int>(option.value));
    }
}

}  // namespace

// Runs the module's options dialog on the controlling terminal. What the
// dialog confirms is kept for later exports by its option store.
int runOptions(const CommandContext& context) {
    DoExportDialogFunction doExportDialog = context.module->doExportDialog();
    if (doExportDialog == nullptr) {
        report(
            writeFailure(context.module->path().string(), "the module offers no DoExportDialog"));
        return kExitNotConfirmed;
    }
    std::unique_ptr<host::TerminalFrontEnd> terminal =
        host::TerminalFrontEnd::openControllingTerminal();
    if (!terminal) {
        report(Failure{kExitNoTerminal, "--options",
                       "the options dialog needs a terminal, and this process has none"});
        return kExitNoTerminal;
    }
    host::Window window(*terminal);
    host::ExportDialogParameter parameter;
    parameter.parentWindow = &window;
    parameter.filterName = kFilterName;
    parameter.mediaType = kMediaType;
    const bool confirmed = doExportDialog(parameter);
    if (cancellationRequested()) return cancellationExitStatus();
    if (!confirmed) return kExitNotConfirmed;
    // The module confirms without showing anything when its resources are
    // missing; then nothing was stored.
    if (parameter.filterData.empty()) {
        report(Failure{kExitNotConfirmed, "--options", "the dialog's resources were not found"});
        return kExitNotConfirmed;
    }
    // Why they could not be kept was reported as it happened.
    if (!optionsAreKept(parameter.filterData)) {
        report(Failure{kExitNotConfirmed, "--options", "the options could not be kept"});
        return kExitNotConfirmed;
    }
    printOptions(parameter.filterData);
    return kExitSuccess;
}

}  // namespace cli
