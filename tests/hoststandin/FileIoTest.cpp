/*
 * Checks replacing a file as a whole, and reading and writing descriptors to the end, against real
 * files, pipes and a full device. A replacement is created beside its destination, filled through
 * its descriptor with writeAll, and then committed or dropped; the directory listing shows what
 * remains. The read and write tests look at the outcome or error number returned, at the bytes
 * moved, and at how often a stop request is asked. Each file test works in a temporary directory
 * of its own, so a listing holds nothing but what that test made.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AtomicFileReplacement.hpp"
#include "FileIo.hpp"
#include "TemporaryDirectory.hpp"
#include "UniqueFileDescriptor.hpp"

namespace host {
namespace {

// A file that cannot be opened reads as empty text, so compare with text that is not empty.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The order of a directory listing is unspecified, so the result is compared or indexed only where
// a single entry is expected. Hidden names are included, which is how a leftover temporary file
// would show.
std::vector<std::string> entries(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// One way for a replacement to end, with the text the destination must hold afterwards.
struct ReplacementCase {
    const char* name;
    bool committed;
    const char* textAfter;
};

class AtomicFileReplacementTest : public ::testing::TestWithParam<ReplacementCase> {};

TEST_P(AtomicFileReplacementTest, TheFileHoldsTheOldOrTheWholeNewTextAndNoTemporaryStays) {
    const TemporaryDirectory directory;
    const std::filesystem::path file = directory / "options";
    // The unnamed stream closes at the end of this statement, so the old text is in the file
    // before the replacement starts.
    std::ofstream(file) << "old";
    {
        // The inner block destroys the replacement before the final checks. In the abandoned case
        // that destruction alone has to remove the temporary file.
        std::optional<AtomicFileReplacement> replacement =
            AtomicFileReplacement::create(file, 0600);
        ASSERT_TRUE(replacement.has_value()) << std::strerror(errno);
        const std::string text = "new text";
        ASSERT_EQ(writeAll(replacement->fileDescriptor(), text.data(), text.size()), 0);
        // Until the commit the new text lies only in the temporary file.
        EXPECT_EQ(fileText(file), "old");
        if (GetParam().committed) {
            EXPECT_EQ(replacement->commit(), AtomicFileReplacement::CommitStep::Done);
        }
    }
    EXPECT_EQ(fileText(file), GetParam().textAfter);
    EXPECT_EQ(entries(directory.path()), std::vector<std::string>{"options"});
}

INSTANTIATE_TEST_SUITE_P(Outcomes, AtomicFileReplacementTest,
                         ::testing::Values(ReplacementCase{"Committed", true, "new text"},
                                           ReplacementCase{"Abandoned", false, "old"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The parameter is the length of the destination's name in bytes.
class LongDestinationNameTest : public ::testing::TestWithParam<std::size_t> {};

// The temporary file sits beside the destination, so the rename stays within
// one directory, however long the destination's name is.
TEST_P(LongDestinationNameTest, TheTemporaryNameFitsBesideTheDestination) {
    const TemporaryDirectory directory;
    const std::filesystem::path file = directory / std::string(GetParam(), 'n');
    std::optional<AtomicFileReplacement> replacement = AtomicFileReplacement::create(file, 0600);
    ASSERT_TRUE(replacement.has_value()) << std::strerror(errno);
    // The destination does not exist yet, so the one entry is the temporary file; its leading dot
    // hides it from plain listings.
    ASSERT_EQ(entries(directory.path()).size(), 1u);
    EXPECT_EQ(entries(directory.path()).front().front(), '.');
    const std::string text = "new text";
    ASSERT_EQ(writeAll(replacement->fileDescriptor(), text.data(), text.size()), 0);
    EXPECT_EQ(replacement->commit(), AtomicFileReplacement::CommitStep::Done);
    EXPECT_EQ(fileText(file), text);
    EXPECT_EQ(entries(directory.path()), std::vector<std::string>{file.filename().string()});
}

// 255 bytes is the usual limit for one file name on Linux. Names close to it leave no room for an
// added suffix, so the temporary name has to shorten them.
INSTANTIATE_TEST_SUITE_P(NameLengths, LongDestinationNameTest,
                         ::testing::Values(std::size_t{1}, std::size_t{231}, std::size_t{240},
                                           std::size_t{254}, std::size_t{255}),
                         ::testing::PrintToStringParamName());

class ShortenedUtf8NameTest : public ::testing::TestWithParam<const char*> {};

// A prefix of one or two bytes puts the cut on either half of a character.
TEST_P(ShortenedUtf8NameTest, KeepsWholeCharacters) {
    const TemporaryDirectory directory;
    const std::string prefix = GetParam();
    // Appends two-byte characters up to the limit: the prefix "x" gives 1 + 127 * 2 = 255 bytes
    // and "xy" gives 2 + 126 * 2 = 254.
    std::string name = prefix;
    while (name.size() + 2 <= 255) name += "\xC3\xA9";
    std::optional<AtomicFileReplacement> replacement =
        AtomicFileReplacement::create(directory / name, 0600);
    ASSERT_TRUE(replacement.has_value()) << std::strerror(errno);
    const std::string temporary = entries(directory.path()).front();
    // The search starts at 1 to pass the leading dot. What stands before the next dot is the part
    // kept from the destination's name, which has no dot itself.
    const std::size_t nameEnd = temporary.find('.', 1);
    ASSERT_NE(nameEnd, std::string::npos);
    const std::string kept = temporary.substr(1, nameEnd - 1);
    EXPECT_EQ(name.compare(0, kept.size(), kept), 0);
    // Past the prefix each character takes two bytes, so an odd remainder means that half a
    // character was kept.
    EXPECT_EQ((kept.size() - prefix.size()) % 2, 0u) << "a character was cut in two";
}

INSTANTIATE_TEST_SUITE_P(Prefixes, ShortenedUtf8NameTest, ::testing::Values("x", "xy"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

TEST(AtomicFileReplacement, ADirectoryThatCannotBeWrittenGivesItsError) {
    const TemporaryDirectory directory;
    // Cleared first, so that the value checked below was set by the call to create.
    errno = 0;
    EXPECT_FALSE(AtomicFileReplacement::create(directory / "missing" / "file", 0600).has_value());
    EXPECT_EQ(errno, ENOENT);
}

// A file of fileSize bytes read under a limit of maxBytes, and the outcome expected.
struct ReadCase {
    const char* name;
    std::size_t fileSize;
    std::uint64_t maxBytes;
    ReadOutcome outcome;
};

class ReadAllTest : public ::testing::TestWithParam<ReadCase> {};

// Sizes around the reader's 1 MiB chunks.
TEST_P(ReadAllTest, ReadsTheWholeFileWithinTheLimit) {
    const TemporaryDirectory directory;
    std::vector<std::uint8_t> written(GetParam().fileSize);
    for (std::size_t index = 0; index < written.size(); ++index) {
        // The second term keeps the chunks apart. Without it the pattern would repeat every 256
        // bytes and all 1 MiB chunks would be equal; with it the byte at 1 MiB is 1048576 / 251 =
        // 4177, or 81 modulo 256, where byte 0 is 0. A chunk that is repeated or out of place
        // therefore fails the comparison.
        written[index] = static_cast<std::uint8_t>(index * 7 + index / 251);
    }
    std::ofstream(directory / "input", std::ios::binary)
        .write(reinterpret_cast<const char*>(written.data()),
               static_cast<std::streamsize>(written.size()));
    const UniqueFileDescriptor file(::open((directory / "input").c_str(), O_RDONLY));
    ASSERT_TRUE(file.isOpen());

    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(readAll(file.get(), GetParam().maxBytes, bytes), GetParam().outcome);
    // When the file is too large only the outcome is checked; the content of the vector is left
    // open.
    if (GetParam().outcome == ReadOutcome::Complete) {
        EXPECT_EQ(bytes, written);
    }
}

constexpr std::size_t kMiB = 1 << 20;
// OneChunk has a file exactly as large as the limit: reaching the limit is still Complete, only
// passing it is TooLarge.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ReadAllTest,
    ::testing::Values(ReadCase{"Empty", 0, kMiB, ReadOutcome::Complete},
                      ReadCase{"OneChunk", kMiB, kMiB, ReadOutcome::Complete},
                      ReadCase{"SeveralChunks", 2 * kMiB + 17, 3 * kMiB, ReadOutcome::Complete},
                      ReadCase{"BeyondTheLimit", 2 * kMiB + 17, kMiB, ReadOutcome::TooLarge}),
    [](const auto& info) { return std::string(info.param.name); });

// A pipe whose writer stays open without writing: only the stop request
// ends the wait.
TEST(ReadAll, AStopRequestEndsAWaitForAPipeThatGivesNothing) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const UniqueFileDescriptor reading(ends[0]);
    const UniqueFileDescriptor writing(ends[1]);
    // Static, so that the lambda reaches it without a capture. It is set to 0 again because a
    // static keeps its value when the test is repeated in one process.
    static std::atomic<int> questions{0};
    questions = 0;
    const StopRequest stopOnThirdQuestion = [] { return ++questions >= 3; };

    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(readAll(reading.get(), kMiB, bytes, stopOnThirdQuestion), ReadOutcome::Stopped);
    // Exactly three: once the answer is yes, the reader does not ask again.
    EXPECT_EQ(questions, 3);
}

// A vector reserved for the whole file is filled in place: the read at the
// end of the file does not double it.
TEST(ReadAll, AFileFillsTheReservedRoomWithoutGrowing) {
    const TemporaryDirectory directory;
    const std::size_t fileSize = 3 * kMiB + 5;
    std::ofstream(directory / "input", std::ios::binary)
        .write(std::string(fileSize, 'x').data(), static_cast<std::streamsize>(fileSize));
    const UniqueFileDescriptor file(::open((directory / "input").c_str(), O_RDONLY));
    ASSERT_TRUE(file.isOpen());

    std::vector<std::uint8_t> bytes;
    // One byte more than the file, so there is still room for the read that finds the end.
    bytes.reserve(fileSize + 1);
    const std::uint8_t* const storage = bytes.data();
    EXPECT_EQ(readAll(file.get(), 4 * kMiB, bytes), ReadOutcome::Complete);
    EXPECT_EQ(bytes.size(), fileSize);
    // The same address and capacity show that the vector was never reallocated.
    EXPECT_EQ(bytes.data(), storage);
    EXPECT_EQ(bytes.capacity(), fileSize + 1);
}

// On Linux every write to /dev/full fails with ENOSPC. writeAll returns the error number itself,
// and 0 when everything was written.
TEST(WriteAll, AFullDeviceGivesItsError) {
    const UniqueFileDescriptor full(::open("/dev/full", O_WRONLY));
    if (!full.isOpen()) GTEST_SKIP() << "no /dev/full";
    const std::string text = "bytes";
    EXPECT_EQ(writeAll(full.get(), text.data(), text.size()), ENOSPC);
}

// A pipe nobody reads fills up: the write waits for room only until the
// stop request, and counts what went in, which is what the pipe holds.
TEST(WriteAll, AStopRequestEndsAWaitForRoomInAFullPipe) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const UniqueFileDescriptor reading(ends[0]);
    const UniqueFileDescriptor writing(ends[1]);
    static std::atomic<int> questions{0};
    questions = 0;
    constexpr int kQuestions = 40;
    const StopRequest stopAfterSomeQuestions = [] { return ++questions >= kQuestions; };
    // Far more than a pipe holds by default on Linux, 64 KiB, so the write has to wait for room.
    const std::vector<std::uint8_t> bytes(kMiB, 'x');

    std::size_t written = 0;
    EXPECT_EQ(writeAll(writing.get(), bytes.data(), bytes.size(), stopAfterSomeQuestions, &written),
              ECANCELED);
    EXPECT_EQ(questions, kQuestions);
    // FIONREAD gives the bytes waiting in the pipe. Nothing has been read from it, so that is all
    // that ever went in.
    int queued = 0;
    ASSERT_EQ(::ioctl(reading.get(), FIONREAD, &queued), 0);
    EXPECT_GT(written, 0u);
    EXPECT_EQ(written, static_cast<std::size_t>(queued));
}

}  // namespace
}  // namespace host
