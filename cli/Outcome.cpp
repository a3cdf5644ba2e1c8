/*
 * Builds failures that pair an exit status with a subject and a reason, and prints them to
 * standard error.
 */
#include "Outcome.hpp"

#include <cstdio>

namespace cli {

Failure badInput(std::string subject, std::string reason) {
    return Failure{kExitBadInput, std::move(subject), std::move(reason)};
}

Failure writeFailure(std::string subject, std::string reason) {
    return Failure{kExitFailure, std::move(subject), std::move(reason)};
}

void report(const Failure& failure) {
    // Without a subject its separator goes too, giving "gifexport: reason" and no stray colon.
    if (failure.subject.empty()) {
        std::fprintf(stderr, "gifexport: %s\n", failure.reason.c_str());
    } else {
        std::fprintf(stderr, "gifexport: %s: %s\n", failure.subject.c_str(),
                     failure.reason.c_str());
    }
}

}  // namespace cli
