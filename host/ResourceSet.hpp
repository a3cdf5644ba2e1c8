#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "DialogResource.hpp"

// Part of the host library's interface: visible outside it.
#pragma GCC visibility push(default)
namespace host {

// A module's strings and dialogs in one user-interface language.
class ResourceSet {
public:
    // Opens the set for the language, or for en-US when the language has no
    // resources of its own. Null when the set cannot be found or read.
    static std::unique_ptr<ResourceSet> open(const std::string& name, const std::string& language);

    ResourceSet(std::string language, std::map<std::uint16_t, std::string> strings,
                std::map<std::uint16_t, DialogResource> dialogs);
    ResourceSet(const ResourceSet&) = delete;
    ResourceSet& operator=(const ResourceSet&) = delete;

    // The language the resources are in.
    const std::string& language() const { return language_; }
    // Throws ResourceError when the set has no such string or dialog.
    const std::string& loadString(std::uint16_t id) const;
    const DialogResource& dialog(std::uint16_t id) const;

private:
    std::string language_;
    std::map<std::uint16_t, std::string> strings_;
    std::map<std::uint16_t, DialogResource> dialogs_;
};

}  // namespace host
#pragma GCC visibility pop
