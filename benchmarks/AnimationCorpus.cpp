// Writes the animations of the animation benchmark as numbered RGB PNG
// frames (f000.png, f001.png, ...), all made in code and the same on every
// run:
//   screen    800x600, 60 frames: text typed into a window, a blinking
//             cursor, a second window dragged across a gradient desktop
//   slide     640x480, 50 frames: a static slide with a blinking dot and a
//             clock that ticks every 10 frames (runs of identical frames)
//   crossfade 400x300, 40 frames: one photo-like image, a fade, another
//   life      320x240, 60 frames: Conway's game of life in 2x2 cells
//   panzoom   480x270, 60 frames: a slow pan and zoom over a grainy photo
//
// usage: animation_corpus NAME DIRECTORY
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Rgb = std::array<std::uint8_t, 3>;

// Pixels lie row after row without padding, so pixel (x, y) is at y * width + x and a row's
// address can go straight to libpng.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;

    Image(int w, int h, Rgb color = {0, 0, 0})
        : width(w), height(h), pixels(std::size_t(w) * std::size_t(h), color) {}
    // Unchecked: x and y must lie inside the image. An x equal to width would land on the first
    // pixel of the next row.
    Rgb& at(int x, int y) { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    const Rgb& at(int x, int y) const {
        return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
    // Clips the rectangle to the image before touching at(), so callers may pass one that hangs
    // over an edge: left = -3 with w = 5 paints columns 0 and 1.
    void fill(int left, int top, int w, int h, Rgb color) {
        for (int y = std::max(0, top); y < std::min(height, top + h); ++y) {
            for (int x = std::max(0, left); x < std::min(width, left + w); ++x) at(x, y) = color;
        }
    }
};

// Rounds and clamps before narrowing, since a bare cast would wrap: 256 would become 0. So 300
// gives 255, -3.2 gives 0 and 254.5 gives 255.
std::uint8_t clampByte(double value) {
    return std::uint8_t(std::clamp(std::lround(value), 0L, 255L));
}

bool writePng(const std::string& path, const Image& image) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, from any of the calls below. file, png and
    // info are set before this point and not reassigned after it, so they still hold their values
    // for the clean-up.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    // The fastest level: PNG is lossless, so this costs only file size and leaves the frames'
    // pixels the same.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        png_write_row(png, reinterpret_cast<png_const_bytep>(&image.at(0, y)));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what stdio still buffers, so a full disk may show up only here; its result
    // therefore decides whether the frame counts as written.
    return std::fclose(file) == 0;
}

// Smooth colour fields, soft blobs and sensor grain: a stand-in for a
// photograph with many close colours.
Image photoLike(int width, int height, std::uint32_t seed, double grain) {
    // One generator feeds the blobs, then the phase, then one noise value per pixel. Adding or
    // reordering a draw changes everything drawn after it, and with it the benchmark's frames.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    std::normal_distribution<double> noise(0, grain);
    struct Blob {
        double x, y, radius;
        std::array<double, 3> color;
    };
    std::vector<Blob> blobs;
    for (int i = 0; i < 24; ++i) {
        // A braced list is evaluated left to right, which fixes the order of these draws; as
        // function arguments they could be drawn in any order. The radius is 5 to 25 percent of
        // the image's width.
        blobs.push_back({unit(random) * width,
                         unit(random) * height,
                         (0.05 + 0.2 * unit(random)) * width,
                         {unit(random) * 255, unit(random) * 255, unit(random) * 255}});
    }
    const double phase = unit(random) * 6.28;
    Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            // The background: red rises from 90 to 210 and blue falls from 200 to 50 down the
            // image, while green follows a sine wave across it.
            std::array<double, 3> color = {90 + 120 * v, 110 + 80 * std::sin(3 * u + phase),
                                           200 - 150 * v};
            for (const Blob& blob : blobs) {
                const double dx = x - blob.x, dy = y - blob.y;
                // Each blob pulls the colour so far towards its own, by 60 percent at its centre
                // and about 36 percent one radius away. Later blobs therefore cover earlier ones,
                // and their order matters.
                const double weight =
                    0.6 * std::exp(-(dx * dx + dy * dy) / (2 * blob.radius * blob.radius));
                for (int c = 0; c < 3; ++c) color[c] += weight * (blob.color[c] - color[c]);
            }
            // One value for all three channels, so that the grain varies brightness and not hue,
            // except where a channel is clamped.
            const double shared = noise(random);
            image.at(x, y) = {clampByte(color[0] + shared), clampByte(color[1] + shared),
                              clampByte(color[2] + shared)};
        }
    }
    return image;
}

// A glyph of 6x10 pixels whose strokes come from the character's code.
void drawGlyph(Image& image, int left, int top, char character, Rgb color) {
    // Unsigned arithmetic wraps by definition, so the same character gets the same shape wherever
    // it is drawn.
    std::uint32_t bits = std::uint32_t(character) * 2654435761u;
    for (int y = 1; y < 9; ++y) {
        for (int x = 0; x < 5; ++x) {
            bits = bits * 1103515245u + 12345u;
            // The test takes bits from 16 up because the low bits of such a generator repeat after
            // short periods. About a third of the cells are set, and the left column and bottom
            // row are filled throughout, so that no glyph comes out empty.
            if ((bits >> 16) % 3 == 0 || x == 0 || y == 8)
                image.fill(left + x, top + y, 1, 1, color);
        }
    }
}

// Painted back to front: the body covers the shadow except for a strip of 4 pixels at the right
// and bottom, and the title bar and its three buttons go over the body.
void drawWindow(Image& image, int left, int top, int width, int height, Rgb title) {
    image.fill(left + 4, top + 4, width, height, {60, 60, 70});  // shadow
    image.fill(left, top, width, height, {250, 250, 250});
    image.fill(left, top, width, 24, title);
    for (int i = 0; i < 3; ++i)
        image.fill(left + width - 20 - 18 * i, top + 6, 12, 12, {230, 230, 230});
}

using Writer = std::function<bool(const Image&)>;

bool screenRecording(const Writer& write) {
    const int width = 800, height = 600;
    Image desktop(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            desktop.at(x, y) = {clampByte(20 + 60.0 * y / height), clampByte(70 + 50.0 * x / width),
                                clampByte(140 + 80.0 * y / height)};
        }
    }
    const std::string text =
        "the quick brown fox jumps over the lazy dog while the animation optimiser "
        "sends only what changes";
    for (int frame = 0; frame < 60; ++frame) {
        Image image = desktop;
        drawWindow(image, 60, 50, 520, 380, {40, 90, 170});
        // Two characters a frame: the 97 characters are complete at frame 49. The drag below ends
        // at frame 50, so from then on only the cursor changes.
        const int typed = std::min<int>(int(text.size()), frame * 2);
        int column = 0, line = 0;
        for (int i = 0; i < typed; ++i, ++column) {
            // Wraps only when another character follows. After exactly 60 characters (frame 30)
            // the cursor still stands at the end of the first line, at x = 72 + 8 * 60 = 552,
            // inside the window.
            if (column == 60) column = 0, ++line;
            if (text[std::size_t(i)] != ' ') {
                drawGlyph(image, 72 + 8 * column, 90 + 14 * line, text[std::size_t(i)],
                          {20, 20, 20});
            }
        }
        if (frame % 4 < 2) image.fill(72 + 8 * column, 90 + 14 * line, 2, 11, {0, 0, 0});
        // 0 up to frame 30, then one step a frame up to 20: the second window moves from (420,
        // 300) to (260, 220), uncovering desktop and first window behind it. Its text bars use the
        // same offsets to move along.
        const int drag = std::clamp(frame - 30, 0, 20);
        drawWindow(image, 420 - 8 * drag, 300 - 4 * drag, 300, 200, {150, 60, 40});
        for (int row = 0; row < 8; ++row) {
            image.fill(440 - 8 * drag, 340 - 4 * drag + 18 * row, 200 - 12 * row, 8,
                       {180, 180, 190});
        }
        if (!write(image)) return false;
    }
    return true;
}

bool slide(const Writer& write) {
    const int width = 640, height = 480;
    Image base(width, height, {245, 243, 236});
    base.fill(0, 0, width, 70, {30, 50, 90});
    for (int i = 0; i < 30; ++i)
        drawGlyph(base, 40 + 12 * i, 28, char('a' + i % 26), {250, 250, 250});
    for (int line = 0; line < 8; ++line) {
        base.fill(50, 120 + 40 * line, 8, 8, {30, 50, 90});
        for (int i = 0; i < 40 - 3 * line; ++i) {
            // 7 and 26 share no factor, so a line runs through all 26 letters before it repeats,
            // and each line starts one letter later.
            drawGlyph(base, 70 + 8 * i, 118 + 40 * line, char('a' + (i * 7 + line) % 26),
                      {40, 40, 40});
        }
    }
    for (int frame = 0; frame < 50; ++frame) {
        Image image = base;
        // The dot flips every 5 frames and the clock every 10, so the 50 frames form ten runs of 5
        // identical ones. At frames 10, 20, 30 and 40 both change at once.
        if (frame % 10 < 5) image.fill(590, 420, 14, 14, {220, 30, 30});
        const int ticks = frame / 10;
        for (int digit = 0; digit < 4; ++digit) {
            drawGlyph(image, 520 + 8 * digit, 440, char('0' + (ticks + digit * 3) % 10),
                      {20, 20, 20});
        }
        if (!write(image)) return false;
    }
    return true;
}

bool crossfade(const Writer& write) {
    const Image first = photoLike(400, 300, 11, 4);
    const Image second = photoLike(400, 300, 12, 4);
    for (int frame = 0; frame < 40; ++frame) {
        // Holds the first image through frame 10 and the second from frame 30; frame 20 is an even
        // mix. The grain is part of the two images, so the held frames are identical to the pixel.
        const double mix = std::clamp((frame - 10) / 20.0, 0.0, 1.0);
        Image image(400, 300);
        for (std::size_t i = 0; i < image.pixels.size(); ++i) {
            for (int c = 0; c < 3; ++c) {
                image.pixels[i][std::size_t(c)] =
                    clampByte((1 - mix) * first.pixels[i][std::size_t(c)] +
                              mix * second.pixels[i][std::size_t(c)]);
            }
        }
        if (!write(image)) return false;
    }
    return true;
}

bool life(const Writer& write) {
    const int columns = 160, rows = 120, cell = 2;
    std::vector<std::uint8_t> cells(std::size_t(columns) * rows), next(cells.size());
    std::mt19937 random(5);
    // Uses the generator's raw output, whose sequence the C++ standard fixes. About one cell in
    // four starts alive.
    for (auto& alive : cells) alive = random() % 4 == 0;
    for (int frame = 0; frame < 60; ++frame) {
        Image image(columns * cell, rows * cell, {16, 20, 32});
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < columns; ++x) {
                if (cells[std::size_t(y) * columns + x]) {
                    // The colour depends on the cell's place, not its age: a surviving cell keeps
                    // its pixels, yet the frame holds thousands of colours. Red reaches 255 at
                    // column 135 and stays there.
                    image.fill(x * cell, y * cell, cell, cell,
                               {clampByte(120 + x), 230, clampByte(100 + y)});
                }
            }
        }
        if (!write(image)) return false;
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < columns; ++x) {
                int neighbours = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (dx || dy) {
                            // The grid wraps round at its edges. Adding rows and columns first
                            // keeps the remainder from going negative: above row 0 comes (0 - 1 +
                            // 120) % 120 = 119.
                            neighbours += cells[std::size_t((y + dy + rows) % rows) * columns +
                                                std::size_t((x + dx + columns) % columns)];
                        }
                    }
                }
                const bool alive = cells[std::size_t(y) * columns + x];
                // Written to a second buffer, because the neighbours still to be counted need the
                // old generation. Every entry is set, so what the swap leaves in next does not
                // matter.
                next[std::size_t(y) * columns + x] = neighbours == 3 || (alive && neighbours == 2);
            }
        }
        cells.swap(next);
    }
    return true;
}

bool panAndZoom(const Writer& write) {
    const Image photo = photoLike(960, 540, 21, 10);
    const int width = 480, height = 270;
    for (int frame = 0; frame < 60; ++frame) {
        // Falls from 1.6 to 1.01 while the corner moves from (40, 30) to (217, 118.5). The
        // furthest column sampled is 40 + 479 * 1.6 = 806.4, in frame 0, well inside the photo's
        // 960.
        const double zoom = 1.6 - 0.01 * frame;  // source pixels per output pixel
        const double left = 40 + 3.0 * frame, top = 30 + 1.5 * frame;
        Image image(width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const double sx = left + x * zoom, sy = top + y * zoom;
                // Stops one short of the last pixel because the blend below also reads x0 + 1 and
                // y0 + 1. With the present path the limit is not reached; it matters when the pan
                // or zoom is changed.
                const int x0 = std::min(int(sx), photo.width - 2),
                          y0 = std::min(int(sy), photo.height - 2);
                const double fx = sx - x0, fy = sy - y0;
                Rgb out;
                for (std::size_t c = 0; c < 3; ++c) {
                    // Bilinear blend of the four surrounding pixels, whose weights add up to 1.
                    // The path moves by fractions of a pixel, so the grain is resampled
                    // differently from frame to frame.
                    out[c] = clampByte((1 - fx) * (1 - fy) * photo.at(x0, y0)[c] +
                                       fx * (1 - fy) * photo.at(x0 + 1, y0)[c] +
                                       (1 - fx) * fy * photo.at(x0, y0 + 1)[c] +
                                       fx * fy * photo.at(x0 + 1, y0 + 1)[c]);
                }
                image.at(x, y) = out;
            }
        }
        if (!write(image)) return false;
    }
    return true;
}

}  // namespace

// Exits with 2 for a wrong call or an unknown name, 1 when a frame could not be written and 0 on
// success.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: animation_corpus screen|slide|crossfade|life|panzoom DIR\n");
        return 2;
    }
    const std::string name = argv[1], directory = argv[2];
    int frame = 0;
    // Numbers the frames in the order the animation hands them over, through the counter captured
    // by reference. The directory must already exist, since fopen does not create it.
    const Writer write = [&](const Image& image) {
        char file[32];
        std::snprintf(file, sizeof file, "/f%03d.png", frame++);
        return writePng(directory + file, image);
    };
    bool written = false;
    if (name == "screen") {
        written = screenRecording(write);
    } else if (name == "slide") {
        written = slide(write);
    } else if (name == "crossfade") {
        written = crossfade(write);
    } else if (name == "life") {
        written = life(write);
    } else if (name == "panzoom") {
        written = panAndZoom(write);
    } else {
        std::fprintf(stderr, "animation_corpus: no animation named %s\n", name.c_str());
        return 2;
    }
    if (!written) {
        std::fprintf(stderr, "animation_corpus: cannot write into %s\n", directory.c_str());
        return 1;
    }
    return 0;
}
