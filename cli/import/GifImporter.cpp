/*
 * Decodes a GIF held in memory into a picture of RGB frames with optional one-bit masks. The bytes
 * are walked twice, each time through its own cursor: a first pass adds up the pixels the frames
 * claim without decoding them, and once that sum fits the budget and is reserved, a second pass
 * decodes record by record. Extensions change state that later records use, so records are handled
 * strictly in file order: a graphic control waits for the next image, while a loop block sets the
 * play count of the whole animation. The first failure ends the import, and frames already decoded
 * are dropped with it.
 */
#include "GifImporter.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "GifFilterContract.hpp"
#include "GrowingBuffer.hpp"
#include "MaskBits.hpp"
#include "PixelBudget.hpp"

namespace cli {

namespace {

// Both identifiers are exactly 11 bytes, name and version together, and are compared by that
// length, which leaves out the terminating zero.
constexpr const char kNetscapeIdentifier[] = "NETSCAPE2.0";
constexpr const char kAnimExtsIdentifier[] = "ANIMEXTS1.0";
constexpr int kApplicationIdentifierLength = 11;
constexpr GifByteType kLoopSubBlockId = 0x01;
constexpr int kLoopSubBlockLength = 3;
constexpr int kInterlacePasses = 4;
// Pass p covers rows start[p], start[p] + step[p] and so on; together the four passes visit each
// row once.
constexpr int kInterlaceStart[kInterlacePasses] = {0, 4, 2, 1};
constexpr int kInterlaceStep[kInterlacePasses] = {8, 8, 4, 2};

// The cursor giflib reads through. It refers to the bytes without owning them, so they must
// outlive it.
struct ByteSource {
    const std::vector<std::uint8_t>& bytes;
    std::size_t offset = 0;
};

// Gives giflib fewer bytes than it asked for once the input runs out, which it takes as a read
// error, so a truncated file fails instead of reading past the vector. The offset grows by no more
// than what is left, so the subtraction cannot wrap.
int readBytes(GifFileType* gif, GifByteType* out, int length) {
    auto* source = static_cast<ByteSource*>(gif->UserData);
    const std::size_t count =
        std::min(static_cast<std::size_t>(length), source->bytes.size() - source->offset);
    std::memcpy(out, source->bytes.data() + source->offset, count);
    source->offset += count;
    return static_cast<int>(count);
}

// Closing needs somewhere to put an error code; it is ignored, since by then the outcome of the
// import is settled.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

Failure gifFailure(int errorCode) {
    // giflib returns null for a code it does not know, hence the fallback text.
    const char* text = GifErrorString(errorCode);
    return badInput({}, std::string("not a valid GIF file: ") + (text ? text : "decoding failed"));
}

// For streams that giflib itself reads without complaint but that break a rule checked here.
Failure hostile(const std::string& reason) {
    return badInput({}, "not a valid GIF file: " + reason);
}

std::int32_t hostDisposal(int gifDisposal) {
    switch (gifDisposal) {
        case DISPOSE_DO_NOT:
            return host::kDisposalKeep;
        case DISPOSE_BACKGROUND:
            return host::kDisposalRestoreBackground;
        case DISPOSE_PREVIOUS:
            return host::kDisposalRestorePrevious;
        // Takes in both the unspecified mode 0 and the reserved modes 4 to 7 that the three-bit
        // field can hold.
        default:
            return host::kDisposalNotSpecified;
    }
}

Failure beyondPixelBudget(std::uint64_t maxPixels) {
    return badInput({}, "the frames hold more than the pixel budget of " +
                            std::to_string(maxPixels) + " pixels (see --max-pixels)");
}

// GIF counts repetitions after the first play; the host counts plays.
std::uint16_t timesPlayed(unsigned repetitions) {
    // Zero stands for endless repetition in the loop extension and must not become one play.
    // Otherwise 3 repetitions give 4 plays.
    if (repetitions == 0) return 0;
    // The cap comes before the narrowing: 65,535 repetitions plus one is 65,536, which would
    // narrow to 0 in 16 bits.
    return static_cast<std::uint16_t>(
        std::min(repetitions + 1, unsigned{giflimits::kMaxFieldValue}));
}

// Decodes one opened GIF from its first record to its terminator. The picture is built up in a
// member and moved out at the end, so read() works once per reader.
class GifReader {
public:
    GifReader(GifHandle gif, std::uint64_t maxPixels)
        : gif_(std::move(gif)), maxPixels_(maxPixels) {}

    Outcome<Picture> read() {
        picture_.animation.displaySize = {gif_->SWidth, gif_->SHeight};
        // Stands unless a loop block replaces it: a GIF without one plays once.
        picture_.animation.loopCount = 1;
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        do {
            // A file that stops before its terminator record fails here, even when complete frames
            // came before.
            if (DGifGetRecordType(gif_.get(), &record) == GIF_ERROR) return gifFailure(gif_->Error);
            std::optional<Failure> failure;
            if (record == IMAGE_DESC_RECORD_TYPE) failure = readFrame();
            if (record == EXTENSION_RECORD_TYPE) failure = readExtension();
            if (failure) return *failure;
        } while (record != TERMINATE_RECORD_TYPE);
        if (picture_.animation.frames.empty()) return hostile("it holds no image");
        picture_.animated = !isPlainStill();
        return std::move(picture_);
    }

private:
    // Only a single frame that covers the whole screen is a still. One 50x50 frame on a 100x100
    // screen counts as animated, as does a picture from which frames were dropped.
    bool isPlainStill() const {
        const host::HostAnimation& animation = picture_.animation;
        if (animation.frames.size() != 1 || picture_.framesNotKept != 0) return false;
        const host::AnimationFrame& frame = animation.frames.front();
        const host::Size size = frame.bitmap.sizePixels();
        return frame.position.x == 0 && frame.position.y == 0 &&
               size.width == animation.displaySize.width &&
               size.height == animation.displaySize.height;
    }

    std::optional<Failure> readExtension() {
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif_.get(), &code, &block) == GIF_ERROR)
            return gifFailure(gif_->Error);
        bool loopBlockFollows = false;
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
            GraphicsControlBlock control{};
            if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_ERROR) {
                return hostile("a graphic control extension has the wrong length");
            }
            // Kept until the next image takes it; a second control before that image replaces the
            // first.
            pendingControl_ = control;
        }
        if (code == APPLICATION_EXT_FUNC_CODE && block != nullptr &&
            block[0] == kApplicationIdentifierLength) {
            loopBlockFollows =
                std::memcmp(block + 1, kNetscapeIdentifier, kApplicationIdentifierLength) == 0 ||
                std::memcmp(block + 1, kAnimExtsIdentifier, kApplicationIdentifierLength) == 0;
        }
        // Runs for every kind of extension, known or not: the sub-blocks must be read up to their
        // terminator, where block becomes null, or the next record would be looked for in the
        // middle of this one.
        while (block != nullptr) {
            if (DGifGetExtensionNext(gif_.get(), &block) == GIF_ERROR)
                return gifFailure(gif_->Error);
            if (loopBlockFollows && block != nullptr && block[0] == kLoopSubBlockLength &&
                block[1] == kLoopSubBlockId) {
                // The count is little-endian: bytes 5 and 1 make 5 + 256 = 261 repetitions, so 262
                // plays. Clearing the flag lets only the first such block of this extension count.
                picture_.animation.loopCount = timesPlayed(block[2] | (block[3] << 8));
                loopBlockFollows = false;
            }
        }
        return std::nullopt;
    }

    std::optional<Failure> readFrame() {
        if (DGifGetImageDesc(gif_.get()) == GIF_ERROR) return gifFailure(gif_->Error);
        const GifImageDesc& descriptor = gif_->Image;
        // Comes before any row is allocated or decoded, so size and budget are settled from the
        // descriptor alone.
        if (std::optional<Failure> failure = checkFrameGeometry(descriptor)) return failure;
        // A frame's own colour table takes precedence over the one shared by the file.
        const ColorMapObject* colors = descriptor.ColorMap ? descriptor.ColorMap : gif_->SColorMap;
        if (colors == nullptr) return hostile("a frame has no colour table");

        // Rows are kept in the order they arrive, in a buffer that grows with
        // them: a frame that claims many pixels but holds few fails having
        // allocated little.
        const std::size_t width = static_cast<std::size_t>(descriptor.Width);
        const std::vector<int> order = rowOrder(descriptor);
        GrowingBuffer indices(width * order.size());
        for (std::size_t arrived = 0; arrived < order.size(); ++arrived) {
            if (DGifGetLine(gif_.get(), indices.append(width), descriptor.Width) == GIF_ERROR) {
                return gifFailure(gif_->Error);
            }
        }
        // Pointers are taken only after the last append, as growing may move the bytes. The order
        // is a permutation of the rows, so each entry gets set; in an interlaced frame 10 rows
        // high, the second row to arrive becomes row 8.
        std::vector<const GifPixelType*> rows(order.size());
        for (std::size_t arrived = 0; arrived < order.size(); ++arrived) {
            rows[static_cast<std::size_t>(order[arrived])] = indices.data() + arrived * width;
        }
        std::optional<host::AnimationFrame> frame = frameFromIndices(descriptor, *colors, rows);
        if (!frame) return hostile("a pixel refers to a colour beyond its colour table");
        // Frames past the host's limit are still decoded and checked, which keeps the stream in
        // step, but are only counted.
        if (picture_.animation.frames.size() < host::kMaxAnimationFrames) {
            picture_.animation.frames.push_back(std::move(*frame));
        } else {
            ++picture_.framesNotKept;
        }
        // A control applies to one image. Left in place, its transparency, delay and disposal
        // would carry over to a following frame that has none.
        pendingControl_.reset();
        return std::nullopt;
    }

    std::optional<Failure> checkFrameGeometry(const GifImageDesc& descriptor) {
        if (descriptor.Width <= 0 || descriptor.Height <= 0)
            return hostile("a frame has no pixels");
        // The fields are 16 bits wide in the file, so these sums reach at most 131,070 and cannot
        // overflow an int.
        if (descriptor.Left < 0 || descriptor.Top < 0 ||
            descriptor.Left + descriptor.Width > gif_->SWidth ||
            descriptor.Top + descriptor.Height > gif_->SHeight) {
            return hostile("a frame lies outside the logical screen");
        }
        // A running total over all frames, including those later dropped. It is widened first
        // because 65,535 x 65,535 does not fit a signed 32-bit int. A total equal to the budget
        // passes.
        pixelsSoFar_ += std::uint64_t(descriptor.Width) * std::uint64_t(descriptor.Height);
        if (pixelsSoFar_ > maxPixels_) return beyondPixelBudget(maxPixels_);
        return std::nullopt;
    }

    // Gives the screen row of each row in order of arrival. Interlaced with height 10 that is 0,
    // 8, 4, 2, 6, 1, 3, 5, 7, 9; in low frames some passes add nothing.
    static std::vector<int> rowOrder(const GifImageDesc& descriptor) {
        std::vector<int> rows;
        rows.reserve(static_cast<std::size_t>(descriptor.Height));
        if (!descriptor.Interlace) {
            for (int row = 0; row < descriptor.Height; ++row) rows.push_back(row);
            return rows;
        }
        for (int pass = 0; pass < kInterlacePasses; ++pass) {
            for (int row = kInterlaceStart[pass]; row < descriptor.Height;
                 row += kInterlaceStep[pass]) {
                rows.push_back(row);
            }
        }
        return rows;
    }

    // Turns rows of indices, already in screen order, into a frame; nothing when an opaque pixel's
    // index is outside the colour table.
    std::optional<host::AnimationFrame> frameFromIndices(
        const GifImageDesc& descriptor, const ColorMapObject& colors,
        const std::vector<const GifPixelType*>& rows) {
        const host::Size size{descriptor.Width, descriptor.Height};
        // The value for no transparency is negative, so no index byte can equal it.
        const int transparentIndex =
            pendingControl_ ? pendingControl_->TransparentColor : NO_TRANSPARENT_COLOR;
        host::HostBitmap bitmap(size, host::PixelFormat::Rgb24);
        host::HostBitmap mask;
        for (std::int32_t y = 0; y < size.height; ++y) {
            const GifPixelType* index = rows[static_cast<std::size_t>(y)];
            std::uint8_t* target = bitmap.mutableRow(y);
            for (std::int32_t x = 0; x < size.width; ++x, ++index, target += 3) {
                // Tested before the range check, so a transparent index may lie beyond the table:
                // with 4 colours and transparent index 7, a pixel of 7 is masked, not refused.
                if (*index == transparentIndex) {
                    // Created at the first transparent pixel, so a frame without any keeps an
                    // empty mask.
                    if (mask.isEmpty()) mask = host::HostBitmap(size, host::PixelFormat::Mono1);
                    host::setMaskBit(mask.mutableRow(y), x);
                    continue;
                }
                if (*index >= colors.ColorCount) return std::nullopt;
                const GifColorType& color = colors.Colors[*index];
                target[0] = color.Red;
                target[1] = color.Green;
                target[2] = color.Blue;
            }
        }
        host::AnimationFrame frame;
        frame.bitmap = host::MaskedBitmap(std::move(bitmap), std::move(mask));
        frame.position = {descriptor.Left, descriptor.Top};
        if (pendingControl_) {
            // Copied as it stands, in the format's hundredths of a second.
            frame.waitTime = pendingControl_->DelayTime;
            frame.disposal = hostDisposal(pendingControl_->DisposalMode);
        }
        return frame;
    }

    GifHandle gif_;
    std::uint64_t maxPixels_;
    std::uint64_t pixelsSoFar_ = 0;
    std::optional<GraphicsControlBlock> pendingControl_;
    Picture picture_;
};

// Image data and extensions share the same chain of sub-blocks; the caller passes the giflib
// function that steps through its kind.
bool skipSubBlocks(GifFileType* gif, GifByteType* block, int (*next)(GifFileType*, GifByteType**)) {
    while (block != nullptr) {
        if (next(gif, &block) == GIF_ERROR) return false;
    }
    return true;
}

// The pixels that the frames' descriptors claim, read without decoding any
// image data; up to the first damage, which the decoding then reports.
std::uint64_t claimedFramePixels(const std::vector<std::uint8_t>& bytes) {
    ByteSource source{bytes};
    int error = 0;
    GifHandle gif(DGifOpen(&source, &readBytes, &error));
    std::uint64_t pixels = 0;
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    while (gif && DGifGetRecordType(gif.get(), &record) != GIF_ERROR &&
           record != TERMINATE_RECORD_TYPE) {
        GifByteType* block = nullptr;
        bool skipped = true;
        if (record == IMAGE_DESC_RECORD_TYPE) {
            int codeSize = 0;
            if (DGifGetImageDesc(gif.get()) == GIF_ERROR) break;
            pixels += std::uint64_t(std::max(gif->Image.Width, 0)) *
                      std::uint64_t(std::max(gif->Image.Height, 0));
            // Fetches the compressed blocks raw and drops them, so the cost follows the file's
            // size rather than the pixels it claims.
            skipped = DGifGetCode(gif.get(), &codeSize, &block) != GIF_ERROR &&
                      skipSubBlocks(gif.get(), block, &DGifGetCodeNext);
        } else if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            skipped = DGifGetExtension(gif.get(), &code, &block) != GIF_ERROR &&
                      skipSubBlocks(gif.get(), block, &DGifGetExtensionNext);
        }
        if (!skipped) break;
    }
    return pixels;
}

}  // namespace

Outcome<Picture> importGif(const std::vector<std::uint8_t>& bytes, std::uint64_t maxPixels,
                           const PixelReservation& reservation) {
    // Declared before the handle, which keeps a pointer to it, so that it outlives every read.
    ByteSource source{bytes};
    int error = 0;
    GifHandle gif(DGifOpen(&source, &readBytes, &error));
    if (!gif) return gifFailure(error);
    // The frames are reserved together, before the first is decoded, so a
    // job never waits for more while holding some.
    const std::uint64_t claimed = claimedFramePixels(bytes);
    // Refused before reserving, so a reservation is never asked for more than the whole budget.
    if (claimed > maxPixels) return beyondPixelBudget(maxPixels);
    if (auto failure = reservePixels(reservation, claimed)) return *failure;
    return GifReader(std::move(gif), maxPixels).read();
}

}  // namespace cli
