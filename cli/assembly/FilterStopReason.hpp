#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "FilterOptionStore.hpp"
#include "Geometry.hpp"
#include "GifFilterContract.hpp"
#include "HostGraphic.hpp"

namespace cli {

// The reason the filter gave, in the option store it was handed, for a
// failed export; nothing when it gave none.
std::optional<gifoptions::StopReason> filterStopReason(const host::FilterOptionStore& store);

// The reason in plain words, for the graphic that was handed over; nothing
// for a reason the program explains by other means (a stream error, a
// cancellation) or does not know.
std::optional<std::string> describeFilterStop(gifoptions::StopReason reason,
                                              const host::HostGraphic& graphic);

// The words for GIF's limits, shared with the checks of the input.
std::string tooManyFramesReason(std::size_t frameCount);
std::string screenTooLargeReason(host::Size screen);

}  // namespace cli
