/*
 * Keeps integer options in memory as a list of named records, seeded with a copy of the caller's
 * records if given, which reads and writes search linearly by name.
 */
#include "host/FilterOptionStore.hpp"

#include <algorithm>

namespace host {

struct FilterOptionStore::State {
    std::string configurationPath;
    FilterData filterData;

    // When a name occurs twice the first record wins; later ones are neither read nor changed.
    FilterData::const_iterator find(const std::string& key) const {
        return std::find_if(filterData.begin(), filterData.end(),
                            [&key](const PropertyValue& record) { return record.name == key; });
    }
};

FilterOptionStore::FilterOptionStore(std::string configurationPath, const FilterData* filterData)
    : state_(std::make_unique<State>()) {
    state_->configurationPath = std::move(configurationPath);
    if (filterData) state_->filterData = *filterData;
}

// Defaulted here because unique_ptr needs the complete State to delete it.
FilterOptionStore::~FilterOptionStore() = default;

std::int32_t FilterOptionStore::readInteger(const std::string& key,
                                            std::int32_t defaultValue) const {
    const auto record = state_->find(key);
    if (record != state_->filterData.end()) return record->value;
    return defaultValue;
}

void FilterOptionStore::writeInteger(const std::string& key, std::int32_t value) {
    FilterData& records = state_->filterData;
    const auto record = state_->find(key);
    if (record != records.end()) {
        // find yields a const iterator, so its offset is used to reach the writable record.
        records[static_cast<std::size_t>(record - records.cbegin())].value = value;
    } else {
        records.push_back({key, value});
    }
}

const FilterData& FilterOptionStore::filterData() const {
    return state_->filterData;
}

}  // namespace host
