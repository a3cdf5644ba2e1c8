#include "TerminalRun.hpp"

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

TerminalRun runOnTerminal(const std::filesystem::path& scratch,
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
    TerminalRun run;
    char buffer[4096];
    while (true) {
        const ssize_t count = ::read(terminal, buffer, sizeof buffer);
        if (count <= 0) break;  // EIO once the program has closed the terminal
        run.shown.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(terminal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
    return run;
}
