/*
 * Turns a masked bitmap into palette indices, either directly or through a future that runs the
 * same conversion.
 */
#include "PreparedFrame.hpp"

#include <functional>
#include <system_error>

namespace gif {

PreparedFrame prepareFrame(const host::MaskedBitmap& image) {
    PreparedFrame prepared;
    host::HostBitmap mask = image.mask();
    prepared.bitmap = image.bitmap();
    // A failed conversion leaves the bitmap unchanged, so the else branch can still convert it,
    // without transparency.
    if (!mask.isEmpty() &&
        prepared.bitmap.convert(host::BitmapConversion::ConvertTo8BitWithTransparentSlot)) {
        // replace() reads a 1-bit mask, so the mask is reduced first, on a local copy.
        mask.convert(host::BitmapConversion::ConvertTo1BitThreshold);
        prepared.bitmap.replace(mask, host::kReservedTransparentColor);
        prepared.transparent = true;
    } else {
        prepared.bitmap.convert(host::BitmapConversion::ConvertTo8BitColors);
    }
    return prepared;
}

std::future<PreparedFrame> prepareFrameAhead(const host::MaskedBitmap& image) {
    try {
        // std::async would copy a plain argument; std::cref passes the caller's image itself.
        return std::async(std::launch::async, prepareFrame, std::cref(image));
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, prepareFrame, std::cref(image));
    }
}

}  // namespace gif
