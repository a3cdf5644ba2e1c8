/*
 * Checks the parser for the text resources that hold the program's strings and dialogs, first on
 * small texts written here and then on the files in the resource directory. Well-formed text
 * becomes a ResourceFile, with strings and dialogs looked up by number and controls found by kind
 * and number. Malformed text must raise a ResourceError that begins with the line of the fault. A
 * last test covers turning locale names into language tags, the form used in the resource files'
 * names.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "LanguageTag.hpp"
#include "ResourceError.hpp"
#include "ResourceFile.hpp"

namespace {

using host::ControlKind;

// A file that cannot be read gives an empty text, so a wrong path shows up only later, in the
// parsing or the lookups.
std::string readFile(const std::string& path) {
    std::ifstream stream(path);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

TEST(ResourceFileTest, ReadsStringsDialogsAndControls) {
    host::ResourceFile file = host::parseResourceFile(
        "# comment\n"
        "string 7 \"say \\\"hi\\\"\\n\\\\\"  # trailing comment\n"
        "dialog 300\n"
        "    title \"T # not a comment\"\n"
        "    size 30 4\n"
        "    help \"line one\\nline two\"\n"
        "    checkbox 2 1 0 20 \"Box\"\n"
        "    okbutton 2 3 3 6 \"OK\"\n"
        "end\n");

    EXPECT_EQ(file.strings.at(7), "say \"hi\"\n\\");
    const host::DialogResource& dialog = file.dialogs.at(300);
    EXPECT_EQ(dialog.title, "T # not a comment");
    EXPECT_EQ(dialog.width, 30);
    EXPECT_EQ(dialog.height, 4);
    EXPECT_EQ(dialog.helpText, "line one\nline two");
    ASSERT_EQ(dialog.controls.size(), 2u);
    // The numbers after a control's kind are its identifier, column, row and width, so "checkbox 2
    // 1 0 20" is box 2 at column 1, row 0, 20 cells wide.
    const host::ControlResource* box = dialog.findControl(ControlKind::CheckBox, 2);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->caption, "Box");
    EXPECT_EQ(box->layout.column, 1);
    EXPECT_EQ(box->layout.row, 0);
    EXPECT_EQ(box->layout.width, 20);
    // Local identifiers count per kind.
    EXPECT_NE(dialog.findControl(ControlKind::OkButton, 2), nullptr);
    EXPECT_EQ(dialog.findControl(ControlKind::CheckBox, 1), nullptr);
}

struct MalformedCase {
    const char* name;
    const char* text;
    const char* line;
};

// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as
// MalformedCase; without it a failure would print the struct's raw bytes.
void PrintTo(const MalformedCase& c, std::ostream* out) {
    *out << c.name;
}

class MalformedResourceFileTest : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedResourceFileTest, NamesTheLineOfTheFault) {
    try {
        host::parseResourceFile(GetParam().text);
        FAIL() << "parsed";
    } catch (const host::ResourceError& error) {
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // "starts with" test.
        EXPECT_EQ(std::string(error.what()).rfind(GetParam().line, 0), 0u) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MalformedResourceFileTest,
    testing::Values(
        MalformedCase{"UnknownStatement", "strings 1 \"a\"\n", "line 1:"},
        MalformedCase{"UnclosedQuote", "\nstring 1 \"a\n", "line 2:"},
        MalformedCase{"UnknownEscape", "string 1 \"a\\t\"\n", "line 1:"},
        MalformedCase{"UnquotedText", "string 1 a\n", "line 1:"},
        MalformedCase{"IdentifierOutOfRange", "string 65536 \"a\"\n", "line 1:"},
        MalformedCase{"NegativeNumber", "string -1 \"a\"\n", "line 1:"},
        MalformedCase{"StringTwice", "string 1 \"a\"\nstring 1 \"b\"\n", "line 2:"},
        MalformedCase{"DialogWithoutEnd", "dialog 1\n  title \"t\"\n", "line 2:"},
        MalformedCase{"UnknownControlKind", "dialog 1\n  slider 1 0 0 1 \"s\"\nend\n", "line 2:"},
        MalformedCase{"ControlMissingCaption", "dialog 1\n  frame 1 0 0 1\nend\n", "line 2:"},
        MalformedCase{"ControlTwice",
                      "dialog 1\n  frame 1 0 0 1 \"a\"\n  frame 1 0 1 1 \"b\"\nend\n", "line 3:"},
        MalformedCase{"DialogTwice", "dialog 1\nend\ndialog 1\nend\n", "line 4:"}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

// The files the program ships must hold everything the module builds.
class ShippedResourcesTest : public testing::TestWithParam<const char*> {};

TEST_P(ShippedResourcesTest, HoldTheOptionsDialogAndTheOptionKeys) {
    std::string path = std::string(GIFEXPORT_RESOURCE_DIR) + "/xkr645-" + GetParam() + ".res";
    host::ResourceFile file = host::parseResourceFile(readFile(path));

    // The option keys are the same in every language, because kept values are stored under them;
    // only the visible texts may differ. A missing number makes at() throw, which fails the test.
    EXPECT_EQ(file.strings.at(256), "Interlaced");
    EXPECT_EQ(file.strings.at(257), "KeepTransparency");
    const host::DialogResource& dialog = file.dialogs.at(16101);
    EXPECT_FALSE(dialog.title.empty());
    EXPECT_FALSE(dialog.helpText.empty());
    // The first entry is spelled out as a pair because the list's type is deduced from it; the
    // bare braces after it convert to that type.
    for (auto [kind, id] : {std::pair{ControlKind::CheckBox, 1},
                            {ControlKind::CheckBox, 2},
                            {ControlKind::Frame, 1},
                            {ControlKind::Frame, 2},
                            {ControlKind::OkButton, 1},
                            {ControlKind::CancelButton, 1},
                            {ControlKind::HelpButton, 1}}) {
        const host::ControlResource* control = dialog.findControl(kind, std::uint16_t(id));
        ASSERT_NE(control, nullptr) << int(kind) << " " << id;
        EXPECT_FALSE(control->caption.empty());
        // A control may end exactly at the right edge, as column 10 with width 20 does in a dialog
        // 30 wide. Rows count from 0, so a dialog of height 4 has 3 as its last row.
        EXPECT_LE(control->layout.column + control->layout.width, dialog.width);
        EXPECT_LT(control->layout.row, dialog.height);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, ShippedResourcesTest, testing::Values("en-US", "de-DE"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             // Test names may not contain a hyphen, so "en-US" becomes "enUS". A
                             // tag without a hyphen would make erase throw.
                             name.erase(name.find('-'), 1);
                             return name;
                         });

TEST(LanguageTagTest, TurnsLocaleNamesIntoTags) {
    const std::pair<const char*, const char*> cases[] = {
        {"de_DE.UTF-8", "de-DE"},
        {"de_DE@euro", "de-DE"},
        {"en-US", "en-US"},
        {"fr", "fr"},
        {"C", ""},
        {"POSIX", ""},
        {"C.UTF-8", ""},
        {"", ""},
        {"../x", ""},
        {"de_", ""},
    };
    // The encoding after "." and the modifier after "@" are dropped, and "_" becomes "-". Names
    // that are no usable language, such as "../x" or "de_" with its region missing, are treated
    // like "C" instead of being cut down to something that looks valid.
    for (const auto& [locale, tag] : cases) {
        EXPECT_EQ(host::languageTagFromLocale(locale), tag) << locale;
    }
}

}  // namespace
