// The GIF carries a physical size (the logical-size extension, in hundredths
// of a millimetre) only when --dpi is given or the PNG states its
// resolution in pixels per metre.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "ExportChecks.hpp"
#include "ProgramRun.hpp"

namespace {

// Runs the program on generated PNGs and reads the physical size straight from the bytes of the
// GIF, by searching for the extension's identifier. The first group of cases varies the PNG's
// resolution and the --dpi flag and checks both dimensions, or their absence, along with the file
// signature. The second group uses images one pixel high to probe the largest width the field can
// hold: a case either finds the exact value or expects the run to fail and leave no output.
constexpr char kLogicalSizeIdentifier[] = "VELDRIX 5.0";

// Returns width and height in that order. An absent identifier and a file that ends before both
// values give the same empty result.
std::optional<std::pair<std::uint32_t, std::uint32_t>> logicalSize(
    const std::vector<std::uint8_t>& gif) {
    const std::size_t length = std::strlen(kLogicalSizeIdentifier);
    const auto found = std::search(gif.begin(), gif.end(), kLogicalSizeIdentifier,
                                   kLogicalSizeIdentifier + length);
    if (found == gif.end()) return std::nullopt;
    // Skips the identifier and the two bytes after it, the first of which is the sub-block's
    // length.
    const std::size_t at = static_cast<std::size_t>(found - gif.begin()) + length + 2;
    if (at + 8 > gif.size()) return std::nullopt;
    // Values are little-endian: 1305 is stored as 0x19 0x05 0 0, read as 25 + 5 * 256. Widening
    // each byte before the shift keeps the top byte out of a signed int's sign bit.
    const auto u32 = [&gif](std::size_t offset) {
        return std::uint32_t{gif[offset]} | std::uint32_t{gif[offset + 1]} << 8 |
               std::uint32_t{gif[offset + 2]} << 16 | std::uint32_t{gif[offset + 3]} << 24;
    };
    return std::make_pair(u32(at), u32(at + 4));
}

struct SizeCase {
    const char* name;
    std::optional<std::uint32_t> pixelsPerMetre;
    std::vector<std::string> flags;
    // Empty means that the extension must be absent, not that its value is unchecked.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> expected;
    const char* signature;
};

class PhysicalSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PhysicalSize, IsWrittenOnlyWhenKnown) {
    ScratchDirectory scratch;
    // Unequal sides reveal swapped dimensions, and a single opaque colour gives the GIF no
    // transparency that would itself call for the 89a signature.
    RgbaImage image{37, 23, std::vector<std::array<std::uint8_t, 4>>(37 * 23, {10, 20, 30, 255})};
    PngDescription png = rgbaPng(image);
    png.pixelsPerMetre = GetParam().pixelsPerMetre;
    writeFileBytes(scratch / "in.png", encodePng(png));
    std::vector<std::string> arguments = GetParam().flags;
    arguments.insert(arguments.end(),
                     {(scratch / "in.png").string(), "-o", (scratch / "out.gif").string()});

    const ProgramResult result = runProgram(scratch.path(), arguments);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;

    const std::vector<std::uint8_t> gif = readFileBytes(scratch / "out.gif");
    ASSERT_GE(gif.size(), 6u);
    EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), GetParam().signature);
    EXPECT_EQ(logicalSize(gif), GetParam().expected);
    EXPECT_TRUE(decodeGif(gif));
}

// In the last case the PNG alone would give 1305 x 811, so 370 x 230 shows that the flag takes
// precedence.
INSTANTIATE_TEST_SUITE_P(
    Resolutions, PhysicalSize,
    ::testing::Values(
        SizeCase{"Pixels", std::nullopt, {}, std::nullopt, "GIF87a"},
        // 37 px at 2835 px/m is 13.05 mm.
        SizeCase{"PngResolution", 2835, {}, std::make_pair(1305u, 811u), "GIF89a"},
        // 37 px at 254 dpi is 3.7 mm.
        SizeCase{"Dpi", std::nullopt, {"--dpi", "254"}, std::make_pair(370u, 230u), "GIF89a"},
        SizeCase{"DpiOverridesPng", 2835, {"--dpi", "254"}, std::make_pair(370u, 230u), "GIF89a"}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

struct OversizeCase {
    const char* name;
    int width;
    std::uint32_t pixelsPerMetre;
    // The logical width when it fits, in hundredths of a millimetre.
    std::optional<std::uint32_t> expectedWidth;
};

// GoogleTest finds this overload by argument-dependent lookup; without it, a case would be printed
// as raw bytes, pointer included.
void PrintTo(const OversizeCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class PhysicalSizeLimit : public ::testing::TestWithParam<OversizeCase> {};

// The logical size holds signed 32-bit hundredths of a millimetre: a larger
// physical size once wrapped around (65535 px at 1 px/m became 2,258,532,704).
TEST_P(PhysicalSizeLimit, FitsExactlyOrFailsWithStatus1) {
    ScratchDirectory scratch;
    const int width = GetParam().width;
    RgbaImage image{width, 1, std::vector<std::array<std::uint8_t, 4>>(width, {10, 20, 30, 255})};
    PngDescription png = rgbaPng(image);
    png.pixelsPerMetre = GetParam().pixelsPerMetre;
    writeFileBytes(scratch / "in.png", encodePng(png));

    const ProgramResult result = runProgram(
        scratch.path(), {(scratch / "in.png").string(), "-o", (scratch / "out.gif").string()});
    // A failed run leaves no GIF to parse, so this branch checks the status, the message and the
    // missing file, then returns.
    if (!GetParam().expectedWidth) {
        EXPECT_EQ(result.exitStatus, 1) << result.standardError;
        EXPECT_NE(result.standardError.find("physical size"), std::string::npos)
            << result.standardError;
        EXPECT_FALSE(std::filesystem::exists(scratch / "out.gif"));
        return;
    }
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::optional<std::pair<std::uint32_t, std::uint32_t>> size =
        logicalSize(readFileBytes(scratch / "out.gif"));
    ASSERT_TRUE(size);
    EXPECT_EQ(size->first, *GetParam().expectedWidth);
}

// One metre is 100,000 units, so at 1 px/m 21474 px give 2,147,400,000, just under the signed
// maximum of 2,147,483,647, while 21475 px give 2,147,500,000.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PhysicalSizeLimit,
    ::testing::Values(OversizeCase{"Widest65535PxAt1PxPerMetre", 65535, 1, std::nullopt},
                      OversizeCase{"JustBeyondTheLimit", 21475, 1, std::nullopt},
                      OversizeCase{"JustWithinTheLimit", 21474, 1, 2'147'400'000u},
                      OversizeCase{"Widest65535PxAt4PxPerMetre", 65535, 4, 1'638'375'000u}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
