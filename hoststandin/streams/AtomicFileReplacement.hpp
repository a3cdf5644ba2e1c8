#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

#include "UniqueFileDescriptor.hpp"

namespace host {

// A new content for a file, written to a temporary file in the same
// directory and renamed over the file only by commit(), so that the file is
// always either the old content or the whole new one. A replacement that is
// not committed removes its temporary file.
class AtomicFileReplacement {
public:
    // What went wrong, with errno set, when nothing is returned: EEXIST when
    // no free temporary name was found.
    static std::optional<AtomicFileReplacement> create(const std::filesystem::path& destination,
                                                       mode_t mode);

    AtomicFileReplacement(AtomicFileReplacement&& other) noexcept;
    AtomicFileReplacement& operator=(AtomicFileReplacement&&) = delete;
    ~AtomicFileReplacement();

    int fileDescriptor() const { return descriptor_.get(); }

    enum class CommitStep { Done, Close, Rename };
    // Closes the temporary file and renames it over the destination; on
    // failure the step that failed, with errno set.
    CommitStep commit();

private:
    AtomicFileReplacement(UniqueFileDescriptor descriptor, std::filesystem::path temporary,
                          std::filesystem::path destination);

    UniqueFileDescriptor descriptor_;
    // Empty once committed or moved from.
    std::filesystem::path temporary_;
    std::filesystem::path destination_;
};

}  // namespace host
