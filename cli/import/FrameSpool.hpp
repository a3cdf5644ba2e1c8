#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "HostAnimation.hpp"
#include "Outcome.hpp"
#include "SpoolFile.hpp"

namespace cli {

// Animation frames kept in a nameless temporary file, each read back when
// it is wanted: position, timing, disposal, the pixels of any format with
// their palette, the mask, and the reduction settings a bitmap carries.
class FrameSpool {
public:
    static Outcome<FrameSpool> create();

    // Appends the frame as record size() - 1; a failure when it cannot be
    // kept.
    std::optional<Failure> add(const host::AnimationFrame& frame);
    std::size_t size() const { return offsets_.size(); }
    // The frame of a record; empty (no bitmap) when it cannot be read back.
    host::AnimationFrame read(std::size_t record) const;

private:
    explicit FrameSpool(SpoolFile spool) : spool_(std::move(spool)) {}

    SpoolFile spool_;
    std::vector<std::uint64_t> offsets_;
};

}  // namespace cli
