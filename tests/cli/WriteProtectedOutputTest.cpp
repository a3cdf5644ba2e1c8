// An output file the user could not write is left as it is, with status 1
// and a message naming --force, unless --force is given; a replaced file
// keeps its mode and its owner. Root passes every access check, so for root
// a file is write-protected when it has no write bit at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ExportChecks.hpp"
#include "ProgramRun.hpp"

namespace {

constexpr mode_t kPermissionBits = 07777;
constexpr uid_t kRoot = 0;
// Debian's nobody and nogroup: an owner that is not the one running.
constexpr uid_t kOtherOwner = 65534;
constexpr gid_t kOtherGroup = 65534;

struct ProtectedCase {
    const char* name;
    mode_t mode;
    bool otherOwner;  // the file belongs to kOtherOwner (needs root to set up)
    bool force;
    bool replaced;
};

void PrintTo(const ProtectedCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class WriteProtectedOutput : public ::testing::TestWithParam<ProtectedCase> {
protected:
    void SetUp() override {
        writeFileBytes(input_, encodePng(rgbaPng(noisyImage(40, 30, 9))));
        std::filesystem::create_directory(outputs_);
    }

    ScratchDirectory scratch_;
    const std::filesystem::path input_ = scratch_ / "in.png";
    const std::filesystem::path outputs_ = scratch_ / "outputs";
    const std::vector<std::uint8_t> previous_ = std::vector<std::uint8_t>(100, 'x');
};

TEST_P(WriteProtectedOutput, IsReplacedOnlyWhenWritableOrForced) {
    const ProtectedCase& testCase = GetParam();
    if (testCase.otherOwner && ::geteuid() != kRoot) GTEST_SKIP() << "needs root to give away";
    const std::filesystem::path output = outputs_ / "out.gif";
    writeFileBytes(output, previous_);
    if (testCase.otherOwner) {
        ASSERT_EQ(::chown(output.c_str(), kOtherOwner, kOtherGroup), 0);
    }
    ASSERT_EQ(::chmod(output.c_str(), testCase.mode), 0);
    struct stat before {};
    ASSERT_EQ(::stat(output.c_str(), &before), 0);
    std::vector<std::string> arguments{input_.string(), "-o", output.string()};
    if (testCase.force) arguments.insert(arguments.begin(), "--force");

    const ProgramResult result = runProgram(scratch_.path(), arguments);

    struct stat after {};
    ASSERT_EQ(::stat(output.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & kPermissionBits, testCase.mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(directoryEntries(outputs_), std::vector<std::string>{"out.gif"});
    if (testCase.replaced) {
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        const std::optional<GifFile> gif = decodeGifFile(output);
        ASSERT_TRUE(gif);
        EXPECT_EQ(gif->screenWidth, 40);
        return;
    }
    EXPECT_EQ(result.exitStatus, 1) << result.standardError;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(testCase.mode));
    EXPECT_EQ(result.standardError, "gifexport: " + output.string() +
                                        ": is write-protected (mode " + mode +
                                        "), not replaced; --force replaces it\n");
    EXPECT_EQ(readFileBytes(output), previous_);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, WriteProtectedOutput,
    ::testing::Values(ProtectedCase{"ReadOnly", 0444, false, false, false},
                      ProtectedCase{"ReadOnlyForced", 0444, false, true, true},
                      ProtectedCase{"NoPermissionAtAll", 0000, false, false, false},
                      ProtectedCase{"Writable", 0640, false, false, true},
                      ProtectedCase{"WritableKeepsSetUserId", 04755, false, false, true},
                      ProtectedCase{"OtherOwnersSetUserId", 04755, true, false, true},
                      ProtectedCase{"OtherOwnersReadOnly", 0444, true, false, false},
                      ProtectedCase{"OtherOwnersReadOnlyForced", 0444, true, true, true},
                      // For root: a write bit for anyone makes the file one
                      // root may write, as it is for rm and mv.
                      ProtectedCase{"OtherOwnersGroupWritable", 0464, true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// In a batch the write-protected output fails alone, with status 1.
TEST(WriteProtectedBatchOutput, IsLeftAndTheOtherInputsAreExported) {
    ScratchDirectory scratch;
    const std::filesystem::path outputs = scratch / "outputs";
    std::filesystem::create_directory(outputs);
    for (const char* name : {"kept", "new"}) {
        writeFileBytes(scratch / (std::string(name) + ".png"),
                       encodePng(rgbaPng(noisyImage(20, 20, 4))));
    }
    const std::vector<std::uint8_t> previous(10, 'x');
    writeFileBytes(outputs / "kept.gif", previous);
    ASSERT_EQ(::chmod((outputs / "kept.gif").c_str(), 0444), 0);

    const ProgramResult result =
        runProgram(scratch.path(), {"--batch", (scratch / "kept.png").string(),
                                    (scratch / "new.png").string(), "-o", outputs.string()});

    EXPECT_EQ(result.exitStatus, 1) << result.standardError;
    EXPECT_NE(result.standardError.find("kept.gif: is write-protected"), std::string::npos)
        << result.standardError;
    EXPECT_EQ(readFileBytes(outputs / "kept.gif"), previous);
    EXPECT_TRUE(decodeGifFile(outputs / "new.gif"));
}

}  // namespace
