#include "Outcome.hpp"

#include <cstdio>

#include "PrintableText.hpp"

namespace cli {

Failure badInput(std::string subject, std::string reason) {
    return Failure{kExitBadInput, std::move(subject), std::move(reason)};
}

Failure writeFailure(std::string subject, std::string reason) {
    return Failure{kExitFailure, std::move(subject), std::move(reason)};
}

// Reasons can quote names too (another input, a library's message naming
// the file), so both parts are escaped.
void report(const Failure& failure) {
    const std::string reason = printableText(failure.reason);
    if (failure.subject.empty()) {
        std::fprintf(stderr, "gifexport: %s\n", reason.c_str());
    } else {
        std::fprintf(stderr, "gifexport: %s: %s\n", printableText(failure.subject).c_str(),
                     reason.c_str());
    }
}

}  // namespace cli
