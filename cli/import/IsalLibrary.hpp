#pragma once

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <string>

namespace cli {

// ISA-L's inflate and CRC-32, which PNG decoding uses, loaded the first time
// a PNG is decoded: linked into the program, the library would be mapped
// in every run, clips included, whose address space is counted tightly.
struct IsalLibrary {
    decltype(&::isal_inflate_init) isal_inflate_init = nullptr;
    decltype(&::isal_inflate) isal_inflate = nullptr;
    decltype(&::crc32_gzip_refl) crc32_gzip_refl = nullptr;
};

// Loads the library once (any thread may ask first). Null, with the reason
// in `isalLoadFailure()`, when it or a function is missing.
const IsalLibrary* loadIsal();
const std::string& isalLoadFailure();

// The loaded library; only after `loadIsal()` gave it.
const IsalLibrary& isal();

}  // namespace cli
