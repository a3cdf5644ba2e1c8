#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Outcome.hpp"
#include "Picture.hpp"
#include "PixelBudget.hpp"
#include "VideoImporter.hpp"

namespace cli {

// Decodes PNG, GIF or JPEG bytes, recognised by their first bytes.
// The reservation, when given, is asked for the input's pixels before they
// are allocated.
Outcome<Picture> importPictureBytes(const std::vector<std::uint8_t>& bytes, std::uint64_t maxPixels,
                                    const PixelReservation& reservation = {});

// Reads and decodes one input file; failures name the file. Besides PNG, GIF
// and JPEG it reads what FFmpeg reads (video, animated PNG), the part and rate
// of the clip request, and PNG or JPEG images one after another (each a frame
// of an animation). The clip's part applies to video only. A clip's frames
// are counted in framesDecoded, when given, as they are read.
Outcome<Picture> importPictureFile(const std::string& path, std::uint64_t maxPixels,
                                   const PixelReservation& reservation = {},
                                   const ClipRequest& clip = {},
                                   FramesDecoded* framesDecoded = nullptr);

}  // namespace cli
