#pragma once

#include <exception>
#include <utility>

#include "Outcome.hpp"

namespace cli {

// A failure carried out of code that reports by throwing: frames read or
// kept for the optimiser, which calls them between its own steps.
class FailureThrown : public std::exception {
public:
    explicit FailureThrown(Failure failure) : failure_(std::move(failure)) {}

    const char* what() const noexcept override { return failure_.reason.c_str(); }
    const Failure& failure() const { return failure_; }

private:
    Failure failure_;
};

}  // namespace cli
