#include "IdatInflater.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

#include "IsalLibrary.hpp"

namespace cli {

namespace {

constexpr std::size_t kChunkLengthBytes = 4;
constexpr std::size_t kChunkTypeBytes = 4;
constexpr std::size_t kChunkCrcBytes = 4;
constexpr std::size_t kChunkHeaderBytes = kChunkLengthBytes + kChunkTypeBytes;
constexpr std::uint8_t kIdatType[kChunkTypeBytes] = {'I', 'D', 'A', 'T'};
// PNG's lengths are 31-bit.
constexpr std::uint32_t kLargestChunkLength = 0x7fffffffU;
// zlib header of a stream with a 32 KiB window and no preset dictionary
// (0x7801 is a multiple of 31, as the header check requires).
constexpr std::array<std::uint8_t, 2> kZlibHeader = {0x78, 0x01};
// The header's fields: the method in the low four bits of the first byte,
// the window's size above them (as bits less 8), a check making both bytes
// a multiple of 31, and the flag of a preset dictionary in the second.
constexpr std::uint32_t kZlibMethodMask = 0x0f;
constexpr std::uint32_t kZlibDeflateMethod = 8;
constexpr std::uint32_t kZlibWindowShift = 4;
constexpr std::uint32_t kZlibWindowBitsBase = 8;
constexpr std::uint32_t kZlibLargestWindowBits = 15;
constexpr std::uint32_t kZlibHeaderCheckModulus = 31;
constexpr std::uint32_t kZlibPresetDictionary = 0x20;
// Bytes past the rows inflated at a time, while looking for the stream's
// end.
constexpr std::size_t kExtraBytesPerCall = std::size_t{1} << 15;
constexpr std::size_t kAdlerBytes = 4;
// A stored deflate block: the final flag and type 00 in one byte, then its
// length and the length's complement, little-endian, then the bytes.
constexpr std::size_t kStoredBlockLargest = 0xffff;
constexpr std::size_t kStoredHeaderBytes = 5;
constexpr std::uint8_t kFinalBlock = 1;
// The IDAT chunks after the first one libpng has already seen the length
// of.
constexpr std::uint64_t kOutChunkBytes = std::uint64_t{1} << 20;
// Bytes handed on at a time, how far the unfiltering may run ahead of
// libpng before it waits, and how far the inflating may run ahead of the
// unfiltering.
constexpr std::size_t kPieceBytes = std::size_t{1} << 16;
constexpr std::size_t kAheadBytes = std::size_t{4} << 20;
constexpr std::size_t kInflatedAheadBytes = std::size_t{1} << 20;

std::uint32_t bigEndian32(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

void putBigEndian32(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

// PNG's CRC-32 is gzip's, which ISA-L computes with carry-less multiplies,
// seven times as fast as zlib's table on 28 MB; 0 starts a CRC.
std::uint32_t updateCrc(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
    return isal().crc32_gzip_refl(crc, data, length);
}

std::uint32_t chunkCrc(const std::uint8_t* type, const std::uint8_t* data, std::size_t length) {
    return updateCrc(updateCrc(0, type, kChunkTypeBytes), data, length);
}

std::uint64_t storedStreamBytes(std::uint64_t imageBytes) {
    const std::uint64_t blocks = (imageBytes + kStoredBlockLargest - 1) / kStoredBlockLargest;
    return kZlibHeader.size() + blocks * kStoredHeaderBytes + imageBytes + kAdlerBytes;
}

std::string inflateFailure(int result) {
    switch (result) {
        case ISAL_INVALID_BLOCK:
            return "IDAT: invalid block";
        case ISAL_INVALID_SYMBOL:
            return "IDAT: invalid code";
        case ISAL_INVALID_LOOKBACK:
            return "IDAT: invalid distance too far back";
        case ISAL_INCORRECT_CHECKSUM:
            return "IDAT: incorrect data check";
        default:
            return "IDAT: damaged data";
    }
}

}  // namespace

IdatInflater::IdatInflater(const std::vector<std::uint8_t>& file, std::size_t dataOffset,
                           std::vector<FilteredRows> passes, std::size_t filterUnit)
    : file_(file),
      passes_(std::move(passes)),
      filterUnit_(filterUnit),
      imageBytes_(PngRowUnfilter::imageBytes(passes_)),
      chunkData_(dataOffset) {
    const std::uint32_t firstLength = bigEndian32(file.data() + dataOffset - kChunkHeaderBytes);
    chunkLength_ = firstLength;
    streamLeft_ = storedStreamBytes(imageBytes_);
    outChunkLeft_ = firstLength;
    outChunkCrc_ = updateCrc(0, kIdatType, kChunkTypeBytes);
    try {
        inflating_ = std::thread([this] { inflateAll(); });
        unfiltering_ = std::thread([this] { unfilterAll(); });
    } catch (const std::system_error&) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            finished_ = true;
            error_ = "no thread to decode the PNG file on";
        }
        changed_.notify_all();
    }
}

IdatInflater::~IdatInflater() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (inflating_.joinable()) inflating_.join();
    if (unfiltering_.joinable()) unfiltering_.join();
}

bool IdatInflater::read(std::uint8_t* out, std::size_t length, std::string& error) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (length > 0) {
        changed_.wait(lock, [this] { return !pieces_.empty() || finished_; });
        if (pieces_.empty()) {
            error = error_.empty() ? "the file ends too early" : error_;
            return false;
        }
        const Piece& front = pieces_.front();
        const std::size_t count = std::min(length, front.size - frontOffset_);
        std::memcpy(out, front.data + frontOffset_, count);
        out += count;
        length -= count;
        frontOffset_ += count;
        if (frontOffset_ == front.size) {
            bufferedBytes_ -= front.size;
            pieces_.pop_front();
            frontOffset_ = 0;
            changed_.notify_all();
        }
    }
    return true;
}

void IdatInflater::inflateAll() {
    std::string error;
    bool inflated = false;
    try {
        inflated = inflateImageData(error) && skipRemainingImageChunks(error);
    } catch (const std::bad_alloc&) {
        error = "not enough memory to decode the PNG file";
    }
    // Stopped while waiting, with nobody left to tell.
    if (!inflated && error.empty()) return;
    endInflated(std::move(error));
}

void IdatInflater::unfilterAll() {
    try {
        if (!emit(kZlibHeader.data(), kZlibHeader.size())) return;
        PngRowUnfilter rows(passes_, filterUnit_);
        std::vector<std::uint8_t> inflated;
        std::vector<std::uint8_t> unfiltered;
        std::size_t framed = 0;
        while (popInflated(inflated)) {
            rows.take(inflated.data(), inflated.size(), unfiltered);
            for (; unfiltered.size() - framed >= kStoredBlockLargest;
                 framed += kStoredBlockLargest) {
                if (!emitStoredBlock(unfiltered.data() + framed, kStoredBlockLargest)) return;
            }
            unfiltered.erase(unfiltered.begin(), unfiltered.begin() + std::ptrdiff_t(framed));
            framed = 0;
        }
        std::string error;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
            error = inflateError_;
        }
        if (!error.empty()) {
            finish(std::move(error));
            return;
        }
        if (!unfiltered.empty() && !emitStoredBlock(unfiltered.data(), unfiltered.size())) return;
        if (finishStream()) finish({});
    } catch (const std::bad_alloc&) {
        finish("not enough memory to decode the PNG file");
    }
}

bool IdatInflater::emitStoredBlock(const std::uint8_t* data, std::size_t size) {
    blockBytesFramed_ += size;
    const std::uint8_t header[kStoredHeaderBytes] = {
        blockBytesFramed_ == imageBytes_ ? kFinalBlock : std::uint8_t{0},
        static_cast<std::uint8_t>(size),
        static_cast<std::uint8_t>(size >> 8),
        static_cast<std::uint8_t>(~size),
        static_cast<std::uint8_t>(~size >> 8),
    };
    return emit(header, sizeof header) && emit(data, size);
}

// After the last block: the checksum, which libpng is told to ignore (it
// would be that of the filtered bytes; the file's own was checked as they
// were inflated), the first chunk's padding, and the file's chunks after the
// image data.
bool IdatInflater::finishStream() {
    const std::uint8_t adler[kAdlerBytes] = {};
    if (!emit(adler, sizeof adler)) return false;
    // Only the first chunk can be longer than the stream; the rest of it
    // is padding, which libpng skips as data after the compressed stream.
    const std::size_t padding = static_cast<std::size_t>(outChunkLeft_);
    if (padding > 0) {
        piece_.resize(piece_.size() + padding, 0);
        outChunkCrc_ = updateCrc(outChunkCrc_, piece_.data() + piece_.size() - padding, padding);
    }
    outChunkLeft_ = 0;
    closeChunk();
    if (!flushPiece()) return false;
    Piece rest;
    rest.data = file_.data() + nextChunk_;
    rest.size = file_.size() - nextChunk_;
    return rest.size == 0 || push(std::move(rest));
}

bool IdatInflater::pushInflated(std::vector<std::uint8_t> bytes) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return stopping_ || inflatedBytes_ < kInflatedAheadBytes; });
    if (stopping_) return false;
    inflatedBytes_ += bytes.size();
    inflated_.push_back(std::move(bytes));
    lock.unlock();
    changed_.notify_all();
    return true;
}

void IdatInflater::endInflated(std::string error) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        inflatedEnded_ = true;
        inflateError_ = std::move(error);
    }
    changed_.notify_all();
}

bool IdatInflater::popInflated(std::vector<std::uint8_t>& bytes) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return stopping_ || !inflated_.empty() || inflatedEnded_; });
    if (stopping_ || inflated_.empty()) return false;
    bytes = std::move(inflated_.front());
    inflated_.pop_front();
    inflatedBytes_ -= bytes.size();
    lock.unlock();
    changed_.notify_all();
    return true;
}

bool IdatInflater::takeChunk(std::size_t dataOffset, std::uint32_t length, std::string& error) {
    if (length > kLargestChunkLength) {
        error = "IDAT: chunk length out of range";
        return false;
    }
    if (dataOffset > file_.size() ||
        file_.size() - dataOffset < std::size_t{length} + kChunkCrcBytes) {
        error = "the file ends too early";
        return false;
    }
    const std::uint8_t* data = file_.data() + dataOffset;
    if (chunkCrc(kIdatType, data, length) != bigEndian32(data + length)) {
        error = "IDAT: CRC error";
        return false;
    }
    chunkData_ = dataOffset;
    chunkLength_ = length;
    nextChunk_ = dataOffset + length + kChunkCrcBytes;
    return true;
}

IdatInflater::NextChunk IdatInflater::nextImageChunk(std::string& error) {
    if (file_.size() - nextChunk_ < kChunkHeaderBytes) {
        error = "the file ends too early";
        return NextChunk::Failed;
    }
    const std::uint8_t* header = file_.data() + nextChunk_;
    if (std::memcmp(header + kChunkLengthBytes, kIdatType, kChunkTypeBytes) != 0) {
        return NextChunk::None;
    }
    return takeChunk(nextChunk_ + kChunkHeaderBytes, bigEndian32(header), error)
               ? NextChunk::Taken
               : NextChunk::Failed;
}

bool IdatInflater::inflateImageData(std::string& error) {
    // ISA-L's state holds its window and tables, over 100 KiB.
    const auto state = std::make_unique<inflate_state>();
    isal().isal_inflate_init(state.get());
    state->crc_flag = ISAL_ZLIB_NO_HDR_VER;
    if (!takeChunk(chunkData_, static_cast<std::uint32_t>(chunkLength_), error)) return false;
    setInput(*state);
    if (!checkStreamHeader(*state, error)) return false;
    for (std::uint64_t left = imageBytes_; left > 0;) {
        const auto blockBytes =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, kStoredBlockLargest));
        std::vector<std::uint8_t> block(blockBytes);
        state->next_out = block.data();
        state->avail_out = static_cast<std::uint32_t>(blockBytes);
        for (;;) {
            const int result = isal().isal_inflate(state.get());
            if (result < 0) {
                error = inflateFailure(result);
                return false;
            }
            if (state->avail_out == 0) break;
            if (state->block_state == ISAL_BLOCK_FINISH) {
                error = "Not enough image data";
                return false;
            }
            // Bytes left over here would be lost: the inflate only stops
            // short of the output it was given when they are used up.
            if (state->avail_in == 0 && !nextInput(*state, error)) return false;
        }
        left -= blockBytes;
        if (!pushInflated(std::move(block))) return false;
    }
    return checkStreamEnd(*state, error);
}

void IdatInflater::setInput(inflate_state& state) const {
    // ISA-L's input pointer is not const, but it only reads through it.
    state.next_in = const_cast<std::uint8_t*>(file_.data() + chunkData_);
    state.avail_in = static_cast<std::uint32_t>(chunkLength_);
}

bool IdatInflater::nextInput(inflate_state& state, std::string& error) {
    const NextChunk next = nextImageChunk(error);
    if (next == NextChunk::Failed) return false;
    if (next == NextChunk::None) {
        error = "Not enough image data";
        return false;
    }
    setInput(state);
    return true;
}

// The two bytes in front of the deflate data, checked as zlib checks them
// (ISA-L would also take a window larger than 32 KiB); the stream may be
// split anywhere, so they may lie in different chunks.
bool IdatInflater::checkStreamHeader(inflate_state& state, std::string& error) {
    std::array<std::uint32_t, kZlibHeader.size()> header{};
    for (std::uint32_t& byte : header) {
        while (state.avail_in == 0) {
            if (!nextInput(state, error)) return false;
        }
        byte = *state.next_in++;
        --state.avail_in;
    }
    const std::uint32_t method = header[0] & kZlibMethodMask;
    const std::uint32_t windowBits = (header[0] >> kZlibWindowShift) + kZlibWindowBitsBase;
    if ((header[0] << 8 | header[1]) % kZlibHeaderCheckModulus != 0) {
        error = "IDAT: incorrect header check";
    } else if (method != kZlibDeflateMethod) {
        error = "IDAT: unknown compression method";
    } else if (windowBits > kZlibLargestWindowBits) {
        error = "IDAT: invalid window size";
    } else if ((header[1] & kZlibPresetDictionary) != 0) {
        error = "IDAT: preset dictionary";
    }
    return error.empty();
}

// Once the rows are out, the rest of the stream is inflated and dropped
// for its Adler-32 to be checked: a stream that goes on past the rows is
// damaged more often than not. Past as many bytes again as the rows took
// it is left unchecked, as libpng leaves it (with a warning), so that a
// small file cannot inflate without bound; a stream whose image data ends
// before it does fails, as it does in libpng.
bool IdatInflater::checkStreamEnd(inflate_state& state, std::string& error) {
    std::vector<std::uint8_t> extra(kExtraBytesPerCall);
    for (std::uint64_t extraLeft = imageBytes_; extraLeft > 0;) {
        state.next_out = extra.data();
        state.avail_out = static_cast<std::uint32_t>(extra.size());
        const int result = isal().isal_inflate(&state);
        if (result < 0) {
            error = inflateFailure(result);
            return false;
        }
        if (state.block_state == ISAL_BLOCK_FINISH) return true;
        extraLeft -= std::min<std::uint64_t>(extraLeft, extra.size() - state.avail_out);
        if (state.avail_in == 0 && !nextInput(state, error)) return false;
    }
    return true;
}

// libpng goes on reading the image data after the rows it needs, checking
// each chunk's CRC.
bool IdatInflater::skipRemainingImageChunks(std::string& error) {
    for (;;) {
        const NextChunk next = nextImageChunk(error);
        if (next == NextChunk::Failed) return false;
        if (next == NextChunk::None) return true;
    }
}

bool IdatInflater::emit(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        if (outChunkLeft_ == 0) {
            closeChunk();
            startChunk(static_cast<std::uint32_t>(std::min(streamLeft_, kOutChunkBytes)));
        }
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(size, outChunkLeft_));
        piece_.insert(piece_.end(), data, data + count);
        outChunkCrc_ = updateCrc(outChunkCrc_, data, count);
        outChunkLeft_ -= count;
        streamLeft_ -= count;
        data += count;
        size -= count;
        if (piece_.size() >= kPieceBytes && !flushPiece()) return false;
    }
    return true;
}

void IdatInflater::closeChunk() {
    std::uint8_t crc[kChunkCrcBytes];
    putBigEndian32(crc, outChunkCrc_);
    piece_.insert(piece_.end(), crc, crc + kChunkCrcBytes);
}

void IdatInflater::startChunk(std::uint32_t length) {
    std::uint8_t header[kChunkHeaderBytes];
    putBigEndian32(header, length);
    std::memcpy(header + kChunkLengthBytes, kIdatType, kChunkTypeBytes);
    piece_.insert(piece_.end(), header, header + kChunkHeaderBytes);
    outChunkCrc_ = updateCrc(0, kIdatType, kChunkTypeBytes);
    outChunkLeft_ = length;
}

bool IdatInflater::flushPiece() {
    if (piece_.empty()) return true;
    Piece piece;
    piece.owned = std::exchange(piece_, {});
    piece.data = piece.owned.data();
    piece.size = piece.owned.size();
    piece_.reserve(kPieceBytes + kStoredHeaderBytes + kChunkHeaderBytes + kChunkCrcBytes);
    return push(std::move(piece));
}

bool IdatInflater::push(Piece piece) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return stopping_ || bufferedBytes_ < kAheadBytes; });
    if (stopping_) return false;
    bufferedBytes_ += piece.size;
    pieces_.push_back(std::move(piece));
    lock.unlock();
    changed_.notify_all();
    return true;
}

void IdatInflater::finish(std::string error) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
        error_ = std::move(error);
    }
    changed_.notify_all();
}

}  // namespace cli
