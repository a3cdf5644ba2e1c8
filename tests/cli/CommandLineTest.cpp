// The command-line interface: bad usage gives status 2, one line saying why
// and a pointer to --help; --help and the demo work, the module's information is printed, and an
// installed program finds the installed module.
#include <gtest/gtest.h>

#include "ExportChecks.hpp"
#include "FilterEntryPoints.hpp"
#include "LoadedModule.hpp"
#include "ProgramRun.hpp"

namespace {

// The reason is a fragment that must occur in the first error line, not the whole message. The
// name ends up in the test's name, so it must be unique and alphanumeric.
struct Usage {
    const char* name;
    std::vector<std::string> arguments;
    const char* reason;
};

class BadUsage : public ::testing::TestWithParam<Usage> {};

// Checks the whole shape of a usage error: status 2, a prefixed first line holding the reason,
// exactly one hint line after it, and nothing on standard output.
TEST_P(BadUsage, GivesStatusTwoWithOneLineAndAHelpHint) {
    ScratchDirectory scratch;
    const ProgramResult result = runProgram(scratch.path(), GetParam().arguments);
    EXPECT_EQ(result.exitStatus, 2);
    // rfind with position 0 can match only at the very start, which makes it a prefix test.
    EXPECT_EQ(result.standardError.rfind("gifexport: ", 0), 0u) << result.standardError;
    const std::size_t firstLineEnd = result.standardError.find('\n');
    // Has to be fatal: with npos, firstLineEnd + 1 below would wrap to 0 and the hint would be
    // compared with the whole text.
    ASSERT_NE(firstLineEnd, std::string::npos) << result.standardError;
    EXPECT_NE(result.standardError.substr(0, firstLineEnd).find(GetParam().reason),
              std::string::npos)
        << result.standardError;
    // Equality rather than a search, so an extra line of explanation or a missing final newline
    // fails the test.
    EXPECT_EQ(result.standardError.substr(firstLineEnd + 1), "Try 'gifexport --help' for more.\n");
    EXPECT_TRUE(result.standardOutput.empty());
}

// The test creates none of the files named here, so each complaint has to come from the arguments
// before any input is opened. Several values sit one step outside a limit whose last good value is
// accepted elsewhere: delay 65536 against 65535, loop -2 and 65535 against -1 and 65534, colours 1
// and 257 against 2 and 256. Fragments ending in "needs" leave the rest of the wording free, while
// the "did you mean" rows pin the suggestion itself.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, BadUsage,
    ::testing::Values(
        Usage{"Nothing", {}, "no input file given"},
        Usage{"NoOutput", {"in.png"}, "no -o OUTPUT given"},
        Usage{"TwoInputs", {"a.png", "b.png", "-o", "out.gif"}, "more than one input"},
        Usage{
            "UnknownOption", {"--sparkle", "in.png", "-o", "out.gif"}, "unknown option --sparkle"},
        Usage{"MissingValue", {"in.png", "-o"}, "-o needs a value"},
        Usage{"EmptyAttachedValue",
              {"--loop=", "-q", "in.png", "-o", "x.gif"},
              "--loop needs a value"},
        Usage{"ThreeDashes", {"---quiet", "in.png", "-o", "x.gif"}, "unknown option ---quiet"},
        Usage{"BadDelay", {"--delay", "soon", "in.png", "-o", "out.gif"}, "--delay needs"},
        Usage{"DelayTooLong", {"--delay", "65536", "in.png", "-o", "out.gif"}, "--delay needs"},
        Usage{"BadDisposal", {"--disposal", "away", "in.png", "-o", "out.gif"}, "--disposal needs"},
        Usage{"BadFrameRate", {"--fps", "fast", "in.png", "-o", "out.gif"}, "--fps needs"},
        Usage{"FrameRateTooHigh", {"--fps", "100.5", "in.png", "-o", "out.gif"}, "--fps needs"},
        Usage{"FrameRateAndDelay",
              {"--fps", "15", "--delay", "7", "in.png", "-o", "out.gif"},
              "cannot be combined"},
        Usage{"ZeroJobs", {"--batch", "-j", "0", "in.png", "-o", "dir"}, "-j needs"},
        Usage{"JobsWithoutBatch", {"-j", "2", "in.png", "-o", "out.gif"}, "-j is for --batch only"},
        Usage{"AnimateAndBatch",
              {"--animate", "--batch", "in.png", "-o", "dir"},
              "cannot be combined"},
        Usage{"AnimateWithoutInputs", {"--animate", "-o", "out.gif"}, "at least one input"},
        Usage{"DemoWithTwoDirectories", {"--demo", "a", "b"}, "at most one directory"},
        Usage{"VersionWithFiles", {"--version", "in.png"}, "takes no file names"},
        Usage{"OutputWithoutDashO", {"in.png", "out.gif"}, "gifexport in.png -o out.gif"},
        Usage{"OptionAfterEndOfOptions",
              {"--", "-dash.png", "-o", "out.gif"},
              "after -- every argument is a file name"},
        Usage{"MisspeltInterlaced",
              {"--interlace", "in.png", "-o", "out.gif"},
              "unknown option --interlace; did you mean --interlaced?"},
        Usage{"SingleDashLongName",
              {"-no-dither", "in.png", "-o", "out.gif"},
              "unknown option -no-dither; did you mean --no-dither?"},
        Usage{"AbbreviatedOption",
              {"--colo", "8", "in.png", "-o", "out.gif"},
              "did you mean --colors?"},
        Usage{"UnknownShortOption", {"-x", "in.png", "-o", "out.gif"}, "unknown option -x"},
        Usage{"FlagWithValue", {"--interlaced=1", "in.png", "-o", "out.gif"}, "takes no value"},
        Usage{"CommandWithValue", {"--animate=yes", "in.png", "-o", "out.gif"}, "takes no value"},
        Usage{"LoopAboveRange", {"--loop", "65535", "in.png", "-o", "out.gif"}, "--loop needs"},
        Usage{"LoopBelowRange", {"--loop=-2", "in.png", "-o", "out.gif"}, "--loop needs"},
        Usage{"ColorsTooFew", {"--colors", "1", "in.png", "-o", "out.gif"}, "--colors needs"},
        Usage{"ColorsTooMany", {"--colors", "257", "in.png", "-o", "out.gif"}, "--colors needs"},
        Usage{
            "ResizeWithoutCross", {"--resize", "640", "in.png", "-o", "out.gif"}, "--resize needs"},
        Usage{"ResizeZeroSide", {"--resize", "0x10", "in.png", "-o", "out.gif"}, "--resize needs"},
        Usage{"WidthTooLarge", {"--width", "65536", "in.png", "-o", "out.gif"}, "--width needs"},
        Usage{
            "HeightNotANumber", {"--height", "tall", "in.png", "-o", "out.gif"}, "--height needs"},
        Usage{"ScaleZero", {"--scale", "0", "in.png", "-o", "out.gif"}, "--scale needs"},
        Usage{"LossyNegative", {"--lossy", "-1", "in.png", "-o", "out.gif"}, "--lossy needs"},
        Usage{"LossyTooLarge", {"--lossy", "11", "in.png", "-o", "out.gif"}, "--lossy needs"},
        Usage{"ScaleWithExponent", {"--scale", "1e2", "in.png", "-o", "out.gif"}, "--scale needs"},
        Usage{"ScaleAndWidth",
              {"--scale", "2", "--width", "10", "in.png", "-o", "out.gif"},
              "--scale and --width cannot be combined"},
        Usage{"ResizeAndHeight",
              {"--resize", "8x8", "--height", "10", "in.png", "-o", "out.gif"},
              "--resize and --height cannot be combined"},
        Usage{"FpsZero", {"--fps", "0", "in.png", "-o", "out.gif"}, "--fps needs"},
        Usage{"FpsAndDelay",
              {"--fps", "25", "--delay", "4", "in.png", "-o", "out.gif"},
              "--delay and --fps cannot be combined"},
        Usage{"StandardInputTwice",
              {"--animate", "-", "-", "-o", "out.gif"},
              "standard input (-) can be read only once"},
        Usage{"BatchFromStandardInput",
              {"--batch", "-", "-o", "dir"},
              "--batch cannot read standard input"},
        Usage{"BatchToStandardOutput",
              {"--batch", "in.png", "-o", "-"},
              "--batch writes into a directory"}),
    [](const ::testing::TestParamInfo<Usage>& info) { return std::string(info.param.name); });

// The options must form a complete, valid set together with the output and input that the test
// appends.
struct GoodUsage {
    const char* name;
    std::vector<std::string> options;  // before the input
};

class AcceptedOptions : public ::testing::TestWithParam<GoodUsage> {};

// Every spelling of every export option is taken: short and long names, an
// attached value, a negative value, flags repeated, options after the input
// and -- before a name that starts with a dash.
TEST_P(AcceptedOptions, ExportSucceeds) {
    ScratchDirectory scratch;
    // At 12 by 8 the picture has 96 pixels, exactly the limit the MaxPixels case passes, so that
    // case checks that the limit is inclusive. Changing the size means changing that case too.
    writeFileBytes(scratch / "-in.png", encodePng(rgbaPng(noisyImage(12, 8, 2))));
    std::vector<std::string> arguments = GetParam().options;
    // -o has to come before --, since every argument after -- is taken as a file name.
    arguments.insert(arguments.end(),
                     {"-o", (scratch / "out.gif").string(), "--", (scratch / "-in.png").string()});
    ProgramOptions options;
    options.workingDirectory = scratch.path();
    const ProgramResult result = runProgram(scratch.path(), arguments, options);
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    // Only acceptance is checked here: a zero status and a file that decodes. The effect of each
    // option on the picture is not compared.
    EXPECT_TRUE(decodeGifFile(scratch / "out.gif"));
}

// The delay and loop rows hold the extreme accepted values, 0 and 65535 for the delay, -1 and
// 65534 for the loop count. "--loop", "-1" also shows that a separate value may start with a dash,
// and ".5" that a scale needs no leading zero. The attached module path relies on joining adjacent
// literals, so GIFEXPORT_MODULE_PATH must be a string literal.
INSTANTIATE_TEST_SUITE_P(
    Spellings, AcceptedOptions,
    ::testing::Values(
        GoodUsage{"Nothing", {}}, GoodUsage{"Interlaced", {"--interlaced"}},
        GoodUsage{"LastOfInterlacedWins", {"--interlaced", "--no-interlaced"}},
        GoodUsage{"Delay", {"--delay", "0"}}, GoodUsage{"AttachedDelay", {"--delay=65535"}},
        GoodUsage{"Fps", {"--fps", "12.5"}}, GoodUsage{"LoopOnceSeparate", {"--loop", "-1"}},
        GoodUsage{"LoopAttached", {"--loop=65534"}},
        GoodUsage{"Disposal", {"--disposal", "previous"}},
        GoodUsage{"NoOptimize", {"--no-optimize"}}, GoodUsage{"Colors", {"--colors", "2"}},
        GoodUsage{"NoDither", {"--no-dither"}}, GoodUsage{"Resize", {"--resize", "6x4"}},
        GoodUsage{"Width", {"--width", "3"}}, GoodUsage{"Height", {"--height=16"}},
        GoodUsage{"Scale", {"--scale", ".5"}}, GoodUsage{"Dpi", {"--dpi", "72"}},
        GoodUsage{"MaxPixels", {"--max-pixels", "96"}}, GoodUsage{"Quiet", {"-q"}},
        GoodUsage{"QuietLong", {"--quiet", "--quiet"}},
        GoodUsage{"Module", {"--module", GIFEXPORT_MODULE_PATH}},
        GoodUsage{"ModuleAttached", {"--module=" GIFEXPORT_MODULE_PATH}}),
    [](const ::testing::TestParamInfo<GoodUsage>& info) { return std::string(info.param.name); });

// The parameter is a bare argument list without a name, so GoogleTest numbers these cases by
// position, and inserting one in the middle renumbers those after it.
class HelpSpelling : public ::testing::TestWithParam<std::vector<std::string>> {};

// Help wins over everything else on the line, as with most tools.
TEST_P(HelpSpelling, PrintsTheHelp) {
    ScratchDirectory scratch;
    const ProgramResult result = runProgram(scratch.path(), GetParam());
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(result.standardOutput.rfind("usage: gifexport", 0), 0u) << result.standardOutput;
}

// Covers a bundle of short flags (-qh), a command without its inputs, and an unknown option placed
// before -h. The last would give status 2 without the -h, so help must be honoured before errors
// are reported.
INSTANTIATE_TEST_SUITE_P(Spellings, HelpSpelling,
                         ::testing::Values(std::vector<std::string>{"-h"},
                                           std::vector<std::string>{"--batch", "--help"},
                                           std::vector<std::string>{"-qh"},
                                           std::vector<std::string>{"in.png", "--sparkle", "-h"}));

TEST(Help, PrintsTheInterfaceAndSucceeds) {
    ScratchDirectory scratch;
    const ProgramResult result = runProgram(scratch.path(), {"--help"});
    EXPECT_EQ(result.exitStatus, 0);
    // Each text is looked up on its own, so the order and layout of the help are free, but the
    // spelling and spacing inside an entry are fixed. A new option needs its entry added here to
    // be covered.
    for (const char* text : {"usage: gifexport [OPTIONS] INPUT -o OUTPUT.gif",
                             "--animate",
                             "--batch [-j N]",
                             "--demo [DIR]",
                             "--interlaced",
                             "--no-interlaced",
                             "--delay CS",
                             "--loop N",
                             "--disposal none|background|previous",
                             "--no-dither",
                             "--dpi N",
                             "-q, --quiet",
                             "--colors N",
                             "--resize WxH",
                             "--width W",
                             "--height H",
                             "--scale F",
                             "--fps F",
                             "--no-optimize",
                             "-o, --output PATH",
                             "-j, --jobs N",
                             "--module PATH",
                             "--max-pixels N",
                             "--options",
                             "--version",
                             "--describe",
                             "-h, --help"}) {
        EXPECT_NE(result.standardOutput.find(text), std::string::npos) << text;
    }
}

// Shared by the demo and installation tests. A fatal assertion returns from this helper only, not
// from the test that called it, so both tests call it as their last step.
void expectDemoFiles(const ProgramResult& result, const std::filesystem::path& directory) {
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    for (const char* name : {"gradient.gif", "logo.gif", "animation.gif"}) {
        // The program must print each path as the directory it was given joined with the file
        // name, so a shortened or otherwise rewritten path fails.
        EXPECT_NE(result.standardOutput.find((directory / name).string()), std::string::npos)
            << name;
        EXPECT_TRUE(decodeGifFile(directory / name)) << name;
    }
    const std::optional<GifFile> animation = decodeGifFile(directory / "animation.gif");
    // The loop's decoding check is not fatal, so the result is tested again before it is
    // dereferenced.
    ASSERT_TRUE(animation);
    EXPECT_GT(animation->frames.size(), 1u);
    // Index 0 is a valid transparency entry, hence >= 0 and not > 0. The gradient has no such
    // check.
    EXPECT_GE(animation->frames.front().transparentIndex, 0);
    const std::optional<GifFile> logo = decodeGifFile(directory / "logo.gif");
    ASSERT_TRUE(logo);
    EXPECT_GE(logo->frames.front().transparentIndex, 0);
}

TEST(Demo, WritesThreeGraphicsThatGiflibReads) {
    ScratchDirectory scratch;
    const std::filesystem::path directory = scratch / "demo";
    expectDemoFiles(runProgram(scratch.path(), {"--demo", directory.string()}), directory);
}

// The six fields of the record, one a line as "name: value", in their order.
TEST(ModuleInformation, VersionPrintsTheRecordOneFieldALine) {
    // The module is loaded into the test's own process as well, so the expected text comes from
    // the record itself and not from a copy kept here.
    LoadedModule module;
    ASSERT_TRUE(module.isLoaded()) << LoadedModule::lastError();
    const auto getVersionInfo = module.resolve<GetVersionInfoFunction>("GetVersionInfo");
    if (getVersionInfo == nullptr) GTEST_SKIP() << "the module does not offer GetVersionInfo yet";
    // This refers to data handed out by the module, so the text is built while the module object
    // is still in scope.
    const ModuleVersionInfo& info = *getVersionInfo();
    // The program's own name and version come first, then the six fields, with buildTime ahead of
    // buildDate. The comparison is exact, so reordering the fields or adding one breaks it.
    const std::string expected =
        std::string("gifexport " GIFEXPORT_PROGRAM_VERSION "\nbuildTime: ") + info.buildTime +
        "\nbuildDate: " + info.buildDate + "\nversion: " + info.version +
        "\nmilestone: " + info.milestone + "\nbuildNumber: " + info.buildNumber +
        "\nplatform: " + info.platform + "\n";

    ScratchDirectory scratch;
    const ProgramResult result = runProgram(scratch.path(), {"--version"});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(result.standardOutput, expected);
    // The comparison above would follow whatever the module reports. This line pins the version
    // field to 645, so a module with another version fails even if it is printed faithfully.
    EXPECT_NE(result.standardOutput.find("version: 645\n"), std::string::npos);
}

TEST(ModuleInformation, VersionNamesTheProgramEvenWithoutAModule) {
    ScratchDirectory scratch;
    // Nothing creates missing.so in the scratch directory, so loading must fail.
    const ProgramResult result =
        runProgram(scratch.path(), {"--version", "--module", (scratch / "missing.so").string()});
    // The program's line still appears, but equality rules out any partial record after it. The
    // failure shows in the status, whose exact value is left open, and in an error naming the
    // file.
    EXPECT_EQ(result.standardOutput, "gifexport " GIFEXPORT_PROGRAM_VERSION "\n");
    EXPECT_NE(result.exitStatus, 0);
    EXPECT_NE(result.standardError.find("missing.so"), std::string::npos) << result.standardError;
}

TEST(ModuleInformation, DescribePrintsTheDescriptionAsItStands) {
    LoadedModule module;
    ASSERT_TRUE(module.isLoaded()) << LoadedModule::lastError();
    const auto describe =
        module.resolve<ComponentDescriptionFunction>("component_getDescriptionFunc");
    // A module that lacks the function skips the test rather than failing it.
    if (describe == nullptr) GTEST_SKIP() << "the module does not offer its description yet";

    ScratchDirectory scratch;
    const ProgramResult result = runProgram(scratch.path(), {"--describe"});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    // Exact equality: even a newline added after the description would fail.
    EXPECT_EQ(result.standardOutput, std::string(describe()));
}

TEST(Installation, TheInstalledProgramFindsTheInstalledModule) {
    ScratchDirectory scratch;
    const std::filesystem::path prefix = scratch / "prefix";
    // Installs the build tree into a scratch prefix, so it must already be built. The quotes keep
    // paths with spaces in one piece, and 2>&1 comes after the redirection so that errors reach
    // the log too.
    const std::string install =
        std::string("\"" CMAKE_COMMAND "\" --install \"" PROJECT_BINARY_DIR "\" --prefix \"") +
        prefix.string() + "\" > \"" + (scratch / "install.log").string() + "\" 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0) << "cmake --install failed";

    ProgramOptions options;
    options.findModuleItself = true;
    const std::filesystem::path directory = scratch / "demo";
    // ProgramProcess is used directly because the executable is the installed copy under the
    // prefix. No --module is passed, and the demo needs no input file, so the run depends on
    // little besides the installation.
    ProgramProcess process(scratch.path(), {"--demo", directory.string()}, options,
                           prefix / "bin" / "gifexport");
    expectDemoFiles(process.wait(), directory);
}

}  // namespace
