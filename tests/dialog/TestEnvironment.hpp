#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TemporaryDirectory.hpp"

// Sets or clears an environment variable for the lifetime of the object.
class ScopedVariable {
public:
    ScopedVariable(std::string name, const char* value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) previous_ = old;
        if (value == nullptr) {
            ::unsetenv(name_.c_str());
        } else {
            ::setenv(name_.c_str(), value, 1);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    ~ScopedVariable() {
        if (previous_) {
            ::setenv(name_.c_str(), previous_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// The host environment of one test: its own configuration directory, the
// resources of the source tree, and no locale (so en-US).
class HostEnvironment {
public:
    HostEnvironment()
        : configHome_("XDG_CONFIG_HOME", configuration_.path().c_str()),
          resourcePath_("GIFEXPORT_RESOURCE_PATH", GIFEXPORT_RESOURCE_DIR),
          lcAll_("LC_ALL", nullptr),
          lcMessages_("LC_MESSAGES", nullptr),
          lang_("LANG", nullptr) {}

    const std::filesystem::path& configurationHome() const { return configuration_.path(); }
    // The host's own directory inside it.
    std::filesystem::path hostDirectory() const { return configuration_.path() / "gifexport"; }

private:
    TemporaryDirectory configuration_;
    ScopedVariable configHome_;
    ScopedVariable resourcePath_;
    ScopedVariable lcAll_;
    ScopedVariable lcMessages_;
    ScopedVariable lang_;
};
