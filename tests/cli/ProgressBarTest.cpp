// The progress bar is drawn on stderr only when it is a terminal and
// --quiet is not given.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ExportChecks.hpp"
#include "ProgramRun.hpp"

namespace {

// Runs gifexport with a pseudo-terminal as its standard streams and returns
// what the terminal showed.
std::string runOnTerminal(const std::filesystem::path& scratch,
                          std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), GIFEXPORT_PROGRAM);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::string moduleVariable = "GIFEXPORT_MODULE=" GIFEXPORT_MODULE_PATH;
    std::string configVariable = "XDG_CONFIG_HOME=" + (scratch / "config").string();
    std::vector<char*> envp = {moduleVariable.data(), configVariable.data(), nullptr};
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        ::execve(argv.front(), argv.data(), envp.data());
        ::_exit(127);
    }
    std::string shown;
    char buffer[4096];
    while (true) {
        const ssize_t count = ::read(terminal, buffer, sizeof buffer);
        if (count <= 0) break;  // EIO once the program has closed the terminal
        shown.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(terminal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    return shown;
}

class ProgressBar : public ::testing::Test {
protected:
    void SetUp() override { writeFileBytes(input_, encodePng(rgbaPng(noisyImage(200, 150, 5)))); }

    ScratchDirectory scratch_;
    const std::filesystem::path input_ = scratch_ / "in.png";
    const std::filesystem::path output_ = scratch_ / "out.gif";
};

TEST_F(ProgressBar, IsDrawnOnATerminal) {
    const std::string shown =
        runOnTerminal(scratch_.path(), {input_.string(), "-o", output_.string()});
    EXPECT_NE(shown.find("%  out.gif"), std::string::npos) << shown;
    EXPECT_NE(shown.find('\r'), std::string::npos) << shown;
}

TEST_F(ProgressBar, IsNotDrawnWhenQuiet) {
    const std::string shown =
        runOnTerminal(scratch_.path(), {"--quiet", input_.string(), "-o", output_.string()});
    EXPECT_EQ(shown, "");
}

TEST_F(ProgressBar, IsNotDrawnWhenStderrIsNoTerminal) {
    const ProgramResult result =
        runProgram(scratch_.path(), {input_.string(), "-o", output_.string()});
    ASSERT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(result.standardOutput, "");
}

}  // namespace
