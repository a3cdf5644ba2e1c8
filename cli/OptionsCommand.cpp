/*
 * Runs the options dialog through the entry point passed in and prints the stored options to
 * standard output, while diagnostics go to standard error, so a script reading the output gets
 * only "name = value" lines.
 */
#include "cli/OptionsCommand.hpp"

#include <cstdio>
#include <memory>

#include "host/ExportDialogParameter.hpp"
#include "host/Window.hpp"
#include "hostlib/TerminalFrontEnd.hpp"

namespace cli {
namespace {

constexpr const char* kFilterName = "GIF - Graphics Interchange Format";
constexpr const char* kMediaType = "image/gif";

}  // namespace

int runOptionsCommand(DoExportDialogFunction doExportDialog) {
    // Declared before the window built on it, so it is destroyed after that window.
    std::unique_ptr<host::TerminalFrontEnd> terminal =
        host::TerminalFrontEnd::openControllingTerminal();
    if (!terminal) {
        std::fprintf(stderr,
                     "gifexport: --options needs a terminal to show the dialog on; "
                     "without one there is no parent window\n");
        return kOptionsNoParentWindow;
    }
    host::Window window(*terminal);
    host::ExportDialogParameter parameter;
    // A plain pointer to a local, valid only until this function returns.
    parameter.parentWindow = &window;
    parameter.filterName = kFilterName;
    parameter.mediaType = kMediaType;
    if (!doExportDialog(parameter)) return kOptionsNotConfirmed;
    // The module confirms without showing anything when its resources are
    // missing; then nothing was stored.
    if (parameter.filterData.empty()) {
        std::fprintf(stderr, "gifexport: the options dialog's resources were not found\n");
        return kOptionsNotConfirmed;
    }
    for (const host::PropertyValue& option : parameter.filterData) {
        // The cast matches the int that %d reads from the variable arguments.
        std::printf("%s = %d\n", option.name.c_str(), static_cast<int>(option.value));
    }
    return kOptionsConfirmed;
}

}  // namespace cli
