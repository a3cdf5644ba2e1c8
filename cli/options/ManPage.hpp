#pragma once

#include <string>
#include <string_view>

namespace cli {

// The manual page gifexport.1 in roff, made from the option table.
std::string manPage(std::string_view version);

}  // namespace cli
