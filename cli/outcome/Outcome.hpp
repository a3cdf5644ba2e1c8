#pragma once

#include <optional>
#include <string>
#include <utility>

#include "ExitStatus.hpp"

namespace cli {

// Why something could not be done: the file it concerns, a reason in plain
// words, and the exit status it leads to.
struct Failure {
    int exitStatus = kExitFailure;
    std::string subject;
    std::string reason;
};

Failure badInput(std::string subject, std::string reason);
Failure writeFailure(std::string subject, std::string reason);

// Prints "gifexport: <subject>: <reason>" (or without the subject) to stderr,
// with control characters escaped.
void report(const Failure& failure);

// A value, or the failure that prevented it.
template <typename T>
class Outcome {
public:
    Outcome(T value) : value_(std::move(value)) {}
    Outcome(Failure failure) : failure_(std::move(failure)) {}

    bool ok() const { return value_.has_value(); }
    T& value() { return *value_; }
    const T& value() const { return *value_; }
    const Failure& failure() const { return failure_; }

private:
    std::optional<T> value_;
    Failure failure_;
};

}  // namespace cli
