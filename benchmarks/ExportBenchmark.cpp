// The driver of the whole-export benchmark (export_vs_ffmpeg.py runs it):
// generates test images (photo-like, gradient, logo-like, screenshot-like), exports one through the
// filter module's GraphicExport into a memory stream the way a host would (loading the module by
// name), and measures the PSNR, plain and after a 4x4 box blur, of any GIF decoded by giflib or raw
// RGB file against its source. Each command runs in a fresh process, so the peak resident size it
// reports belongs to that one export. `indices` writes an image reduced to 256 colours as the LZW
// benchmark's raw index file (lzw_on_photos.py).

#include <dlfcn.h>
#include <gif_lib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "FilterEntryPoints.hpp"
#include "HostGraphic.hpp"
#include "MemoryOutputStream.hpp"
#include "PhotoLikeImage.hpp"
#include "SyntheticImages.hpp"

namespace {

using host::HostBitmap;
using host::PixelFormat;
using host::Size;

int usage() {
    std::fprintf(stderr,
                 "usage: export_benchmark generate KIND WIDTH HEIGHT SEED OUT.rgb\n"
                 "         KIND: photo, gradient, logo or screenshot\n"
                 "       export_benchmark export MODULE.so IN.rgb WIDTH HEIGHT OUT.gif\n"
                 "       export_benchmark convert IN.rgb WIDTH HEIGHT\n"
                 "       export_benchmark psnr IN.rgb WIDTH HEIGHT FILE.gif\n"
                 "       export_benchmark psnr-raw IN.rgb WIDTH HEIGHT OTHER.rgb\n"
                 "       export_benchmark indices IN.rgb WIDTH HEIGHT dither|nearest OUT.idx\n");
    return 2;
}

// A field of /proc/self/status given in kB ("VmRSS", "VmHWM"), in bytes.
long statusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::atol(line.c_str() + field.size() + 1) * 1024L;
    }
    return 0;
}

// The resident size now, after the kernel's peak mark is set back to it,
// so that the peak read later belongs to what runs in between (reading the
// input may have peaked higher).
long residentBytesWithPeakReset() {
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusBytes("VmRSS");
}

// Largest resident set of this process since the last reset, in bytes.
long peakResidentBytes() {
    return statusBytes("VmHWM");
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// User and system CPU time of every thread of this process so far, in
// seconds: on a machine shared with other work it moves far less than the
// wall time.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) {
        return double(time.tv_sec) + 1e-6 * double(time.tv_usec);
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::optional<HostBitmap> readRawRgb(const char* path, Size size) {
    std::ifstream file(path, std::ios::binary);
    HostBitmap image(size, PixelFormat::Rgb24);
    if (!file || image.isEmpty()) return std::nullopt;
    for (std::int32_t y = 0; y < size.height; ++y) {
        if (!file.read(reinterpret_cast<char*>(image.mutableRow(y)),
                       static_cast<std::streamsize>(image.stride()))) {
            return std::nullopt;
        }
    }
    return image;
}

std::optional<HostBitmap> generated(const std::string& kind, Size size, std::uint32_t seed) {
    if (kind == "photo") return host::testing::makePhotoLikeImage(size, seed);
    if (kind == "gradient") return host::testing::makeGradientImage(size, seed);
    if (kind == "logo") return host::testing::makeLogoLikeImage(size, seed);
    if (kind == "screenshot") return host::testing::makeScreenshotLikeImage(size, seed);
    return std::nullopt;
}

int generate(const std::string& kind, Size size, std::uint32_t seed, const char* path) {
    const std::optional<HostBitmap> made = generated(kind, size, seed);
    if (!made) return usage();
    const HostBitmap& image = *made;
    std::ofstream file(path, std::ios::binary);
    for (std::int32_t y = 0; y < size.height; ++y) {
        file.write(reinterpret_cast<const char*>(image.row(y)),
                   static_cast<std::streamsize>(image.stride()));
    }
    return file ? 0 : 1;
}

struct ModuleHandle {
    void operator()(void* handle) const { dlclose(handle); }
};

int exportImage(const char* modulePath, const char* imagePath, Size size, const char* gifPath) {
    std::unique_ptr<void, ModuleHandle> module(dlopen(modulePath, RTLD_NOW | RTLD_LOCAL));
    if (!module) {
        std::fprintf(stderr, "cannot load %s: %s\n", modulePath, dlerror());
        return 1;
    }
    const auto graphicExport =
        reinterpret_cast<GraphicExportFunction>(dlsym(module.get(), "GraphicExport"));
    if (!graphicExport) {
        std::fprintf(stderr, "%s has no GraphicExport\n", modulePath);
        return 1;
    }
    std::optional<HostBitmap> image = readRawRgb(imagePath, size);
    if (!image) {
        std::fprintf(stderr, "cannot read %s\n", imagePath);
        return 1;
    }
    host::HostGraphic graphic(*image);
    image.reset();
    const long residentBefore = residentBytesWithPeakReset();

    host::MemoryOutputStream stream;
    const double cpuBefore = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const bool written = graphicExport(stream, graphic, nullptr, nullptr, nullptr);
    const double seconds = secondsSince(start);
    const double cpuSeconds = processCpuSeconds() - cpuBefore;
    const long peakAbove = peakResidentBytes() - residentBefore;

    std::ofstream(gifPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.bytes().data()),
               static_cast<std::streamsize>(stream.bytes().size()));
    std::printf(
        "{\"ok\": %s, \"seconds\": %.6f, \"cpu_seconds\": %.6f, \"peak_bytes_above_input\": "
        "%ld, \"output_bytes\": %zu}\n",
        written ? "true" : "false", seconds, cpuSeconds, peakAbove, stream.bytes().size());
    return written ? 0 : 1;
}

// Conversion alone, for when the module is not built.
int convertImage(const char* imagePath, Size size) {
    std::optional<HostBitmap> source = readRawRgb(imagePath, size);
    if (!source) return 1;
    HostBitmap converted = *source;
    const long residentBefore = residentBytesWithPeakReset();
    const auto start = std::chrono::steady_clock::now();
    const bool ok = converted.convert(host::BitmapConversion::ConvertTo8BitColors);
    const double seconds = secondsSince(start);
    const long peakAbove = peakResidentBytes() - residentBefore;
    std::printf(
        "{\"ok\": %s, \"seconds\": %.6f, \"peak_bytes_above_input\": %ld, "
        "\"psnr\": %.4f}\n",
        ok ? "true" : "false", seconds, peakAbove, host::testing::psnrDecibels(*source, converted));
    return ok ? 0 : 1;
}

struct GifFile {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// The first frame of the GIF as an RGB bitmap of the screen size.
std::optional<HostBitmap> decodeGif(const char* path) {
    int error = 0;
    std::unique_ptr<GifFileType, GifFile> gif(DGifOpenFileName(path, &error));
    if (!gif || DGifSlurp(gif.get()) != GIF_OK || gif->ImageCount < 1) return std::nullopt;
    const SavedImage& frame = gif->SavedImages[0];
    const ColorMapObject* colors =
        frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
    if (!colors) return std::nullopt;
    const GifImageDesc& desc = frame.ImageDesc;
    HostBitmap image({gif->SWidth, gif->SHeight}, PixelFormat::Rgb24);
    for (int y = 0; y < desc.Height && desc.Top + y < gif->SHeight; ++y) {
        std::uint8_t* row = image.mutableRow(desc.Top + y);
        for (int x = 0; x < desc.Width && desc.Left + x < gif->SWidth; ++x) {
            const int index = frame.RasterBits[std::size_t(y) * desc.Width + x];
            const GifColorType color =
                index < colors->ColorCount ? colors->Colors[index] : GifColorType{0, 0, 0};
            std::uint8_t* pixel = row + 3 * std::size_t(desc.Left + x);
            pixel[0] = color.Red;
            pixel[1] = color.Green;
            pixel[2] = color.Blue;
        }
    }
    return image;
}

int measurePsnr(const char* imagePath, Size size, const char* otherPath, bool otherIsGif) {
    const std::optional<HostBitmap> source = readRawRgb(imagePath, size);
    const std::optional<HostBitmap> decoded =
        otherIsGif ? decodeGif(otherPath) : readRawRgb(otherPath, size);
    if (!source || !decoded || decoded->sizePixels().width != size.width ||
        decoded->sizePixels().height != size.height) {
        std::fprintf(stderr, "cannot compare %s with %s\n", otherPath, imagePath);
        return 1;
    }
    std::printf("{\"psnr\": %.4f, \"blurred_psnr\": %.4f}\n",
                host::testing::psnrDecibels(*source, *decoded),
                host::testing::blurredPsnrDecibels(*source, *decoded));
    return 0;
}

void writeLittleEndian32(std::ofstream& file, std::uint32_t value) {
    const char bytes[4] = {char(value & 0xFF), char((value >> 8) & 0xFF),
                           char((value >> 16) & 0xFF), char((value >> 24) & 0xFF)};
    file.write(bytes, sizeof bytes);
}

// The image reduced to 256 colours, dithered or each pixel to its nearest
// entry, as the width and height (little-endian 32 bits) and then the
// indices, row by row.
int writeIndices(const char* imagePath, Size size, const std::string& mapping,
                 const char* indexPath) {
    if (mapping != "dither" && mapping != "nearest") return usage();
    std::optional<HostBitmap> image = readRawRgb(imagePath, size);
    if (!image) {
        std::fprintf(stderr, "cannot read %s\n", imagePath);
        return 1;
    }
    image->setDitherOnReduction(mapping == "dither");
    if (!image->convert(host::BitmapConversion::ConvertTo8BitColors)) return 1;
    std::ofstream file(indexPath, std::ios::binary);
    writeLittleEndian32(file, std::uint32_t(size.width));
    writeLittleEndian32(file, std::uint32_t(size.height));
    for (std::int32_t y = 0; y < size.height; ++y) {
        file.write(reinterpret_cast<const char*>(image->row(y)), size.width);
    }
    return file ? 0 : 1;
}

Size sizeFrom(const char* width, const char* height) {
    return {std::atoi(width), std::atoi(height)};
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "generate" && argc == 7) {
        return generate(argv[2], sizeFrom(argv[3], argv[4]),
                        std::uint32_t(std::strtoul(argv[5], nullptr, 10)), argv[6]);
    }
    if (command == "export" && argc == 7) {
        return exportImage(argv[2], argv[3], sizeFrom(argv[4], argv[5]), argv[6]);
    }
    if (command == "convert" && argc == 5) return convertImage(argv[2], sizeFrom(argv[3], argv[4]));
    if (command == "psnr" && argc == 6) {
        return measurePsnr(argv[2], sizeFrom(argv[3], argv[4]), argv[5], true);
    }
    if (command == "psnr-raw" && argc == 6) {
        return measurePsnr(argv[2], sizeFrom(argv[3], argv[4]), argv[5], false);
    }
    if (command == "indices" && argc == 7) {
        return writeIndices(argv[2], sizeFrom(argv[3], argv[4]), argv[5], argv[6]);
    }
    return usage();
}
