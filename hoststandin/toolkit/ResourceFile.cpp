/*
 * Turns resource text into maps of strings and dialogs in one pass. nextLine replaces tokens_ with
 * the fields of the next line, and the parse methods pick them by index, so whatever is needed
 * from a line must be taken before the next is read. A dialog statement pulls its own lines until
 * its end line. The first fault throws through fail, so a caller gets the whole content or none.
 */
#include "ResourceFile.hpp"

#include <charconv>
#include <optional>
#include <vector>

#include "ResourceError.hpp"

namespace host {
namespace {

constexpr char kCommentStart = '#';
constexpr char kQuote = '"';
constexpr char kEscape = '\\';

struct Token {
    std::string text;
    // Keeps a quoted "end" apart from the keyword and a quoted "12" from the number.
    bool quoted = false;
};

struct KindName {
    std::string_view name;
    ControlKind kind;
};

constexpr KindName kKindNames[] = {
    {"checkbox", ControlKind::CheckBox},         {"frame", ControlKind::Frame},
    {"pushbutton", ControlKind::PushButton},     {"okbutton", ControlKind::OkButton},
    {"cancelbutton", ControlKind::CancelButton}, {"helpbutton", ControlKind::HelpButton},
};

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    ResourceFile parse() {
        while (nextLine()) {
            // Blank and comment lines give no tokens, and isKeyword reads its token without a
            // bounds check.
            if (tokens_.empty()) continue;
            if (isKeyword(0, "string")) {
                parseString();
            } else if (isKeyword(0, "dialog")) {
                parseDialog();
            } else {
                fail("expected \"string\" or \"dialog\"");
            }
        }
        // A member is not moved by a plain return, which would copy both maps. The parser is spent
        // afterwards.
        return std::move(file_);
    }

private:
    void parseString() {
        // The count comes before any field is read, since identifier and quoted index tokens_
        // unchecked.
        expectCount(3);
        std::uint16_t id = identifier(1);
        // emplace leaves an existing entry alone and reports it, so a repeated id is refused
        // rather than silently replaced.
        if (!file_.strings.emplace(id, quoted(2)).second) fail("string defined twice");
    }

    void parseDialog() {
        expectCount(2);
        std::uint16_t id = identifier(1);
        DialogResource dialog;
        for (;;) {
            // The text ran out inside the dialog; the line number reported is that of the last
            // line read.
            if (!nextLine()) fail("dialog without \"end\"");
            if (tokens_.empty()) continue;
            if (isKeyword(0, "end")) {
                expectCount(1);
                break;
            }
            parseDialogStatement(dialog);
        }
        if (!file_.dialogs.emplace(id, std::move(dialog)).second) fail("dialog defined twice");
    }

    void parseDialogStatement(DialogResource& dialog) {
        if (isKeyword(0, "title")) {
            expectCount(2);
            dialog.title = quoted(1);
        } else if (isKeyword(0, "size")) {
            expectCount(3);
            dialog.width = number(1);
            dialog.height = number(2);
        } else if (isKeyword(0, "help")) {
            expectCount(2);
            dialog.helpText = quoted(1);
        } else {
            dialog.controls.push_back(control());
            const ControlResource& added = dialog.controls.back();
            // A look-up by kind and local id must lead to the control just added; if it leads to
            // another entry, the pair is already taken.
            if (dialog.findControl(added.kind, added.localId) != &added) {
                fail("control defined twice");
            }
        }
    }

    ControlResource control() {
        std::optional<ControlKind> kind = controlKind();
        // Must precede the use of *kind below; fail does not return.
        if (!kind) fail("unknown statement or control kind");
        expectCount(6);
        ControlResource control;
        control.kind = *kind;
        control.localId = identifier(1);
        control.layout = ControlLayout{number(2), number(3), number(4)};
        control.caption = quoted(5);
        return control;
    }

    std::optional<ControlKind> controlKind() const {
        for (const KindName& entry : kKindNames) {
            if (isKeyword(0, entry.name)) return entry.kind;
        }
        return std::nullopt;
    }

    bool isKeyword(std::size_t index, std::string_view word) const {
        return !tokens_[index].quoted && tokens_[index].text == word;
    }

    void expectCount(std::size_t count) const {
        if (tokens_.size() != count) fail("wrong number of fields");
    }

    int number(std::size_t index) const {
        const std::string& text = tokens_[index].text;
        int value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars stops at the first character that does not fit: "12x" gives 12 with end short
        // of the text's end, and is refused for that. "-1" converts fully and is refused by its
        // sign, and a value too large for int sets error.
        if (tokens_[index].quoted || error != std::errc() || end != text.data() + text.size() ||
            value < 0) {
            fail("expected a number, found \"" + text + "\"");
        }
        return value;
    }

    std::uint16_t identifier(std::size_t index) const {
        int value = number(index);
        // 65535 is the last identifier accepted; without the test, 65536 would be cut to 0 by the
        // cast.
        if (value > 0xFFFF) fail("identifier out of range");
        return static_cast<std::uint16_t>(value);
    }

    const std::string& quoted(std::size_t index) const {
        if (!tokens_[index].quoted) fail("expected a quoted text");
        return tokens_[index].text;
    }

    // Splits the next line into tokens; false at the end of the text.
    bool nextLine() {
        if (position_ >= text_.size()) return false;
        std::size_t end = text_.find('\n', position_);
        if (end == std::string_view::npos) end = text_.size();
        std::string_view line = text_.substr(position_, end - position_);
        // For a last line without a newline this is one past the text's size, hence the >= above.
        position_ = end + 1;
        ++lineNumber_;
        tokenize(line);
        return true;
    }

    void tokenize(std::string_view line) {
        tokens_.clear();
        std::size_t i = 0;
        while (i < line.size()) {
            char c = line[i];
            // Counting the carriage return as a blank lets lines ending in CR LF read like others.
            if (c == ' ' || c == '\t' || c == '\r') {
                ++i;
            } else if (c == kCommentStart) {
                break;
            } else if (c == kQuote) {
                i = quotedToken(line, i + 1);
            } else {
                // A word also ends at a comment or a quote without a blank between: help"Text"
                // gives the word help and the quoted Text.
                std::size_t end = line.find_first_of(" \t\r#\"", i);
                if (end == std::string_view::npos) end = line.size();
                tokens_.push_back(Token{std::string(line.substr(i, end - i)), false});
                i = end;
            }
        }
    }

    // Reads a quoted text starting after its opening quote; returns the
    // position after the closing quote.
    std::size_t quotedToken(std::string_view line, std::size_t i) {
        // Blanks and '#' lose their meaning up to the closing quote, and an empty text still gives
        // a token.
        Token token{{}, true};
        for (; i < line.size(); ++i) {
            char c = line[i];
            if (c == kQuote) {
                tokens_.push_back(std::move(token));
                return i + 1;
            }
            if (c == kEscape) {
                // A backslash ending the line escapes nothing; the text then counts as not closed.
                if (++i == line.size()) break;
                c = line[i] == 'n' ? '\n' : line[i];
                // A line never contains a newline itself, so one here can only come from \n.
                if (c != '\n' && c != kQuote && c != kEscape) fail("unknown escape");
            }
            token.text.push_back(c);
        }
        fail("quoted text not closed");
    }

    [[noreturn]] void fail(const std::string& message) const {
        throw ResourceError("line " + std::to_string(lineNumber_) + ": " + message);
    }

    std::string_view text_;
    std::size_t position_ = 0;
    int lineNumber_ = 0;
    std::vector<Token> tokens_;
    ResourceFile file_;
};

}  // namespace

ResourceFile parseResourceFile(std::string_view text) {
    return Parser(text).parse();
}

}  // namespace host
