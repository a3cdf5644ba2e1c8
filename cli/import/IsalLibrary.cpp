/*
 * Loads ISA-L at run time with dlopen and gathers the functions PNG decoding calls. The three
 * accessors share one result through loadedOnce, so the failure isalLoadFailure tells is the one
 * loadIsal met.
 */
#include "IsalLibrary.hpp"

#include <isa-l.h>

#include "LibraryOnDemand.hpp"

namespace cli {
namespace {

// By the major version the headers were written for, whose ABI the calls
// assume.
constexpr const char* kIsalLibrary = "libisal.so." GIFEXPORT_STRINGIFY(ISAL_MAJOR_VERSION);

using Loaded = LoadedFunctions<IsalLibrary>;

Loaded load() {
    Loaded loaded;
    const std::string needs = std::string("PNG input needs ") + kIsalLibrary;
    // RTLD_NOW makes unresolved symbols fail here, where the reason can be reported, rather than
    // at a later call.
    void* handle = ::dlopen(kIsalLibrary, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        loaded.failure = needs + ": " + loaderReason();
        return loaded;
    }
    const std::string missingFrom = needs + ", which has no ";
    bool found = lookUpFunction(handle, "isal_inflate_init", loaded.functions.isal_inflate_init,
                                loaded.failure, missingFrom);
    // The lookup stands before "&& found" so that it runs even after an earlier one failed, while
    // a single failure keeps found false.
    found = lookUpFunction(handle, "isal_inflate", loaded.functions.isal_inflate, loaded.failure,
                           missingFrom) &&
            found;
    found = lookUpFunction(handle, "crc32_gzip_refl", loaded.functions.crc32_gzip_refl,
                           loaded.failure, missingFrom) &&
            found;
    loaded.ok = found;
    return loaded;
}

}  // namespace

const IsalLibrary* loadIsal() {
    return functionsIfLoaded(loadedOnce<IsalLibrary, load>());
}

const std::string& isalLoadFailure() {
    return loadedOnce<IsalLibrary, load>().failure;
}

const IsalLibrary& isal() {
    return loadedFunctions(loadedOnce<IsalLibrary, load>());
}

}  // namespace cli
