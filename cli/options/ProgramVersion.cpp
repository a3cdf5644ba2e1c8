/*
 * Defines the version text once, from a macro supplied at build time.
 */
#include "ProgramVersion.hpp"

namespace cli {

const char* const kProgramVersion = GIFEXPORT_PROGRAM_VERSION;

}  // namespace cli
