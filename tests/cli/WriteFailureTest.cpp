// A failing output ends with status 1: no partial or temporary file is left,
// an existing destination keeps its content, and a device stays a device.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ExportChecks.hpp"
#include "ProgramRun.hpp"

namespace {

// Outputs get a directory of their own, so that listing it shows exactly what the program left
// behind, without the input.
class WriteFailure : public ::testing::Test {
protected:
    void SetUp() override {
        // Noise compresses badly, which makes the exported GIF larger than the 4096 bytes that the
        // tests below allow.
        writeFileBytes(input_, encodePng(rgbaPng(noisyImage(200, 150, 7))));
        std::filesystem::create_directory(outputs_);
    }

    // Members are initialised in the order they are declared, so the scratch directory has to come
    // before the paths built from it.
    ScratchDirectory scratch_;
    const std::filesystem::path input_ = scratch_ / "in.png";
    const std::filesystem::path outputs_ = scratch_ / "outputs";
};

TEST_F(WriteFailure, FullDiskLeavesTheExistingDestinationAndNoTemporaryFile) {
    const std::vector<std::uint8_t> previous(100, 'x');
    writeFileBytes(outputs_ / "out.gif", previous);
    ProgramOptions options;
    // A limit on the size of written files stands in for the full disk: writing starts normally
    // and fails partway.
    options.fileSizeLimit = 4096;

    const ProgramResult result = runProgram(
        scratch_.path(), {input_.string(), "-o", (outputs_ / "out.gif").string()}, options);

    EXPECT_EQ(result.exitStatus, 1) << result.standardError;
    EXPECT_NE(result.standardError.find("gifexport: " + (outputs_ / "out.gif").string() +
                                        ": write failed"),
              std::string::npos)
        << result.standardError;
    // The old bytes survive only if the destination is left alone until the new file is complete.
    // The listing then shows that no temporary file remains beside it.
    EXPECT_EQ(readFileBytes(outputs_ / "out.gif"), previous);
    EXPECT_EQ(directoryEntries(outputs_), std::vector<std::string>{"out.gif"});
}

TEST_F(WriteFailure, FullDiskLeavesNoFileForANewDestination) {
    ProgramOptions options;
    options.fileSizeLimit = 4096;
    const ProgramResult result = runProgram(
        scratch_.path(), {input_.string(), "-o", (outputs_ / "new.gif").string()}, options);
    EXPECT_EQ(result.exitStatus, 1) << result.standardError;
    // An empty directory rules out both a partial new.gif and a leftover temporary file.
    EXPECT_TRUE(directoryEntries(outputs_).empty());
}

// The filter reports why it failed into the option store it is handed; that
// must not join the options kept for later exports. The file is larger than
// the stream's buffer, so the write fails while the filter is writing.
TEST_F(WriteFailure, LeavesTheKeptOptionsAsTheyWere) {
    const std::filesystem::path large = scratch_ / "large.png";
    writeFileBytes(large, encodePng(rgbaPng(noisyImage(600, 400, 7))));
    const std::filesystem::path kept = scratch_ / "config" / "gifexport" / "filter-options";
    std::filesystem::create_directories(kept.parent_path());
    const std::string options = "[Zidora.Common/Filter/Graphic/Export/GIF]\nInterlaced = 1\n";
    // The options must be in place before the program starts, since the test is about what a
    // failed run does to an existing file.
    writeFileBytes(kept, std::vector<std::uint8_t>(options.begin(), options.end()));
    ProgramOptions limited;
    limited.fileSizeLimit = 4096;

    const ProgramResult result = runProgram(
        scratch_.path(), {large.string(), "-o", (outputs_ / "out.gif").string()}, limited);

    EXPECT_EQ(result.exitStatus, 1) << result.standardError;
    // The run has to fail in the write itself; after any other error, unchanged options would
    // prove nothing.
    EXPECT_NE(result.standardError.find("write failed"), std::string::npos) << result.standardError;
    const std::vector<std::uint8_t> after = readFileBytes(kept);
    // The whole text is compared, so an added, dropped or reordered line fails the test too.
    EXPECT_EQ(std::string(after.begin(), after.end()), options);
}

// On Linux /dev/full opens normally but fails each write as if the disk were full. Replacing it by
// renaming a finished file over it would leave a regular file there, so its type and device number
// are compared before and after.
TEST_F(WriteFailure, DevFullFailsAndStaysACharacterDevice) {
    struct stat before {};
    ASSERT_EQ(::stat("/dev/full", &before), 0);
    ASSERT_TRUE(S_ISCHR(before.st_mode));

    const ProgramResult result = runProgram(scratch_.path(), {input_.string(), "-o", "/dev/full"});

    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.standardError.find("gifexport: /dev/full: write failed"), std::string::npos)
        << result.standardError;
    struct stat after {};
    ASSERT_EQ(::stat("/dev/full", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);
}

// The read end is closed before the program starts, so its writes find no reader. By default that
// raises SIGPIPE and kills the process; the program must instead end by itself with status 1 and a
// message.
TEST_F(WriteFailure, ClosedPipeIsAWriteFailureNotASignal) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ::close(pipeEnds[0]);
    ProgramOptions options;
    options.standardOutputDescriptor = pipeEnds[1];
    const ProgramResult result = runProgram(scratch_.path(), {input_.string(), "-o", "-"}, options);
    ::close(pipeEnds[1]);
    EXPECT_EQ(result.terminatingSignal, 0);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.standardError.find("pipe"), std::string::npos) << result.standardError;
}

TEST_F(WriteFailure, StandardOutputGetsTheWholeGif) {
    const ProgramResult result = runProgram(scratch_.path(), {input_.string(), "-o", "-"});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::vector<std::uint8_t> bytes(result.standardOutput.begin(),
                                          result.standardOutput.end());
    // Decoding the captured bytes needs the complete stream, and the width of 200 ties it to the
    // input.
    const std::optional<GifFile> gif = decodeGif(bytes);
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->screenWidth, 200);
}

TEST_F(WriteFailure, DirectoryAsDestinationIsRefused) {
    const ProgramResult result =
        runProgram(scratch_.path(), {input_.string(), "-o", outputs_.string()});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.standardError.find("is a directory"), std::string::npos)
        << result.standardError;
    // Nothing may be written inside the directory either, be it a GIF or a temporary file.
    EXPECT_TRUE(directoryEntries(outputs_).empty());
}

TEST_F(WriteFailure, SuccessReplacesTheDestinationAndKeepsItsMode) {
    writeFileBytes(outputs_ / "out.gif", {'o', 'l', 'd'});
    // Setting the mode explicitly makes it independent of the umask. A new file put in the old
    // one's place would otherwise bring its own mode.
    ASSERT_EQ(::chmod((outputs_ / "out.gif").c_str(), 0640), 0);
    const ProgramResult result =
        runProgram(scratch_.path(), {input_.string(), "-o", (outputs_ / "out.gif").string()});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_TRUE(decodeGifFile(outputs_ / "out.gif"));
    EXPECT_EQ(directoryEntries(outputs_), std::vector<std::string>{"out.gif"});
    struct stat status {};
    ASSERT_EQ(::stat((outputs_ / "out.gif").c_str(), &status), 0);
    // The mask drops the file type from st_mode and keeps the permission and special bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

}  // namespace
