// Names printed in messages cannot drive the terminal: control characters
// and bytes that are not UTF-8 are escaped, everything else stays readable.
#include <gtest/gtest.h>

#include <string>

#include "PrintableText.hpp"

namespace {

struct EscapeCase {
    const char* name;
    std::string text;
    std::string printed;
};

void PrintTo(const EscapeCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class PrintableText : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(PrintableText, EscapesWhatATerminalWouldObey) {
    EXPECT_EQ(cli::printableText(GetParam().text), GetParam().printed);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PrintableText,
    ::testing::Values(
        EscapeCase{"PlainNameUnchanged", "shots/a b-1.png", "shots/a b-1.png"},
        EscapeCase{"Utf8Unchanged", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80.png",
                   "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80.png"},
        EscapeCase{"TitleSequence", "a\x1b]0;owned\x07.png", "a\\x1b]0;owned\\x07.png"},
        EscapeCase{"NewlineTabReturn", "x\ny\tz\r.png", "x\\ny\\tz\\r.png"},
        EscapeCase{"NulAndDelete", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
        EscapeCase{"BackslashDoubled", "a\\x1b.png", "a\\\\x1b.png"},
        // U+009B is the one-character CSI of 8-bit terminals.
        EscapeCase{"C1Control",
                   "a\xc2\x9b"
                   "31m",
                   "a\\u009b31m"},
        EscapeCase{"RawC1ByteAndLatin1", "a\x9b\xe9", "a\\x9b\\xe9"},
        EscapeCase{"OverlongAndSurrogate", "\xc0\xaf\xed\xa0\x80", "\\xc0\\xaf\\xed\\xa0\\x80"},
        EscapeCase{"TruncatedSequence", "end\xe2\x82", "end\\xe2\\x82"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
