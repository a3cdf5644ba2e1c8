/*
 * Opens GIF files held in memory with giflib and ties the reader's lifetime to the returned
 * handle. The caller's bytes are referenced, not copied, so they must stay alive while giflib
 * still reads from them.
 */
#include "GiflibMemoryDecoder.hpp"

#include <algorithm>
#include <cstring>

namespace testsupport {

namespace {

struct MemoryReader {
    const std::vector<std::uint8_t>& bytes;
    std::size_t position = 0;
};

int readFromMemory(GifFileType* gif, GifByteType* buffer, int length) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    const std::size_t count =
        std::min(reader->bytes.size() - reader->position, static_cast<std::size_t>(length));
    std::memcpy(buffer, reader->bytes.data() + reader->position, count);
    reader->position += count;
    return static_cast<int>(count);
}

}  // namespace

void GifFileCloser::operator()(GifFileType* gif) const {
    // Taken before the close, which frees the structure holding UserData. The reader itself is
    // deleted after it.
    const std::unique_ptr<MemoryReader> reader(static_cast<MemoryReader*>(gif->UserData));
    int error = 0;
    DGifCloseFile(gif, &error);
}

GifFileHandle openGif(const std::vector<std::uint8_t>& bytes) {
    auto reader = std::make_unique<MemoryReader>(MemoryReader{bytes});
    int error = 0;
    // Until the open succeeds the unique_ptr owns the reader, so a failure frees it.
    GifFileType* gif = DGifOpen(reader.get(), &readFromMemory, &error);
    if (gif == nullptr) return nullptr;
    static_cast<void>(reader.release());  // the handle's closer ends it
    return GifFileHandle(gif);
}

GifFileHandle slurpGif(const std::vector<std::uint8_t>& bytes) {
    GifFileHandle gif = openGif(bytes);
    if (!gif || DGifSlurp(gif.get()) != GIF_OK) return nullptr;
    return gif;
}

}  // namespace testsupport
