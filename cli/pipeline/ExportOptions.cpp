#include "ExportOptions.hpp"

#include "GifFilterContract.hpp"

namespace cli {

std::unique_ptr<host::FilterOptionStore> makeOptionStore(const ExportSettings& settings) {
    host::FilterData filterData;
    if (settings.interlaced)
        filterData.push_back({gifoptions::kInterlacedKey, *settings.interlaced ? 1 : 0});
    // --no-optimize asks for the filter's classic output: full tables.
    if (settings.optimize) filterData.push_back({gifoptions::kCompactColorTablesKey, 1});
    return std::make_unique<host::FilterOptionStore>(gifoptions::kConfigurationPath, &filterData);
}

}  // namespace cli
