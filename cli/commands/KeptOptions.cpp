#include "KeptOptions.hpp"

#include "FilterOptionStore.hpp"
#include "GifFilterContract.hpp"

namespace cli {

bool optionsAreKept(const host::FilterData& options) {
    // No filter data, so every value read comes from what is kept.
    const host::FilterOptionStore kept(gifoptions::kConfigurationPath, nullptr);
    for (const host::PropertyValue& option : options) {
        // A default unlike the value tells a missing option from a kept one.
        const std::int32_t unlike = option.value == 0 ? 1 : 0;
        if (kept.readInteger(option.name, unlike) != option.value) return false;
    }
    return true;
}

}  // namespace cli
