#pragma once

#include <cstdint>
#include <vector>

#include "Geometry.hpp"
#include "GifFilterContract.hpp"
#include "GifWriterSettings.hpp"
#include "HostAnimation.hpp"
#include "HostBitmap.hpp"
#include "HostGraphic.hpp"
#include "MaskedBitmap.hpp"
#include "OutputStream.hpp"
#include "PaletteReadAccess.hpp"
#include "ProgressCallback.hpp"

namespace gif {

// Writes one graphic to a stream as a GIF file. One writer serves one export
// call; `status` turns false on the first stream error, unreadable or
// unwritable frame or cancellation, and every later step then writes
// nothing. `stopReason` keeps which of them it was.
class GifStreamWriter {
public:
    GifStreamWriter() = default;
    GifStreamWriter(const GifStreamWriter&) = delete;
    GifStreamWriter& operator=(const GifStreamWriter&) = delete;
    ~GifStreamWriter();

    // Returns true when the whole file was written.
    bool writeGif(const host::HostGraphic& graphic, host::OutputStream& outputStream,
                  host::ProgressCallback callback, void* data, const GifWriterSettings& settings);
    // Why the last writeGif returned false; None after a whole file.
    gifoptions::StopReason reason() const { return stopReason; }

private:
    // Driver and frame writer.
    void writeAnimation(const host::HostAnimation& animation);
    void writeFrame(const host::MaskedBitmap& image, host::Point position, bool extended,
                    std::int32_t delay, std::int32_t disposal);
    bool prepareFrame(const host::MaskedBitmap& image);
    void requireWritableFrame();
    std::uint16_t frameColorTableBits() const;
    std::uint32_t indexedColorCount() const;
    void releaseFrame();
    void writeImageData();
    const std::uint8_t* paletteIndexRow(std::int32_t y, bool direct,
                                        std::vector<std::uint8_t>& rowBuffer) const;
    void reportProgress(std::uint32_t percent);
    void requireScreenFits(host::Size size);
    void requireFrameCountFits(const host::HostAnimation& animation);
    void checkStream();
    // Turns status false; the first reason given is the one kept.
    void stop(gifoptions::StopReason why);

    // One writer per block, in file order.
    void writeSignature(bool gif89a);
    void writeScreenDescriptor(std::int32_t width, std::int32_t height);
    void writeLoopExtension(const host::HostAnimation& animation);
    void writeGraphicControlExtension(std::int32_t delay, std::int32_t disposal);
    void writeImageDescriptor();
    void writeColorTable();
    void writeLogicalSizeExtension(std::int32_t width, std::int32_t height);
    void writeTrailer();

    host::HostBitmap accessBitmap;
    host::ProgressCallback progressCallback = nullptr;
    void* callerData = nullptr;
    host::PaletteReadAccess* readAccess = nullptr;
    host::OutputStream* stream = nullptr;
    std::uint32_t minPercent = 0;
    std::uint32_t maxPercent = 0;
    std::uint32_t lastPercent = 0;
    std::int32_t imageLeft = 0;
    std::int32_t imageTop = 0;
    std::int32_t interlaced = 0;
    std::int32_t compactColorTables = 0;
    // log2 of the current frame's colour table size, which is also the LZW
    // minimum code size (raised to GIF's least of 2).
    std::uint16_t colorTableBits = 0;
    bool status = false;
    gifoptions::StopReason stopReason = gifoptions::StopReason::None;
    bool transparent = false;
};

}  // namespace gif
