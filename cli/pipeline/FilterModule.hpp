#pragma once

#include <filesystem>
#include <memory>

#include "FilterEntryPoints.hpp"
#include "Outcome.hpp"

namespace cli {

// The GIF export filter module, loaded the way a host loads a filter: by
// path, with its entry points looked up by their exported names.
class FilterModule {
public:
    static Outcome<FilterModule> load(const std::filesystem::path& path);

    const std::filesystem::path& path() const { return path_; }

    GraphicExportFunction graphicExport() const { return graphicExport_; }
    // The entry points below are null when the module does not offer them.
    DoExportDialogFunction doExportDialog() const { return doExportDialog_; }
    GetVersionInfoFunction getVersionInfo() const { return getVersionInfo_; }
    ComponentDescriptionFunction componentDescription() const { return componentDescription_; }

private:
    struct Unloader {
        void operator()(void* handle) const;
    };

    std::filesystem::path path_;
    std::shared_ptr<void> handle_;
    GraphicExportFunction graphicExport_ = nullptr;
    DoExportDialogFunction doExportDialog_ = nullptr;
    GetVersionInfoFunction getVersionInfo_ = nullptr;
    ComponentDescriptionFunction componentDescription_ = nullptr;
};

}  // namespace cli
