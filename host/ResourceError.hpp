#pragma once

#include <stdexcept>

// Part of the host library's interface: visible outside it.
#pragma GCC visibility push(default)
namespace host {

// A resource a module asked for is not in its resource set.
class ResourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace host
#pragma GCC visibility pop
