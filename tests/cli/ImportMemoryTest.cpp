// Importers hold memory in proportion to the data they actually decoded,
// not to the size a header claims: a 69-byte PNG, a few hundred bytes of
// JPEG or a 35-byte GIF claiming 16384 x 16384 pixels fail as bad input, fast, in a child
// process with a small address-space limit and little growth of its peak
// resident memory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "AddressSanitizer.hpp"
#include "PictureImporter.hpp"

namespace {

constexpr std::uint64_t kDefaultPixelBudget = std::uint64_t{1} << 28;
#ifdef GIFEXPORT_TEST_UNDER_ASAN
// AddressSanitizer writes the shadow of every block it hands out: an eighth
// of libjpeg's whole-image reservation for a progressive file.
constexpr long kMaxResidentGrowthKilobytes = 192 * 1024;
#else
constexpr long kMaxResidentGrowthKilobytes = 64 * 1024;
#endif

enum class ImportResult : int { Decoded, Refused, OutOfMemory };

struct ChildReport {
    ImportResult result = ImportResult::OutOfMemory;
    int exitStatus = 0;
    long residentGrowthKilobytes = 0;
    char reason[256] = "";
};

std::vector<std::uint8_t> corpusFile(const std::string& name) {
    std::ifstream file(std::filesystem::path(PICTURE_CORPUS_DIR) / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

long peakResidentKilobytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

#ifndef GIFEXPORT_TEST_UNDER_ASAN
// Room beyond what the child has mapped when it starts; the hostile inputs
// claim 512 MiB to 1 GiB of pixels.
constexpr std::uint64_t kAddressSpaceHeadroom = std::uint64_t{256} << 20;

std::uint64_t mappedBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (statm != nullptr) {
        if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    return std::uint64_t{pages} * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}
#endif

void limitAddressSpace() {
#ifndef GIFEXPORT_TEST_UNDER_ASAN
    // AddressSanitizer reserves terabytes of shadow memory up front; there
    // the resident-memory check alone applies.
    const rlim_t limit = mappedBytes() + kAddressSpaceHeadroom;
    const rlimit addressSpace{limit, limit};
    ::setrlimit(RLIMIT_AS, &addressSpace);
#endif
}

ChildReport importInChild(const std::vector<std::uint8_t>& bytes, bool boundedAddressSpace) {
    ChildReport report;
    if (boundedAddressSpace) limitAddressSpace();
    const long residentBefore = peakResidentKilobytes();
    try {
        cli::Outcome<cli::Picture> picture = cli::importPictureBytes(bytes, kDefaultPixelBudget);
        report.result = picture.ok() ? ImportResult::Decoded : ImportResult::Refused;
        if (!picture.ok()) {
            report.exitStatus = picture.failure().exitStatus;
            std::snprintf(report.reason, sizeof report.reason, "%s",
                          picture.failure().reason.c_str());
        }
    } catch (const std::bad_alloc&) {
        report.result = ImportResult::OutOfMemory;
    }
    report.residentGrowthKilobytes = peakResidentKilobytes() - residentBefore;
    return report;
}

// Runs the import in a child process, so that its limit and its peak
// memory are its own.
ChildReport importInChildProcess(const std::vector<std::uint8_t>& bytes, bool boundedAddressSpace) {
    int channel[2];
    if (::pipe(channel) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const ChildReport report = importInChild(bytes, boundedAddressSpace);
        const bool written = ::write(channel[1], &report, sizeof report) == sizeof report;
        ::_exit(written ? 0 : 1);
    }
    ::close(channel[1]);
    ChildReport report;
    const bool received = ::read(channel[0], &report, sizeof report) == sizeof report;
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!received) report.result = ImportResult::OutOfMemory;
    return report;
}

struct MemoryCase {
    const char* file;
    ImportResult expected;
    // libjpeg itself reserves a coefficient array for the whole claimed
    // image of a progressive file (touched only as scans arrive), so there
    // only resident memory is checked.
    bool boundedAddressSpace = true;
};

void PrintTo(const MemoryCase& testCase, std::ostream* out) {
    *out << testCase.file;
}

class ImportMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(ImportMemory, GrowsWithTheDataDecoded) {
    const std::vector<std::uint8_t> bytes = corpusFile(GetParam().file);
    ASSERT_FALSE(bytes.empty()) << GetParam().file;
    const ChildReport report = importInChildProcess(bytes, GetParam().boundedAddressSpace);
    EXPECT_EQ(report.result, GetParam().expected) << report.reason;
    if (GetParam().expected == ImportResult::Refused) {
        EXPECT_EQ(report.exitStatus, 2) << report.reason;
        EXPECT_EQ(std::strstr(report.reason, "emory"), nullptr) << report.reason;
    }
    EXPECT_LT(report.residentGrowthKilobytes, kMaxResidentGrowthKilobytes);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ImportMemory,
    ::testing::Values(MemoryCase{"huge-claim-rgb.png", ImportResult::Refused},
                      MemoryCase{"huge-claim-rgba.png", ImportResult::Refused},
                      MemoryCase{"huge-claim-interlaced.png", ImportResult::Refused},
                      MemoryCase{"huge-claim-baseline.jpg", ImportResult::Refused},
                      MemoryCase{"huge-claim-progressive.jpg", ImportResult::Refused, false},
                      MemoryCase{"huge-claim.gif", ImportResult::Refused},
                      // Whole images of each kind still decode under the limit.
                      MemoryCase{"rgba.png", ImportResult::Decoded},
                      MemoryCase{"palette-trns-interlaced.png", ImportResult::Decoded},
                      MemoryCase{"still.jpg", ImportResult::Decoded},
                      MemoryCase{"progressive-gray.jpg", ImportResult::Decoded},
                      MemoryCase{"animated.gif", ImportResult::Decoded}),
    [](const auto& info) {
        std::string name = info.param.file;
        for (char& character : name) {
            if (!std::isalnum(static_cast<unsigned char>(character))) character = '_';
        }
        return name;
    });

}  // namespace
