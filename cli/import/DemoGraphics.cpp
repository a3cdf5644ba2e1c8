/*
 * Draws three sample pictures pixel by pixel from formulas, so no image files are needed. Colours
 * are worked out in floating point, blended with mix and rounded to bytes only when a pixel is
 * written. The opaque gradient has an empty mask; the logo and the ball set a mask bit wherever
 * the background should show through. The drawing uses no clock or random source.
 */
#include "DemoGraphics.hpp"

#include <algorithm>
#include <cmath>

#include "MaskBits.hpp"

namespace cli {

namespace {

// Floating point lets a blend or the grain step outside 0 to 255 for a while; channel brings it
// back.
struct Rgb {
    double red;
    double green;
    double blue;
};

// Rounds first and then limits, so 254.6 becomes 255 and -3.2 becomes 0 instead of wrapping round.
std::uint8_t channel(double value) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// Rows hold three bytes a pixel in red, green, blue order. The caller keeps x and y inside the
// bitmap.
void putPixel(host::HostBitmap& bitmap, std::int32_t x, std::int32_t y, Rgb color) {
    std::uint8_t* pixel = bitmap.mutableRow(y) + 3 * static_cast<std::size_t>(x);
    pixel[0] = channel(color.red);
    pixel[1] = channel(color.green);
    pixel[2] = channel(color.blue);
}

// A t of 0 gives a and 1 gives b. It is not limited, so a larger t carries on past b.
Rgb mix(Rgb a, Rgb b, double t) {
    return {a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t,
            a.blue + (b.blue - a.blue) * t};
}

// A small deterministic grain, so the gradient has the many close colours of
// a photograph.
double grain(std::int32_t x, std::int32_t y) {
    // Unsigned arithmetic wraps by definition, so the products may overflow and still give the
    // same value everywhere.
    std::uint32_t hash =
        static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
    hash ^= hash >> 13;
    hash *= 0x5bd1e995u;
    hash ^= hash >> 15;
    // The remainder is 0 to 16, so the grain runs from -8 to 8 and brightens about as often as it
    // darkens.
    return static_cast<double>(hash % 17) - 8.0;
}

// Sky, sun and hills at dusk.
Picture photoLikeGradient() {
    constexpr host::Size kSize{480, 320};
    constexpr Rgb kSkyTop{40, 60, 140};
    constexpr Rgb kHorizon{250, 170, 110};
    constexpr Rgb kSun{255, 240, 190};
    constexpr Rgb kHillNear{30, 70, 40};
    constexpr Rgb kHillFar{70, 110, 80};
    host::HostBitmap bitmap(kSize, host::PixelFormat::Rgb24);
    for (std::int32_t y = 0; y < kSize.height; ++y) {
        for (std::int32_t x = 0; x < kSize.width; ++x) {
            Rgb color = mix(kSkyTop, kHorizon, static_cast<double>(y) / kSize.height);
            const double sunDistance = std::hypot(x - 330.0, y - 190.0);
            // Full sun colour at the centre, half at 35 pixels and none from 70 on; without the
            // limit, distant sky would be pushed away from the sun's colour.
            color = mix(color, kSun, std::clamp(1.0 - sunDistance / 70.0, 0.0, 1.0));
            const double farHill = 220 + 25 * std::sin(x / 55.0);
            const double nearHill = 255 + 30 * std::sin(x / 80.0 + 2.0);
            // Rows grow downward, so a pixel below the ridge line has the larger y. The hills
            // replace the sky, and the near one comes last so that it covers the far one.
            if (y > farHill) color = mix(kHillFar, kHillNear, (y - farHill) / 100.0);
            // Where the ridge dips to about row 225, the bottom row gives 94 / 65, about 1.45, so
            // the blend goes on a little darker than its end colour.
            if (y > nearHill) color = mix(kHillNear, Rgb{10, 30, 15}, (y - nearHill) / 65.0);
            const double noise = grain(x, y);
            // One grain value for all three channels shifts the brightness and, short of the
            // limits, leaves the differences between channels alone.
            putPixel(bitmap, x, y, {color.red + noise, color.green + noise, color.blue + noise});
        }
    }
    return stillPicture(std::move(bitmap), host::HostBitmap());
}

// A ring around a diamond on a transparent background.
Picture transparentLogo() {
    constexpr host::Size kSize{200, 200};
    // Halfway between pixels 0 and 199, which makes the drawing symmetrical.
    constexpr double kCentre = 99.5;
    constexpr Rgb kRing{20, 90, 200};
    constexpr Rgb kDiamond{240, 160, 20};
    host::HostBitmap bitmap(kSize, host::PixelFormat::Rgb24);
    host::HostBitmap mask(kSize, host::PixelFormat::Mono1);
    for (std::int32_t y = 0; y < kSize.height; ++y) {
        for (std::int32_t x = 0; x < kSize.width; ++x) {
            const double radius = std::hypot(x - kCentre, y - kCentre);
            // Adding the horizontal and vertical distances makes the points of equal value a
            // diamond. Its corners reach 55, short of the ring's inner edge at 70, so the two
            // shapes never meet.
            const double diamond = std::abs(x - kCentre) + std::abs(y - kCentre);
            if (radius >= 70 && radius <= 95) {
                // The blend runs from 0 at radius 70 to 25 / 50 at 95, so the outer edge is half
                // way to white.
                putPixel(bitmap, x, y, mix(kRing, Rgb{255, 255, 255}, (radius - 70) / 50));
            } else if (diamond <= 55) {
                putPixel(bitmap, x, y, mix(kDiamond, Rgb{200, 40, 20}, diamond / 55));
            } else {
                host::setMaskBit(mask.mutableRow(y), x);
            }
        }
    }
    return stillPicture(std::move(bitmap), std::move(mask));
}

// A ball bouncing over a transparent background, slower at the top.
Picture bouncingBall() {
    constexpr host::Size kSize{120, 90};
    constexpr int kFrames = 8;
    constexpr int kRadius = 12;
    constexpr std::int32_t kDelays[kFrames] = {4, 6, 10, 20, 20, 10, 6, 4};
    Picture picture;
    picture.animated = true;
    picture.animation.displaySize = kSize;
    picture.animation.loopCount = 0;
    for (int frameIndex = 0; frameIndex < kFrames; ++frameIndex) {
        const double phase = static_cast<double>(frameIndex) / kFrames;
        // The centre goes from x 15 to 93.75 and between y 75 and 15; frame 4 has phase 0.5 and
        // sits at (60, 15). With a radius of 12 the ball stays inside the 120x90 screen.
        const double centreX = 15 + phase * 90;
        const double centreY = 75 - 60 * std::sin(phase * M_PI);
        host::HostBitmap bitmap(kSize, host::PixelFormat::Rgb24);
        host::HostBitmap mask(kSize, host::PixelFormat::Mono1);
        for (std::int32_t y = 0; y < kSize.height; ++y) {
            for (std::int32_t x = 0; x < kSize.width; ++x) {
                const double distance = std::hypot(x - centreX, y - centreY);
                if (distance > kRadius) {
                    host::setMaskBit(mask.mutableRow(y), x);
                    continue;
                }
                putPixel(bitmap, x, y, mix(Rgb{255, 90, 60}, Rgb{120, 0, 40}, distance / kRadius));
            }
        }
        host::AnimationFrame frame;
        frame.bitmap = host::MaskedBitmap(std::move(bitmap), std::move(mask));
        frame.waitTime = kDelays[frameIndex];
        // Clears the ball before the next frame is drawn; otherwise the earlier balls would show
        // through that frame's transparent pixels.
        frame.disposal = host::kDisposalRestoreBackground;
        picture.animation.frames.push_back(std::move(frame));
    }
    return picture;
}

}  // namespace

std::vector<DemoGraphic> demoGraphics() {
    std::vector<DemoGraphic> graphics;
    graphics.push_back({"gradient.gif", photoLikeGradient()});
    graphics.push_back({"logo.gif", transparentLogo()});
    graphics.push_back({"animation.gif", bouncingBall()});
    return graphics;
}

}  // namespace cli
