#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Outcome.hpp"
#include "UniqueFileDescriptor.hpp"

namespace cli {

// An input read in steps, so that its first bytes can be judged before the
// rest is read: pipes and devices give no size and may never end. Every
// read gives up when cancellation is asked for, also while a pipe has
// nothing to give.
// "-" is standard input.
class InputFile {
public:
    static Outcome<InputFile> open(const std::string& path);

    // Reads until at least `size` bytes are held or the input ends.
    std::optional<Failure> readAtLeast(std::size_t size);
    // Reads the rest; refused with `tooLargeReason` when the whole input is
    // longer than `maxBytes`, before reading it when its size is known.
    std::optional<Failure> readRest(std::uint64_t maxBytes, const std::string& tooLargeReason);
    // Makes room for the whole of a regular file of at most `maxBytes`, so
    // that the reads before the rest (walking its structure in doubling
    // steps) do not copy what they hold into ever larger buffers.
    void reserveWhole(std::uint64_t maxBytes);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t>& bytes() { return bytes_; }
    // Whether everything the input holds has been read.
    bool ended() const { return ended_; }
    // A regular file, which can be read again and sought in by name.
    bool isRegularFile() const { return regularFileSize_.has_value(); }

private:
    InputFile(std::string path, host::UniqueFileDescriptor descriptor,
              std::optional<std::uint64_t> regularFileSize);

    Failure readFailure() const;

    std::string path_;
    host::UniqueFileDescriptor descriptor_;
    std::optional<std::uint64_t> regularFileSize_;
    std::vector<std::uint8_t> bytes_;
    bool ended_ = false;
};

}  // namespace cli
