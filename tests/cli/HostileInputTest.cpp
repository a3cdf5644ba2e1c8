// Hostile inputs of every format (wrong lengths and CRCs, impossible sizes,
// codes and indices beyond their tables, more frames than the budget) end
// with a clear message and status 2 before anything is allocated for the
// claimed image, and an output that cannot be written leaves no file
// behind and an existing destination as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <functional>

#include "ProgramRun.hpp"
#include "ReadOnlyDirectory.hpp"
#include "TestImages.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// PNG chunk layout: length, type, data, CRC over type and data.
constexpr std::size_t kPngSignatureLength = 8;
constexpr std::size_t kChunkHeaderLength = 8;
constexpr std::size_t kChunkCrcLength = 4;
constexpr std::size_t kIhdrDataLength = 13;
// Works out as 8 + 8 + 13 + 4 = 33, the offset of the first byte after the header chunk. A chunk
// inserted here directly follows IHDR, and byte 32 is the last byte of the header's CRC.
constexpr std::size_t kIhdrEnd =
    kPngSignatureLength + kChunkHeaderLength + kIhdrDataLength + kChunkCrcLength;

// GIF bytes.
constexpr std::uint8_t kExtensionIntroducer = 0x21;
constexpr std::uint8_t kGraphicControlLabel = 0xF9;
constexpr std::uint8_t kImageSeparator = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;
// The top bit announces a table and the low three bits give its size n as 2^(n+1) entries, so n =
// 0 means two colours, or six bytes.
constexpr std::uint8_t kGlobalTableOfTwo = 0x80;
// Serves as the packed byte of both the screen descriptor and the image descriptor; the top bit
// means "table follows" in each.
constexpr std::uint8_t kNoColorTable = 0x00;
// Minimum code size 2: clear, index 0, end of information.
const Bytes kIndexZero = {0x02, 0x02, 0x44, 0x01, 0x00};
// Minimum code size 2: clear, index 3, end of information.
const Bytes kIndexThree = {0x02, 0x02, 0x5C, 0x01, 0x00};
// A minimum code size of 9: GIF allows at most 8.
const Bytes kCodeSizeNine = {0x09, 0x02, 0x00, 0x02, 0x00};

// JPEG start-of-frame (baseline) marker and its height field's offset.
constexpr std::uint8_t kMarkerPrefix = 0xFF;
constexpr std::uint8_t kStartOfFrameBaseline = 0xC0;
// Counted from the 0xFF of the marker: two marker bytes, two length bytes and one precision byte
// come first. The width follows at offset 7.
constexpr std::size_t kSofHeightOffset = 5;
constexpr std::uint16_t kLargestJpegSide = 65500;

// Overwrites four bytes in place with shifts of 24, 16, 8 and 0. It never grows the vector, so
// offset + 3 must already lie inside it.
void putBigEndian32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// Builds a well-formed chunk, so that callers can then spoil exactly one property of it. Exactly
// four bytes of the type are copied. The 13 bytes of IHDR data give a chunk of 8 + 13 + 4 = 25
// bytes.
Bytes pngChunk(const char type[4], const Bytes& data) {
    Bytes chunk(kChunkHeaderLength);
    putBigEndian32(chunk, 0, static_cast<std::uint32_t>(data.size()));
    std::copy(type, type + 4, chunk.begin() + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    // Taken before the resize below makes room for the CRC, so it counts just type and data: 17
    // bytes for IHDR. The four length bytes are skipped.
    const uInt crcLength = static_cast<uInt>(chunk.size() - 4);
    const auto crc = static_cast<std::uint32_t>(::crc32(0, chunk.data() + 4, crcLength));
    chunk.resize(chunk.size() + kChunkCrcLength);
    putBigEndian32(chunk, chunk.size() - kChunkCrcLength, crc);
    return chunk;
}

// 9 x 7 opaque pixels, hence the 63. The helpers below rely on the width of 9 and on IHDR being
// the first chunk.
Bytes smallPng() {
    const RgbaImage image{9, 7, std::vector<std::array<std::uint8_t, 4>>(63, {10, 200, 30, 255})};
    return encodePng(rgbaPng(image));
}

Bytes insertedAfterHeader(Bytes png, const Bytes& chunk) {
    png.insert(png.begin() + kIhdrEnd, chunk.begin(), chunk.end());
    return png;
}

// The header chunk rewritten with another width, its CRC made right.
Bytes pngWithWidth(std::uint32_t width) {
    Bytes png = smallPng();
    Bytes data(png.begin() + kPngSignatureLength + kChunkHeaderLength,
               png.begin() + kPngSignatureLength + kChunkHeaderLength + kIhdrDataLength);
    // The width is the first field of the IHDR data. The new chunk has the same 25 bytes as the
    // old one, so it can be copied over it without moving the chunks behind it.
    putBigEndian32(data, 0, width);
    const Bytes header = pngChunk("IHDR", data);
    std::copy(header.begin(), header.end(), png.begin() + kPngSignatureLength);
    return png;
}

Bytes pngWithBadHeaderCrc() {
    Bytes png = smallPng();
    // XOR with a nonzero value always changes the byte, so the stored CRC is certain to be wrong
    // whatever it was.
    png[kIhdrEnd - 1] ^= 0x5A;
    return png;
}

// The lowercase first letter of tEXt marks the chunk as ancillary. A decoder could skip such a
// chunk and still show the picture, but the test expects the whole file to be refused.
Bytes pngWithBadAncillaryCrc() {
    Bytes chunk = pngChunk("tEXt", {'k', 'e', 'y', 0, 'v', 'a', 'l', 'u', 'e'});
    chunk.back() ^= 0x5A;
    return insertedAfterHeader(smallPng(), chunk);
}

// A chunk whose length field claims far more bytes than the file holds.
Bytes pngWithOverlongChunk() {
    Bytes chunk = pngChunk("tEXt", {'k', 0, 'v'});
    // The CRC does not cover the length field, so it stays right and the length is the sole
    // defect. The value is still below PNG's limit of 2^31 - 1, so it is the end of the file that
    // contradicts it.
    putBigEndian32(chunk, 0, 0x7FFF'0000);
    return insertedAfterHeader(smallPng(), chunk);
}

// The image data replaced by a valid zlib stream of far fewer rows.
Bytes pngWithTooLittleImageData() {
    const Bytes png = smallPng();
    // Each row is one filter byte plus 9 pixels of 4 bytes, 37 in all. Two rows make 74 bytes
    // where the header's 7 rows need 259.
    const Bytes rows(2 * (1 + 9 * 4), 0);
    Bytes compressed(::compressBound(rows.size()));
    // In and out parameter: it passes the buffer's capacity to compress and comes back as the real
    // stream length, to which the buffer is then cut.
    uLongf length = compressed.size();
    ::compress(compressed.data(), &length, rows.data(), rows.size());
    compressed.resize(length);
    Bytes result(png.begin(), png.begin() + kIhdrEnd);
    const Bytes data = pngChunk("IDAT", compressed);
    const Bytes end = pngChunk("IEND", {});
    result.insert(result.end(), data.begin(), data.end());
    result.insert(result.end(), end.begin(), end.end());
    return result;
}

// A GIF89a of a 1x1 screen with a two-colour global table (or none), the
// given blocks and a trailer.
Bytes gif(const Bytes& blocks, bool globalTable = true) {
    // The screen's width and height are little-endian 16-bit values, so 1, 0 reads as 1. The two
    // zeros pushed after the packed byte are the background index and the aspect ratio.
    Bytes bytes = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0};
    bytes.push_back(globalTable ? kGlobalTableOfTwo : kNoColorTable);
    bytes.insert(bytes.end(), {0, 0});
    if (globalTable) bytes.insert(bytes.end(), {0, 0, 0, 255, 255, 255});
    bytes.insert(bytes.end(), blocks.begin(), blocks.end());
    bytes.push_back(kTrailer);
    return bytes;
}

// Wraps LZW data in a 1x1 image descriptor without a local table, so the pixel depends on the
// global one. The codes are 3 bits wide, lowest bits first: 0x5C 0x01 in kIndexThree reads as 4,
// 3, 5, and index 3 lies beyond a table of two.
Bytes gifFrame(const Bytes& imageData, std::uint8_t top = 0) {
    Bytes frame = {kImageSeparator, 0, 0, top, 0, 1, 0, 1, 0, kNoColorTable};
    frame.insert(frame.end(), imageData.begin(), imageData.end());
    return frame;
}

// Each frame adds one pixel, so three frames under a budget of 2 fit one by one and exceed it only
// in sum.
Bytes gifFrames(std::size_t count) {
    const Bytes frame = gifFrame(kIndexZero);
    Bytes blocks;
    for (std::size_t i = 0; i < count; ++i) blocks.insert(blocks.end(), frame.begin(), frame.end());
    return gif(blocks);
}

Bytes gifWithShortGraphicControl() {
    // GIF89a fixes this block's size at 4. Here it says 3, followed by three data bytes and the
    // terminator, so the blocks still line up and the length alone is wrong.
    Bytes blocks = {kExtensionIntroducer, kGraphicControlLabel, 3, 0, 0, 0, 0};
    const Bytes frame = gifFrame(kIndexZero);
    blocks.insert(blocks.end(), frame.begin(), frame.end());
    return gif(blocks);
}

Bytes grayJpeg() {
    return encodeGrayJpeg(16, 16, std::vector<std::uint8_t>(256, 128));
}

Bytes jpegClaimingHugeSize() {
    Bytes jpeg = grayJpeg();
    // The bound keeps the four size bytes, i + 5 to i + 8, inside the file. Without a baseline
    // marker the JPEG is returned unchanged.
    for (std::size_t i = 0; i + kSofHeightOffset + 4 < jpeg.size(); ++i) {
        if (jpeg[i] != kMarkerPrefix || jpeg[i + 1] != kStartOfFrameBaseline) continue;
        for (std::size_t field = 0; field < 2; ++field) {
            // Field 0 is the height and field 1 the width, both big-endian: 65500 is 0xFFDC,
            // written as 0xFF, 0xDC. The scan data still holds 16 x 16 pixels.
            jpeg[i + kSofHeightOffset + 2 * field] = kLargestJpegSide >> 8;
            jpeg[i + kSofHeightOffset + 2 * field + 1] = kLargestJpegSide & 0xFF;
        }
        break;
    }
    return jpeg;
}

struct HostileInput {
    const char* name;
    // A function rather than finished bytes, so each input is built when its test runs and not
    // while the suite is being registered.
    std::function<Bytes()> content;
    std::vector<std::string> flags;
    const char* reason;
};

class HostileInputs : public ::testing::TestWithParam<HostileInput> {};

TEST_P(HostileInputs, AreRefusedWithStatusTwoAndNoOutput) {
    ScratchDirectory scratch;
    const std::filesystem::path input = scratch / "input.bin";
    writeFileBytes(input, GetParam().content());
    // Kept apart from the input, so that an empty directory at the end proves neither out.gif nor
    // a temporary file was left.
    const std::filesystem::path outputs = scratch / "outputs";
    std::filesystem::create_directory(outputs);

    std::vector<std::string> arguments = GetParam().flags;
    arguments.insert(arguments.end(), {input.string(), "-o", (outputs / "out.gif").string()});
    const ProgramResult result = runProgram(scratch.path(), arguments);

    EXPECT_EQ(result.exitStatus, 2) << result.standardError;
    // A search backwards from position 0 can match only at the start, so this checks that the
    // message begins with the program's name and the input's path.
    EXPECT_EQ(result.standardError.rfind("gifexport: " + input.string() + ": ", 0), 0u)
        << result.standardError;
    EXPECT_NE(result.standardError.find(GetParam().reason), std::string::npos)
        << result.standardError;
    EXPECT_TRUE(directoryEntries(outputs).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, HostileInputs,
    ::testing::Values(
        HostileInput{"PngWithBadHeaderCrc", pngWithBadHeaderCrc, {}, "not a valid PNG file"},
        HostileInput{"PngWithBadAncillaryCrc", pngWithBadAncillaryCrc, {}, "not a valid PNG file"},
        HostileInput{"PngWithOverlongChunk", pngWithOverlongChunk, {}, "not a valid PNG file"},
        HostileInput{"PngOfZeroWidth", [] { return pngWithWidth(0); }, {}, "not a valid PNG file"},
        HostileInput{
            "PngWiderThanAnyPng", [] { return pngWithWidth(0x8000'0000); }, {}, "not a valid PNG"},
        HostileInput{
            "PngWithTooLittleImageData", pngWithTooLittleImageData, {}, "not a valid PNG file"},
        HostileInput{"GifTruncatedInTheScreenDescriptor",
                     [] { return Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0}; },
                     {},
                     "not a valid GIF file"},
        HostileInput{"GifPixelBeyondItsColorTable",
                     [] { return gif(gifFrame(kIndexThree)); },
                     {},
                     "beyond its colour table"},
        HostileInput{"GifWithoutAnyColorTable",
                     [] { return gif(gifFrame(kIndexZero), false); },
                     {},
                     "no colour table"},
        HostileInput{"GifCodeSizeBeyondEightBits",
                     [] { return gif(gifFrame(kCodeSizeNine)); },
                     {},
                     "not a valid GIF file"},
        HostileInput{"GifShortGraphicControlExtension",
                     gifWithShortGraphicControl,
                     {},
                     "graphic control extension has the wrong length"},
        HostileInput{"GifFrameBelowTheScreen",
                     [] { return gif(gifFrame(kIndexZero, 1)); },
                     {},
                     "outside the logical screen"},
        HostileInput{"GifFramesBeyondTheBudgetTogether",
                     [] { return gifFrames(3); },
                     {"--max-pixels", "2"},
                     "pixel budget"},
        HostileInput{"JpegClaimingHugeSize", jpegClaimingHugeSize, {}, "pixel budget"},
        HostileInput{"JpegWithoutImage",
                     [] {
                         // Start of image directly followed by end of image, with no frame or scan
                         // between them.
                         return Bytes{0xFF, 0xD8, 0xFF, 0xD9};
                     },
                     {},
                     "not a valid JPEG file"}),
    [](const ::testing::TestParamInfo<HostileInput>& info) {
        // GoogleTest requires these names to be unique and free of spaces and punctuation.
        return std::string(info.param.name);
    });

class UnwritableOutput : public ::testing::Test {
protected:
    void SetUp() override {
        writeFileBytes(input_, smallPng());
        std::filesystem::create_directory(outputs_);
    }

    ProgramResult exportTo(const std::filesystem::path& output) {
        return runProgram(scratch_.path(), {input_.string(), "-o", output.string()});
    }

    // Must stay the first member: members are initialised in declaration order, and both paths
    // below are built from it.
    ScratchDirectory scratch_;
    const std::filesystem::path input_ = scratch_ / "in.png";
    const std::filesystem::path outputs_ = scratch_ / "outputs";
};

TEST_F(UnwritableOutput, MissingDirectoryIsAWriteFailureAndIsNotCreated) {
    const ProgramResult result = exportTo(outputs_ / "missing" / "out.gif");
    // Status 1 stands for an output failure, while unusable input gives 2; the input here is a
    // valid PNG.
    EXPECT_EQ(result.exitStatus, 1) << result.standardError;
    EXPECT_NE(result.standardError.find("cannot create a file in its directory"), std::string::npos)
        << result.standardError;
    EXPECT_TRUE(directoryEntries(outputs_).empty());
}

TEST_F(UnwritableOutput, ReadOnlyDirectoryKeepsTheExistingDestination) {
    ReadOnlyDirectory directory(outputs_);
    if (!directory.usable()) GTEST_SKIP() << "cannot mount a read-only file system here";
    const Bytes previous = {'o', 'l', 'd', ' ', 'g', 'i', 'f'};
    // The old file has to be written before seal, since the directory is expected to take no
    // writes afterwards.
    writeFileBytes(outputs_ / "out.gif", previous);
    ASSERT_TRUE(directory.seal());

    const ProgramResult result = exportTo(outputs_ / "out.gif");

    EXPECT_EQ(result.exitStatus, 1) << result.standardError;
    EXPECT_EQ(result.standardError.rfind("gifexport: " + (outputs_ / "out.gif").string() + ": ", 0),
              0u)
        << result.standardError;
    EXPECT_EQ(readFileBytes(outputs_ / "out.gif"), previous);
    // Together with the byte comparison this shows that the old file survived intact and that no
    // partial file appeared beside it.
    EXPECT_EQ(directoryEntries(outputs_), std::vector<std::string>{"out.gif"});
}

}  // namespace
