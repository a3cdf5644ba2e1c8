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

// Tells the host why the export failed, through the only channel back that
// the entry point has besides its result. The failure stands even when the
// reason cannot be recorded.
void reportStop(host::FilterOptionStore* optionStore, gifoptions::StopReason reason) {
    if (optionStore == nullptr) return;
    try {
        optionStore->writeInteger(gifoptions::kStopReasonKey, static_cast<std::int32_t>(reason));
    } catch (...) {
    }
}

}  // namespace

bool GraphicExport(host::OutputStream& stream, host::HostGraphic& graphic,
                   host::ProgressCallback progressCallback, void* callerData,
                   host::FilterOptionStore* optionStore) {
    // Nothing may unwind into the host; any failure is a failed export.
    gifoptions::StopReason reason = gifoptions::StopReason::InternalError;
    try {
        gif::GifStreamWriter writer;
        if (writer.writeGif(graphic, stream, progressCallback, callerData,
                            writerSettings(optionStore))) {
            return true;
        }
        reason = writer.reason();
    } catch (...) {
    }
    reportStop(optionStore, reason);
    return false;
}
