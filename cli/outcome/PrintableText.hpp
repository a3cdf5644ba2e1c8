#pragma once

#include <string>
#include <string_view>

namespace cli {

// Text, typically a file name, made safe to print on a terminal: control
// characters cannot move the cursor, recolour or retitle the terminal, or
// fake another line. C0 controls and DEL become \n, \t, \r or \xHH, C1
// controls (U+0080 to U+009F) become \u00HH, bytes that are not UTF-8
// become \xHH, and a backslash is doubled so that the result reads back
// unambiguously. Other text, UTF-8 included, is kept as it is.
std::string printableText(std::string_view text);

}  // namespace cli
