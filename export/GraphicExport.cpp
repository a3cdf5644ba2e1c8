#include "FilterEntryPoints.hpp"
#include "GifStreamWriter.hpp"

bool GraphicExport(host::OutputStream& stream, host::HostGraphic& graphic,
                   host::ProgressCallback progressCallback, void* callerData,
                   host::FilterOptionStore* optionStore) {
    // Nothing may unwind into the host; any failure is a failed export.
    try {
        gif::GifStreamWriter writer;
        return writer.writeGif(graphic, stream, progressCallback, callerData, optionStore);
    } catch (...) {
        return false;
    }
}
