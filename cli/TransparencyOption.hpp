#pragma once

#include "host/FilterOptionStore.hpp"
#include "host/HostGraphic.hpp"

namespace cli {

// The options dialog's second option: 1 (the default) keeps the graphic's
// transparency, 0 hands the filter the graphic without its masks, so that
// transparent pixels are exported in their own colour.
constexpr const char* kKeepTransparencyKey = "KeepTransparency";

// Whether the stored options keep transparency.
bool keepsTransparency(const host::FilterOptionStore& store);

host::HostGraphic applyTransparencyOption(host::HostGraphic graphic,
                                          const host::FilterOptionStore& store);

}  // namespace cli
