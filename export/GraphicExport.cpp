#include "FilterEntryPoints.hpp"
#include "GifFilterContract.hpp"
#include "GifStreamWriter.hpp"
#include "GifWriterSettings.hpp"

namespace {

// The options of this export; without a store, every option takes its
// default.
gif::GifWriterSettings writerSettings(const host::FilterOptionStore* optionStore) {
    gif::GifWriterSettings settings;
    if (optionStore == nullptr) return settings;
    settings.interlaced =
        optionStore->readInteger(gifoptions::kInterlacedKey, gifoptions::kInterlacedDefault);
    settings.compactColorTables = optionStore->readInteger(gifoptions::kCompactColorTablesKey,
                                                           gifoptions::kCompactColorTablesDefault);
    return settings;
}

}  // namespace

bool GraphicExport(host::OutputStream& stream, host::HostGraphic& graphic,
                   host::ProgressCallback progressCallback, void* callerData,
                   host::FilterOptionStore* optionStore) {
    // Nothing may unwind into the host; any failure is a failed export.
    try {
        gif::GifStreamWriter writer;
        return writer.writeGif(graphic, stream, progressCallback, callerData,
                               writerSettings(optionStore));
    } catch (...) {
        return false;
    }
}
