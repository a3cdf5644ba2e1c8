// Runs "gifexport --options" on a pseudo-terminal with real keys, then an
// export that reads the kept options, as a user would.
#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "GifFilterContract.hpp"
#include "PersistedOptions.hpp"
#include "ReadOnlyDirectory.hpp"
#include "TerminalScreen.hpp"
#include "TestEnvironment.hpp"
#include "ThreadSanitizer.hpp"

namespace {

constexpr const char* kConfigurationPath = gifoptions::kConfigurationPath;
constexpr const char* kLeaveAlternateScreen = "\x1b[?1049l";
// Only a guard against a hung program; a passing run takes a fraction of a
// second. A suite run in parallel on a loaded machine has been seen to take
// twenty times as long as on a quiet one, so the guard leaves room for that.
constexpr std::chrono::seconds kGiveUpAfter{120};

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

class PseudoTerminal;

// Feeds keys to the program once the text shows on its terminal (after what
// the previous step waited for), then does what the step's action does.
struct KeyStep {
    const char* waitFor;
    const char* keys;
    std::function<void(PseudoTerminal&)> action = {};
};

// How the program is started on the terminal.
enum class Session {
    // As the session leader, the way a terminal emulator starts a shell.
    Leader,
    // As a job of a shell: in a process group of its own that is in the
    // terminal's foreground, so that Ctrl-Z really stops it.
    Job,
};

class PseudoTerminal {
public:
    explicit PseudoTerminal(int rows = 24, int columns = 80) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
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

    // The kernel tells the foreground process group with SIGWINCH.
    void resize(int rows, int columns) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        ::ioctl(master_, TIOCSWINSZ, &size);
    }

    // As a shell's fg or bg does.
    void signalForegroundGroup(int signalNumber) const {
        const pid_t group = ::tcgetpgrp(master_);
        if (group > 0) ::kill(-group, signalNumber);
    }

    // The state letter of /proc/PID/stat of the foreground group's leader:
    // 'T' when stopped.
    char foregroundState() const {
        const pid_t group = ::tcgetpgrp(master_);
        std::ifstream stat("/proc/" + std::to_string(group) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t end = text.rfind(')');
        return end == std::string::npos || end + 2 >= text.size() ? '?' : text[end + 2];
    }

    // Runs the program with the terminal as its controlling terminal and
    // standard streams. The test keeps the terminal's other side open, so
    // the program's modes can be read after it has gone.
    ProgramResult run(std::vector<std::string> arguments, const std::vector<KeyStep>& steps,
                      Session session = Session::Leader,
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
            if (session == Session::Job) runAsJob(argv, envp);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        auto deadline = std::chrono::steady_clock::now() + kGiveUpAfter;
        std::size_t searchFrom = 0;
        for (const KeyStep& step : steps) {
            if (!readUntil(result.output, step.waitFor, searchFrom, deadline)) break;
            writeKeys(step.keys);
            if (step.action) step.action(*this);
        }
        result.status = finish(child, result.output, deadline);
        return result;
    }

    // What the terminal received, as the text so far.
    const std::string& shownSoFar() const { return shown_; }

private:
    // Child side: a shell's job, which the shell (this process) waits for
    // while it is stopped and continued, and whose status it passes on.
    [[noreturn]] static void runAsJob(std::vector<char*>& argv, std::vector<char*>& envp) {
        const pid_t job = ::fork();
        if (job == 0) {
            ::setpgid(0, 0);
            ::signal(SIGTTOU, SIG_IGN);
            ::tcsetpgrp(STDIN_FILENO, ::getpid());
            ::signal(SIGTTOU, SIG_DFL);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::setpgid(job, job);
        int status = 0;
        while (::waitpid(job, &status, 0) == -1 && errno == EINTR) {
        }
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }

    bool readAvailable(std::string& output, int timeoutMilliseconds) {
        pollfd ready{master_, POLLIN, 0};
        if (::poll(&ready, 1, timeoutMilliseconds) <= 0) return false;
        char buffer[4096];
        ssize_t count = ::read(master_, buffer, sizeof buffer);
        if (count <= 0) return false;
        output.append(buffer, static_cast<std::size_t>(count));
        shown_ = output;
        return true;
    }

    bool readUntil(std::string& output, const char* text, std::size_t& searchFrom,
                   std::chrono::steady_clock::time_point deadline) {
        std::size_t found = std::string::npos;
        while ((found = output.find(text, searchFrom)) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            readAvailable(output, 100);
        }
        searchFrom = found + std::strlen(text);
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
    std::string shown_;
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
#ifdef GIFEXPORT_TEST_UNDER_TSAN
            // ThreadSanitizer's runtime writes a file in /tmp before main,
            // which a file size limit of zero kills with SIGXFSZ.
            GTEST_SKIP() << "a program under ThreadSanitizer cannot start without writing a file";
#endif
            std::filesystem::create_directories(directory);
            std::ofstream(directory / "filter-options") << old;
            fileSizeLimit = 0;
            break;
    }

    // Space unchecks "Interlaced", so the values differ from any kept before.
    ProgramResult result = terminal.run({GIFEXPORT_PROGRAM_PATH, "--options"}, {{kTitle, " \r"}},
                                        Session::Leader, fileSizeLimit);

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

TEST(TerminalOptionsWithoutTerminalTest, SaysTheDialogNeedsATerminalAndExitsWithTwo) {
    HostEnvironment environment;

    ProgramResult result = runDetached({GIFEXPORT_PROGRAM_PATH, "--options"});

    ASSERT_TRUE(WIFEXITED(result.status)) << result.output;
    EXPECT_EQ(WEXITSTATUS(result.status), 2) << result.output;
    EXPECT_NE(result.output.find("the options dialog needs a terminal"), std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("parent window"), std::string::npos) << result.output;
    EXPECT_FALSE(std::filesystem::exists(host::PersistedOptions::defaultFile()));
}

// The output from the last time the dialog cleared the screen.
std::string lastScreen(const std::string& output) {
    const std::size_t clear = output.rfind("\x1b[2J");
    return clear == std::string::npos ? output : output.substr(clear);
}

struct SmallTerminalCase {
    const char* name;
    int rows;
    int columns;
    std::vector<const char*> shown;  // on the screen, each within one line
    const char* keys;                // after the screen is drawn
    int exitStatus;
};

void PrintTo(const SmallTerminalCase& c, std::ostream* out) {
    *out << c.name;
}

class SmallTerminal : public testing::TestWithParam<SmallTerminalCase> {
protected:
    HostEnvironment environment;
};

// The dialog fits the terminal, cut where it must be, or says how large the
// terminal must be; nothing is drawn beyond the edges, where a terminal
// would wrap or scroll it. Keys act only on a dialog that is shown.
TEST_P(SmallTerminal, IsLaidOutForTheTerminalsSize) {
    const SmallTerminalCase& c = GetParam();
    PseudoTerminal terminal(c.rows, c.columns);
    ASSERT_TRUE(terminal.isOpen());
    const char* waitFor = c.shown.front();
    ProgramResult result = terminal.run({GIFEXPORT_PROGRAM_PATH, "--options"}, {{waitFor, c.keys}});
    ASSERT_TRUE(WIFEXITED(result.status)) << result.output;
    EXPECT_EQ(WEXITSTATUS(result.status), c.exitStatus) << result.output;

    const std::size_t entered = result.output.find("\x1b[?1049h");
    ASSERT_NE(entered, std::string::npos) << result.output;
    TerminalScreen screen(c.rows, c.columns);
    screen.apply(
        lastScreen(result.output.substr(entered, result.output.rfind("\x1b[?25h") - entered)));
    EXPECT_EQ(screen.cellsBeyondTheEdges(), 0) << screen.picture();
    for (const char* text : c.shown)
        EXPECT_TRUE(screen.shows(text)) << text << "\n" << screen.picture();
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SmallTerminal,
    testing::Values(
        SmallTerminalCase{"WholeDialog",
                          9,
                          52,
                          {"[x] Interlaced", "GIF Options", "-- Mode", "[ OK ] ", "[ Cancel ]",
                           "[ Help ]", "[x] Keep transparency"},
                          "\r",
                          0},
        SmallTerminalCase{"FortyByTen",
                          10,
                          40,
                          {"[x] Interlaced", "GIF Options", "[x] Keep transparency",
                           "[ OK ] [ Cancel ] [ Help ]"},
                          "\r",
                          0},
        SmallTerminalCase{"ThirtyByEightDropsTheFrames",
                          8,
                          30,
                          {"[x] Interlaced", "[x] Keep transparency", "[ OK ] [ Cancel ] [ Help ]"},
                          "\r",
                          0},
        // Enter does nothing on a dialog that is not shown; Esc cancels.
        SmallTerminalCase{"TenByFiveIsRefused", 5, 10, {"too small", "30x5"}, "\r \x1b", 1}),
    [](const testing::TestParamInfo<SmallTerminalCase>& info) {
        return std::string(info.param.name);
    });

TEST(TerminalResize, RedrawsTheDialogForTheNewSizeWithoutAKey) {
#ifdef GIFEXPORT_TEST_UNDER_TSAN
    // ThreadSanitizer's runtime holds an asynchronous signal back until the
    // program reaches one of its safe points; on a loaded machine about one
    // run in fifty never got the resize's SIGWINCH to the program's handler,
    // while a second SIGWINCH sent to the waiting program redrew it. The
    // plain and AddressSanitizer builds run this test.
    GTEST_SKIP() << "ThreadSanitizer can hold a resize's SIGWINCH back from the handler";
#endif
    HostEnvironment environment;
    PseudoTerminal terminal(24, 80);
    ASSERT_TRUE(terminal.isOpen());
    std::size_t resizedAt = 0;
    ProgramResult result = terminal.run({GIFEXPORT_PROGRAM_PATH, "--options"},
                                        {{kTitle, "",
                                          [&](PseudoTerminal& pty) {
                                              resizedAt = pty.shownSoFar().size();
                                              pty.resize(10, 40);
                                          }},
                                         {kTitle, "\r"}});
    ASSERT_TRUE(WIFEXITED(result.status)) << result.output;
    EXPECT_EQ(WEXITSTATUS(result.status), 0) << result.output;
    ASSERT_GT(resizedAt, 0u);
    const std::string afterResize = result.output.substr(resizedAt);
    TerminalScreen screen(10, 40);
    screen.apply(lastScreen(afterResize.substr(0, afterResize.rfind("\x1b[?25h"))));
    EXPECT_EQ(screen.cellsBeyondTheEdges(), 0) << screen.picture();
    EXPECT_TRUE(screen.shows("[ OK ] [ Cancel ] [ Help ]")) << screen.picture();
}

bool isRaw(const termios& modes) {
    return (modes.c_lflag & (ICANON | ECHO)) == 0;
}

// Ctrl-Z stops the program with the terminal as it was before the dialog
// (so the shell works as usual); fg makes it raw again and redraws, and the
// dialog goes on answering keys.
TEST(TerminalSuspend, CtrlZLeavesRawModeAndContinuingRestoresIt) {
    HostEnvironment environment;
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.isOpen());
    const termios before = terminal.modes();
    bool cookedWhileStopped = false;
    char stateWhileStopped = '?';
    bool rawAfterContinue = false;
    ProgramResult result = terminal.run(
        {GIFEXPORT_PROGRAM_PATH, "--options"},
        {{kTitle, "\x1a"},
         {kLeaveAlternateScreen, "",
          [&](PseudoTerminal& pty) {
              const auto until = std::chrono::steady_clock::now() + kGiveUpAfter;
              while (pty.foregroundState() != 'T' && std::chrono::steady_clock::now() < until) {
                  ::usleep(10'000);
              }
              stateWhileStopped = pty.foregroundState();
              cookedWhileStopped = sameModes(pty.modes(), before);
              pty.signalForegroundGroup(SIGCONT);
          }},
         {"\x1b[?1049h", ""},
         {kTitle, " ", [&](PseudoTerminal& pty) { rawAfterContinue = isRaw(pty.modes()); }},
         {"[ ] Interlaced", "\r"}},
        Session::Job);
    ASSERT_TRUE(WIFEXITED(result.status)) << result.output;
    EXPECT_EQ(WEXITSTATUS(result.status), 0) << result.output;
    EXPECT_EQ(stateWhileStopped, 'T');
    EXPECT_TRUE(cookedWhileStopped);
    EXPECT_TRUE(rawAfterContinue);
    EXPECT_TRUE(sameModes(terminal.modes(), before));
    host::PersistedOptions::Values kept =
        host::PersistedOptions(host::PersistedOptions::defaultFile()).load(kConfigurationPath);
    EXPECT_EQ(kept, (host::PersistedOptions::Values{{"Interlaced", 0}, {"KeepTransparency", 1}}));
}

}  // namespace
