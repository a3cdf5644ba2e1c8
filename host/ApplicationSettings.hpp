#pragma once

#include <string>
#include <vector>

// Part of the host library's interface: visible outside it.
#pragma GCC visibility push(default)
namespace host {

// The host application's settings that modules may consult.
class ApplicationSettings {
public:
    // The settings as they stand now: the host's settings file, then the
    // environment.
    static ApplicationSettings current();

    ApplicationSettings(std::string uiLanguage, std::vector<std::string> resourceSearchPath);

    // A language tag such as "en-US" or "de-DE".
    const std::string& uiLanguage() const { return uiLanguage_; }
    // Directories searched for resource files, in order.
    const std::vector<std::string>& resourceSearchPath() const { return resourceSearchPath_; }

private:
    std::string uiLanguage_;
    std::vector<std::string> resourceSearchPath_;
};

}  // namespace host
#pragma GCC visibility pop
