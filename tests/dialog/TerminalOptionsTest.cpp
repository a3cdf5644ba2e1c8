// Runs "gifexport --options" on a pseudo-terminal with real keys, then an
// export that reads the kept options, as a user would.
#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "GifFilterOptions.hpp"
#include "PersistedOptions.hpp"
#include "ReadOnlyDirectory.hpp"
#include "TestEnvironment.hpp"

namespace {

constexpr const char* kConfigurationPath = gifoptions::kConfigurationPath;
constexpr const char* kLeaveAlternateScreen = "\x1b[?1049l";
// Only a guard against a hung program; a passing run takes a fraction of it.
constexpr std::chrono::seconds kGiveUpAfter{20};

struct ProgramResult {
    int status = -1;  // waitpid status
    std::string output;
};

std::vector<char*> argumentVector(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The environment of the program: the test's own, which HostEnvironment set
// up, with resources found next to the program as a user's run would.
std::vector<std::string> programEnvironment() {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::strncmp(*variable, "GIFEXPORT_RESOURCE_PATH=", 24) != 0) {
            variables.emplace_back(*variable);
        }
    }
    variables.emplace_back("TERM=xterm");
    return variables;
}

// Feeds keys to the program once the text shows on its terminal.
struct KeyStep {
    const char* waitFor;
    const char* keys;
};

class PseudoTerminal {
public:
    PseudoTerminal() {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 80;
        opened_ = ::openpty(&master_, &slave_, nullptr, nullptr, &size) == 0;
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    ~PseudoTerminal() {
        if (!opened_) return;
        ::close(master_);
        ::close(slave_);
    }

    bool isOpen() const { return opened_; }
    termios modes() const {
        termios modes{};
        ::tcgetattr(slave_, &modes);
        return modes;
    }

    // Runs the program with the terminal as its controlling terminal and
    // standard streams. The test keeps the terminal's other side open, so
    // the program's modes can be read after it has gone.
    ProgramResult run(std::vector<std::string> arguments, const std::vector<KeyStep>& steps,
                      std::optional<rlim_t> fileSizeLimit = std::nullopt) {
        std::vector<std::string> environment = programEnvironment();
        std::vector<char*> argv = argumentVector(arguments);
        std::vector<char*> envp = argumentVector(environment);
        ProgramResult result;
        pid_t child = ::fork();
        if (child == 0) {
            ::close(master_);
            if (::login_tty(::dup(slave_)) != 0) ::_exit(127);
            if (fileSizeLimit) {
                const rlimit limit{*fileSizeLimit, *fileSizeLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        auto deadline = std::chrono::steady_clock::now() + kGiveUpAfter;
        for (const KeyStep& step : steps) {
            if (!readUntil(result.output, step.waitFor, deadline)) break;
            writeKeys(step.keys);
        }
        result.status = finish(child, result.output, deadline);
        return result;
    }

private:
    bool readAvailable(std::string& output, int timeoutMilliseconds) {
        pollfd ready{master_, POLLIN, 0};
        if (::poll(&ready, 1, timeoutMilliseconds) <= 0) return false;
        char buffer[4096];
        ssize_t count = ::read(master_, buffer, sizeof buffer);
        if (count <= 0) return false;
        output.append(buffer, static_cast<std::size_t>(count));
        return true;
    }

    bool readUntil(std::string& output, const char* text,
                   std::chrono::steady_clock::time_point deadline) {
        while (output.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            readAvailable(output, 100);
        }
        return true;
    }

    void writeKeys(const char* keys) {
        for (std::size_t length = std::strlen(keys); length > 0;) {
            ssize_t count = ::write(master_, keys, length);
            if (count <= 0) return;
            keys += count;
            length -= static_cast<std::size_t>(count);
        }
    }

    // Reads what the program still writes until it has exited.
    int finish(pid_t child, std::string& output, std::chrono::steady_clock::time_point deadline) {
        int status = 0;
        for (;;) {
            while (readAvailable(output, 0)) {
            }
            if (::waitpid(child, &status, WNOHANG) == child) break;
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                break;
            }
            readAvailable(output, 50);
        }
        while (readAvailable(output, 0)) {
        }
        return status;
    }

    bool opened_ = false;
    int master_ = -1;
    int slave_ = -1;
};

// Runs the program without any controlling terminal.
ProgramResult runDetached(std::vector<std::string> arguments) {
    std::vector<std::string> environment = programEnvironment();
    std::vector<char*> argv = argumentVector(arguments);
    std::vector<char*> envp = argumentVector(environment);
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return {};
    pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        int nothing = ::open("/dev/null", O_RDONLY);
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::dup2(pipeEnds[1], STDERR_FILENO);
        ::close(pipeEnds[0]);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    ProgramResult result;
    char buffer[4096];
    for (ssize_t count; (count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        result.output.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(pipeEnds[0]);
    ::waitpid(child, &result.status, 0);
    return result;
}

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A small picture whose first column is transparent.
bool writePng(const std::filesystem::path& path, int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels(static_cast<std::size_t>(width * height * 4));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        bool alpha = i % 4 == 3;
        bool firstColumn = (i / 4) % static_cast<std::size_t>(width) == 0;
        pixels[i] = static_cast<png_byte>(alpha ? (firstColumn ? 0 : 255) : i * 37 % 251);
    }
    return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

struct FirstFrame {
    bool interlaced = false;
    bool transparent = false;
};

// What giflib reads of the file's first frame.
std::optional<FirstFrame> readFirstFrame(const std::filesystem::path& path) {
    int error = 0;
    GifFileType* file = DGifOpenFileName(path.c_str(), &error);
    if (file == nullptr) return std::nullopt;
    std::optional<FirstFrame> frame;
    if (DGifSlurp(file) == GIF_OK && file->ImageCount > 0) {
        GraphicsControlBlock control{};
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(file, 0, &control);
        frame = FirstFrame{file->SavedImages[0].ImageDesc.Interlace,
                           control.TransparentColor != NO_TRANSPARENT_COLOR};
    }
    DGifCloseFile(file, &error);
    return frame;
}

struct TerminalCase {
    const char* name;
    std::vector<KeyStep> steps;
    int exitStatus;
    int interlaced;  // kept values; -1: nothing kept
    int keepTransparency;
    const char* shown;  // further text the terminal must have shown
};

void PrintTo(const TerminalCase& c, std::ostream* out) {
    *out << c.name;
}

class TerminalOptionsTest : public testing::TestWithParam<TerminalCase> {
protected:
    HostEnvironment environment;
    PseudoTerminal terminal;
};

TEST_P(TerminalOptionsTest, KeysSetTheKeptOptionsAndTheTerminalComesBackAsItWas) {
    const TerminalCase& c = GetParam();
    ASSERT_TRUE(terminal.isOpen());
    termios before = terminal.modes();

    ProgramResult result = terminal.run({GIFEXPORT_PROGRAM_PATH, "--options"}, c.steps);

    ASSERT_TRUE(WIFEXITED(result.status)) << result.output;
    EXPECT_EQ(WEXITSTATUS(result.status), c.exitStatus) << result.output;
    EXPECT_TRUE(sameModes(terminal.modes(), before));
    EXPECT_NE(result.output.rfind(kLeaveAlternateScreen), std::string::npos);
    EXPECT_GT(result.output.rfind(kLeaveAlternateScreen), result.output.rfind("\x1b[?1049h"));
    EXPECT_NE(result.output.find(c.shown), std::string::npos) << result.output;

    host::PersistedOptions::Values kept =
        host::PersistedOptions(host::PersistedOptions::defaultFile()).load(kConfigurationPath);
    if (c.interlaced < 0) {
        EXPECT_TRUE(kept.empty());
        return;
    }
    EXPECT_EQ(kept, (host::PersistedOptions::Values{{"Interlaced", c.interlaced},
                                                    {"KeepTransparency", c.keepTransparency}}));
    std::string printed = "Interlaced = " + std::to_string(c.interlaced);
    EXPECT_NE(result.output.find(printed), std::string::npos) << result.output;

    // The next export reads the kept options.
    std::filesystem::path input = environment.configurationHome() / "in.png";
    std::filesystem::path output = environment.configurationHome() / "out.gif";
    ASSERT_TRUE(writePng(input, 9, 20));
    ProgramResult export_ =
        runDetached({GIFEXPORT_PROGRAM_PATH, input.string(), "-o", output.string()});
    ASSERT_TRUE(WIFEXITED(export_.status) && WEXITSTATUS(export_.status) == 0) << export_.output;
    std::optional<FirstFrame> frame = readFirstFrame(output);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->interlaced, c.interlaced == 1);
    // Without the second option the picture arrives without its mask.
    EXPECT_EQ(frame->transparent, c.keepTransparency == 1);
}

constexpr const char* kTitle = "GIF Options";

INSTANTIATE_TEST_SUITE_P(
    Keys, TerminalOptionsTest,
    testing::Values(
        TerminalCase{"EnterOnTheFirstBoxIsOk", {{kTitle, "\r"}}, 0, 1, 1, "[x] Interlaced"},
        TerminalCase{"SpaceUnchecksTheFocusedBox", {{kTitle, " \r"}}, 0, 0, 1, "[ ] Interlaced"},
        TerminalCase{
            "TabMovesToTheSecondBox", {{kTitle, "\t \r"}}, 0, 1, 0, "[ ] Keep transparency"},
        TerminalCase{"ArrowsAndShiftTabMoveTheFocusAndHelpWaitsForAKey",
                     {{kTitle, "\x1b[B \x1b[A \x1b[Z\r"}, {"Press any key", "x\t\r"}},
                     0,
                     0,
                     0,
                     "four passes"},
        TerminalCase{"EnterOnCancelCancels", {{kTitle, " \t\t\t\r"}}, 1, -1, -1, "[ Cancel ]"},
        TerminalCase{"EscapeCancels",
                     {{kTitle, " "}, {"[ ] Interlaced", "\x1b"}},
                     1,
                     -1,
                     -1,
                     "[ ] Interlaced"},
        TerminalCase{"CtrlCInterrupts",
                     {{kTitle, " "}, {"[ ] Interlaced", "\x03"}},
                     128 + SIGINT,
                     -1,
                     -1,
                     "[ ] Interlaced"}),
    [](const testing::TestParamInfo<TerminalCase>& info) { return std::string(info.param.name); });

enum class Unkeepable { DirectoryIsAFile, ReadOnlyDirectory, NoRoomForAnyByte };

struct UnkeptCase {
    const char* name;
    Unkeepable obstacle;
    const char* reason;  // what the report of the failed write says
};

class UnkeptOptionsTest : public testing::TestWithParam<UnkeptCase> {
protected:
    HostEnvironment environment;
    PseudoTerminal terminal;
};

// Confirmed options that cannot be kept are a failure with its reason, not
// values printed as if they were kept.
TEST_P(UnkeptOptionsTest, ExitWithOneAndTheReasonAndKeepTheOldFile) {
    ASSERT_TRUE(terminal.isOpen());
    const std::filesystem::path directory = environment.hostDirectory();
    const std::string old = std::string("[") + kConfigurationPath + "]\nInterlaced = 1\n";
    std::optional<ReadOnlyDirectory> readOnly;
    std::optional<rlim_t> fileSizeLimit;
    switch (GetParam().obstacle) {
        case Unkeepable::DirectoryIsAFile:
            std::ofstream(directory) << "not a directory";
            break;
        case Unkeepable::ReadOnlyDirectory:
            std::filesystem::create_directories(directory);
            readOnly.emplace(directory);
            if (!readOnly->usable()) GTEST_SKIP() << "cannot mount a read-only file system here";
            std::ofstream(directory / "filter-options") << old;
            ASSERT_TRUE(readOnly->seal());
            break;
        case Unkeepable::NoRoomForAnyByte:
            std::filesystem::create_directories(directory);
            std::ofstream(directory / "filter-options") << old;
            fileSizeLimit = 0;
            break;
    }

    // Space unchecks "Interlaced", so the values differ from any kept before.
    ProgramResult result =
        terminal.run({GIFEXPORT_PROGRAM_PATH, "--options"}, {{kTitle, " \r"}}, fileSizeLimit);

    ASSERT_TRUE(WIFEXITED(result.status)) << result.output;
    EXPECT_EQ(WEXITSTATUS(result.status), 1) << result.output;
    EXPECT_NE(result.output.find(GetParam().reason), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("gifexport: --options: the options could not be kept"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("Interlaced = "), std::string::npos) << result.output;
    if (GetParam().obstacle != Unkeepable::DirectoryIsAFile) {
        std::ifstream kept(directory / "filter-options");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), old);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Obstacles, UnkeptOptionsTest,
    testing::Values(UnkeptCase{"ConfigurationDirectoryIsAFile", Unkeepable::DirectoryIsAFile,
                               "Not a directory"},
                    UnkeptCase{"ReadOnlyConfigurationDirectory", Unkeepable::ReadOnlyDirectory,
                               "gifexport: cannot "},
                    UnkeptCase{"FileSizeLimitOfZero", Unkeepable::NoRoomForAnyByte,
                               "File too large"}),
    [](const testing::TestParamInfo<UnkeptCase>& info) { return std::string(info.param.name); });

TEST(TerminalOptionsKeepingTest, OkKeepsAnotherSectionsUnreadableValue) {
    HostEnvironment environment;
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.isOpen());
    const std::filesystem::path file = host::PersistedOptions::defaultFile();
    std::filesystem::create_directories(file.parent_path());
    const std::string foreign = "[Other/Filter]\nBar = banana\nLevel = 3\n";
    std::ofstream(file) << foreign;

    ProgramResult result = terminal.run({GIFEXPORT_PROGRAM_PATH, "--options"}, {{kTitle, "\r"}});

    ASSERT_TRUE(WIFEXITED(result.status)) << result.output;
    EXPECT_EQ(WEXITSTATUS(result.status), 0) << result.output;
    std::ifstream kept(file);
    const std::string text(std::istreambuf_iterator<char>(kept), {});
    EXPECT_EQ(text.rfind(foreign, 0), 0u) << text;
    EXPECT_EQ(host::PersistedOptions(file).load(kConfigurationPath),
              (host::PersistedOptions::Values{{"Interlaced", 1}, {"KeepTransparency", 1}}));
}

TEST(TerminalOptionsWithoutTerminalTest, SaysThereIsNoParentWindowAndExitsWithTwo) {
    HostEnvironment environment;

    ProgramResult result = runDetached({GIFEXPORT_PROGRAM_PATH, "--options"});

    ASSERT_TRUE(WIFEXITED(result.status)) << result.output;
    EXPECT_EQ(WEXITSTATUS(result.status), 2) << result.output;
    EXPECT_NE(result.output.find("terminal"), std::string::npos) << result.output;
    EXPECT_FALSE(std::filesystem::exists(host::PersistedOptions::defaultFile()));
}

}  // namespace
