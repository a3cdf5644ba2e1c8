#pragma once

#include <cstdint>

// What the GIF filter and its hosts agree on. Every part of the filter and
// every host includes this header rather than restating a value of it.

// The filter's options: where they are kept and under which keys.
namespace gifoptions {

// The configuration path the filter's options are kept under.
constexpr const char* kConfigurationPath = "Zidora.Common/Filter/Graphic/Export/GIF";

// 1 writes the frames interlaced. The export reads it; a missing key means
// not interlaced.
constexpr const char* kInterlacedKey = "Interlaced";
constexpr std::int32_t kInterlacedDefault = 0;

// 1 gives each frame a local colour table of the smallest power of two (at
// least 2) that holds its palette, and LZW codes starting at that width. A
// missing key or 0 keeps the filter's own layout: 256 entries and 8-bit codes
// for every frame.
constexpr const char* kCompactColorTablesKey = "CompactColorTables";
constexpr std::int32_t kCompactColorTablesDefault = 0;

// 0 asks the host to hand the filter its graphics without their masks. The
// filter stores it and passes it on; a missing key means keep transparency.
constexpr const char* kKeepTransparencyKey = "KeepTransparency";
constexpr std::int32_t kKeepTransparencyDefault = 1;

// The options the export reads, each with the value a missing key stands for.
struct ExportOption {
    const char* key;
    std::int32_t missingValue;
};
constexpr ExportOption kExportOptions[] = {
    {kInterlacedKey, kInterlacedDefault},
    {kCompactColorTablesKey, kCompactColorTablesDefault},
};

// Why an export stopped before the end of the file. When GraphicExport
// fails, it writes the reason as an integer under kStopReasonKey into the
// option store it was given, so that the host can explain the failure
// without repeating the filter's checks. A successful export writes nothing
// there.
enum class StopReason : std::int32_t {
    // The export has not stopped.
    None = 0,
    // The stream reported an error.
    StreamError = 1,
    // The progress callback asked to cancel.
    Cancelled = 2,
    // The host granted no read access to a frame's converted bitmap.
    UnreadableFrame = 3,
    // A converted frame has no 8-bit palette indices or no palette.
    NotPaletteFrame = 4,
    // The screen is wider or taller than GIF's 16-bit fields hold.
    ScreenTooLarge = 5,
    // A frame's size or position lies outside GIF's 16-bit fields.
    FrameOutOfRange = 6,
    // The animation has more frames than the export interface counts.
    TooManyFrames = 7,
    // The filter ran out of memory or failed in another unexpected way.
    InternalError = 8,
};
constexpr const char* kStopReasonKey = "StopReason";

}  // namespace gifoptions

// The limits of the GIF format, each beside its reason.
namespace giflimits {

// Screen and frame sizes, frame positions, the frame delay (in hundredths of
// a second) and the loop extension's repetition count are unsigned 16-bit
// fields.
constexpr std::int32_t kMaxFieldValue = 0xFFFF;

// A colour table's 3-bit size field announces 2^(field + 1) entries: at most
// 2^8, so a frame has at most 256 colours and indices of at most 8 bits.
constexpr std::uint16_t kMaxColorBits = 8;
constexpr int kMaxColors = 1 << kMaxColorBits;

// LZW codes are at most 12 bits wide, so a string table holds at most 2^12 =
// 4,096 codes; a full table is cleared instead of widened.
constexpr std::uint16_t kMaxCodeWidth = 12;
constexpr std::uint32_t kMaxCodes = 1u << kMaxCodeWidth;

}  // namespace giflimits
