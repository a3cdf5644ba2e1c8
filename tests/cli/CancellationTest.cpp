// SIGINT during an export cancels it through the progress callback: status
// 130 and no file, neither the destination nor a temporary one.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "ExportChecks.hpp"
#include "ProgramRun.hpp"

namespace {

TEST(Cancellation, SigintDuringALargeExportRemovesThePartialFile) {
    ScratchDirectory scratch;
    const std::filesystem::path input = scratch / "large.png";
    writeFileBytes(input, encodePng(rgbaPng(noisyImage(3000, 3000, 11)), 1));
    const std::filesystem::path outputs = scratch / "outputs";
    std::filesystem::create_directory(outputs);

    ProgramProcess process(scratch.path(), {input.string(), "-o", (outputs / "out.gif").string()});
    // The temporary file appears once the picture is imported and the
    // filter starts writing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (directoryEntries(outputs).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(directoryEntries(outputs).empty()) << "the export never started writing";
    process.sendSignal(SIGINT);
    const ProgramResult result = process.wait();

    EXPECT_EQ(result.exitStatus, 130) << result.standardError;
    EXPECT_NE(result.standardError.find("cancelled"), std::string::npos) << result.standardError;
    EXPECT_TRUE(directoryEntries(outputs).empty());
}

}  // namespace
