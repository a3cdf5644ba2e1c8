/*
 * Checks that option values written under a configuration path survive in a text file of sections
 * and "name = integer" lines, and that writing them disturbs nothing else in it. Each test gets
 * its own HostEnvironment, whose host directory holds the file. One group of tests calls
 * PersistedOptions directly, for merging, permissions, malformed text, foreign lines and
 * concurrent writers. The other goes through FilterOptionStore, which hands its written values
 * over when it is destroyed, and then reads the same file back through PersistedOptions. Tests
 * that expect reports capture stderr around the calls and must collect it before they end.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FilterOptionStore.hpp"
#include "PersistedOptions.hpp"
#include "TestEnvironment.hpp"

namespace {

constexpr const char* kGifPath = "Zidora.Common/Filter/Graphic/Export/GIF";
constexpr const char* kOtherPath = "Zidora.Common/Filter/Graphic/Export/PNG";

// A file that cannot be opened yields an empty text rather than an error, so callers cannot tell a
// missing file from an empty one.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream stream(path);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// The mask drops the file type bits and keeps the permission, set-id and sticky bits, so a plain
// owner-only file compares equal to 0600. If stat fails, the failure is recorded and the zeroed
// status gives 0, which then fails the caller's comparison as well.
mode_t permissionsOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

class PersistedOptionsTest : public testing::Test {
protected:
    // Must stay declared before the options: members are initialised in declaration order, and
    // defaultFile() has to be asked once the test's environment exists.
    HostEnvironment environment;
    host::PersistedOptions options{host::PersistedOptions::defaultFile()};
};

TEST_F(PersistedOptionsTest, LivesInTheHostsConfigurationDirectory) {
    EXPECT_EQ(options.file(), environment.hostDirectory() / "filter-options");
}

TEST_F(PersistedOptionsTest, StoredValuesLoadBackPerConfigurationPath) {
    ASSERT_TRUE(options.store(kGifPath, {{"Interlaced", 0}, {"KeepTransparency", 1}}));
    ASSERT_TRUE(options.store(kOtherPath, {{"Compression", -9}}));
    // A later store merges into what is kept.
    ASSERT_TRUE(options.store(kGifPath, {{"KeepTransparency", 0}}));

    // The third store named only KeepTransparency, so Interlaced still has the 0 from the first
    // store while KeepTransparency went from 1 to 0.
    EXPECT_EQ(options.load(kGifPath),
              (host::PersistedOptions::Values{{"Interlaced", 0}, {"KeepTransparency", 0}}));
    EXPECT_EQ(options.load(kOtherPath), (host::PersistedOptions::Values{{"Compression", -9}}));
    EXPECT_TRUE(options.load("Zidora.Common/Nothing").empty());
}

TEST_F(PersistedOptionsTest, MissingFileLoadsEmpty) {
    EXPECT_TRUE(options.load(kGifPath).empty());
}

TEST_F(PersistedOptionsTest, FileAndDirectoryAreForTheOwnerOnly) {
    std::filesystem::create_directories(environment.hostDirectory());
    std::ofstream(options.file()) << "[" << kGifPath << "]\nInterlaced = 1\n";
    ::chmod(options.file().c_str(), 0644);
    // Removing the directory again means the store below has to create both it and the file, so
    // the modes checked are the ones it gives them.
    std::filesystem::remove_all(environment.hostDirectory());

    ASSERT_TRUE(options.store(kGifPath, {{"Interlaced", 1}}));
    EXPECT_EQ(permissionsOf(options.file()), 0600u);
    EXPECT_EQ(permissionsOf(environment.hostDirectory()), 0700u);

    // A file someone made readable is replaced by one that is not.
    ::chmod(options.file().c_str(), 0644);
    ASSERT_TRUE(options.store(kGifPath, {{"Interlaced", 0}}));
    EXPECT_EQ(permissionsOf(options.file()), 0600u);
}

TEST_F(PersistedOptionsTest, StoreReplacesTheFileInsteadOfRewritingIt) {
    ASSERT_TRUE(options.store(kGifPath, {{"Interlaced", 1}}));
    std::string before = readFile(options.file());
    // A reader that opened the old file keeps reading the old text whole.
    int reader = ::open(options.file().c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);

    ASSERT_TRUE(options.store(kGifPath, {{"Interlaced", 0}, {"KeepTransparency", 0}}));

    // The buffer is 64 bytes longer than the old text, so that text appended to the opened file
    // would be read too and make the comparison fail. Had the file been truncated and rewritten in
    // place, this descriptor would show the new values.
    std::string seen(before.size() + 64, '\0');
    ssize_t count = ::pread(reader, seen.data(), seen.size(), 0);
    ::close(reader);
    ASSERT_GE(count, 0);
    seen.resize(static_cast<std::size_t>(count));
    EXPECT_EQ(seen, before);
    EXPECT_NE(readFile(options.file()), before);
    // Nothing but the file and its lock is left in the directory.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(environment.hostDirectory())) {
        names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives its entries in no particular order, so the names are sorted
    // before they are compared with a fixed list.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"filter-options", "filter-options.lock"}));
}

// Each name would change meaning when read back: "a = b" stored as 1 would become the line "a = b
// = 1", a "]" inside a path would end the section header early, and a leading "#" would turn the
// value into a comment. The refusal has to come before the file is created.
TEST_F(PersistedOptionsTest, NamesTheTextCannotHoldAreRefused) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(options.store(kGifPath, {{"a = b", 1}}));
    EXPECT_FALSE(options.store("path]", {{"Interlaced", 1}}));
    EXPECT_FALSE(options.store(kGifPath, {{"#Interlaced", 1}}));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(std::filesystem::exists(options.file()));
}

class MalformedOptionsTest : public testing::TestWithParam<const char*> {
protected:
    HostEnvironment environment;
    host::PersistedOptions options{host::PersistedOptions::defaultFile()};
};

// The fault is met by two loads and by a separate FilterOptionStore, yet may be reported a single
// time, so remembering the report cannot be left to one object.
TEST_P(MalformedOptionsTest, ReadsAsEmptyIsReportedOnceAndTakesTheNextStore) {
    std::filesystem::create_directories(environment.hostDirectory());
    std::ofstream(options.file()) << GetParam();

    testing::internal::CaptureStderr();
    EXPECT_TRUE(options.load(kGifPath).empty());
    EXPECT_TRUE(options.load(kGifPath).empty());
    {
        host::FilterOptionStore store(kGifPath, nullptr);
        // None of the malformed texts contains 42, so getting it back shows that the default was
        // used and no part of the file.
        EXPECT_EQ(store.readInteger("Interlaced", 42), 42);
    }
    std::string reported = testing::internal::GetCapturedStderr();
    std::size_t first = reported.find("malformed");
    EXPECT_NE(first, std::string::npos) << reported;
    // Searching on from just after the first match proves there is no second one. If the first
    // search found nothing, npos + 1 wraps to 0 and this search covers the whole text again, so
    // only the check above fails.
    EXPECT_EQ(reported.find("malformed", first + 1), std::string::npos) << reported;

    ASSERT_TRUE(options.store(kGifPath, {{"Interlaced", 1}}));
    // A bad line under "[x]" is not the store's to change and is still in the file, so this load
    // has to find the new value and also stay silent about a fault already reported.
    testing::internal::CaptureStderr();
    EXPECT_EQ(options.load(kGifPath), (host::PersistedOptions::Values{{"Interlaced", 1}}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The texts cover a line without "=", a header without "]", a word as value, a missing name, a
// number above the 32-bit maximum of 2147483647 and a fraction. Those under "[x]" show that a
// fault is reported even when another section is being loaded.
INSTANTIATE_TEST_SUITE_P(
    Texts, MalformedOptionsTest,
    testing::Values("garbage\n", "[Zidora.Common/Filter/Graphic/Export/GIF\nInterlaced = 1\n",
                    "[Zidora.Common/Filter/Graphic/Export/GIF]\nInterlaced = one\n",
                    "[Zidora.Common/Filter/Graphic/Export/GIF]\n = 1\n",
                    "[x]\nInterlaced = 99999999999\n", "[x]\nInterlaced = 1.5\n",
                    "[x]\nInterlaced\n"));

// One rewrite: the name labels the test, "before" is the file's text, and "after" is the exact
// text expected once Interlaced = 1 and KeepTransparency = 0 have been stored.
struct KeptText {
    const char* name;
    const char* before;
    const char* after;
};

class ForeignLinesTest : public testing::TestWithParam<KeptText> {
protected:
    HostEnvironment environment;
    host::PersistedOptions options{host::PersistedOptions::defaultFile()};
};

// What the program does not own, readable or not, stays byte for byte;
// only the lines of the values it keeps change.
TEST_P(ForeignLinesTest, StayAsTheyWereWhenTheFileIsRewritten) {
    std::filesystem::create_directories(environment.hostDirectory());
    std::ofstream(options.file()) << GetParam().before;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(options.store(kGifPath, {{"Interlaced", 1}, {"KeepTransparency", 0}}));
    testing::internal::GetCapturedStderr();

    EXPECT_EQ(readFile(options.file()), GetParam().after);
    host::PersistedOptions::Values kept = options.load(kGifPath);
    // One case has "Future = 7" in the program's own section. Such a key is loaded like the others
    // although this store never wrote it; in the remaining cases the erase does nothing.
    kept.erase("Future");
    EXPECT_EQ(kept, (host::PersistedOptions::Values{{"Interlaced", 1}, {"KeepTransparency", 0}}));
}

// Existing keys change where they stand, and missing ones go to the end of the own section:
// "Interlaced=0" becomes "Interlaced = 1" above "Future = 7", and KeepTransparency follows before
// the blank line. With the section given twice, the missing key goes into the last one. Without
// such a section, one is appended after a blank line, and a last line lacking its newline, like "#
// note", gets one first.
INSTANTIATE_TEST_SUITE_P(
    Texts, ForeignLinesTest,
    testing::Values(
        KeptText{
            "NoFileYet", "",
            "# Filter options kept by gifexport.\n\n"
            "[Zidora.Common/Filter/Graphic/Export/GIF]\nInterlaced = 1\nKeepTransparency = 0\n"},
        KeptText{
            "NotAnIntegerInAnotherSection", "[Other]\nBar = banana\n  Baz=2 ; odd\n",
            "[Other]\nBar = banana\n  Baz=2 ; odd\n\n"
            "[Zidora.Common/Filter/Graphic/Export/GIF]\nInterlaced = 1\nKeepTransparency = 0\n"},
        KeptText{
            "UnreadableLinesAndSections", "garbage line\n[Broken\nz = 3\n# note",
            "garbage line\n[Broken\nz = 3\n# note\n\n"
            "[Zidora.Common/Filter/Graphic/Export/GIF]\nInterlaced = 1\nKeepTransparency = 0\n"},
        KeptText{"OwnSectionAmongOthers",
                 "# mine\n[A]\nx = 1\n\n[Zidora.Common/Filter/Graphic/Export/GIF]\n; kept\n"
                 "Interlaced=0\nFuture = 7\n\n[B]\ny = 2\n",
                 "# mine\n[A]\nx = 1\n\n[Zidora.Common/Filter/Graphic/Export/GIF]\n; kept\n"
                 "Interlaced = 1\nFuture = 7\nKeepTransparency = 0\n\n[B]\ny = 2\n"},
        // A key given twice is rewritten everywhere, so no stale copy wins.
        KeptText{
            "OwnSectionTwice",
            "[Zidora.Common/Filter/Graphic/Export/GIF]\nInterlaced = 0\n[A]\nx = 1\n"
            "[Zidora.Common/Filter/Graphic/Export/GIF]\nInterlaced = 0\n",
            "[Zidora.Common/Filter/Graphic/Export/GIF]\nInterlaced = 1\n[A]\nx = 1\n"
            "[Zidora.Common/Filter/Graphic/Export/GIF]\nInterlaced = 1\nKeepTransparency = 0\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PersistedOptionsTest, AnotherSectionsBadValueHidesNoValueOfOurs) {
    std::filesystem::create_directories(environment.hostDirectory());
    std::ofstream(options.file()) << "[Other]\nBar = banana\n[" << kGifPath
                                  << "]\nInterlaced = 1\n";
    testing::internal::CaptureStderr();
    EXPECT_EQ(options.load(kGifPath), (host::PersistedOptions::Values{{"Interlaced", 1}}));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("\"Bar\" is not an integer"),
              std::string::npos);
}

// Six writers store 20 keys each, one key per call, so all 120 survive only if reading, merging
// and replacing the file happen as one step between writers. Values are writer * 100 + i, for
// example 307 for writer 3 and key 7, so none repeats.
TEST_F(PersistedOptionsTest, ConcurrentStoresLoseNoValueAndReadersSeeWholeFiles) {
    constexpr int kWriters = 6;
    constexpr int kStoresEach = 20;
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int writer = 0; writer < kWriters; ++writer) {
        threads.emplace_back([this, writer] {
            for (int i = 0; i < kStoresEach; ++i) {
                std::string key = "Writer" + std::to_string(writer) + "Key" + std::to_string(i);
                options.store(kGifPath, {{key, writer * 100 + i}});
            }
        });
        threads.emplace_back([this] {
            for (int i = 0; i < kStoresEach; ++i) options.load(kGifPath);
        });
    }
    for (std::thread& thread : threads) thread.join();

    // A reader that met a half-written file could find a cut line and report it as malformed,
    // which would show up here. The capture begins before the first thread and ends after the last
    // join.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    host::PersistedOptions::Values kept = options.load(kGifPath);
    // The count has to be checked before the lookups: indexing a map adds a missing key with the
    // value 0, which would pass for Writer0Key0.
    EXPECT_EQ(kept.size(), std::size_t(kWriters * kStoresEach));
    for (int writer = 0; writer < kWriters; ++writer) {
        for (int i = 0; i < kStoresEach; ++i) {
            std::string key = "Writer" + std::to_string(writer) + "Key" + std::to_string(i);
            EXPECT_EQ(kept[key], writer * 100 + i) << key;
        }
    }
}

// The option store: filter data first, then what is kept under its path,
// then the default; what it wrote is kept when it ends.
class PersistentOptionStoreTest : public testing::Test {
protected:
    HostEnvironment environment;
    host::PersistedOptions options{host::PersistedOptions::defaultFile()};
};

TEST_F(PersistentOptionStoreTest, WrittenValuesAreKeptWhenTheStoreEnds) {
    {
        host::FilterOptionStore store(kGifPath, nullptr);
        store.writeInteger("Interlaced", 0);
        store.writeInteger("KeepTransparency", 1);
        // Writing only collects the values; the file appears when the store goes out of scope at
        // the end of this block.
        EXPECT_FALSE(std::filesystem::exists(options.file()));
    }
    EXPECT_EQ(options.load(kGifPath),
              (host::PersistedOptions::Values{{"Interlaced", 0}, {"KeepTransparency", 1}}));

    host::FilterOptionStore later(kGifPath, nullptr);
    // Each default is the opposite of the kept value, so a store that fell back to its defaults
    // would fail here.
    EXPECT_EQ(later.readInteger("Interlaced", 1), 0);
    EXPECT_EQ(later.readInteger("KeepTransparency", 0), 1);
    EXPECT_EQ(later.readInteger("Missing", 5), 5);
}

TEST_F(PersistentOptionStoreTest, FilterDataComesBeforeWhatIsKept) {
    ASSERT_TRUE(options.store(kGifPath, {{"Interlaced", 0}}));
    host::FilterData data{{"Interlaced", 1}};

    host::FilterOptionStore store(kGifPath, &data);
    // Both the kept value and the default are 0, so a 1 can come only from the filter data.
    EXPECT_EQ(store.readInteger("Interlaced", 0), 1);
}

TEST_F(PersistentOptionStoreTest, OtherPathsDoNotSeeTheValues) {
    ASSERT_TRUE(options.store(kOtherPath, {{"Interlaced", 1}}));

    host::FilterOptionStore store(kGifPath, nullptr);
    EXPECT_EQ(store.readInteger("Interlaced", 0), 0);
}

TEST_F(PersistentOptionStoreTest, EmptyPathAndUnwrittenStoresKeepNothing) {
    {
        host::FilterOptionStore store("", nullptr);
        store.writeInteger("Interlaced", 0);
    }
    {
        host::FilterOptionStore store(kGifPath, nullptr);
        // Reading a default must not turn it into a kept value, so a store that was only read
        // leaves no file behind.
        EXPECT_EQ(store.readInteger("Interlaced", 1), 1);
    }
    EXPECT_FALSE(std::filesystem::exists(options.file()));
}

TEST_F(PersistentOptionStoreTest, StoresOnManyThreadsKeepEveryValue) {
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // Each thread owns its store, which ends with the lambda, so after the joins every value
        // has been handed over.
        threads.emplace_back([i] {
            host::FilterOptionStore store(kGifPath, nullptr);
            store.readInteger("Interlaced", 0);
            store.writeInteger("Thread" + std::to_string(i), i);
        });
    }
    for (std::thread& thread : threads) thread.join();

    host::PersistedOptions::Values kept = options.load(kGifPath);
    // Exactly eight: the "Interlaced" each thread merely read must not be kept as a ninth.
    ASSERT_EQ(kept.size(), std::size_t(kThreads));
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(kept["Thread" + std::to_string(i)], i);
}

}  // namespace
