#pragma once

// The C entry points of the GIF export filter module, as a host looks them
// up by name.

#include "ExportDialogParameter.hpp"
#include "FilterOptionStore.hpp"
#include "HostGraphic.hpp"
#include "OutputStream.hpp"
#include "ProgressCallback.hpp"

#if defined(_WIN32)
#define GIFEXPORT_FILTER_API __declspec(dllexport)
#else
#define GIFEXPORT_FILTER_API __attribute__((visibility("default")))
#endif

extern "C" {

// Writes the graphic to the stream as a GIF file. optionStore may be null.
// Returns true when the whole file was written.
GIFEXPORT_FILTER_API bool GraphicExport(host::OutputStream& stream, host::HostGraphic& graphic,
                                        host::ProgressCallback progressCallback, void* callerData,
                                        host::FilterOptionStore* optionStore);

// Runs the GIF options dialog; true when it was confirmed (or could not be
// built because the module's resources are missing).
GIFEXPORT_FILTER_API bool DoExportDialog(host::ExportDialogParameter& parameter);

// Build strings of the module.
struct ModuleVersionInfo {
    const char* buildTime;    // "HH:MM:SS"
    const char* buildDate;    // "Mmm DD YYYY"
    const char* version;      // "645"
    const char* milestone;    // a letter and digits
    const char* buildNumber;  // decimal digits
    const char* platform;     // the build's output directory name
};

GIFEXPORT_FILTER_API const ModuleVersionInfo* GetVersionInfo();
// The module's XML description for the host's component registry.
GIFEXPORT_FILTER_API const char* component_getDescriptionFunc();

using GraphicExportFunction = bool (*)(host::OutputStream&, host::HostGraphic&,
                                       host::ProgressCallback, void*, host::FilterOptionStore*);
using DoExportDialogFunction = bool (*)(host::ExportDialogParameter&);
using GetVersionInfoFunction = const ModuleVersionInfo* (*)();
using ComponentDescriptionFunction = const char* (*)();
}
