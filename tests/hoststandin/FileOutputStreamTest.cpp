/*
 * Drives an output stream over a plain file descriptor and checks the bytes that arrive, the
 * position it reports and the error it keeps. Small writes stay in a buffer until a flush, so
 * their failures show only there, while a block too large for the buffer meets the device at once.
 * The failing cases use a full device, a pipe without a reader and an invalid descriptor, each
 * with its own error code.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <numeric>
#include <vector>

#include "FileOutputStream.hpp"
#include "UniqueFileDescriptor.hpp"

namespace host {
namespace {

std::vector<std::uint8_t> countingBytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
}

// Reads from the current offset until the end of the file; a read error also ends the loop, and
// what came before it is returned.
std::vector<std::uint8_t> readAll(int descriptor) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[4096];
    ssize_t got;
    while ((got = ::read(descriptor, chunk, sizeof chunk)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

TEST(FileOutputStreamTest, WritesSmallAndLargeBlocksInOrder) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const int descriptor = fileno(file);
    // Small writes fill the buffer; the large block goes past it.
    const auto large = countingBytes(200'000);
    {
        FileOutputStream stream(descriptor);
        stream.setIntegerFormat(kIntegerFormatLittleEndian);
        // In little-endian order the low byte goes first: 01, then 02.
        stream.writeUInt16(0x0201);
        stream.writeBlock(large.data(), large.size());
        // Skips three bytes past the end of what was written; the byte after them makes the gap
        // part of the file, and it reads as zeros. In all that is 2 + 200000 + 3 + 1 = 200006
        // bytes.
        stream.seekRelative(3);
        stream.writeByte(0xEE);
        EXPECT_TRUE(stream.flush());
        EXPECT_EQ(stream.position(), 2 + large.size() + 4);
    }
    // Writing left the shared offset at the end, so it goes back to the start before reading. The
    // descriptor has to outlive the stream for this.
    ASSERT_EQ(::lseek(descriptor, 0, SEEK_SET), 0);
    const auto written = readAll(descriptor);
    std::fclose(file);
    ASSERT_EQ(written.size(), 2 + large.size() + 4);
    EXPECT_EQ(written[0], 0x01);
    EXPECT_EQ(written[1], 0x02);
    EXPECT_TRUE(std::equal(large.begin(), large.end(), written.begin() + 2));
    EXPECT_EQ(written[large.size() + 2], 0);
    EXPECT_EQ(written[large.size() + 4], 0);
    EXPECT_EQ(written.back(), 0xEE);
}

TEST(FileOutputStreamTest, FullDeviceReportsDiskFullAndTheErrorSticks) {
    UniqueFileDescriptor device(::open("/dev/full", O_WRONLY));
    if (!device.isOpen()) GTEST_SKIP() << "no /dev/full";
    FileOutputStream stream(device.get());
    stream.writeByte(1);
    EXPECT_FALSE(stream.flush());
    EXPECT_EQ(stream.error(), kStreamErrorDiskFull);
    // Another write after the failure must neither clear the error nor let a later flush succeed.
    const auto large = countingBytes(100'000);
    stream.writeBlock(large.data(), large.size());
    EXPECT_FALSE(stream.flush());
    EXPECT_EQ(stream.error(), kStreamErrorDiskFull);
}

TEST(FileOutputStreamTest, LargeBlockOnFullDeviceFailsAtOnce) {
    UniqueFileDescriptor device(::open("/dev/full", O_WRONLY));
    if (!device.isOpen()) GTEST_SKIP() << "no /dev/full";
    FileOutputStream stream(device.get());
    const auto large = countingBytes(100'000);
    stream.writeBlock(large.data(), large.size());
    // No flush comes before this check: the block alone must bring out the error.
    EXPECT_EQ(stream.error(), kStreamErrorDiskFull);
}

TEST(FileOutputStreamTest, PipeWithoutReaderReportsBrokenPipe) {
    // The default action of SIGPIPE would end the test program.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    UniqueFileDescriptor readEnd(ends[0]);
    UniqueFileDescriptor writeEnd(ends[1]);
    // Assigning an empty wrapper closes the read end. With no reader left, a write fails with
    // EPIPE, now that the signal is ignored.
    readEnd = UniqueFileDescriptor();
    {
        FileOutputStream stream(writeEnd.get());
        stream.writeUInt32(0x47494638);
        EXPECT_FALSE(stream.flush());
        EXPECT_EQ(stream.error(), kStreamErrorBrokenPipe);
        stream.writeByte(1);
        EXPECT_EQ(stream.error(), kStreamErrorBrokenPipe);
    }
    std::signal(SIGPIPE, previous);
}

TEST(FileOutputStreamTest, ClosedDescriptorReportsWriteFailed) {
    FileOutputStream stream(-1);
    stream.writeByte(1);
    EXPECT_FALSE(stream.flush());
    EXPECT_EQ(stream.error(), kStreamErrorWriteFailed);
}

}  // namespace
}  // namespace host
