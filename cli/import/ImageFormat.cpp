/*
 * Tells PNG, GIF and JPEG apart by comparing the front of the bytes with fixed signatures, none of
 * which is the start of another, so the order of the tests does not matter.
 */
#include "ImageFormat.hpp"

#include <algorithm>
#include <array>

namespace cli {

namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::array<std::uint8_t, 6> kGif87aSignature = {'G', 'I', 'F', '8', '7', 'a'};
constexpr std::array<std::uint8_t, 6> kGif89aSignature = {'G', 'I', 'F', '8', '9', 'a'};
// Start-of-image marker followed by the first marker's prefix.
constexpr std::array<std::uint8_t, 3> kJpegSignature = {0xFF, 0xD8, 0xFF};

template <std::size_t Length>
bool startsWith(const std::vector<std::uint8_t>& bytes,
                const std::array<std::uint8_t, Length>& prefix) {
    return bytes.size() >= Length && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

}  // namespace

// Too few bytes for a signature give Unknown: seven bytes of a PNG are not yet recognised, while
// three are enough for a JPEG.
ImageFormat sniffImageFormat(const std::vector<std::uint8_t>& bytes) {
    if (startsWith(bytes, kPngSignature)) return ImageFormat::Png;
    if (startsWith(bytes, kGif87aSignature) || startsWith(bytes, kGif89aSignature)) {
        return ImageFormat::Gif;
    }
    if (startsWith(bytes, kJpegSignature)) return ImageFormat::Jpeg;
    return ImageFormat::Unknown;
}

}  // namespace cli
