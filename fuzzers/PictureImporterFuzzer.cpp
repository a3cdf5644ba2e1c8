// The command-line program's importers (PNG, GIF, JPEG, recognised by their
// first bytes) on arbitrary bytes: never a crash, and always either a clear
// failure with the bad-input status or a picture the exporter can take. The
// header reader, which judges an input's size before the rest is read,
// agrees with the decoder about every still image the decoder accepts, and
// reads the same header however the bytes arrive.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ExitStatus.hpp"
#include "FuzzProperty.hpp"
#include "ImageFormat.hpp"
#include "ImageHeader.hpp"
#include "PictureImporter.hpp"

namespace {

// Small enough for fast runs, large enough for every seed.
constexpr std::uint64_t kPixelBudget = 1 << 20;

void checkFrame(const host::AnimationFrame& frame) {
    const host::HostBitmap& bitmap = frame.bitmap.bitmap();
    const host::HostBitmap& mask = frame.bitmap.mask();
    const host::Size size = bitmap.sizePixels();
    if (bitmap.isEmpty() || size.width <= 0 || size.height <= 0) fuzz::fail("an empty frame");
    if (bitmap.pixelFormat() != host::PixelFormat::Rgb24) fuzz::fail("a frame is not RGB");
    if (mask.isEmpty()) return;
    if (mask.pixelFormat() != host::PixelFormat::Mono1 || mask.sizePixels().width != size.width ||
        mask.sizePixels().height != size.height) {
        fuzz::fail("a mask that does not fit its frame");
    }
}

void checkPicture(const cli::Picture& picture) {
    const host::HostAnimation& animation = picture.animation;
    if (animation.frames.empty()) fuzz::fail("a picture without frames");
    if (animation.frames.size() > host::kMaxAnimationFrames) fuzz::fail("too many frames");
    std::uint64_t pixels = 0;
    for (const host::AnimationFrame& frame : animation.frames) {
        checkFrame(frame);
        const host::Size size = frame.bitmap.sizePixels();
        pixels += std::uint64_t(size.width) * std::uint64_t(size.height);
        if (frame.position.x < 0 || frame.position.y < 0 ||
            frame.position.x + size.width > animation.displaySize.width ||
            frame.position.y + size.height > animation.displaySize.height) {
            fuzz::fail("a frame outside the display area");
        }
    }
    if (pixels > kPixelBudget) fuzz::fail("more pixels than the budget allows");
}

// A GIF's screen may be larger than its frames, so only still formats say
// their size in the header.
void checkHeaderAgrees(const std::vector<std::uint8_t>& bytes, const cli::Picture& picture) {
    const cli::ImageFormat format = cli::sniffImageFormat(bytes);
    if (format == cli::ImageFormat::Gif) return;
    const cli::ImageHeader header = cli::readImageHeader(format, bytes);
    if (header.state != cli::ImageHeader::State::Complete) {
        fuzz::fail("a decoded image whose header reads as incomplete or malformed");
    }
    const host::Size size = picture.animation.displaySize;
    if (std::int64_t{header.width} != size.width || std::int64_t{header.height} != size.height) {
        fuzz::fail("the header claims another size than the decoder found");
    }
}

// The header read as it arrives, each step extending the bytes to what the
// previous step asked for and resuming where it stopped.
cli::ImageHeader headerInSteps(cli::ImageFormat format, const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> arrived;
    std::size_t resumeAt = 0;
    while (true) {
        cli::ImageHeader header = cli::readImageHeader(format, arrived, resumeAt);
        if (header.state != cli::ImageHeader::State::Incomplete || arrived.size() == bytes.size()) {
            return header;
        }
        const std::size_t next =
            std::min(std::max(header.bytesNeeded, arrived.size() + 1), bytes.size());
        arrived.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(next));
        resumeAt = header.resumeAt;
    }
}

void checkHeaderInSteps(const std::vector<std::uint8_t>& bytes) {
    const cli::ImageFormat format = cli::sniffImageFormat(bytes);
    if (format == cli::ImageFormat::Unknown) return;
    const cli::ImageHeader whole = cli::readImageHeader(format, bytes);
    const cli::ImageHeader inSteps = headerInSteps(format, bytes);
    if (whole.state != inSteps.state || whole.width != inSteps.width ||
        whole.height != inSteps.height) {
        fuzz::fail("the header read in steps differs from the header read whole");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    checkHeaderInSteps(bytes);
    const cli::Outcome<cli::Picture> picture = cli::importPictureBytes(bytes, kPixelBudget);
    if (picture.ok()) {
        checkPicture(picture.value());
        checkHeaderAgrees(bytes, picture.value());
        return 0;
    }
    if (picture.failure().exitStatus != cli::kExitBadInput) fuzz::fail("a failure not of status 2");
    if (picture.failure().reason.empty()) fuzz::fail("a failure without a reason");
    return 0;
}
