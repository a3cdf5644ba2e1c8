#pragma once

#include <cstddef>
#include <vector>

#include "Geometry.hpp"
#include "ParallelTasks.hpp"
#include "WeightedColor.hpp"

namespace host {

// How much a difference in each channel counts where a palette is chosen,
// as a factor on the channel's values (its squared error counts the
// factor's square).
struct ChannelWeights {
    float red = 1;
    float green = 1;
    float blue = 1;
    // Above 1, a first k-means counts a difference along the luma axis (of
    // the weighted channels) this many times one across it, and its
    // centres start the k-means that measures the channels alone.
    float luma = 1;
    // Above 0, the last k-means counts each colour 1 + d² / importance
    // times, d² its squared distance (weighted channels, in levels) to the
    // nearest centre before it: colours served worst draw entries to them.
    float importance = 0;
};

// Blue differences count less than red and green ones, as the eye (and
// SSIMULACRA and butteraugli with it) sees them: entries move from blues to
// where red and green vary. On real photographs this lowered SSIMULACRA and
// butteraugli by a few per cent at a few hundredths of a dB of PSNR; more
// weight off blue cost smooth gradients and the smoothest photographs their
// PSNR.
constexpr ChannelWeights kDefaultChannelWeights{1, 1, 0.875f};
// On photographs k-means first runs with brightness differences counting
// 1.3 times those of hue and saturation, and its centres then start the
// k-means on the channels alone: it settles in a better minimum of the
// same error. Across the photographs PSNR rose by 0.03 dB, SSIMULACRA fell
// by 3 % and butteraugli by 1 % on average. Straight from the split,
// k-means settles where hue steps cost as much as brightness steps, which
// fine texture hides less well; with brightness weighted in the last
// k-means too, the mapping's plain distances leave a drift that cost the
// blurred PSNR of the error dithering spreads. Drawings and screenshots
// keep one k-means (this cost a screenshot its blurred PSNR).
constexpr ChannelWeights kPhotographChannelWeights{1, 1, 0.875f, 1.3f};
// A photograph smaller than 128x128 pixels has each entry stand for a few
// dozen pixels at most, and its fine texture hides hue steps less than on
// a larger picture; there the first k-means counts brightness differences
// 1.8 times. On the thirteen 64x64 photographs of libjxl's test data that
// do not fit in 256 colours, against 1.3: SSIMULACRA 0.9 % lower and
// butteraugli 2 % lower on average, PSNR 0.02 dB higher; the HUAWEI crop's
// SSIMULACRA 2.7 % lower and its butteraugli 2.5 %, the Nikon D3's
// SSIMULACRA 3 %, the DJI's butteraugli 3 %. Larger photographs keep 1.3:
// the generated photo-like images lost blurred PSNR under 1.8.
constexpr ChannelWeights kSmallPhotographChannelWeights{1, 1, 0.875f, 1.8f};
// A photograph large enough to be clustered on a sample of its rows (a
// quarter of a megapixel or more) has an entry stand for a thousand pixels
// or more, and a small cluster of a distinct colour (petals, a sign) is
// outvoted by smooth areas of many pixels; there the last k-means counts
// each colour by its distance to the first k-means' centres, doubling the
// count of a colour about 12 levels away. The flower of libjxl's test data
// then has a butteraugli distance below every peer's (1.10 times the best
// before, 0.90 times now) for 0.16 dB of its PSNR, and the generated
// photo-like images gain 0.3 dB of blurred PSNR. From 128 to 180 no
// photograph falls behind pngquant --speed 1 where it led; at 75 the flower
// and the room photograph fell behind it on SSIMULACRA, at 300 the
// flower's butteraugli came back to 1.07 times the best peer's. On smaller
// photographs, counted whole, every entry already stands for few pixels,
// and the same counts raised SSIMULACRA by 1.7 % on average.
constexpr ChannelWeights kSampledPhotographChannelWeights{1, 1, 0.875f, 1.3f, 150};
// Green, which carries most of the brightness the eye sees, counts most,
// red three quarters and blue 0.6 as much: finer steps of brightness where
// colours are many and smooth (on a grainy gradient SSIMULACRA fell by a
// tenth) for a few tenths of a dB of RGB PSNR. Weighing red and blue less
// still lowered SSIMULACRA little more and cost more PSNR.
constexpr ChannelWeights kBrightnessChannelWeights{0.75f, 1, 0.6f};

// A palette of at most maxColors entries for the weighted colours, chosen to
// keep the weighted squared error small (differences in each channel
// counting by weights): the set is split box by box, always
// the box with the largest error and at the cut that removes the most of it,
// then refined by k-means until the error stops falling. When there are no
// more distinct colours than maxColors, the palette is those colours
// (rounded), so integer colours come out exactly. Entries are distinct. The
// result depends only on the input, not on the number of threads. Colours of zero weight are
// ignored; an empty set gives an empty palette.
//
// For whole-animation palettes, pass the colours of every frame (or their
// histogram cells' mean colours with their pixel counts).
std::vector<PaletteEntry> buildPalette(std::vector<WeightedColor> colors, std::size_t maxColors,
                                       std::size_t maxWorkers = kConversionWorkers,
                                       const ChannelWeights& weights = kDefaultChannelWeights);

}  // namespace host
