#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "FilterEntryPoints.hpp"
#include "LoadedModule.hpp"

// The built filter module with the two entry points these tests call.
class FilterModule {
    // First, so that it is open before the entry points are looked up.
    LoadedModule module_;

public:
    bool isLoaded() const { return module_.isLoaded(); }

    GraphicExportFunction graphicExport = module_.resolve<GraphicExportFunction>("GraphicExport");
    DoExportDialogFunction doExportDialog =
        module_.resolve<DoExportDialogFunction>("DoExportDialog");
};

// The packed fields byte of the first image descriptor of a GIF file, found
// by walking its blocks.
inline std::optional<std::uint8_t> firstImageDescriptorFields(
    const std::vector<std::uint8_t>& gif) {
    constexpr std::size_t kScreenDescriptorFields = 10;
    constexpr std::size_t kBlocksStart = 13;
    constexpr std::uint8_t kGlobalColorTableFlag = 0x80;
    constexpr std::uint8_t kExtensionIntroducer = 0x21;
    constexpr std::uint8_t kImageSeparator = 0x2C;
    constexpr std::size_t kDescriptorFieldsOffset = 9;
    if (gif.size() < kBlocksStart) return std::nullopt;
    std::size_t position = kBlocksStart;
    std::uint8_t screenFields = gif[kScreenDescriptorFields];
    if (screenFields & kGlobalColorTableFlag) position += 3u << ((screenFields & 0x07) + 1);
    while (position < gif.size()) {
        if (gif[position] == kImageSeparator) {
            if (position + kDescriptorFieldsOffset >= gif.size()) return std::nullopt;
            return gif[position + kDescriptorFieldsOffset];
        }
        if (gif[position] != kExtensionIntroducer) return std::nullopt;
        position += 2;  // introducer and label
        while (position < gif.size() && gif[position] != 0) position += gif[position] + 1u;
        ++position;  // block terminator
    }
    return std::nullopt;
}
