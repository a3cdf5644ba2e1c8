#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "FilterEntryPoints.hpp"
#include "GifBlockWalker.hpp"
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
    constexpr std::size_t kDescriptorFieldsOffset = 9;
    for (const GifBlock& block : gifBlocks(gif)) {
        if (block.kind == GifBlock::Kind::Image) return gif[block.offset + kDescriptorFieldsOffset];
        if (block.kind != GifBlock::Kind::Extension) return std::nullopt;
    }
    return std::nullopt;
}
