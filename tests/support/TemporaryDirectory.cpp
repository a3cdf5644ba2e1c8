/*
 * Creates a uniquely named directory and deletes it on destruction.
 */
#include "TemporaryDirectory.hpp"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

TemporaryDirectory::TemporaryDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "gifexport-test-XXXXXX").string();
    // mkdtemp writes the final name over the X's in pattern itself.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
