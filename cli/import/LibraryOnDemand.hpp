#pragma once

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace cli {

#define GIFEXPORT_STRINGIFY_VALUE(value) #value
#define GIFEXPORT_STRINGIFY(value) GIFEXPORT_STRINGIFY_VALUE(value)

// The functions of a library loaded with dlopen the first time an input
// needs it, or why they cannot be had. The library stays loaded until the
// program ends.
template <typename Functions>
struct LoadedFunctions {
    Functions functions;
    std::string failure;
    bool ok = false;
};

// The loader's reason for the last dlopen that failed.
inline std::string loaderReason() {
    const char* reason = ::dlerror();
    return reason != nullptr ? reason : "it cannot be loaded";
}

// Looks one function up; the first that is missing gives the failure.
template <typename Function>
bool lookUpFunction(void* handle, const char* name, Function& function, std::string& failure,
                    const std::string& missingFrom) {
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    if (function == nullptr && failure.empty()) failure = missingFrom + name;
    return function != nullptr;
}

// Loads with `load` the first time any thread asks, then gives what it
// loaded.
template <typename Functions, LoadedFunctions<Functions> (*load)()>
const LoadedFunctions<Functions>& loadedOnce() {
    static const LoadedFunctions<Functions> loaded = load();
    return loaded;
}

template <typename Functions>
const Functions* functionsIfLoaded(const LoadedFunctions<Functions>& loaded) {
    return loaded.ok ? &loaded.functions : nullptr;
}

// Only for callers that had the functions before: no input reaches them
// otherwise.
template <typename Functions>
const Functions& loadedFunctions(const LoadedFunctions<Functions>& loaded) {
    if (!loaded.ok) std::abort();
    return loaded.functions;
}

}  // namespace cli
