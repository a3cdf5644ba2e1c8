/*
 * Remembers each distinct message for the life of the process, so a repeat is looked up and prints
 * nothing.
 */
#include "ReportOnce.hpp"

#include <cstdio>
#include <mutex>
#include <set>

namespace host {

void reportOnce(const std::string& message) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> lock(mutex);
    if (reported.insert(message).second) std::fprintf(stderr, "gifexport: %s\n", message.c_str());
}

}  // namespace host
