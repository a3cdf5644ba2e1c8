/*
 * Opens FFmpeg's shared libraries at run time and fills a table of function pointers from them.
 * The three public functions all go through the same one-time load, so they see one result: the
 * table or the reason it could not be filled. The libraries are never closed here.
 */
#include "FfmpegLibraries.hpp"

extern "C" {
#include <libavformat/version_major.h>
#include <libswscale/version_major.h>
}

#include "LibraryOnDemand.hpp"

namespace cli {
namespace {

// By the major versions the headers were written for, whose ABI the calls
// assume.
constexpr const char* kAvformatLibrary =
    "libavformat.so." GIFEXPORT_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
constexpr const char* kSwscaleLibrary =
    "libswscale.so." GIFEXPORT_STRINGIFY(LIBSWSCALE_VERSION_MAJOR);

using Loaded = LoadedFunctions<FfmpegLibraries>;

std::string loaderError(const char* library) {
    return std::string("video input needs FFmpeg's ") + library + ": " + loaderReason();
}

// The libraries stay loaded until the program ends: frames and contexts
// they made may live as long.
Loaded load() {
    Loaded loaded;
    // RTLD_NOW resolves the library's symbols at once, so an unresolvable one fails here with a
    // reason and not later in a call. RTLD_LOCAL keeps its names from serving libraries loaded
    // afterwards.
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
// The list's first column becomes the name of a local handle, so avformat and swscale above must
// keep those names. The lookup stands before && so that it still runs after an earlier miss; with
// found first, the remaining pointers would be skipped.
#define GIFEXPORT_FFMPEG_LOOK_UP(library, name)                                   \
    found = lookUpFunction(library, #name, loaded.functions.name, loaded.failure, \
                           "FFmpeg's libraries have no ") &&                      \
            found;
    GIFEXPORT_FFMPEG_FUNCTIONS(GIFEXPORT_FFMPEG_LOOK_UP)
#undef GIFEXPORT_FFMPEG_LOOK_UP
    loaded.ok = found;
    return loaded;
}

}  // namespace

// Asking again after a failed load gives the remembered result.
const FfmpegLibraries* loadFfmpeg() {
    return functionsIfLoaded(loadedOnce<FfmpegLibraries, load>());
}

const std::string& ffmpegLoadFailure() {
    return loadedOnce<FfmpegLibraries, load>().failure;
}

const FfmpegLibraries& ffmpeg() {
    return loadedFunctions(loadedOnce<FfmpegLibraries, load>());
}

}  // namespace cli
