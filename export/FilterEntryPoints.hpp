#pragma once

// The C entry points of the GIF export filter module, as a host looks them
// up by name.

#include "host/FilterOptionStore.hpp"
#include "host/HostGraphic.hpp"
#include "host/OutputStream.hpp"
#include "host/ProgressCallback.hpp"

#if defined(_WIN32)
#define GIFEXPORT_FILTER_API __declspec(dllexport)
#else
#define GIFEXPORT_FILTER_API __attribute__((visibility("default")))
#endif

extern "C" {

// Writes the graphic to the stream as a GIF file. optionStore may be null.
// Returns true when the whole file was written.
GIFEXPORT_FILTER_API bool GraphicExport(host::OutputStream& stream, host::HostGraphic& graphic,
                                        host::ProgressCallback progressCallback,
                                        void* callerData, host::FilterOptionStore* optionStore);

using GraphicExportFunction = bool (*)(host::OutputStream&, host::HostGraphic&,
                                       host::ProgressCallback, void*, host::FilterOptionStore*);
}
