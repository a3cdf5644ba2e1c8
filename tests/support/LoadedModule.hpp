#pragma once

#include <dlfcn.h>

#include <string>

// The built filter module, opened by path the way a host opens it.
class LoadedModule {
public:
    LoadedModule() : handle_(::dlopen(GIFEXPORT_MODULE_PATH, RTLD_NOW | RTLD_LOCAL)) {}
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    ~LoadedModule() {
        if (handle_ != nullptr) ::dlclose(handle_);
    }

    bool isLoaded() const { return handle_ != nullptr; }
    static std::string lastError() {
        const char* error = ::dlerror();
        return error != nullptr ? error : "";
    }

    // Null when the module does not export the name.
    template <typename Function>
    Function resolve(const char* name) const {
        return reinterpret_cast<Function>(::dlsym(handle_, name));
    }

private:
    void* handle_;
};
