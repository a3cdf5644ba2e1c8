/*
 * Runs a program in a child process with chosen environment, signals, descriptors and limits, and
 * reports how it ended, what it wrote and its peak memory. The constructor opens the capture files
 * and builds the environment, then forks; the child applies the options and executes the program.
 * wait() or waitFor() reaps the child, and resultOf() then reads the captures from the scratch
 * directory. A positive process id marks a child not yet reaped, which the destructor kills. The
 * capture files have fixed names, so a later run in the same scratch directory overwrites them.
 */
#include "ProgramRun.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace {

// getrusage(2) counts the resident set in kilobytes.
constexpr std::uint64_t kBytesPerKilobyte = 1024;
// The signals the program handles or ignores itself: each starts with its default
// action unless a test asks for it ignored, whatever the test runner had.
constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
constexpr std::chrono::milliseconds kEndCheckInterval{2};

std::string readText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Drops the inherited settings before adding the test's own, so the runner's home and
// configuration do not reach the program. The prefixes include the equals sign, so a variable such
// as HOMEPAGE stays. With findModuleItself set, GIFEXPORT_MODULE is absent unless the options add
// it.
std::vector<std::string> childEnvironment(const std::filesystem::path& scratch,
                                          const ProgramOptions& options) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        if (variable.rfind("GIFEXPORT_MODULE=", 0) == 0 ||
            variable.rfind("XDG_CONFIG_HOME=", 0) == 0 || variable.rfind("HOME=", 0) == 0) {
            continue;
        }
        environment.push_back(variable);
    }
    environment.push_back("HOME=" + scratch.string());
    environment.push_back("XDG_CONFIG_HOME=" + (scratch / "config").string());
    if (!options.findModuleItself) environment.push_back("GIFEXPORT_MODULE=" GIFEXPORT_MODULE_PATH);
    environment.insert(environment.end(), options.environment.begin(), options.environment.end());
    return environment;
}

// The pointers refer into the strings, which must outlive them unchanged. execve(2) needs the null
// at the end.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Leaves by _exit() on failure, so the copied parent's exit handlers and stream buffers do not run
// or flush a second time. Status 126 means the working directory failed, 127 that the program
// could not be executed.
[[noreturn]] void execInChild(const std::filesystem::path& program,
                              std::vector<std::string> arguments,
                              std::vector<std::string> environment, int outputDescriptor,
                              int errorDescriptor, const ProgramOptions& options) {
    ::dup2(outputDescriptor, STDOUT_FILENO);
    ::dup2(errorDescriptor, STDERR_FILENO);
    const int input = options.standardInputDescriptor ? *options.standardInputDescriptor
                                                      : ::open("/dev/null", O_RDONLY);
    ::dup2(input, STDIN_FILENO);
    // A relative program path is resolved from this directory, since execve() comes later.
    if (options.workingDirectory && ::chdir(options.workingDirectory->c_str()) != 0) ::_exit(126);
    for (const int signalNumber : kHandledSignals) ::signal(signalNumber, SIG_DFL);
    // Comes after the defaults so that a signal in both lists ends up ignored; execve() keeps
    // ignored signals ignored.
    for (const int signalNumber : options.ignoredSignals) ::signal(signalNumber, SIG_IGN);
    // With SIGXFSZ ignored, a write beyond the limit fails with EFBIG instead of ending the
    // program.
    if (options.fileSizeLimit) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.addressSpaceLimit) {
        const rlimit limit{*options.addressSpaceLimit, *options.addressSpaceLimit};
        ::setrlimit(RLIMIT_AS, &limit);
    }
    // Must precede pointersTo(), as inserting moves the strings.
    arguments.insert(arguments.begin(), program.string());
    std::vector<char*> argv = pointersTo(arguments);
    std::vector<char*> envp = pointersTo(environment);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
}

}  // namespace

ProgramProcess::ProgramProcess(const std::filesystem::path& scratch,
                               const std::vector<std::string>& arguments,
                               const ProgramOptions& options, const std::filesystem::path& program)
    : scratch_(scratch) {
    std::filesystem::create_directories(scratch / "config");
    // A duplicate, so closing it after the fork leaves the caller's descriptor open.
    const int output =
        options.standardOutputDescriptor
            ? ::dup(*options.standardOutputDescriptor)
            : ::open((scratch / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int error = ::open((scratch / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> environment = childEnvironment(scratch, options);
    pid_ = ::fork();
    if (pid_ == 0) execInChild(program, arguments, environment, output, error, options);
    ::close(output);
    ::close(error);
    if (pid_ < 0) throw std::runtime_error("fork failed");
}

ProgramProcess::~ProgramProcess() {
    // After reaping, pid_ is -1, which kill(2) would take as every process it may signal.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void ProgramProcess::sendSignal(int signalNumber) const {
    ::kill(pid_, signalNumber);
}

ProgramResult ProgramProcess::wait() {
    int status = 0;
    rusage usage{};
    // wait4() gives this child's own usage along with its status; a signal that interrupts the
    // wait only repeats it.
    while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    return resultOf(status, usage);
}

// An empty result leaves the child running, so the caller can signal it or wait again.
std::optional<ProgramResult> ProgramProcess::waitFor(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t ended = ::wait4(pid_, &status, WNOHANG, &usage);
        if (ended > 0) break;
        if (ended < 0 && errno != EINTR) throw std::runtime_error("wait4 failed");
        // Checked after wait4(), so even a limit of zero notices a child that has already ended.
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(kEndCheckInterval);
    }
    return resultOf(status, usage);
}

ProgramResult ProgramProcess::resultOf(int status, const rusage& usage) {
    pid_ = -1;
    ProgramResult result;
    result.peakResidentBytes = static_cast<std::uint64_t>(usage.ru_maxrss) * kBytesPerKilobyte;
    // A child either exits or is ended by a signal, so only one of the two fields is set.
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.terminatingSignal = WTERMSIG(status);
    result.standardOutput = readText(scratch_ / "stdout.txt");
    result.standardError = readText(scratch_ / "stderr.txt");
    return result;
}

ProgramResult runProgram(const std::filesystem::path& scratch,
                         const std::vector<std::string>& arguments, const ProgramOptions& options) {
    ProgramProcess process(scratch, arguments, options);
    return process.wait();
}

std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file),
                                     std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Sorted because directory iteration has no fixed order.
std::vector<std::string> directoryEntries(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}
