/*
 * Escapes text by walking it one UTF-8 sequence at a time. printableText asks utf8SequenceAt what
 * stands at the front, copies it or writes an escape, and drops those bytes, so every turn of the
 * loop shortens the text. One-byte sequences go through appendAscii, and a zero length marks a
 * byte that starts no valid sequence.
 */
#include "PrintableText.hpp"

#include <cstdint>
#include <cstdio>

namespace cli {

namespace {

constexpr char32_t kDelete = 0x7F;
constexpr char32_t kFirstC1Control = 0x80;
constexpr char32_t kLastC1Control = 0x9F;
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kLastSurrogate = 0xDFFF;
constexpr char32_t kLastCodePoint = 0x10FFFF;

struct Utf8Sequence {
    std::size_t length = 0;  // 0 when the bytes are not a well-formed sequence
    char32_t codePoint = 0;
};

// The well-formed UTF-8 sequence at the start of `text` (RFC 3629: no
// overlong forms, surrogates or code points beyond U+10FFFF).
Utf8Sequence utf8SequenceAt(std::string_view text) {
    // Reads the first byte unchecked, so the text must not be empty; printableText's loop
    // condition ensures that.
    const auto lead = static_cast<std::uint8_t>(text[0]);
    std::size_t length = 0;
    char32_t codePoint = 0;
    char32_t smallest = 0;
    if (lead < 0x80) return {1, lead};
    if ((lead & 0xE0) == 0xC0) {
        length = 2, codePoint = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07, smallest = 0x10000;
    } else {
        // A continuation byte (0x80 to 0xBF) or 0xF8 and above cannot begin a sequence.
        return {};
    }
    if (text.size() < length) return {};
    for (std::size_t i = 1; i < length; ++i) {
        const auto continuation = static_cast<std::uint8_t>(text[i]);
        if ((continuation & 0xC0) != 0x80) return {};
        codePoint = codePoint << 6 | (continuation & 0x3F);
    }
    const bool surrogate = codePoint >= kFirstSurrogate && codePoint <= kLastSurrogate;
    // An overlong form decodes below the smallest value for its length: C0 AF gives 0x2F, under
    // 0x80.
    if (codePoint < smallest || surrogate || codePoint > kLastCodePoint) return {};
    return {length, codePoint};
}

void appendEscape(std::string& out, const char* format, unsigned value) {
    char escape[8];
    std::snprintf(escape, sizeof escape, format, value);
    out += escape;
}

void appendAscii(std::string& out, char character) {
    switch (character) {
        case '\n':
            out += "\\n";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\\':
            out += "\\\\";
            return;
        default:
            break;
    }
    const auto byte = static_cast<unsigned char>(character);
    if (byte < 0x20 || byte == kDelete) {
        appendEscape(out, "\\x%02x", byte);
    } else {
        out += character;
    }
}

}  // namespace

std::string printableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const Utf8Sequence sequence = utf8SequenceAt(text);
        if (sequence.length == 0) {
            appendEscape(out, "\\x%02x", static_cast<unsigned char>(text[0]));
            // Drops one byte, not the supposed length, so valid text right after a broken sequence
            // is still recognised.
            text.remove_prefix(1);
            continue;
        }
        if (sequence.length == 1) {
            appendAscii(out, text[0]);
        } else if (sequence.codePoint >= kFirstC1Control && sequence.codePoint <= kLastC1Control) {
            appendEscape(out, "\\u%04x", static_cast<unsigned>(sequence.codePoint));
        } else {
            out.append(text.substr(0, sequence.length));
        }
        text.remove_prefix(sequence.length);
    }
    return out;
}

}  // namespace cli
