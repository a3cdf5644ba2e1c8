/*
 * Makes a directory refuse writes: by a tmpfs for root, by its mode for others. Construct it,
 * check usable(), write the files, then seal().
 */
#include "ReadOnlyDirectory.hpp"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kWritable = 0755;
constexpr mode_t kReadOnly = 0555;

bool isRoot() {
    return ::geteuid() == 0;
}

}  // namespace

ReadOnlyDirectory::ReadOnlyDirectory(const std::filesystem::path& path) : path_(path) {
    if (!isRoot()) return;
    // The mount hides whatever the directory held before.
    mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k") == 0;
}

ReadOnlyDirectory::~ReadOnlyDirectory() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    // Write permission must return before the directory's entries can be deleted.
    if (!isRoot()) ::chmod(path_.c_str(), kWritable);
}

bool ReadOnlyDirectory::usable() const {
    return !isRoot() || mounted_;
}

bool ReadOnlyDirectory::seal() {
    if (!isRoot()) return ::chmod(path_.c_str(), kReadOnly) == 0;
    return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}
