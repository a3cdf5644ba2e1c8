#include "FfmpegLibraries.hpp"

#include <dlfcn.h>

#include <cstdlib>

extern "C" {
#include <libavformat/version_major.h>
#include <libswscale/version_major.h>
}

namespace cli {
namespace {

#define GIFEXPORT_STRINGIFY_VALUE(value) #value
#define GIFEXPORT_STRINGIFY(value) GIFEXPORT_STRINGIFY_VALUE(value)

// By the major versions the headers were written for, whose ABI the calls
// assume.
constexpr const char* kAvformatLibrary =
    "libavformat.so." GIFEXPORT_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
constexpr const char* kSwscaleLibrary =
    "libswscale.so." GIFEXPORT_STRINGIFY(LIBSWSCALE_VERSION_MAJOR);

struct Loaded {
    FfmpegLibraries functions;
    std::string failure;
    bool ok = false;
};

std::string loaderError(const char* library) {
    const char* reason = ::dlerror();
    return std::string("video input needs FFmpeg's ") + library + ": " +
           (reason != nullptr ? reason : "it cannot be loaded");
}

template <typename Function>
bool lookUp(void* handle, const char* name, Function& function, std::string& failure) {
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    if (function == nullptr && failure.empty()) {
        failure = std::string("FFmpeg's libraries have no ") + name;
    }
    return function != nullptr;
}

// The libraries stay loaded until the program ends: frames and contexts
// they made may live as long.
Loaded load() {
    Loaded loaded;
    void* avformat = ::dlopen(kAvformatLibrary, RTLD_NOW | RTLD_LOCAL);
    if (avformat == nullptr) {
        loaded.failure = loaderError(kAvformatLibrary);
        return loaded;
    }
    void* swscale = ::dlopen(kSwscaleLibrary, RTLD_NOW | RTLD_LOCAL);
    if (swscale == nullptr) {
        loaded.failure = loaderError(kSwscaleLibrary);
        return loaded;
    }
    bool found = true;
#define GIFEXPORT_FFMPEG_LOOK_UP(library, name) \
    found = lookUp(library, #name, loaded.functions.name, loaded.failure) && found;
    GIFEXPORT_FFMPEG_FUNCTIONS(GIFEXPORT_FFMPEG_LOOK_UP)
#undef GIFEXPORT_FFMPEG_LOOK_UP
    loaded.ok = found;
    return loaded;
}

const Loaded& loadedOnce() {
    static const Loaded loaded = load();
    return loaded;
}

}  // namespace

const FfmpegLibraries* loadFfmpeg() {
    const Loaded& loaded = loadedOnce();
    return loaded.ok ? &loaded.functions : nullptr;
}

const std::string& ffmpegLoadFailure() {
    return loadedOnce().failure;
}

const FfmpegLibraries& ffmpeg() {
    const FfmpegLibraries* libraries = loadFfmpeg();
    if (libraries == nullptr) std::abort();
    return *libraries;
}

}  // namespace cli
