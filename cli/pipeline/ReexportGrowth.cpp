#include "ReexportGrowth.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "ImageFormat.hpp"

namespace cli {

namespace {

std::optional<off_t> regularFileSize(const std::string& path) {
    struct stat status {};
    if (path == "-" || ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return status.st_size;
}

bool startsAsGif(const std::string& path) {
    // Six bytes hold the signature.
    std::vector<std::uint8_t> head(6);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    head.resize(std::fread(head.data(), 1, head.size(), file));
    std::fclose(file);
    return sniffImageFormat(head) == ImageFormat::Gif;
}

}  // namespace

std::optional<std::string> reexportGrowthNote(const std::string& input, const std::string& output) {
    const std::optional<off_t> before = regularFileSize(input);
    const std::optional<off_t> after = regularFileSize(output);
    if (!before || !after || *after <= *before || !startsAsGif(input)) return std::nullopt;
    return "note: " + output + " (" + std::to_string(*after) + " bytes) came out larger than " +
           input + " (" + std::to_string(*before) + " bytes)";
}

}  // namespace cli
