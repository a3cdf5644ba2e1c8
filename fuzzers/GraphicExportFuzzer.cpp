// GraphicExport on graphics built from the fuzz input, with an option store,
// a progress callback that may cancel and a stream that may fail after k
// bytes: no crash, no leak, no error reported as success, a reason in the
// store for every failure, and every file reported as written decodes with
// giflib to the graphic's frames.

#include <fuzzer/FuzzedDataProvider.h>

#include "FilterEntryPoints.hpp"
#include "FuzzProperty.hpp"
#include "FuzzedGraphic.hpp"
#include "GifFilterContract.hpp"
#include "GiflibMemoryDecoder.hpp"
#include "MemoryOutputStream.hpp"

namespace {

constexpr std::uint8_t kTrailer = 0x3B;

struct Cancellation {
    std::uint32_t callsBeforeCancel = 0;
    bool cancels = false;
    std::uint32_t lastPercent = 0;
    bool percentWentBack = false;
};

bool onProgress(void* callerData, std::uint32_t percent) {
    auto* cancellation = static_cast<Cancellation*>(callerData);
    if (percent > 100) fuzz::fail("progress beyond 100 percent");
    if (percent < cancellation->lastPercent) cancellation->percentWentBack = true;
    cancellation->lastPercent = percent;
    if (!cancellation->cancels) return false;
    if (cancellation->callsBeforeCancel == 0) return true;
    --cancellation->callsBeforeCancel;
    return false;
}

std::size_t expectedFrameCount(const host::HostGraphic& graphic) {
    return graphic.isAnimated() ? graphic.animation().frameCount() : 1;
}

void checkWrittenFile(const host::HostGraphic& graphic, const host::MemoryOutputStream& stream) {
    if (host::isStreamError(stream.error())) fuzz::fail("success despite a stream error");
    // An animation without frames is written as a file without images,
    // which giflib's DGifSlurp refuses; its head and trailer must be there.
    if (expectedFrameCount(graphic) == 0) {
        if (!testsupport::openGif(stream.bytes())) fuzz::fail("giflib cannot read the file's head");
        if (stream.bytes().back() != kTrailer) fuzz::fail("the file does not end in a trailer");
        return;
    }
    const testsupport::GifFileHandle gif = testsupport::slurpGif(stream.bytes());
    if (!gif) fuzz::fail("a file reported as written does not decode with giflib");
    if (static_cast<std::size_t>(gif->ImageCount) != expectedFrameCount(graphic)) {
        fuzz::fail("the file holds another number of frames than the graphic");
    }
    if (!graphic.isAnimated()) {
        const host::Size size = graphic.isTransparent() ? graphic.maskedBitmap().sizePixels()
                                                        : graphic.bitmap().sizePixels();
        const GifImageDesc& image = gif->SavedImages[0].ImageDesc;
        if (image.Width != size.width || image.Height != size.height) {
            fuzz::fail("the still image has another size than the bitmap");
        }
        return;
    }
    const host::HostAnimation animation = graphic.animation();
    for (int i = 0; i < gif->ImageCount; ++i) {
        const host::AnimationFrame& frame = animation.frame(static_cast<std::size_t>(i));
        const GifImageDesc& image = gif->SavedImages[i].ImageDesc;
        const host::Size size = frame.bitmap.sizePixels();
        if (image.Left != frame.position.x || image.Top != frame.position.y ||
            image.Width != size.width || image.Height != size.height) {
            fuzz::fail("a frame has another place or size than in the animation");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool limited = input.ConsumeBool();
    const auto capacity = input.ConsumeIntegralInRange<std::uint64_t>(0, 1 << 16);
    Cancellation cancellation;
    cancellation.cancels = input.ConsumeBool();
    cancellation.callsBeforeCancel = input.ConsumeIntegralInRange<std::uint32_t>(0, 40);
    const bool withStore = input.ConsumeBool();
    host::FilterData filterData;
    if (input.ConsumeBool())
        filterData.push_back({gifoptions::kInterlacedKey, input.ConsumeIntegral<int>()});
    if (input.ConsumeBool())
        filterData.push_back({gifoptions::kCompactColorTablesKey, input.ConsumeIntegral<int>()});
    host::HostGraphic graphic = fuzz::consumeGraphic(input);

    host::MemoryOutputStream stream(limited ? capacity : UINT64_MAX);
    host::FilterOptionStore store("", &filterData);
    const bool written =
        GraphicExport(stream, graphic, &onProgress, &cancellation, withStore ? &store : nullptr);
    if (cancellation.percentWentBack) fuzz::fail("progress went back");
    // A failure comes with its reason in the store, a whole file without one.
    const bool reasonGiven = store.readInteger(gifoptions::kStopReasonKey, -1) != -1;
    if (withStore && reasonGiven == written)
        fuzz::fail("the stop reason disagrees with the result");
    if (written) checkWrittenFile(graphic, stream);
    return 0;
}
