// A file name with control characters is printed escaped in every message
// that names it, so that it cannot retitle, recolour or clear the terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ExportChecks.hpp"
#include "ProgramRun.hpp"

namespace {

// Sets the terminal title, then starts a new line that looks like ours.
const std::string kHostileName = "shot\x1b]0;owned\x07\nok\x7f";
// A line end is shown as a backslash and n, any other control byte here as a backslash, x and two
// hex digits. The backslashes are doubled only for the C++ literal.
const std::string kEscapedName = "shot\\x1b]0;owned\\x07\\nok\\x7f";

struct NameCase {
    const char* name;
    // The program's arguments, given a scratch directory and the name.
    std::function<std::vector<std::string>(const ScratchDirectory&)> arguments;
};

// googletest finds this by argument lookup and prints the case's name in its messages in place of
// the bytes of the struct.
void PrintTo(const NameCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// Writes a real PNG, so that the run fails for the reason under test and not for an unreadable
// input. Directories within the name must exist already.
std::filesystem::path validInput(const ScratchDirectory& scratch, const std::string& name) {
    std::filesystem::path input = scratch / name;
    writeFileBytes(input, encodePng(rgbaPng(noisyImage(4, 4, 1))));
    return input;
}

bool hasControlBytesBesidesLineEnds(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char character) {
        // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20; the
        // cast keeps UTF-8 text from being taken for control bytes.
        const auto byte = static_cast<unsigned char>(character);
        return (byte < 0x20 && character != '\n') || byte == 0x7F;
    });
}

class EscapedName : public ::testing::TestWithParam<NameCase> {};

TEST_P(EscapedName, AppearsEscapedInTheMessage) {
    ScratchDirectory scratch;
    const ProgramResult result = runProgram(scratch.path(), GetParam().arguments(scratch));
    EXPECT_NE(result.exitStatus, 0);
    EXPECT_NE(result.standardError.find(kEscapedName), std::string::npos) << result.standardError;
    EXPECT_FALSE(hasControlBytesBesidesLineEnds(result.standardError)) << result.standardError;
    // The check above lets line ends through, so they are counted here: the message has just its
    // own, and a raw one from the name would make two.
    EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1)
        << result.standardError;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, EscapedName,
    ::testing::Values(
        NameCase{"MissingInput",
                 [](const ScratchDirectory& scratch) {
                     return std::vector<std::string>{(scratch / kHostileName).string(), "-o",
                                                     (scratch / "out.gif").string()};
                 }},
        NameCase{"CorruptInput",
                 [](const ScratchDirectory& scratch) {
                     // Four bytes of plain text, so the file exists and is opened but is no image.
                     writeFileBytes(scratch / kHostileName, {'n', 'o', 'p', 'e'});
                     return std::vector<std::string>{(scratch / kHostileName).string(), "-o",
                                                     (scratch / "out.gif").string()};
                 }},
        NameCase{"OutputInAMissingDirectory",
                 [](const ScratchDirectory& scratch) {
                     // The directory with the odd name is not created, so the input is fine and
                     // the output has nowhere to go.
                     return std::vector<std::string>{validInput(scratch, "in.png").string(), "-o",
                                                     (scratch / kHostileName / "out.gif").string()};
                 }},
        // The reason quotes both inputs that would share one output.
        NameCase{"BatchInputsSharingAnOutput",
                 [](const ScratchDirectory& scratch) {
                     // Two directories let both inputs have the same file name, and so the same
                     // output name. They are made first because validInput writes into them.
                     std::filesystem::create_directory(scratch / "a");
                     std::filesystem::create_directory(scratch / "b");
                     return std::vector<std::string>{
                         "--batch", validInput(scratch, "a/" + kHostileName + ".png").string(),
                         validInput(scratch, "b/" + kHostileName + ".png").string(), "-o",
                         (scratch / "gifs").string()};
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
