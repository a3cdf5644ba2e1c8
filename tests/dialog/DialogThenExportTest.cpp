/*
 * Runs the module's options dialog with a scripted user and exports a small graphic with the
 * options that come back, to show that the first check box decides whether the GIF is interlaced.
 * The dialog has to run first, because it fills the filter data that the option store then reads
 * during the export. The written bytes are checked twice: the raw descriptor byte must match the
 * case, and giflib must decode the same pixels in the same places.
 */
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "DialogRun.hpp"
#include "FilterModule.hpp"
#include "FilterOptionStore.hpp"
#include "GiflibMemoryDecoder.hpp"
#include "HostGraphic.hpp"
#include "MemoryOutputStream.hpp"
#include "TestEnvironment.hpp"

namespace {

using host::ScriptAction;

// The two values differ only in bit 0x40, the interlace flag of a GIF image descriptor. The rest
// of the byte must be the same in both cases.
constexpr std::uint8_t kDescriptorNotInterlaced = 0x87;
constexpr std::uint8_t kDescriptorInterlaced = 0xC7;

// A graphic whose rows all differ, so that a wrong row order shows.
host::HostGraphic stripedGraphic(host::Size size) {
    host::HostBitmap bitmap(size, host::PixelFormat::Rgb24);
    // Dithering is turned off because the decoded pixels are later compared for exact equality.
    bitmap.setDitherOnReduction(false);
    for (std::int32_t y = 0; y < size.height; ++y) {
        std::uint8_t* row = bitmap.mutableRow(y);
        for (std::int32_t x = 0; x < size.width; ++x) {
            // Each row starts three shades after the one above: row 0 at 0, row 1 at 3, row 6 at
            // 18 % 16 = 2. A start repeats only after 16 rows, so a graphic must not be taller
            // than that for all its rows to differ.
            int shade = (x + 3 * y) % 16;
            row[3 * x] = static_cast<std::uint8_t>(shade * 16);
            row[3 * x + 1] = static_cast<std::uint8_t>(255 - shade * 16);
            row[3 * x + 2] = static_cast<std::uint8_t>(shade * 8);
        }
    }
    return host::HostGraphic(bitmap);
}

// Decodes the single frame with giflib and compares its pixels with the
// graphic's; returns giflib's interlace flag.
void expectSameFrame(const std::vector<std::uint8_t>& gif, const host::HostGraphic& graphic,
                     bool interlaced) {
    // A failed ASSERT leaves only this function, and the calling test goes on.
    const testsupport::GifFileHandle file = testsupport::slurpGif(gif);
    ASSERT_NE(file, nullptr) << "giflib cannot read the file";
    ASSERT_EQ(file->ImageCount, 1);
    const SavedImage& image = file->SavedImages[0];
    EXPECT_EQ(image.ImageDesc.Interlace, interlaced);
    host::HostBitmap bitmap = graphic.bitmap();
    ASSERT_EQ(image.ImageDesc.Width, bitmap.sizePixels().width);
    ASSERT_EQ(image.ImageDesc.Height, bitmap.sizePixels().height);
    // A frame's own colour table takes precedence over the file's global one.
    const ColorMapObject* colors =
        image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : file->SColorMap;
    ASSERT_NE(colors, nullptr);
    // Mismatches are counted so that a wrong row order gives one failure, not one for each pixel.
    int mismatches = 0;
    for (int y = 0; y < image.ImageDesc.Height; ++y) {
        for (int x = 0; x < image.ImageDesc.Width; ++x) {
            GifColorType color = colors->Colors[image.RasterBits[y * image.ImageDesc.Width + x]];
            host::ColorWord expected = bitmap.pixelColor(x, y);
            if (host::makeColor(color.Red, color.Green, color.Blue) != expected) ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

struct ExportCase {
    const char* name;
    std::vector<ScriptAction> script;
    std::uint8_t descriptorFields;
};

void PrintTo(const ExportCase& c, std::ostream* out) {
    *out << c.name;
}

class DialogThenExportTest : public testing::TestWithParam<ExportCase> {
protected:
    HostEnvironment environment;
    FilterModule module;
};

// The host runs the module's dialog, then hands the module's export an option
// store on the filter data the dialog gave back.
TEST_P(DialogThenExportTest, ExportFollowsTheFirstBox) {
    ASSERT_TRUE(module.isLoaded()) << LoadedModule::lastError();
    ASSERT_NE(module.doExportDialog, nullptr);
    ASSERT_NE(module.graphicExport, nullptr);
    // The filter data starts empty, so the boxes open in their default state.
    DialogRun run(GetParam().script, {});
    ASSERT_TRUE(run.run(module.doExportDialog));

    // The store points into run, which must outlive the export.
    host::FilterOptionStore store("", &run.parameter.filterData);
    // With 13 rows each of the four interlace passes has rows to write: 0 and 8, then 4 and 12,
    // then 2, 6 and 10, then the odd ones.
    host::HostGraphic graphic = stripedGraphic({11, 13});
    host::MemoryOutputStream stream;
    ASSERT_TRUE(module.graphicExport(stream, graphic, nullptr, nullptr, &store));

    EXPECT_EQ(firstImageDescriptorFields(stream.bytes()), GetParam().descriptorFields);
    expectSameFrame(stream.bytes(), graphic, GetParam().descriptorFields == kDescriptorInterlaced);
}

// The first box opens checked, so OK alone gives an interlaced file, and a single toggle before OK
// gives one that is not.
INSTANTIATE_TEST_SUITE_P(
    FirstBox, DialogThenExportTest,
    testing::Values(ExportCase{"LeftChecked", {kClickOk}, kDescriptorInterlaced},
                    ExportCase{"Unchecked",
                               {ScriptAction::toggle(kInterlacedBox), kClickOk},
                               kDescriptorNotInterlaced}),
    [](const testing::TestParamInfo<ExportCase>& info) { return std::string(info.param.name); });

}  // namespace
