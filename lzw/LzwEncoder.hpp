#pragma once

#include <cstdint>
#include <memory>

#include "CodeBlockPacker.hpp"
#include "GifFilterContract.hpp"
#include "LzwChildTable.hpp"
#include "LzwFirstTable.hpp"
#include "LzwRunStrings.hpp"
#include "OutputStream.hpp"

namespace lzw {

// GIF table-based image data: LZW codes of 3 to 12 bits with clear and end
// codes, written as sub-blocks into the stream. start, then any number of
// compress calls (rows leave no trace in the code stream), then finish.
//
// A stream's first string table is a trie of child lists, cheap to set up;
// a frame that fills it is large enough to pay for the direct child table
// (and the run strings) used from the first clear on. Which table finds a
// child changes nothing in the codes written.
class LzwEncoder {
public:
    LzwEncoder() = default;
    LzwEncoder(const LzwEncoder&) = delete;
    LzwEncoder& operator=(const LzwEncoder&) = delete;
    ~LzwEncoder();

    // Does nothing when already started. pixelBits is taken as 2 when
    // smaller and as 8 when larger.
    void start(host::OutputStream& stream, std::uint16_t pixelBits);
    // Every index must be below 2^max(pixelBits, 2). Does nothing unless
    // started.
    void compress(const std::uint8_t* bytes, std::uint32_t count);
    // Does nothing unless started.
    void finish();

private:
    static constexpr std::uint16_t kNoPrefix = 0xFFFF;

    // Matches the indices in the first table; returns where it stopped: at
    // the end, or after the clear that ends that table.
    const std::uint8_t* compressInTrie(const std::uint8_t* next, const std::uint8_t* end);
    // Matches the indices in the direct table, to the end.
    void compressInDirectTable(const std::uint8_t* next, const std::uint8_t* end);
    // Starts the next table after a full one's clear code: the first time
    // by making the direct table, later by clearing it.
    void startNextTable();

    std::unique_ptr<CodeBlockPacker> packer;
    // Null from the first clear on.
    std::unique_ptr<LzwFirstTable> firstTable;
    // Null until the first table is full.
    std::unique_ptr<LzwChildTable> table;
    std::unique_ptr<LzwRunStrings> runs;
    // Code of the longest string matched so far; kNoPrefix before the first
    // index.
    std::uint16_t prefix = kNoPrefix;
    std::uint16_t dataSize = 0;
    std::uint16_t clearCode = 0;
    std::uint16_t endCode = 0;
    std::uint16_t tableSize = 0;
    std::uint16_t codeWidth = 0;
    // The direct table's last call wrote nearly a code per index (see
    // CodeBlockPacker::appendCodeUnpredictable).
    bool missesMostly = false;
};

}  // namespace lzw
