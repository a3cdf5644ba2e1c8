#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PngRowUnfilter.hpp"

struct inflate_state;

namespace cli {

// Inflates a PNG's image data on a thread of its own (with ISA-L's inflate,
// near three times as fast as zlib's on photographs), and unfilters its rows
// on another, while libpng converts the rows on the caller's: libpng reads,
// from the first IDAT chunk's data on, a stream that holds the unfiltered
// rows (filter type None) as stored deflate blocks (copied, not inflated
// again), in IDAT chunks with their own CRCs, followed by the file's chunks
// after the image data as they are. The original chunks' CRCs are checked
// here, as libpng would have; the first failure (damaged data, a CRC error,
// too little image data, the file ending early) ends the stream and is what
// the reader then reports. The zlib header and the Adler-32 after the
// deflate data are checked here too.
class IdatInflater {
public:
    // `dataOffset` is where the first IDAT chunk's data starts in `file`,
    // just after the chunk header libpng has read; `passes` are the rows the
    // image data holds, pass by pass, and `filterUnit` the bytes of a pixel
    // rounded up, at least 1.
    IdatInflater(const std::vector<std::uint8_t>& file, std::size_t dataOffset,
                 std::vector<FilteredRows> passes, std::size_t filterUnit);
    IdatInflater(const IdatInflater&) = delete;
    IdatInflater& operator=(const IdatInflater&) = delete;
    ~IdatInflater();

    // Copies the next `length` bytes of the stream to `out`; false, with
    // the reason in `error`, when the stream ended or failed before them.
    bool read(std::uint8_t* out, std::size_t length, std::string& error);

private:
    struct Piece {
        std::vector<std::uint8_t> owned;
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
    };

    enum class NextChunk { Taken, None, Failed };

    // The inflating thread: the decompressed bytes, then the end, with the
    // first failure if there was one.
    void inflateAll();
    bool inflateImageData(std::string& error);
    void setInput(inflate_state& state) const;
    bool nextInput(inflate_state& state, std::string& error);
    bool checkStreamHeader(inflate_state& state, std::string& error);
    bool checkStreamEnd(inflate_state& state, std::string& error);
    bool skipRemainingImageChunks(std::string& error);
    bool takeChunk(std::size_t dataOffset, std::uint32_t length, std::string& error);
    NextChunk nextImageChunk(std::string& error);
    bool pushInflated(std::vector<std::uint8_t> bytes);
    void endInflated(std::string error);
    // The unfiltering thread: rows unfiltered and framed as the stream
    // libpng reads.
    void unfilterAll();
    // The next decompressed bytes; false at the end or once the reader has
    // gone.
    bool popInflated(std::vector<std::uint8_t>& bytes);
    bool emitStoredBlock(const std::uint8_t* data, std::size_t size);
    bool finishStream();
    // The emitting functions return false once the reader has gone.
    bool emit(const std::uint8_t* data, std::size_t size);
    void closeChunk();
    void startChunk(std::uint32_t length);
    bool flushPiece();
    bool push(Piece piece);
    void finish(std::string error);

    const std::vector<std::uint8_t>& file_;
    std::vector<FilteredRows> passes_;
    const std::size_t filterUnit_;
    const std::uint64_t imageBytes_;
    // The original IDAT chunk being inflated.
    std::size_t chunkData_ = 0;
    std::size_t chunkLength_ = 0;
    std::size_t nextChunk_ = 0;
    // The stream handed to libpng: its stored blocks' bytes so far, the
    // length of the IDAT chunk being written, the bytes still to go in it,
    // and its CRC so far.
    std::uint64_t blockBytesFramed_ = 0;
    std::uint64_t streamLeft_ = 0;
    std::uint64_t outChunkLeft_ = 0;
    std::uint32_t outChunkCrc_ = 0;
    std::vector<std::uint8_t> piece_;

    std::mutex mutex_;
    std::condition_variable changed_;
    // Decompressed bytes on their way from the inflating thread to the
    // unfiltering one, their count, and the end of them with its failure.
    std::deque<std::vector<std::uint8_t>> inflated_;
    std::size_t inflatedBytes_ = 0;
    bool inflatedEnded_ = false;
    std::string inflateError_;
    // The stream on its way to libpng.
    std::deque<Piece> pieces_;
    std::size_t bufferedBytes_ = 0;
    std::size_t frontOffset_ = 0;
    bool finished_ = false;
    bool stopping_ = false;
    std::string error_;
    std::thread inflating_;
    std::thread unfiltering_;
};

}  // namespace cli
