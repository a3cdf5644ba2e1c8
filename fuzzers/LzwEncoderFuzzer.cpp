// The LZW encoder on arbitrary palette indices, fed in arbitrary row splits:
// giflib must decode the image data back to exactly those indices.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

#include "FuzzProperty.hpp"
#include "GiflibImageDataDecoder.hpp"
#include "LzwEncoder.hpp"
#include "MemoryOutputStream.hpp"

namespace {

// giflib's widths are 16 bits; the indices form one row of the frame.
constexpr std::size_t kMaxIndices = 0xFFFF;
constexpr std::uint16_t kMaxPixelBits = 8;
// GIF's smallest code size: one- and two-bit images share it.
constexpr std::uint16_t kMinCodeBits = 2;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto pixelBits = input.ConsumeIntegralInRange<std::uint16_t>(1, kMaxPixelBits);
    const std::uint8_t indexMask =
        static_cast<std::uint8_t>((1u << std::max(pixelBits, kMinCodeBits)) - 1);
    const std::size_t splitCount = input.ConsumeIntegralInRange<std::size_t>(0, 64);
    std::vector<std::size_t> splits;
    for (std::size_t i = 0; i < splitCount; ++i) {
        splits.push_back(input.ConsumeIntegralInRange<std::size_t>(0, 4096));
    }
    std::vector<std::uint8_t> indices = input.ConsumeRemainingBytes<std::uint8_t>();
    if (indices.size() > kMaxIndices) indices.resize(kMaxIndices);
    for (std::uint8_t& index : indices) index &= indexMask;

    host::MemoryOutputStream stream;
    {
        lzw::LzwEncoder encoder;
        encoder.start(stream, pixelBits);
        std::size_t offset = 0;
        for (const std::size_t split : splits) {
            const std::size_t count = std::min(split, indices.size() - offset);
            encoder.compress(indices.data() + offset, static_cast<std::uint32_t>(count));
            offset += count;
        }
        encoder.compress(indices.data() + offset,
                         static_cast<std::uint32_t>(indices.size() - offset));
        encoder.finish();
    }
    if (host::isStreamError(stream.error())) fuzz::fail("memory stream reports an error");
    if (indices.empty()) return 0;

    const auto decoded =
        lzw::test::decodeWithGiflib(stream.bytes(), static_cast<std::uint16_t>(indices.size()), 1);
    if (!decoded) fuzz::fail("giflib rejects the image data");
    if (*decoded != indices) {
        fuzz::fail("giflib decodes other indices than were encoded");
    }
    return 0;
}
