#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "export/FilterEntryPoints.hpp"

// The built filter module, loaded the way a host loads it: by path, with its
// entry points looked up by name.
class FilterModule {
public:
    FilterModule() : handle_(::dlopen(GIFEXPORT_MODULE_PATH, RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) return;
        graphicExport = reinterpret_cast<GraphicExportFunction>(::dlsym(handle_, "GraphicExport"));
        doExportDialog =
            reinterpret_cast<DoExportDialogFunction>(::dlsym(handle_, "DoExportDialog"));
    }
    FilterModule(const FilterModule&) = delete;
    FilterModule& operator=(const FilterModule&) = delete;
    ~FilterModule() {
        if (handle_ != nullptr) ::dlclose(handle_);
    }

    bool isLoaded() const { return handle_ != nullptr; }

    GraphicExportFunction graphicExport = nullptr;
    DoExportDialogFunction doExportDialog = nullptr;

private:
    void* handle_;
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
