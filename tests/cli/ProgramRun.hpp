#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TemporaryDirectory.hpp"

// How the program ended and what it printed.
struct ProgramResult {
    int exitStatus = -1;  // -1 when it ended by a signal
    int terminatingSignal = 0;
    // The most memory the program held at once (its peak resident set).
    std::uint64_t peakResidentBytes = 0;
    std::string standardOutput;
    std::string standardError;
};

struct ProgramOptions {
    // A file size limit (RLIMIT_FSIZE) for the program, with SIGXFSZ ignored
    // so that writes beyond it fail with EFBIG.
    std::optional<std::uint64_t> fileSizeLimit;
    // Standard output goes here instead of a capture file.
    std::optional<int> standardOutputDescriptor;
    // Run without GIFEXPORT_MODULE, so the program finds the module itself.
    bool findModuleItself = false;
    // Standard input comes from here instead of /dev/null.
    std::optional<int> standardInputDescriptor;
    // The program starts in this directory instead of the test's.
    std::optional<std::filesystem::path> workingDirectory;
    // Signals the program starts with ignored, as nohup ignores SIGHUP;
    // the other signals start with their default action.
    std::vector<int> ignoredSignals;
    // Variables (NAME=value) set for the program besides the usual ones.
    std::vector<std::string> environment;
    // An address-space limit (RLIMIT_AS) for the program.
    std::optional<std::uint64_t> addressSpaceLimit;
};

// gifexport started in its own process with a private configuration
// directory, its output captured in files of a scratch directory.
class ProgramProcess {
public:
    ProgramProcess(const std::filesystem::path& scratch, const std::vector<std::string>& arguments,
                   const ProgramOptions& options = {},
                   const std::filesystem::path& program = GIFEXPORT_PROGRAM);
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;
    ~ProgramProcess();

    void sendSignal(int signalNumber) const;
    pid_t pid() const { return pid_; }
    ProgramResult wait();
    // How the program ended, or nothing when it still runs after `limit`.
    std::optional<ProgramResult> waitFor(std::chrono::milliseconds limit);

private:
    ProgramResult resultOf(int status, const rusage& usage);

    std::filesystem::path scratch_;
    pid_t pid_ = -1;
};

ProgramResult runProgram(const std::filesystem::path& scratch,
                         const std::vector<std::string>& arguments,
                         const ProgramOptions& options = {});

// A fresh directory that is removed with everything in it.
using ScratchDirectory = TemporaryDirectory;

std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path);
void writeFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
// The names of the entries of a directory, sorted.
std::vector<std::string> directoryEntries(const std::filesystem::path& directory);
