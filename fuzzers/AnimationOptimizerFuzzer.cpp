// The animation optimiser on animations built from the fuzz input: no crash
// or leak; every frame it hands the filter lies on the screen, waits at most
// 65,535 hundredths and needs no more colour-table entries than the budget
// (2 to 256, transparency counted) allows; the delays add up; and when every
// input screen has fewer colours than the budget, the frames composited
// again show exactly the input's screens for exactly their times.

#include <fuzzer/FuzzedDataProvider.h>

#include <set>

#include "AnimationOptimizer.hpp"
#include "AnimationPalette.hpp"
#include "FrameCompositor.hpp"
#include "FuzzProperty.hpp"

namespace {

// At most 24 x 24 pixels and six frames, 3,456 input pixels in all, keep a single run short.
constexpr int kMaxSide = 24;
constexpr int kMaxFrames = 6;
// More than the 256 entries of a full colour table, so that some inputs need their colours
// reduced.
constexpr std::size_t kMaxColors = 300;
// More than twice 65,535, so one input delay can take three output frames to hold it.
constexpr std::int32_t kMaxInputDelay = 140'000;
constexpr std::int64_t kMaxGifDelay = 0xFFFF;
// A mask takes one entry, so a budget of 2 still leaves a masked frame one colour.
constexpr std::size_t kMinBudget = 2;

// Fills an image with colours picked from the list and, on a further bit of input, gives it a
// random mask. The list must not be empty, or the upper bound colors.size() - 1 would wrap round.
host::MaskedBitmap consumeImage(FuzzedDataProvider& input, host::Size size,
                                const std::vector<host::ColorWord>& colors) {
    host::HostBitmap bitmap(size, host::PixelFormat::Rgb24);
    for (int y = 0; y < size.height; ++y) {
        std::uint8_t* rgb = bitmap.mutableRow(y);
        for (int x = 0; x < size.width; ++x, rgb += 3) {
            const host::ColorWord color =
                colors[input.ConsumeIntegralInRange<std::size_t>(0, colors.size() - 1)];
            rgb[0] = host::redOf(color);
            rgb[1] = host::greenOf(color);
            rgb[2] = host::blueOf(color);
        }
    }
    if (!input.ConsumeBool()) return host::MaskedBitmap(bitmap);
    host::HostBitmap mask(size, host::PixelFormat::Mono1);
    for (int y = 0; y < size.height; ++y) {
        std::uint8_t* bits = mask.mutableRow(y);
        // Runs over the whole stride, so bits past the image's width are random too and must not
        // affect the result.
        for (std::size_t i = 0; i < mask.stride(); ++i)
            bits[i] = input.ConsumeIntegral<std::uint8_t>();
    }
    return host::MaskedBitmap(bitmap, mask);
}

// What a viewer sees between two changes, and for how many hundredths of a second. The canvas is
// held by value, apart from the one the compositor goes on drawing to.
struct Screen {
    animation::Canvas canvas;
    std::int64_t delay;
};

// Consecutive equal screens as one, their delays summed.
void append(std::vector<Screen>& screens, const animation::Canvas& canvas, std::int64_t delay) {
    // Both sides of the comparison go through this, so the optimiser may split a long wait or join
    // equal frames freely: equal screens of 5 and 7 hundredths count as one of 12, just as a
    // single frame would.
    if (!screens.empty() && screens.back().canvas.pixels == canvas.pixels) {
        screens.back().delay += delay;
    } else {
        screens.push_back({canvas, delay});
    }
}

// Checks one output frame by itself, without regard to what it shows. Since fuzz::fail does not
// return, each check can rely on the ones before it.
void checkFrame(const host::AnimationFrame& frame, host::Size screen, std::size_t budget) {
    const host::HostBitmap& bitmap = frame.bitmap.bitmap();
    const host::HostBitmap& mask = frame.bitmap.mask();
    const host::Size size = bitmap.sizePixels();
    if (bitmap.pixelFormat() != host::PixelFormat::Rgb24) fuzz::fail("a frame is not RGB");
    // Touching the edge is allowed: on a screen 24 wide, a frame 4 wide may start at 20 but not at
    // 21.
    if (frame.position.x < 0 || frame.position.y < 0 || size.width < 1 || size.height < 1 ||
        frame.position.x + size.width > screen.width ||
        frame.position.y + size.height > screen.height) {
        fuzz::fail("a frame lies outside the screen");
    }
    if (frame.waitTime < 0 || frame.waitTime > kMaxGifDelay) fuzz::fail("a delay GIF cannot hold");
    // An empty mask means an opaque frame; any other must have one bit per pixel and exactly the
    // frame's size.
    if (!mask.isEmpty() &&
        (mask.pixelFormat() != host::PixelFormat::Mono1 || mask.sizePixels().width != size.width ||
         mask.sizePixels().height != size.height)) {
        fuzz::fail("a mask does not fit its frame");
    }
    // The filter reduces every colour of the bitmap, hidden or not.
    std::set<host::ColorWord> colors;
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) colors.insert(bitmap.pixelColor(x, y));
    }
    // The mask costs one entry for transparency: with a budget of 256, an opaque frame may have
    // 256 colours, a masked one 255.
    if (colors.size() + (mask.isEmpty() ? 0 : 1) > budget) {
        fuzz::fail("a frame needs more colour-table entries than the budget");
    }
}

}  // namespace

// Builds an animation from the input, optimises it, then plays the input and the output through a
// compositor each and compares the two lists of screens. The limits and the total time are checked
// on every run, the screens only when no colours had to be reduced.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const host::Size screen{input.ConsumeIntegralInRange<int>(1, kMaxSide),
                            input.ConsumeIntegralInRange<int>(1, kMaxSide)};
    std::vector<host::ColorWord> colors(input.ConsumeIntegralInRange<std::size_t>(1, kMaxColors));
    for (std::size_t i = 0; i < colors.size(); ++i) {
        // Distinct colours, spread or close together.
        colors[i] = input.ConsumeBool() ? host::ColorWord(i * 0x010305)
                                        : input.ConsumeIntegral<std::uint32_t>() & 0xFFFFFF;
    }
    std::vector<animation::InputFrame> frames(input.ConsumeIntegralInRange<int>(1, kMaxFrames));
    for (animation::InputFrame& frame : frames) {
        const host::Size size{input.ConsumeIntegralInRange<int>(1, screen.width),
                              input.ConsumeIntegralInRange<int>(1, screen.height)};
        // The position is drawn from the room the size leaves, so each input frame lies on the
        // screen: a frame 10 wide on a screen of 24 starts at 0 to 14.
        frame.position = {input.ConsumeIntegralInRange<int>(0, screen.width - size.width),
                          input.ConsumeIntegralInRange<int>(0, screen.height - size.height)};
        frame.delay = input.ConsumeIntegralInRange<std::int32_t>(0, kMaxInputDelay);
        frame.disposal = input.ConsumeIntegralInRange<std::int32_t>(0, 3);
        frame.startsScene = input.ConsumeBool();
        frame.image = consumeImage(input, size, colors);
    }
    animation::OptimizerSettings settings;
    settings.dither = input.ConsumeBool();
    settings.maxWorkers = input.ConsumeIntegralInRange<std::size_t>(1, 4);
    // Mostly the full table, else any smaller budget.
    settings.maxColors = input.ConsumeBool() ? animation::kMaxFrameEntries
                                             : input.ConsumeIntegralInRange<std::size_t>(
                                                   kMinBudget, animation::kMaxFrameEntries);

    const host::HostAnimation optimized = animation::optimizeAnimation(frames, screen, 0, settings);

    std::vector<Screen> expected;
    // Stays true only while no composited input screen needs its colours reduced. Whole screens
    // are tested rather than single frames, as a screen can gather colours from several frames.
    bool exact = true;
    std::int64_t inputTime = 0;
    animation::FrameCompositor source(screen);
    for (const animation::InputFrame& frame : frames) {
        const animation::Canvas& canvas = source.show(frame);
        exact = exact &&
                !animation::needsColorReduction(canvas, animation::frameColors(settings.maxColors));
        append(expected, canvas, frame.delay);
        inputTime += frame.delay;
    }
    std::vector<Screen> shown;
    std::int64_t outputTime = 0;
    animation::FrameCompositor viewer(screen);
    for (std::size_t i = 0; i < optimized.frames.size(); ++i) {
        const host::AnimationFrame& frame = optimized.frames[i];
        checkFrame(frame, screen, settings.maxColors);
        // Only the first output frame is marked as starting a scene, so the later ones must give
        // the right screens without the mark that input frames may carry.
        const animation::InputFrame drawn{frame.bitmap, frame.position, frame.waitTime,
                                          frame.disposal, i == 0};
        append(shown, viewer.show(drawn), frame.waitTime);
        outputTime += frame.waitTime;
    }
    // Holds even when colours were reduced: delays may be split or merged, but none may be lost or
    // added.
    if (outputTime != inputTime) fuzz::fail("the frames last another time than the input");
    // Reduced colours may change the pixels, and with them which neighbouring screens are equal,
    // so neither list can be compared exactly.
    if (!exact) return 0;
    // Has to come before the loop, which uses one index for both lists.
    if (shown.size() != expected.size()) fuzz::fail("another number of screens than the input");
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i].canvas.pixels != expected[i].canvas.pixels) {
            fuzz::fail("a screen differs from the input's");
        }
        if (shown[i].delay != expected[i].delay) fuzz::fail("a screen shows for another time");
    }
    return 0;
}
