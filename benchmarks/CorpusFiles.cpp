/*
 * Measures the encoders on raw index files named on the command line and prints the results. Each
 * file is checked and turned into an IndexBuffer, the buffer goes through timeEncoders, and a line
 * is printed for each encoder that worked, while the timings are kept for a closing comparison
 * table. A file that cannot be used or an encoder that fails sets the exit status to 1 but does
 * not stop the run.
 */
#include "CorpusFiles.hpp"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <utility>

#include "EncoderTiming.hpp"
#include "GifFilterContract.hpp"

namespace lzw::benchmark {

namespace {

constexpr std::uint32_t kMaxGifDimension = giflimits::kMaxFieldValue;
constexpr std::size_t kDimensionBytes = 8;

std::uint32_t littleEndian32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    // The bytes are promoted to int, so the top one is cast to unsigned first: shifted by 24, a
    // value of 128 or more would reach the sign bit. The caller makes sure that at + 3 lies inside
    // the vector.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

double ratio(double ours, double theirs) {
    // A peer that failed keeps its zero figures, so the table shows 0 for it instead of the result
    // of a division by zero.
    return theirs > 0 ? ours / theirs : 0;
}

std::string baseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<IndexBuffer> readCorpusFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "%s: cannot open\n", path.c_str());
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
    if (bytes.size() < kDimensionBytes) {
        std::fprintf(stderr, "%s: shorter than its 8-byte size header\n", path.c_str());
        return std::nullopt;
    }
    const std::uint32_t width = littleEndian32(bytes, 0);
    const std::uint32_t height = littleEndian32(bytes, 4);
    if (width == 0 || height == 0 || width > kMaxGifDimension || height > kMaxGifDimension) {
        std::fprintf(stderr, "%s: %u x %u is not a GIF frame size\n", path.c_str(), width, height);
        return std::nullopt;
    }
    // The length check above keeps this subtraction from wrapping, and the cast makes the product
    // a size_t before multiplying. A 3 x 2 frame needs a file of exactly 14 bytes; extra bytes are
    // refused as well as missing ones.
    if (bytes.size() - kDimensionBytes != static_cast<std::size_t>(width) * height) {
        std::fprintf(stderr, "%s: expected %zu index bytes after the header, found %zu\n",
                     path.c_str(), static_cast<std::size_t>(width) * height,
                     bytes.size() - kDimensionBytes);
        return std::nullopt;
    }
    bytes.erase(bytes.begin(), bytes.begin() + kDimensionBytes);
    return IndexBuffer{baseName(path), static_cast<std::uint16_t>(width),
                       static_cast<std::uint16_t>(height), std::move(bytes)};
}

}  // namespace

int runCorpusFiles(const std::vector<std::string>& paths) {
    if (paths.empty()) {
        std::fprintf(stderr, "--corpus needs at least one file\n");
        return 2;
    }
    int status = 0;
    std::vector<std::pair<std::string, std::map<Encoder, EncoderTiming>>> measured;
    for (const std::string& path : paths) {
        const std::optional<IndexBuffer> buffer = readCorpusFile(path);
        if (!buffer) {
            status = 1;
            continue;
        }
        std::map<Encoder, EncoderTiming> timings = timeEncoders(*buffer);
        for (const Encoder encoder : kEncoders) {
            const EncoderTiming& timing = timings[encoder];
            if (!timing.ok) {
                std::fprintf(stderr, "%s: %s failed\n", path.c_str(), encoderName(encoder));
                status = 1;
                continue;
            }
            std::printf("corpus=%s encoder=%s mbps=%.2f bytes=%zu\n", buffer->name.c_str(),
                        encoderName(encoder), timing.megabytesPerSecond, timing.imageDataBytes);
            // Lets a reader at the end of a pipe, where stdout is buffered, see each result as it
            // is measured.
            std::fflush(stdout);
        }
        measured.emplace_back(buffer->name, std::move(timings));
    }
    std::printf("\n%-44s %12s %10s %15s\n", "corpus", "ours/giflib", "ours/cgif", "size vs giflib");
    for (auto& [name, timings] : measured) {
        const EncoderTiming& ours = timings[Encoder::Ours];
        const EncoderTiming& giflib = timings[Encoder::Giflib];
        const EncoderTiming& cgif = timings[Encoder::Cgif];
        // In the speed columns more than 1 means ours is faster; in the size column less than 1
        // means ours is smaller.
        std::printf("%-44s %11.2fx %9.2fx %14.3fx\n", name.c_str(),
                    ratio(ours.megabytesPerSecond, giflib.megabytesPerSecond),
                    ratio(ours.megabytesPerSecond, cgif.megabytesPerSecond),
                    ratio(double(ours.imageDataBytes), double(giflib.imageDataBytes)));
    }
    return status;
}

}  // namespace lzw::benchmark
