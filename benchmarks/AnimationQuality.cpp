// Compares an animated GIF with the PNG frames it was made from, as a
// viewer shows it: decoded with giflib, composited (positions,
// transparency, disposals), and sampled when each source frame is due
// (every DELAY hundredths). Prints one line:
//   frames=N psnr=MEAN flicker=SHARE
// psnr is the mean over source frames of each frame's PSNR (a frame shown
// exactly counts as 99 dB); flicker is the share of static pixels (equal in
// two consecutive source frames) whose shown colour changes between them.
//
// With --shown DIR N, the screens shown at N evenly spaced source frames
// are also written as DIR/shown-K.png (K the source frame's index), for
// perceptual metrics that compare PNG files.
//
// usage: animation_quality [--shown DIR N] GIF DELAY FRAME.png...
#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr double kExactPsnr = 99.0;
constexpr double kPeak = 255.0;

using Rgb = std::array<std::uint8_t, 3>;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
};

bool readPng(const char* path, Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path)) return false;
    png.format = PNG_FORMAT_RGB;
    image.width = int(png.width);
    image.height = int(png.height);
    image.pixels.resize(std::size_t(png.width) * png.height);
    return png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) != 0;
}

// The screen a viewer shows, one GIF frame after another.
class Viewer {
public:
    explicit Viewer(GifFileType* gif)
        : gif_(gif), canvas_(std::size_t(gif->SWidth) * std::size_t(gif->SHeight)) {}

    bool finished() const { return next_ >= gif_->ImageCount; }
    int delayOfShown() const { return shownDelay_; }

    void showNext() {
        dispose();
        const SavedImage& frame = gif_->SavedImages[next_];
        GraphicsControlBlock control{};
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif_, next_, &control);
        const GifImageDesc& place = frame.ImageDesc;
        const ColorMapObject* colors = place.ColorMap ? place.ColorMap : gif_->SColorMap;
        disposal_ = control.DisposalMode;
        area_ = place;
        if (disposal_ == DISPOSE_PREVIOUS) saved_ = canvas_;
        for (int y = 0; y < place.Height; ++y) {
            for (int x = 0; x < place.Width; ++x) {
                const int index = frame.RasterBits[std::size_t(y) * place.Width + x];
                const int screenX = place.Left + x, screenY = place.Top + y;
                if (index == control.TransparentColor || screenX >= gif_->SWidth ||
                    screenY >= gif_->SHeight || !colors || index >= colors->ColorCount) {
                    continue;
                }
                const GifColorType color = colors->Colors[index];
                canvas_[std::size_t(screenY) * gif_->SWidth + screenX] = {1, color.Red, color.Green,
                                                                          color.Blue};
            }
        }
        shownDelay_ = control.DelayTime;
        ++next_;
    }

    // Transparent pixels read black.
    Rgb at(std::size_t i) const { return {canvas_[i][1], canvas_[i][2], canvas_[i][3]}; }

private:
    void dispose() {
        if (disposal_ == DISPOSE_BACKGROUND) {
            for (int y = area_.Top; y < std::min(gif_->SHeight, area_.Top + area_.Height); ++y) {
                for (int x = area_.Left; x < std::min(gif_->SWidth, area_.Left + area_.Width);
                     ++x) {
                    canvas_[std::size_t(y) * gif_->SWidth + x] = {0, 0, 0, 0};
                }
            }
        } else if (disposal_ == DISPOSE_PREVIOUS) {
            canvas_ = saved_;
        }
        disposal_ = DISPOSAL_UNSPECIFIED;
    }

    GifFileType* gif_;
    std::vector<std::array<std::uint8_t, 4>> canvas_;  // shown flag, red, green, blue
    std::vector<std::array<std::uint8_t, 4>> saved_;
    int next_ = 0;
    int disposal_ = DISPOSAL_UNSPECIFIED;
    int shownDelay_ = 0;
    GifImageDesc area_{};
};

double framePsnr(const Image& source, const Viewer& viewer) {
    double squares = 0;
    for (std::size_t i = 0; i < source.pixels.size(); ++i) {
        const Rgb shown = viewer.at(i);
        for (std::size_t c = 0; c < 3; ++c) {
            const double d = double(source.pixels[i][c]) - double(shown[c]);
            squares += d * d;
        }
    }
    if (squares == 0) return kExactPsnr;
    const double samples = 3.0 * double(source.pixels.size());
    return std::min(kExactPsnr, 10 * std::log10(kPeak * kPeak * samples / squares));
}

bool writePng(const std::string& path, int width, int height, const std::vector<Rgb>& pixels) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(width);
    png.height = png_uint_32(height);
    png.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&png, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

// Whether source frame k of count is one of the sampled ones.
bool sampled(int k, int count, int samples) {
    if (samples <= 0) return false;
    if (samples == 1 || count == 1) return k == 0;
    for (int i = 0; i < samples; ++i) {
        if (k == int(std::lround(double(i) * (count - 1) / (samples - 1)))) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::string shownDirectory;
    int shownSamples = 0;
    if (argc > 3 && std::string(argv[1]) == "--shown") {
        shownDirectory = argv[2];
        shownSamples = std::atoi(argv[3]);
        argc -= 3;
        argv += 3;
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: animation_quality [--shown DIR N] GIF DELAY FRAME.png...\n");
        return 2;
    }
    int error = 0;
    GifFileType* gif = DGifOpenFileName(argv[1], &error);
    if (!gif || DGifSlurp(gif) != GIF_OK || gif->ImageCount == 0) {
        std::fprintf(stderr, "animation_quality: giflib cannot read %s\n", argv[1]);
        return 1;
    }
    const int delay = std::atoi(argv[2]);
    Viewer viewer(gif);
    viewer.showNext();
    long shownUntil = viewer.delayOfShown();
    Image previousSource;
    std::vector<Rgb> previousShown;
    double psnrSum = 0;
    std::uint64_t staticPixels = 0, flickering = 0;
    const int frameCount = argc - 3;
    for (int k = 0; k < frameCount; ++k) {
        Image source;
        if (!readPng(argv[3 + k], source) || source.width != gif->SWidth ||
            source.height != gif->SHeight) {
            std::fprintf(stderr, "animation_quality: %s does not match the GIF\n", argv[3 + k]);
            return 1;
        }
        const long due = long(k) * delay;
        while (!viewer.finished() && shownUntil <= due) {
            viewer.showNext();
            shownUntil += viewer.delayOfShown();
        }
        psnrSum += framePsnr(source, viewer);
        std::vector<Rgb> shown(source.pixels.size());
        for (std::size_t i = 0; i < shown.size(); ++i) shown[i] = viewer.at(i);
        if (sampled(k, frameCount, shownSamples) &&
            !writePng(shownDirectory + "/shown-" + std::to_string(k) + ".png", source.width,
                      source.height, shown)) {
            std::fprintf(stderr, "animation_quality: cannot write into %s\n",
                         shownDirectory.c_str());
            return 1;
        }
        if (k > 0) {
            for (std::size_t i = 0; i < shown.size(); ++i) {
                if (source.pixels[i] != previousSource.pixels[i]) continue;
                ++staticPixels;
                if (shown[i] != previousShown[i]) ++flickering;
            }
        }
        previousSource = std::move(source);
        previousShown = std::move(shown);
    }
    DGifCloseFile(gif, &error);
    std::printf("frames=%d psnr=%.3f flicker=%.6f\n", frameCount, psnrSum / frameCount,
                staticPixels ? double(flickering) / double(staticPixels) : 0.0);
    return 0;
}
