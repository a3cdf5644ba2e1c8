#pragma once

#include <cstdint>
#include <vector>

#include "FilterOptionStore.hpp"
#include "Geometry.hpp"
#include "HostAnimation.hpp"
#include "HostBitmap.hpp"
#include "HostGraphic.hpp"
#include "LzwEncoder.hpp"
#include "MaskedBitmap.hpp"
#include "OutputStream.hpp"
#include "PaletteReadAccess.hpp"
#include "PreparedFrame.hpp"
#include "ProgressCallback.hpp"

namespace gif {

// Writes one graphic to a stream as a GIF file. One writer serves one export
// call; `status` turns false on the first stream error, unreadable or
// unwritable frame or cancellation, and every later step then writes
// nothing.
class GifStreamWriter {
public:
    GifStreamWriter() = default;
    GifStreamWriter(const GifStreamWriter&) = delete;
    GifStreamWriter& operator=(const GifStreamWriter&) = delete;
    ~GifStreamWriter();

    // Returns true when the whole file was written. optionStore may be null.
    bool writeGif(const host::HostGraphic& graphic, host::OutputStream& outputStream,
                  host::ProgressCallback callback, void* data,
                  const host::FilterOptionStore* optionStore);

private:
    // Driver and frame writer.
    void writeAnimation(const host::HostAnimation& animation);
    void writeFrame(PreparedFrame frame, host::Point position, bool extended, std::int32_t delay,
                    std::int32_t disposal);
    // Makes the frame the one written; false when nothing is to be written.
    bool useFrame(PreparedFrame frame);
    void requireWritableFrame();
    void releaseFrame();
    void writeImageData();
    const std::uint8_t* paletteIndexRow(std::int32_t y, bool direct,
                                        std::vector<std::uint8_t>& rowBuffer) const;
    void reportProgress(std::uint32_t percent);
    void requireScreenFits(host::Size size);
    void requireFrameCountFits(const host::HostAnimation& animation);
    void checkStream();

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
    // One encoder for every frame, so that its tables are reused.
    lzw::LzwEncoder encoder;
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
    bool status = false;
    bool transparent = false;
};

}  // namespace gif
