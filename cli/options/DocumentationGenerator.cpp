// Writes the manual page and the bash completion script made from the
// option table; the build runs it, and both files are installed.
#include <cstdio>
#include <fstream>
#include <string>

#include "BashCompletion.hpp"
#include "ManPage.hpp"
#include "ProgramVersion.hpp"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitWriteFailed = 1;

bool writeText(const char* path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MANPAGE COMPLETION\n", argv[0]);
        return kExitUsage;
    }
    if (!writeText(argv[1], cli::manPage(cli::kProgramVersion)) ||
        !writeText(argv[2], cli::bashCompletion())) {
        std::perror("gifexport documentation");
        return kExitWriteFailed;
    }
    return 0;
}
