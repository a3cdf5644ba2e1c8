#pragma once

#include <stdexcept>

namespace host {

// A resource a module asked for is not in its resource set.
class ResourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace host
