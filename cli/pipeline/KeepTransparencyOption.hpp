#pragma once

#include "FilterOptionStore.hpp"
#include "HostGraphic.hpp"

namespace cli {

// The options dialog's second option: 1 (the default) keeps the graphic's
// transparency, 0 hands the filter the graphic without its masks, so that
// transparent pixels are exported in their own colour.
bool keepsTransparency(const host::FilterOptionStore& store);
host::HostGraphic applyTransparencyOption(const host::HostGraphic& graphic,
                                          const host::FilterOptionStore& store);

}  // namespace cli
