#pragma once

#include <vector>

#include "CommandLine.hpp"
#include "HostGraphic.hpp"
#include "OptimizerMonitor.hpp"
#include "Outcome.hpp"
#include "Picture.hpp"

namespace cli {

enum class Assembly {
    // One picture: a still graphic, or an animation when the input was one.
    AsImported,
    // The frames of all pictures in order make one animation.
    Animation,
};

// The graphic handed to the filter: resampled when asked, hidden pixels
// recoloured, dithering and the colour budget as asked, the animation values
// of the options applied and a physical size when --dpi or the input gives
// one. Animations are optimised (composited, cropped to what changes, merged,
// colours shared) unless the settings ask for whole frames; the monitor
// follows the optimisation and may stop it, which throws
// animation::OptimizationStopped. A clip exported on its own and optimised
// streams: its frames are read again for each pass of the optimiser and the
// frames for the filter are kept in a temporary file, read back as the
// filter asks for them. Fails, without a subject, when GIF cannot hold the
// result or a clip cannot be read again.
Outcome<host::HostGraphic> assembleGraphic(std::vector<Picture> pictures, Assembly assembly,
                                           const ExportSettings& settings,
                                           const animation::OptimizerMonitor& monitor = {});

}  // namespace cli
