#pragma once

#include <utility>

#include "HostBitmap.hpp"

// Part of the host library's interface: visible outside it.
#pragma GCC visibility push(default)
namespace host {

// A bitmap with an optional mask whose set pixels are transparent. The
// bitmap's pixels under the mask keep whatever colour they had.
class MaskedBitmap {
public:
    MaskedBitmap() = default;
    explicit MaskedBitmap(HostBitmap bitmap) : bitmap_(std::move(bitmap)) {}
    MaskedBitmap(HostBitmap bitmap, HostBitmap mask)
        : bitmap_(std::move(bitmap)), mask_(std::move(mask)) {}

    const HostBitmap& bitmap() const { return bitmap_; }
    // May be empty.
    const HostBitmap& mask() const { return mask_; }
    Size sizePixels() const { return bitmap_.sizePixels(); }

private:
    HostBitmap bitmap_;
    HostBitmap mask_;
};

}  // namespace host
#pragma GCC visibility pop
