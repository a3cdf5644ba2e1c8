// The manual page and the bash completion are made from the option table
// and installed: the page renders without warnings and lists every option,
// the script is valid bash and completes names and values; the usage
// page's help block is what --help prints.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "ProgramRun.hpp"

namespace {

struct ShellResult {
    // Stays -1 when the shell could not be started, and is set to -1 when a signal ended the
    // command, so that neither case passes for an exit status of 0.
    int exitStatus = -1;
    std::string output;
};

// The pipe carries standard output alone, so commands whose messages matter add 2>&1. All output
// is read before pclose, since a command still writing to a full pipe would not end.
ShellResult runShell(const std::string& command) {
    ShellResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        result.output.append(buffer, count);
    }
    const int status = ::pclose(pipe);
    // pclose returns a wait status, not the exit code. WEXITSTATUS means something only after
    // WIFEXITED has said that the command ended by itself.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Single quotes keep spaces and dollar signs from the shell. The path must hold no single quote of
// its own, which would end the quoting.
std::string quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

// A file that cannot be opened reads as an empty string, which a later search for expected text
// then reports.
std::string readText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// One installation shared by the tests of this file.
class InstalledDocumentation : public ::testing::Test {
protected:
    // Runs once for the tests of this fixture and once more for the derived Completion suite,
    // which googletest treats as a suite of its own. Each run assigns all three statics anew.
    static void SetUpTestSuite() {
        scratch_ = new ScratchDirectory;
        const ShellResult install =
            runShell("'" CMAKE_COMMAND "' --install '" PROJECT_BINARY_DIR "' --prefix " +
                     quoted(prefix()) + " 2>&1");
        installLog_ = new std::string(install.output);
        installed_ = install.exitStatus == 0;
    }
    static void TearDownTestSuite() {
        delete scratch_;
        delete installLog_;
    }
    // A fatal failure here keeps the test's body from running, so a failed installation shows its
    // log instead of a string of missing files.
    void SetUp() override { ASSERT_TRUE(installed_) << *installLog_; }

    static std::filesystem::path prefix() { return scratch_->path() / "prefix"; }
    static std::filesystem::path manPage() { return prefix() / "share/man/man1/gifexport.1"; }
    static std::filesystem::path completion() {
        return prefix() / "share/bash-completion/completions/gifexport";
    }

    static std::string helpText() {
        ScratchDirectory scratch;
        return runProgram(scratch.path(), {"--help"}).standardOutput;
    }

    // The words bash offers for the command line, the last word being the
    // one completed.
    static std::vector<std::string> completions(const std::string& words) {
        // Plays the part of bash at a Tab press: it fills COMP_WORDS, points COMP_CWORD at the
        // last word, calls the function and prints its replies one to a line. For "gifexport
        // --disposal b" there are three words, COMP_CWORD is 2 and the reply is "background". The
        // words stand inside a single-quoted script, so they may hold double quotes but no single
        // ones.
        const ShellResult result =
            runShell("bash -c 'source " + completion().string() + "; COMP_WORDS=(" + words +
                     "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _gifexport; "
                     "printf \"%s\\n\" \"${COMPREPLY[@]}\"'");
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = result.output.find('\n', start)) != std::string::npos;
             start = end + 1) {
            // With no replies printf still prints one empty line. Dropping empty lines turns that
            // into the empty list that cases without completions expect.
            if (end > start) lines.push_back(result.output.substr(start, end - start));
        }
        return lines;
    }

    static ScratchDirectory* scratch_;
    static std::string* installLog_;
    static bool installed_;
};

ScratchDirectory* InstalledDocumentation::scratch_ = nullptr;
std::string* InstalledDocumentation::installLog_ = nullptr;
bool InstalledDocumentation::installed_ = false;

// Every "--name" that --help lists: the long name on each line that starts
// with an option two spaces in.
std::vector<std::string> longOptionsIn(const std::string& help) {
    std::vector<std::string> names;
    std::size_t start = 0;
    for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = help.substr(start, end - start);
        // Wrapped help text and headings do not have a dash right after two spaces, so an option
        // mentioned inside them is not counted.
        if (line.rfind("  -", 0) != 0) continue;
        const std::size_t dashes = line.find("--");
        if (dashes == std::string::npos) continue;
        // The name ends at a space or comma: in "  -x, --name VALUE" the dashes are at 6 and the
        // space at 12, which gives the six characters "--name". If neither follows, the length is
        // huge and substr takes the rest of the line.
        names.push_back(line.substr(dashes, line.find_first_of(" ,", dashes) - dashes));
    }
    return names;
}

TEST_F(InstalledDocumentation, ManPageRendersWithoutWarningsAndListsEveryOption) {
    // The order of the redirections matters: standard error goes to the pipe first, then the
    // rendered page is discarded, so the output holds the warnings alone. The other way round both
    // would be discarded.
    const ShellResult warnings = runShell("LC_ALL=C MANWIDTH=80 man --warnings -l " +
                                          quoted(manPage()) + " 2>&1 >/dev/null");
    EXPECT_EQ(warnings.exitStatus, 0);
    EXPECT_EQ(warnings.output, "");
    const ShellResult page = runShell("LC_ALL=C MANWIDTH=80 man -l " + quoted(manPage()) + " 2>&1");
    ASSERT_EQ(page.exitStatus, 0) << page.output;
    EXPECT_NE(page.output.find("GIFEXPORT(1)"), std::string::npos) << page.output;
    EXPECT_NE(page.output.find("gifexport " GIFEXPORT_PROGRAM_VERSION), std::string::npos);
    const std::vector<std::string> options = longOptionsIn(helpText());
    // Without a lower bound, an empty or misread help text would give no names and the loop below
    // would pass without checking anything.
    ASSERT_GT(options.size(), 20u);
    for (const std::string& option : options) {
        EXPECT_NE(page.output.find(option), std::string::npos) << option;
    }
}

TEST_F(InstalledDocumentation, ManPageHasExamplesAndSeeAlso) {
    // The wide page keeps each example command on one line; at 80 columns a wrapped command would
    // not be found as one string.
    const ShellResult page =
        runShell("LC_ALL=C MANWIDTH=200 man -l " + quoted(manPage()) + " 2>&1");
    ASSERT_EQ(page.exitStatus, 0) << page.output;
    // The line ends on both sides match the heading alone on its line, not the same words within a
    // sentence.
    const std::size_t examples = page.output.find("\nEXAMPLES\n");
    const std::size_t seeAlso = page.output.find("\nSEE ALSO\n");
    ASSERT_NE(examples, std::string::npos) << page.output;
    ASSERT_NE(seeAlso, std::string::npos) << page.output;
    EXPECT_LT(examples, seeAlso);
    for (const char* shown : {"gifexport --quality 60 clip.gif -o smaller.gif",
                              "convert in.tiff png:- | gifexport - -o out.gif"}) {
        // Searching from the heading on means that a mention earlier in the page does not count.
        EXPECT_NE(page.output.find(shown, examples), std::string::npos) << shown;
    }
    for (const char* tool : {"gifsicle(1)", "gifski(1)", "ffmpeg(1)"}) {
        EXPECT_NE(page.output.find(tool, seeAlso), std::string::npos) << tool;
    }
}

TEST_F(InstalledDocumentation, CompletionIsValidBash) {
    // With -n bash parses the script without running it, so this finds syntax errors only; the
    // tests below run the function.
    const ShellResult check = runShell("bash -n " + quoted(completion()) + " 2>&1");
    EXPECT_EQ(check.exitStatus, 0) << check.output;
}

TEST_F(InstalledDocumentation, CompletionOffersEveryOptionOfTheHelp) {
    const std::vector<std::string> offered = completions("gifexport --");
    for (const std::string& option : longOptionsIn(helpText())) {
        // Checked in one direction: the completion may offer more than the help lists, but not
        // less.
        EXPECT_NE(std::find(offered.begin(), offered.end(), option), offered.end()) << option;
    }
}

struct CompletionCase {
    const char* name;
    // Shell text placed inside COMP_WORDS=( ), the program's name included. A trailing "" stands
    // for an empty word just begun, which asks for every choice.
    std::string words;
    std::vector<std::string> expected;
};

class Completion : public InstalledDocumentation,
                   public ::testing::WithParamInterface<CompletionCase> {};

TEST_P(Completion, OffersTheExpectedWords) {
    // The lists are compared whole, so the order of the offered words counts and one word too many
    // fails.
    EXPECT_EQ(completions(GetParam().words), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Words, Completion,
    ::testing::Values(
        CompletionCase{"OptionPrefix", "gifexport --inter", {"--interlaced"}},
        CompletionCase{"ShortAndLong", "gifexport -q", {"-q"}},
        CompletionCase{
            "DisposalChoices", "gifexport --disposal \"\"", {"none", "background", "previous"}},
        CompletionCase{"DisposalChoicePrefix", "gifexport --disposal b", {"background"}},
        CompletionCase{"NumbersHaveNoCompletion", "gifexport --colors \"\"", {}},
        CompletionCase{"AfterEndOfOptionsNoOptions", "gifexport -- --inter", {}}),
    [](const ::testing::TestParamInfo<CompletionCase>& info) {
        return std::string(info.param.name);
    });

// The usage page quotes --help between two marker lines.
TEST(UsagePage, HelpBlockIsWhatHelpPrints) {
    const std::string page = readText(PROJECT_SOURCE_DIR "/docs/usage.md");
    // The code fences belong to the markers, so the text between them is the bare help output. Its
    // last line end comes before the closing fence and is compared too.
    const std::string begin = "<!-- gifexport --help -->\n```text\n";
    const std::string end = "```\n<!-- end of gifexport --help -->";
    const std::size_t start = page.find(begin);
    ASSERT_NE(start, std::string::npos) << "no --help block in docs/usage.md";
    const std::size_t stop = page.find(end, start);
    ASSERT_NE(stop, std::string::npos);
    ScratchDirectory scratch;
    const ProgramResult help = runProgram(scratch.path(), {"--help"});
    ASSERT_EQ(help.exitStatus, 0);
    EXPECT_EQ(page.substr(start + begin.size(), stop - start - begin.size()), help.standardOutput);
}

}  // namespace
