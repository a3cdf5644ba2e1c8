#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "FilterData.hpp"

// Part of the host library's interface: visible outside it.
#pragma GCC visibility push(default)
namespace host {

// Reads and writes integer filter options by key. Values are looked up in
// the filter data first, then among the options the host keeps under the
// configuration path; writes go into the filter data, and the host keeps
// them under the path when the store ends. An empty path keeps nothing.
class FilterOptionStore {
public:
    FilterOptionStore(std::string configurationPath, const FilterData* filterData);
    FilterOptionStore(const FilterOptionStore&) = delete;
    FilterOptionStore& operator=(const FilterOptionStore&) = delete;
    ~FilterOptionStore();

    std::int32_t readInteger(const std::string& key, std::int32_t defaultValue) const;
    void writeInteger(const std::string& key, std::int32_t value);
    const FilterData& filterData() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace host
#pragma GCC visibility pop
