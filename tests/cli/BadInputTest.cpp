// Unreadable, corrupt, truncated, hostile and oversized inputs end with a
// clear message and status 2, and the destination is never touched.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <functional>

#include "ExportChecks.hpp"
#include "ProgramRun.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Computes the CRC that PNG stores after each chunk, bit by bit and without a table. 0u - (crc &
// 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is mixed in only
// for a set bit. The starting value and the final inversion are both part of the PNG definition.
std::uint32_t crc32(const std::uint8_t* data, std::size_t length) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Overwrites four existing bytes, most significant first, as PNG stores its integers: 60000 is
// 0xEA60 and becomes 00 00 EA 60. The vector is not grown, so offset + 4 must lie within it.
void putBigEndian(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// 37 x 23 is 851 pixels, which the case with --max-pixels 100 relies on being more than 100.
Bytes smallPng() {
    RgbaImage image{37, 23, std::vector<std::array<std::uint8_t, 4>>(37 * 23, {200, 100, 50, 255})};
    return encodePng(rgbaPng(image));
}

// Keeps the first six tenths, rounded down. Multiplying before dividing matters in integers, as 6
// / 10 alone would be 0.
Bytes truncated(Bytes bytes) {
    bytes.resize(bytes.size() * 6 / 10);
    return bytes;
}

// A valid PNG whose header claims 60000 x 60000 pixels, CRC and all.
Bytes pngClaimingHugeSize() {
    // Offsets in any PNG: an 8-byte signature and a 4-byte length put the first chunk's type at
    // 12, its 13 data bytes at 16 and its CRC at 29. Width and height are the first two fields of
    // the data.
    constexpr std::size_t kIhdrType = 12;
    constexpr std::size_t kIhdrData = 16;
    constexpr std::size_t kIhdrCrc = 29;
    Bytes png = smallPng();
    putBigEndian(png, kIhdrData, 60000);
    putBigEndian(png, kIhdrData + 4, 60000);
    // The CRC covers type and data, 29 - 12 = 17 bytes, and so has to be computed after both sizes
    // are in place. With a stale CRC the file would be merely invalid and would not reach the
    // pixel budget.
    putBigEndian(png, kIhdrCrc, crc32(png.data() + kIhdrType, kIhdrCrc - kIhdrType));
    return png;
}

Bytes pngWithBadCrc() {
    Bytes png = smallPng();
    const char kIdat[] = "IDAT";
    // The search stops at kIdat + 4 to leave out the literal's terminating zero, which the file
    // does not have there.
    const auto found = std::search(png.begin(), png.end(), kIdat, kIdat + 4);
    // Counted from the type's first letter, index 6 is the third byte of the chunk's data. The
    // stored CRC stays as it was and no longer matches.
    found[6] ^= 0x55;
    return png;
}

Bytes gifWithTwoFrames() {
    GifFile gif;
    gif.screenWidth = 20;
    gif.screenHeight = 20;
    for (int i = 0; i < 2; ++i) {
        GifFrame frame;
        frame.width = 20;
        frame.height = 20;
        frame.colors = {{0, 0, 0}, {255, 255, 255}};
        // Runs of three equal pixels; adding i makes the second frame the exact inverse of the
        // first.
        for (int p = 0; p < 400; ++p)
            frame.indices.push_back(static_cast<std::uint8_t>((p / 3 + i) % 2));
        gif.frames.push_back(frame);
    }
    return encodeGif(gif);
}

// A 4x4 GIF with a two-colour global table and one image descriptor.
Bytes handMadeGif(std::uint16_t screenSide, std::uint16_t left, std::uint16_t width,
                  std::uint16_t height, Bytes imageData) {
    const auto low = [](std::uint16_t value) { return static_cast<std::uint8_t>(value & 0xFF); };
    const auto high = [](std::uint16_t value) { return static_cast<std::uint8_t>(value >> 8); };
    // Signature, screen width and height, then 0x80: a global colour table is present and has the
    // smallest size, two entries. The next two zeros are background index and aspect ratio,
    // followed by black and white.
    Bytes gif = {'G',
                 'I',
                 'F',
                 '8',
                 '9',
                 'a',
                 low(screenSide),
                 high(screenSide),
                 low(screenSide),
                 high(screenSide),
                 0x80,
                 0,
                 0,
                 0,
                 0,
                 0,
                 255,
                 255,
                 255};
    // The frame's top is fixed at 0, so only left and width can push it off the screen. The last 0
    // means no local colour table.
    const Bytes descriptor = {0x2C,        low(left),   high(left),   0, 0, low(width),
                              high(width), low(height), high(height), 0};
    gif.insert(gif.end(), descriptor.begin(), descriptor.end());
    // imageData has to bring its own minimum code size, sub-blocks and closing zero block; nothing
    // is added here but the trailer.
    gif.insert(gif.end(), imageData.begin(), imageData.end());
    gif.push_back(0x3B);
    return gif;
}

// Minimum code size 2, then codes 7, 7, ... while the table's next code is 6.
const Bytes kCodesBeyondTheTable = {0x02, 0x02, 0xFF, 0xFF, 0x00};
// Clear, one pixel of index 0, end of information.
const Bytes kOnePixel = {0x02, 0x02, 0x44, 0x01, 0x00};

Bytes grayJpeg() {
    std::vector<std::uint8_t> levels(64 * 64);
    for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<std::uint8_t>(i * 7);
    return encodeGrayJpeg(64, 64, levels);
}

Bytes jpegWithCorruptScan() {
    Bytes jpeg = grayJpeg();
    // Leaves the last two bytes, where a JPEG has its end-of-image marker, so this differs from
    // the truncated case: the file is complete but its second half is not.
    for (std::size_t i = jpeg.size() / 2; i < jpeg.size() - 2; ++i) jpeg[i] = 0xFF;
    return jpeg;
}

// One case. The flags go before the input on the command line, and the reason need only occur
// somewhere in the error message.
struct BadInput {
    const char* name;
    std::function<Bytes()> content;  // nothing: the input does not exist
    std::vector<std::string> flags;
    const char* reason;
};

class BadInputs : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputs, FailWithStatusTwoAndLeaveTheDestinationAlone) {
    ScratchDirectory scratch;
    const std::filesystem::path input = scratch / "input.bin";
    if (GetParam().content) writeFileBytes(input, GetParam().content());
    const std::filesystem::path outputs = scratch / "outputs";
    std::filesystem::create_directory(outputs);
    const Bytes previous = {'o', 'l', 'd'};
    // An older output gives the test something to lose: a program that opened the destination too
    // early would empty it.
    writeFileBytes(outputs / "out.gif", previous);

    std::vector<std::string> arguments = GetParam().flags;
    arguments.insert(arguments.end(), {input.string(), "-o", (outputs / "out.gif").string()});
    const ProgramResult result = runProgram(scratch.path(), arguments);

    EXPECT_EQ(result.exitStatus, 2);
    // rfind with position 0 can match only at the very start, so the message has to begin with the
    // program's name and the input's path.
    EXPECT_EQ(result.standardError.rfind("gifexport: " + input.string() + ": ", 0), 0u)
        << result.standardError;
    EXPECT_NE(result.standardError.find(GetParam().reason), std::string::npos)
        << result.standardError;
    EXPECT_EQ(readFileBytes(outputs / "out.gif"), previous);
    // An exact listing also catches a temporary file left beside the destination.
    EXPECT_EQ(directoryEntries(outputs), std::vector<std::string>{"out.gif"});
}

// Sizes are chosen to fail for one reason each: left 2 + width 4 = 6 exceeds a screen of 4, and
// 65535 x 65535 is the largest screen a GIF can state. The names become test names, so they must
// be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Inputs, BadInputs,
    ::testing::Values(
        BadInput{"Missing", nullptr, {}, "cannot open"},
        BadInput{"Empty", [] { return Bytes(); }, {}, "empty"},
        BadInput{
            "Text", [] { return Bytes{'h', 'e', 'l', 'l', 'o', '\n'}; }, {}, "unsupported format"},
        BadInput{"TruncatedPng", [] { return truncated(smallPng()); }, {}, "not a valid PNG file"},
        BadInput{"PngWithBadCrc", pngWithBadCrc, {}, "not a valid PNG file"},
        BadInput{"PngBeyondThePixelBudget", pngClaimingHugeSize, {}, "pixel budget"},
        BadInput{"PngBeyondAGivenBudget", smallPng, {"--max-pixels", "100"}, "pixel budget"},
        BadInput{"TruncatedGif",
                 [] { return truncated(gifWithTwoFrames()); },
                 {},
                 "not a valid GIF file"},
        BadInput{"GifCodesBeyondTheTable",
                 [] { return handMadeGif(4, 0, 4, 4, kCodesBeyondTheTable); },
                 {},
                 "not a valid GIF file"},
        BadInput{"GifFrameOutsideTheScreen",
                 [] { return handMadeGif(4, 2, 4, 4, kOnePixel); },
                 {},
                 "outside the logical screen"},
        BadInput{"GifZeroSizedFrame",
                 [] { return handMadeGif(4, 0, 0, 4, kOnePixel); },
                 {},
                 "no pixels"},
        BadInput{"GifBeyondThePixelBudget",
                 [] { return handMadeGif(65535, 0, 65535, 65535, kOnePixel); },
                 {},
                 "pixel budget"},
        BadInput{"GifWithoutImages",
                 [] { return Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B}; },
                 {},
                 "no image"},
        BadInput{
            "TruncatedJpeg", [] { return truncated(grayJpeg()); }, {}, "not a valid JPEG file"},
        BadInput{"CorruptJpeg", jpegWithCorruptScan, {}, "not a valid JPEG file"}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

}  // namespace
