/*
 * Replaces a file by writing a temporary one beside it and renaming that into place. The create
 * function opens the temporary file under a fresh name, the caller writes through the descriptor,
 * and commit closes and renames. The temporary_ path doubles as the ownership mark: while it is
 * not empty, the destructor unlinks that file. Staying in the destination's directory matters
 * because rename cannot cross file systems.
 */
#include "AtomicFileReplacement.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>

namespace host {

namespace {

constexpr int kTemporaryNameAttempts = 100;
constexpr char kHiddenPrefix = '.';
constexpr unsigned char kUtf8ContinuationMask = 0xC0;
constexpr unsigned char kUtf8Continuation = 0x80;

// The longest file name the destination's directory takes.
std::size_t longestNameIn(const std::filesystem::path& directory) {
    // A bare file name has an empty parent path, which pathconf cannot query, so the current
    // directory is named instead.
    const std::filesystem::path queried = directory.empty() ? "." : directory;
    const long longest = ::pathconf(queried.c_str(), _PC_NAME_MAX);
    return longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
}

// The start of the name within `length` bytes, not cutting a UTF-8
// character in two.
std::string leadingBytes(const std::string& name, std::size_t length) {
    if (length >= name.size()) return name;
    // name[length] is the first byte dropped; if it continues a character, the cut moves back to
    // that character's start. For bytes 61 C3 A9 and length 2, A9 moves the cut to 1, leaving 61.
    while (length > 0 && (static_cast<unsigned char>(name[length]) & kUtf8ContinuationMask) ==
                             kUtf8Continuation) {
        --length;
    }
    return name.substr(0, length);
}

// Hidden, distinct between processes, threads and calls, and short enough
// for the directory whenever the destination's own name is: the
// destination's name is shortened to make room for the unique suffix.
std::filesystem::path temporaryNameBeside(const std::filesystem::path& destination) {
    static std::atomic<unsigned> counter{0};
    // One generator per thread, because std::mt19937 must not be used by several threads at once
    // without locking.
    thread_local std::mt19937 random{std::random_device{}()};
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%ld.%u.%08x.tmp", static_cast<long>(::getpid()),
                  counter++, static_cast<unsigned>(random()));
    const std::size_t fixedLength = sizeof kHiddenPrefix + std::strlen(suffix);
    const std::size_t longest = longestNameIn(destination.parent_path());
    // With a limit of 255 and a 20-byte suffix, the dot makes 21 fixed bytes and leaves 234 for
    // the destination's name.
    const std::size_t room = longest > fixedLength ? longest - fixedLength : 0;
    const std::string name =
        kHiddenPrefix + leadingBytes(destination.filename().string(), room) + suffix;
    return destination.parent_path() / name;
}

}  // namespace

std::optional<AtomicFileReplacement> AtomicFileReplacement::create(
    const std::filesystem::path& destination, mode_t mode) {
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        std::filesystem::path temporary = temporaryNameBeside(destination);
        UniqueFileDescriptor descriptor(
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (descriptor.isOpen()) {
            return AtomicFileReplacement(std::move(descriptor), std::move(temporary), destination);
        }
        if (errno != EEXIST) return std::nullopt;
    }
    errno = EEXIST;
    return std::nullopt;
}

AtomicFileReplacement::AtomicFileReplacement(UniqueFileDescriptor descriptor,
                                             std::filesystem::path temporary,
                                             std::filesystem::path destination)
    : descriptor_(std::move(descriptor)),
      temporary_(std::move(temporary)),
      destination_(std::move(destination)) {}

AtomicFileReplacement::AtomicFileReplacement(AtomicFileReplacement&& other) noexcept
    : descriptor_(std::move(other.descriptor_)),
      temporary_(std::exchange(other.temporary_, std::filesystem::path())),
      destination_(std::move(other.destination_)) {}

AtomicFileReplacement::~AtomicFileReplacement() {
    if (temporary_.empty()) return;
    // unlink may change errno, and a caller may still want the value from a failed commit after
    // this object is gone.
    const int savedError = errno;
    ::unlink(temporary_.c_str());
    errno = savedError;
}

AtomicFileReplacement::CommitStep AtomicFileReplacement::commit() {
    // Released first so that the descriptor is not closed a second time on destruction. The result
    // is checked because a delayed write error can surface at close, and the rename must not
    // follow it.
    if (::close(descriptor_.release()) != 0) return CommitStep::Close;
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0) return CommitStep::Rename;
    // Cleared only after the rename succeeds; on either failure the path remains and the
    // destructor removes the file.
    temporary_.clear();
    return CommitStep::Done;
}

}  // namespace host
