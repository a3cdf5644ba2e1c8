// --batch runs independent exports on several threads: each output is the
// same file a one-at-a-time export writes, and a failing input stops no
// other.
#include <gtest/gtest.h>

#include <cstdio>

#include "AddressSanitizer.hpp"
#include "ExportChecks.hpp"
#include "ProgramRun.hpp"

namespace {

// The expected summaries below spell this number out, as in "36 of 36" and "35 of 37", and must
// change along with it.
constexpr int kImageCount = 36;

// Widths grow by 3 with each index, so no two images share a size and a mixed-up output shows:
// index 0 is 20 x 15, index 10 is 50 x 45. Every third image also has every fifth pixel fully
// transparent, which takes transparency through the batch too.
RgbaImage batchImage(int index) {
    RgbaImage image =
        noisyImage(20 + index * 3, 15 + (index * 7) % 40, static_cast<std::uint32_t>(index));
    if (index % 3 == 0) {
        for (std::size_t i = 0; i < image.pixels.size(); i += 5) image.pixels[i][3] = 0;
    }
    return image;
}

class Batch : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(inputs_);
        for (int i = 0; i < kImageCount; ++i) {
            const std::filesystem::path input = inputs_ / ("image" + std::to_string(i) + ".png");
            writeFileBytes(input, encodePng(rgbaPng(batchImage(i))));
            inputPaths_.push_back(input.string());
        }
    }

    // Reads inputPaths_ at the time of the call, so a test that adds an input has to do so first.
    // In a batch -o names a directory, not a file.
    std::vector<std::string> batchArguments(const std::filesystem::path& outputs) const {
        std::vector<std::string> arguments = {"--batch", "-j", "8"};
        arguments.insert(arguments.end(), inputPaths_.begin(), inputPaths_.end());
        arguments.insert(arguments.end(), {"-o", outputs.string()});
        return arguments;
    }

    ScratchDirectory scratch_;
    // Initialised from scratch_, which must therefore stay declared before it.
    const std::filesystem::path inputs_ = scratch_ / "inputs";
    std::vector<std::string> inputPaths_;
};

TEST_F(Batch, EightAtOnceGiveTheSameFilesAsOneAtATime) {
    // This directory is not created here: the batch has to make it. The one for the single exports
    // is created below, since there -o names a file.
    const std::filesystem::path together = scratch_ / "together";
    const ProgramResult result = runProgram(scratch_.path(), batchArguments(together));
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_NE(result.standardOutput.find("exported 36 of 36 files"), std::string::npos)
        << result.standardOutput;

    const std::filesystem::path single = scratch_ / "single";
    std::filesystem::create_directory(single);
    for (int i = 0; i < kImageCount; ++i) {
        const std::string name = "image" + std::to_string(i) + ".gif";
        const ProgramResult alone =
            runProgram(scratch_.path(),
                       {inputPaths_[static_cast<std::size_t>(i)], "-o", (single / name).string()});
        ASSERT_EQ(alone.exitStatus, 0) << alone.standardError;
        const std::vector<std::uint8_t> expected = readFileBytes(single / name);
        // Two empty files would compare equal and prove nothing.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(readFileBytes(together / name), expected) << name;
    }
    // The loop looks only at expected names; the count catches files that should not be there.
    EXPECT_EQ(directoryEntries(together).size(), static_cast<std::size_t>(kImageCount));
}

TEST_F(Batch, AFailingInputStopsNoOtherAndGivesStatusTwo) {
    // The complete 8-byte PNG signature and then two bytes of the first chunk's length: enough to
    // be recognised as PNG, too little to be read.
    writeFileBytes(inputs_ / "broken.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0});
    // Placed sixth of 37, so that many inputs still follow the failing one.
    inputPaths_.insert(inputPaths_.begin() + 5, (inputs_ / "broken.png").string());
    const std::filesystem::path outputs = scratch_ / "outputs";

    const ProgramResult result = runProgram(scratch_.path(), batchArguments(outputs));

    // Every failure was a bad input, as a single export of it would say.
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.standardError.find("gifexport: " + (inputs_ / "broken.png").string() +
                                        ": not a valid PNG"),
              std::string::npos)
        << result.standardError;
    EXPECT_NE(result.standardOutput.find("exported 36 of 37 files"), std::string::npos)
        << result.standardOutput;
    EXPECT_NE(result.standardOutput.find("1 failed"), std::string::npos);
    // One output for each good input, and so none for the broken one.
    EXPECT_EQ(directoryEntries(outputs).size(), static_cast<std::size_t>(kImageCount));
    for (const std::string& name : directoryEntries(outputs))
        EXPECT_TRUE(decodeGifFile(outputs / name)) << name;
}

// A write failure outweighs bad inputs, as in a single export.
TEST_F(Batch, AnOutputThatCannotBeWrittenGivesStatusOne) {
    writeFileBytes(inputs_ / "broken.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0});
    // With this the run has both kinds of failure: the broken input alone would give status 2.
    // Together with image3, whose place is taken, 2 of 37 fail and 35 are exported.
    inputPaths_.push_back((inputs_ / "broken.png").string());
    const std::filesystem::path outputs = scratch_ / "outputs";
    // A directory where image3.gif would go cannot be replaced by a file.
    std::filesystem::create_directories(outputs / "image3.gif" / "occupied");

    const ProgramResult result = runProgram(scratch_.path(), batchArguments(outputs));

    EXPECT_EQ(result.exitStatus, 1) << result.standardError;
    EXPECT_NE(result.standardOutput.find("exported 35 of 37 files"), std::string::npos)
        << result.standardOutput;
    // What stood in the way must survive, including its contents.
    EXPECT_TRUE(std::filesystem::is_directory(outputs / "image3.gif" / "occupied"));
}

// A smooth picture of many colours whose PNG stays small, so that memory is
// mostly pixels.
RgbaImage smoothImage(int side, int seed) {
    // The size is widened before multiplying, so the product is not computed in int.
    RgbaImage image{side, side, std::vector<std::array<std::uint8_t, 4>>(std::size_t(side) * side)};
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Red follows x, green follows y and blue the diagonal; the seed shifts red and blue
            // so that the images differ. The casts wrap values above 255: at side 2000, x = y =
            // 1999 and seed 3, blue is 499 + 3 = 502, stored as 246.
            image.pixels[std::size_t(y) * side + x] = {
                static_cast<std::uint8_t>(x * 255 / side + seed * 7),
                static_cast<std::uint8_t>(y * 255 / side),
                static_cast<std::uint8_t>((x + y) / 8 + seed), 255};
        }
    }
    return image;
}

// The workers share one pixel budget: with room for one image at a time the
// four jobs wait for each other and all succeed, holding far less memory at
// their peak than when all four fit at once.
TEST(BatchPixelBudget, JobsWaitForEachOtherInsteadOfHoldingMoreThanTheBudget) {
    constexpr int kSide = 2000;
    constexpr int kJobs = 4;
    // 2000 x 2000 is 4,000,000 pixels, so all four images need 16,000,000.
    constexpr std::uint64_t kImagePixels = std::uint64_t{kSide} * kSide;
    ScratchDirectory scratch;
    std::vector<std::string> inputs;
    for (int i = 0; i < kJobs; ++i) {
        const std::filesystem::path input = scratch / ("large" + std::to_string(i) + ".png");
        writeFileBytes(input, encodePng(rgbaPng(smoothImage(kSide, i)), 1));
        inputs.push_back(input.string());
    }
    // Runs the same four inputs under a given budget and returns the program's peak resident
    // memory in KB. The thread count is four in both runs, leaving the budget as the only
    // difference; each run needs its own output directory for the file count to mean anything.
    const auto runBatch = [&](std::uint64_t maxPixels, const std::string& outputs) {
        std::vector<std::string> arguments = {"--batch", "-j", std::to_string(kJobs),
                                              "--max-pixels", std::to_string(maxPixels)};
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        arguments.insert(arguments.end(), {"-o", (scratch / outputs).string()});
        const ProgramResult result = runProgram(scratch.path(), arguments);
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        EXPECT_EQ(directoryEntries(scratch / outputs).size(), static_cast<std::size_t>(kJobs));
        return long(result.peakResidentBytes / 1024);
    };
    // The budget equals one image exactly. Anything smaller would make each input too large by
    // itself, and twice as much would let two be held together.
    const long oneAtATime = runBatch(kImagePixels, "one-at-a-time");
    const long allAtOnce = runBatch(kJobs * kImagePixels, "all-at-once");
    std::printf("peak resident memory: %ld KB sharing room for one image, %ld KB for four\n",
                oneAtATime, allAtOnce);
#ifdef GIFEXPORT_TEST_UNDER_ASAN
    // Skips only the comparison of memory; the statuses and file counts of both runs have been
    // checked by now.
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine";
#endif
    // For example, a peak of 300,000 KB with four images at once requires less than 200,000 KB
    // when they take turns. The margin leaves room for memory that does not depend on the pixels.
    EXPECT_LT(oneAtATime, allAtOnce * 2 / 3);
}

// Two inputs of the same name from different directories both lead to image1.gif. The one named
// first keeps the output, the later one is reported, and image2 after them is still exported.
TEST_F(Batch, AClashNamesBothInputsAndStopsNoOther) {
    std::filesystem::create_directory(scratch_ / "other");
    const std::string clashing = (scratch_ / "other" / "image1.png").string();
    // The copy has the same content, so the output cannot show which input it came from; the
    // message checked below settles that.
    std::filesystem::copy_file(inputs_ / "image1.png", clashing);
    const std::filesystem::path outputs = scratch_ / "outputs";
    const ProgramResult result =
        runProgram(scratch_.path(),
                   {"--batch", inputPaths_[1], clashing, inputPaths_[2], "-o", outputs.string()});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.standardError.find("gifexport: " + clashing +
                                        ": not exported: " + inputPaths_[1] + " is exported to " +
                                        (outputs / "image1.gif").string() + " already"),
              std::string::npos)
        << result.standardError;
    // The message also has to tell the user the way out: exporting the refused input separately.
    EXPECT_NE(result.standardError.find("on its own with -o"), std::string::npos);
    EXPECT_EQ(directoryEntries(outputs), (std::vector<std::string>{"image1.gif", "image2.gif"}));
}

// Only the last extension gives way to .gif: an inner dot stays in the
// output's name, so names that differ after their first dot do not clash.
// Each output holds its own input (the inputs differ in size).
TEST(BatchOutputNames, KeepInnerDotsAndDoNotClash) {
    ScratchDirectory scratch;
    // Cut at the first dot, a.b and a.c would both become a.gif and clash.
    const std::vector<std::string> names = {"clip.v2", "a.b", "a.c"};
    std::vector<std::string> arguments = {"--batch"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::filesystem::path input = scratch / (names[i] + ".png");
        writeFileBytes(input, encodePng(rgbaPng(batchImage(static_cast<int>(i)))));
        arguments.push_back(input.string());
    }
    const std::filesystem::path outputs = scratch / "outputs";
    arguments.insert(arguments.end(), {"-o", outputs.string()});

    const ProgramResult result = runProgram(scratch.path(), arguments);

    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    // Success alone is not enough: not even a warning may appear.
    EXPECT_EQ(result.standardError, "");
    // The expected list is in alphabetical order, not in the order of the arguments.
    EXPECT_EQ(directoryEntries(outputs),
              (std::vector<std::string>{"a.b.gif", "a.c.gif", "clip.v2.gif"}));
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::optional<GifFile> gif = decodeGifFile(outputs / (names[i] + ".gif"));
        ASSERT_TRUE(gif) << names[i];
        const RgbaImage expected = batchImage(static_cast<int>(i));
        // batchImage gives 20 x 15, 23 x 22 and 26 x 29 for the three inputs, so the screen size
        // tells whose picture a file holds.
        EXPECT_EQ(gif->screenWidth, expected.width) << names[i];
        EXPECT_EQ(gif->screenHeight, expected.height) << names[i];
    }
}

// One way of spelling an input and an output directory that are really the same place.
struct SelfOverwrite {
    const char* name;
    // The inputs and the output directory, relative to the scratch directory.
    std::vector<std::string> inputs;
    // Passed to -o as it stands, without being normalised first, since the spelling is what is
    // being tested.
    std::string outputDirectory;
};

class BatchOverwritingItsInput : public ::testing::TestWithParam<SelfOverwrite> {};

// A GIF input exported into its own directory would be replaced by its
// export; the batch refuses before anything is written, however the paths
// are spelt.
TEST_P(BatchOverwritingItsInput, IsRefusedBeforeAnythingIsWritten) {
    ScratchDirectory scratch;
    std::filesystem::create_directory(scratch / "pictures");
    // Gives the pictures a second path, one that differs in its text but reaches the same files.
    std::filesystem::create_symlink(scratch / "pictures", scratch / "link");
    GifFile gif;
    gif.screenWidth = 2;
    gif.screenHeight = 1;
    GifFrame frame;
    frame.width = 2;
    frame.height = 1;
    frame.indices = {0, 1};
    frame.colors = {Rgb{0, 0, 0}, Rgb{255, 255, 255}};
    gif.frames.push_back(frame);
    const std::vector<std::uint8_t> original = encodeGif(gif);
    // The input is already a .gif, so its export would have the same name, anim.gif; logo.png
    // would become logo.gif and overwrites nothing.
    writeFileBytes(scratch / "pictures" / "anim.gif", original);
    writeFileBytes(scratch / "pictures" / "logo.png", encodePng(rgbaPng(batchImage(1))));

    std::vector<std::string> arguments = {"--batch"};
    for (const std::string& input : GetParam().inputs) arguments.push_back(input);
    arguments.insert(arguments.end(), {"-o", GetParam().outputDirectory});
    ProgramOptions options;
    // The cases use relative paths, which mean the right files only when the program starts in the
    // scratch directory.
    options.workingDirectory = scratch.path();
    const ProgramResult result = runProgram(scratch.path(), arguments, options);

    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.standardError.find("would overwrite its own input"), std::string::npos)
        << result.standardError;
    EXPECT_EQ(readFileBytes(scratch / "pictures" / "anim.gif"), original);
    // The absence of logo.gif shows that the whole batch was refused, not just the input at risk,
    // even where logo.png is listed first.
    EXPECT_EQ(directoryEntries(scratch / "pictures"),
              (std::vector<std::string>{"anim.gif", "logo.png"}));
}

// Each case has pictures/anim.gif as both input and output. "pictures/../pictures/." is the same
// directory with detours, and link/anim.gif reaches the file through the symbolic link, so
// comparing the paths as text would miss both.
INSTANTIATE_TEST_SUITE_P(
    Spellings, BatchOverwritingItsInput,
    ::testing::Values(
        SelfOverwrite{"SameDirectory", {"pictures/logo.png", "pictures/anim.gif"}, "pictures"},
        SelfOverwrite{"DotSegments", {"pictures/anim.gif"}, "pictures/../pictures/."},
        SelfOverwrite{"ThroughALink", {"link/anim.gif", "pictures/logo.png"}, "pictures"}),
    [](const ::testing::TestParamInfo<SelfOverwrite>& info) {
        return std::string(info.param.name);
    });

}  // namespace
