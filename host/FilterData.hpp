#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Part of the host library's interface: visible outside it.
#pragma GCC visibility push(default)
namespace host {

// One name/value record of the component model's property sequences.
struct PropertyValue {
    std::string name;
    std::int32_t value = 0;
};

inline bool operator==(const PropertyValue& a, const PropertyValue& b) {
    return a.name == b.name && a.value == b.value;
}

// The filter options that travel between host and filter.
using FilterData = std::vector<PropertyValue>;

}  // namespace host
#pragma GCC visibility pop
