/*
 * Prints the broken property and aborts, which libFuzzer reports as a crash.
 */
#include "FuzzProperty.hpp"

#include <cstdio>
#include <cstdlib>

namespace fuzz {

void fail(const char* what) {
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    std::abort();
}

}  // namespace fuzz
