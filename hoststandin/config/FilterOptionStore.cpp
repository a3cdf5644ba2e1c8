/*
 * Answers integer lookups from the records in memory, then the values kept by earlier runs, then
 * the caller's default. The constructor copies the given records and loads the kept values once;
 * writes change memory and are collected for the destructor to save. Without a configuration path
 * or a file location, the store works in memory alone.
 */
#include "FilterOptionStore.hpp"

#include <algorithm>

#include "PersistedOptions.hpp"

namespace host {

struct FilterOptionStore::State {
    std::string configurationPath;
    FilterData filterData;
    // What is kept under the configuration path from earlier runs, and what
    // this store wrote, to be kept when it ends.
    std::filesystem::path keptFile;
    PersistedOptions::Values kept;
    PersistedOptions::Values written;

    // With duplicate names the first record wins, for reading and writing alike.
    FilterData::const_iterator find(const std::string& key) const {
        return std::find_if(filterData.begin(), filterData.end(),
                            [&key](const PropertyValue& record) { return record.name == key; });
    }
};

FilterOptionStore::FilterOptionStore(std::string configurationPath, const FilterData* filterData)
    : state_(std::make_unique<State>()) {
    state_->configurationPath = std::move(configurationPath);
    if (filterData) state_->filterData = *filterData;
    if (!state_->configurationPath.empty()) state_->keptFile = PersistedOptions::defaultFile();
    if (!state_->keptFile.empty()) {
        state_->kept = PersistedOptions(state_->keptFile).load(state_->configurationPath);
    }
}

// Keeps what was written; a store that cannot keep it reports that and ends
// all the same.
FilterOptionStore::~FilterOptionStore() {
    // A store that was only read leaves the file untouched.
    if (state_->keptFile.empty() || state_->written.empty()) return;
    // Destructors are noexcept by default, so an exception escaping here would end the process.
    try {
        PersistedOptions(state_->keptFile).store(state_->configurationPath, state_->written);
    } catch (...) {
    }
}

std::int32_t FilterOptionStore::readInteger(const std::string& key,
                                            std::int32_t defaultValue) const {
    const auto record = state_->find(key);
    if (record != state_->filterData.end()) return record->value;
    const auto kept = state_->kept.find(key);
    if (kept != state_->kept.end()) return kept->second;
    return defaultValue;
}

void FilterOptionStore::writeInteger(const std::string& key, std::int32_t value) {
    FilterData& records = state_->filterData;
    const auto record = state_->find(key);
    if (record != records.end()) {
        // The const iterator from find is turned into an index to reach the writable record.
        records[static_cast<std::size_t>(record - records.cbegin())].value = value;
    } else {
        records.push_back({key, value});
    }
    // Only the last value written for a key is saved.
    state_->written[key] = value;
}

const FilterData& FilterOptionStore::filterData() const {
    return state_->filterData;
}

}  // namespace host
