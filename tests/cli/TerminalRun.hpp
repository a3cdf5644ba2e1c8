#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct TerminalRun {
    int exitStatus = -1;  // -1 when it ended by a signal
    std::string shown;    // everything the terminal received
};

// A signal sent to the program once the terminal has shown the text.
struct SignalOnText {
    std::string text;
    int signalNumber = 0;
};

// Runs gifexport with a pseudo-terminal as its standard input, output and
// error, and returns what the terminal showed.
TerminalRun runOnTerminal(const std::filesystem::path& scratch, std::vector<std::string> arguments,
                          const std::optional<SignalOnText>& signal = std::nullopt);
