#pragma once

#include "FilterOptionStore.hpp"
#include "HostGraphic.hpp"

namespace cli {

// The KeepTransparency option, set in the options dialog: 1 (the default)
// keeps the graphic's transparency, 0 hands the filter the graphic without
// its masks, so that transparent pixels are exported in their own colour.
bool keepsTransparency(const host::FilterOptionStore& store);
host::HostGraphic applyKeepTransparency(const host::HostGraphic& graphic,
                                        const host::FilterOptionStore& store);

}  // namespace cli
