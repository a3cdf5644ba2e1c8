#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cli {

// The filtered rows of one Adam7 pass, or of the whole image when it is not
// interlaced: how many, and the bytes of each after its filter byte.
struct FilteredRows {
    std::uint32_t rows = 0;
    std::size_t rowBytes = 0;
};

// Undoes PNG's row filters on the decompressed image data as it streams by,
// so that libpng, handed the rows with filter type None, only copies them.
// The bytes come in pieces of any size; each complete row goes out at once,
// the same length as it came. A row of an unknown filter type, and all that
// follows it, goes out as it came, for libpng to refuse.
class PngRowUnfilter {
public:
    // `filterUnit` is the bytes of a pixel rounded up to whole bytes, at
    // least 1: how far back the byte on the left lies.
    PngRowUnfilter(std::vector<FilteredRows> passes, std::size_t filterUnit);

    // The decompressed bytes all the passes' rows take, filter bytes
    // included.
    static std::uint64_t imageBytes(const std::vector<FilteredRows>& passes);

    // Takes the next bytes of the image data and appends the rows they
    // complete, unfiltered, to `out`; bytes past the last row go out as
    // they came.
    void take(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);

private:
    void startPass();
    void finishRow(std::vector<std::uint8_t>& out);
    // Appends the unfiltered row, marked as filter type None.
    static void emitRow(std::vector<std::uint8_t>& row, std::vector<std::uint8_t>& out);
    void nextRow();

    std::vector<FilteredRows> passes_;
    std::size_t filterUnit_;
    std::size_t pass_ = 0;
    std::uint32_t row_ = 0;
    // The row being filled and the one before it in its pass (zeros before
    // a pass's first row), each with its filter byte in front.
    std::vector<std::uint8_t> current_;
    std::vector<std::uint8_t> previous_;
    std::size_t filled_ = 0;
    // A complete Paeth row, still filtered, waiting for the row below it
    // (`previous_` is still the row above it).
    std::vector<std::uint8_t> held_;
    bool holding_ = false;
    bool passingThrough_ = false;
};

}  // namespace cli
