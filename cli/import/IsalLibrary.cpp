#include "IsalLibrary.hpp"

#include <dlfcn.h>
#include <isa-l.h>

#include <cstdlib>

namespace cli {
namespace {

#define GIFEXPORT_STRINGIFY_VALUE(value) #value
#define GIFEXPORT_STRINGIFY(value) GIFEXPORT_STRINGIFY_VALUE(value)

// By the major version the headers were written for, whose ABI the calls
// assume.
constexpr const char* kIsalLibrary = "libisal.so." GIFEXPORT_STRINGIFY(ISAL_MAJOR_VERSION);

struct Loaded {
    IsalLibrary functions;
    std::string failure;
    bool ok = false;
};

template <typename Function>
bool lookUp(void* handle, const char* name, Function& function, std::string& failure) {
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    if (function == nullptr && failure.empty()) {
        failure = std::string("PNG input needs ") + kIsalLibrary + ", which has no " + name;
    }
    return function != nullptr;
}

// The library stays loaded until the program ends.
Loaded load() {
    Loaded loaded;
    void* handle = ::dlopen(kIsalLibrary, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        loaded.failure = std::string("PNG input needs ") + kIsalLibrary + ": " +
                         (reason != nullptr ? reason : "it cannot be loaded");
        return loaded;
    }
    bool found =
        lookUp(handle, "isal_inflate_init", loaded.functions.isal_inflate_init, loaded.failure);
    found = lookUp(handle, "isal_inflate", loaded.functions.isal_inflate, loaded.failure) && found;
    found = lookUp(handle, "crc32_gzip_refl", loaded.functions.crc32_gzip_refl, loaded.failure) &&
            found;
    loaded.ok = found;
    return loaded;
}

const Loaded& loadedOnce() {
    static const Loaded loaded = load();
    return loaded;
}

}  // namespace

const IsalLibrary* loadIsal() {
    const Loaded& loaded = loadedOnce();
    return loaded.ok ? &loaded.functions : nullptr;
}

const std::string& isalLoadFailure() {
    return loadedOnce().failure;
}

const IsalLibrary& isal() {
    const IsalLibrary* library = loadIsal();
    if (library == nullptr) std::abort();
    return *library;
}

}  // namespace cli
