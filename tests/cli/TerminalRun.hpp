#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct TerminalRun {
    int exitStatus = -1;  // -1 when it ended by a signal
    std::string shown;    // everything the terminal received
};

// Runs gifexport with a pseudo-terminal as its standard input, output and
// error, and returns what the terminal showed.
TerminalRun runOnTerminal(const std::filesystem::path& scratch, std::vector<std::string> arguments);
