#include "FilterModule.hpp"

#include <dlfcn.h>

namespace cli {

namespace {

template <typename Function>
Function lookUp(void* handle, const char* name) {
    return reinterpret_cast<Function>(::dlsym(handle, name));
}

}  // namespace

void FilterModule::Unloader::operator()(void* handle) const {
    ::dlclose(handle);
}

Outcome<FilterModule> FilterModule::load(const std::filesystem::path& path) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        return writeFailure(path.string(), reason ? reason : "cannot be loaded");
    }
    FilterModule module;
    module.path_ = path;
    module.handle_ = std::shared_ptr<void>(handle, Unloader{});
    module.graphicExport_ = lookUp<GraphicExportFunction>(handle, "GraphicExport");
    if (module.graphicExport_ == nullptr) {
        return writeFailure(path.string(), "is not a GIF export filter: it has no GraphicExport");
    }
    module.doExportDialog_ = lookUp<DoExportDialogFunction>(handle, "DoExportDialog");
    module.getVersionInfo_ = lookUp<GetVersionInfoFunction>(handle, "GetVersionInfo");
    module.componentDescription_ =
        lookUp<ComponentDescriptionFunction>(handle, "component_getDescriptionFunc");
    return module;
}

}  // namespace cli
