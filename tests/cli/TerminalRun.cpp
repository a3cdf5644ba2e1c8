/*
 * Starts the program as the child of forkpty and collects what it prints until the terminal
 * closes, then reaps it for its exit status. The arguments and the small environment are complete
 * before the fork, so the child has only to call execve. On the way, a signal can be sent once a
 * given text has appeared.
 */
#include "TerminalRun.hpp"

#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

TerminalRun runOnTerminal(const std::filesystem::path& scratch, std::vector<std::string> arguments,
                          const std::optional<SignalOnText>& signal) {
    arguments.insert(arguments.begin(), GIFEXPORT_PROGRAM);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::string moduleVariable = "GIFEXPORT_MODULE=" GIFEXPORT_MODULE_PATH;
    std::string configVariable = "XDG_CONFIG_HOME=" + (scratch / "config").string();
    std::vector<char*> envp = {moduleVariable.data(), configVariable.data()};
    // A sanitizer's settings (its suppressions) reach the program as in
    // every other run.
    std::vector<std::string> sanitizerVariables;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) {
            sanitizerVariables.push_back(std::string(name) + "=" + value);
        }
    }
    // Pointers are taken only now that the vector has stopped growing, because growth moves the
    // strings and can leave pointers to short ones dangling.
    for (std::string& variable : sanitizerVariables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    // execve returns only on failure; _exit then skips the exit handlers and buffered output
    // copied from the test process.
    if (pid == 0) {
        ::execve(argv.front(), argv.data(), envp.data());
        ::_exit(127);
    }
    TerminalRun run;
    bool signalled = false;
    char buffer[4096];
    while (true) {
        const ssize_t count = ::read(terminal, buffer, sizeof buffer);
        if (count <= 0) break;  // EIO once the program has closed the terminal
        // The text may have begun in the previous read.
        const std::size_t searchFrom =
            run.shown.size() - std::min(run.shown.size(), signal ? signal->text.size() : 0);
        run.shown.append(buffer, static_cast<std::size_t>(count));
        // With 25 characters shown before this read and a text of 10, the search starts at 15.
        if (signal && !signalled && run.shown.find(signal->text, searchFrom) != std::string::npos) {
            ::kill(pid, signal->signalNumber);
            signalled = true;
        }
    }
    ::close(terminal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
    return run;
}
