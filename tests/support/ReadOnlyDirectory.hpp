#pragma once

#include <filesystem>

// A directory nobody may write to. Root writes anywhere, so for root it is a
// read-only file system mounted for the test (skipped where mounting is not
// allowed); anyone else gets a directory without write permission.
class ReadOnlyDirectory {
public:
    // The directory must exist.
    explicit ReadOnlyDirectory(const std::filesystem::path& path);
    ReadOnlyDirectory(const ReadOnlyDirectory&) = delete;
    ReadOnlyDirectory& operator=(const ReadOnlyDirectory&) = delete;
    ~ReadOnlyDirectory();

    bool usable() const;

    // Files written before this stay readable.
    bool seal();

private:
    std::filesystem::path path_;
    bool mounted_ = false;
};
