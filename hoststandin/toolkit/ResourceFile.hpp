#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "DialogResource.hpp"

namespace host {

// The content of one resource file: a module's strings and dialogs in one
// language. The file is text, one statement a line, '#' starting a comment:
//
//   string 256 "Interlaced"
//   dialog 16101
//       title "GIF Options"
//       size 48 12                  (client area: columns, rows)
//       help "Text shown by the Help button"
//       checkbox 1 2 1 40 "Caption" (kind, local id, column, row, width, caption)
//   end
//
// Control kinds: checkbox, frame, pushbutton, okbutton, cancelbutton,
// helpbutton. Quoted texts know the escapes \" \\ and \n.
struct ResourceFile {
    std::map<std::uint16_t, std::string> strings;
    std::map<std::uint16_t, DialogResource> dialogs;
};

// Throws ResourceError naming the line of the first fault.
ResourceFile parseResourceFile(std::string_view text);

}  // namespace host
