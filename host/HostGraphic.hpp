#pragma once

#include <memory>

#include "HostAnimation.hpp"
#include "HostBitmap.hpp"
#include "MapUnit.hpp"
#include "MaskedBitmap.hpp"

// Part of the host library's interface: visible outside it.
#pragma GCC visibility push(default)
namespace host {

// A graphic handed to an export filter: a bitmap, a bitmap with transparency
// or an animation, with the size it prefers to be shown at.
class HostGraphic {
public:
    HostGraphic();
    explicit HostGraphic(HostBitmap bitmap);
    // Reports transparency, even when the mask turns out to be empty.
    explicit HostGraphic(MaskedBitmap bitmap);
    explicit HostGraphic(HostAnimation animation);
    HostGraphic(const HostGraphic& other);
    HostGraphic& operator=(const HostGraphic& other);
    ~HostGraphic();

    // Pixels at kDefaultDotsPerInch unless set otherwise.
    MapMode preferredMapMode() const;
    MapUnit preferredMapUnit() const { return preferredMapMode().unit; }
    Size preferredSize() const;
    void setPreferredSize(Size size, MapMode mode);

    bool isAnimated() const;
    HostAnimation animation() const;

    bool isTransparent() const;
    MaskedBitmap maskedBitmap() const;
    // The pixels without their mask; for an animation, its first frame.
    HostBitmap bitmap() const;

private:
    struct Content;
    std::unique_ptr<Content> content_;
};

}  // namespace host
#pragma GCC visibility pop
