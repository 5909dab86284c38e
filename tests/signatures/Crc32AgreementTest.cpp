/*
 * Compares `crc32` with slower calculations of the same checksum: `referenceCrc32` for buffers in
 * memory, and a bitwise one for files that `inspectContent` reads. The buffers vary in length,
 * starting address and previous checksum, and are also fed in pieces of random size. The file test
 * uses whatever programs the machine has installed, so its coverage differs between machines and
 * it is skipped where none are found.
 */
#include "TestBytes.h"
#include "platform/NativeServices.h"
#include "signatures/ContentSearch.h"
#include "signatures/Crc32.h"
#include "support/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace trelin::signatures {
namespace {

namespace fs = std::filesystem;

// Buffer lengths that cover the short tails, the word and vector widths around them, and
// lengths far beyond any unrolled block of a fast routine.
std::vector<std::size_t> variedLengths(testing::Random& random) {
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 130; ++n) {
        lengths.push_back(n);
    }
    // Each group surrounds a power of two, so that one byte less, the exact size and one byte more
    // are tried for most of them.
    for (const std::size_t n : std::initializer_list<std::size_t>{
             255, 256, 257, 511, 512, 513, 1023, 1024, 1025, 4095, 4096, 4097, 16383, 16384, 65535,
             65536, 65537, 200 * 1024}) {
        lengths.push_back(n);
    }
    for (int i = 0; i < 150; ++i) {
        lengths.push_back(random.below(200 * 1024 + 1));
    }
    return lengths;
}

TEST(FastCrc32, AgreesWithTheTableLoopOnVariedBuffers) {
    testing::Random random(77);
    // The 64 spare bytes leave room for a start of up to 15 after the longest length. Without them
    // `substr` would quietly shorten the buffer, and the length in the failure message would be
    // wrong.
    const std::string pool = testing::randomBytes(random, 200 * 1024 + 64);
    for (const std::size_t length : variedLengths(random)) {
        const std::size_t start = random.below(16); // starts that are not aligned
        const auto bytes = testing::bytesOf(std::string_view(pool).substr(start, length));
        // A previous checksum can be any 32-bit value, so a random one tests continuing without
        // computing a real first part.
        const auto previous = static_cast<std::uint32_t>(random.next());
        ASSERT_EQ(crc32(bytes), referenceCrc32(bytes)) << "length " << length << " start " << start;
        ASSERT_EQ(crc32(bytes, previous), referenceCrc32(bytes, previous))
            << "length " << length << " start " << start << " continuing from " << previous;
    }
}

TEST(FastCrc32, ContinuedInPiecesEqualsTheWholeBuffer) {
    testing::Random random(91);
    for (int round = 0; round < 200; ++round) {
        // A length of 0 is possible: the loop below then does not run, and `running` stays 0, the
        // checksum of no bytes.
        const std::size_t length = random.below(70 * 1024);
        const std::string buffer = testing::randomBytes(random, length);
        const auto whole = referenceCrc32(testing::bytesOf(buffer));

        std::uint32_t running = 0;
        std::size_t at = 0;
        while (at < length) {
            // The + 1 keeps a piece from being empty, which would leave `at` unmoved; the minimum
            // keeps the last piece inside the buffer.
            const std::size_t piece = std::min(length - at, random.below(9000) + 1);
            running = crc32(testing::bytesOf(std::string_view(buffer).substr(at, piece)), running);
            at += piece;
        }
        ASSERT_EQ(running, whole) << "round " << round << " length " << length;
    }
}

// The first regular files of a folder below a length limit, in name order.
std::vector<fs::path> someRegularFiles(const fs::path& folder, std::size_t count,
                                       std::uintmax_t maxLength) {
    std::vector<fs::path> names;
    std::error_code error;
    // With the error code, a folder that cannot be opened ends the loop instead of throwing, and
    // the caller gets an empty list.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        names.push_back(it->path());
    }
    // A directory is listed in no fixed order, so sorting before the count is applied makes the
    // choice repeatable while the folder stays the same.
    std::sort(names.begin(), names.end());
    std::vector<fs::path> chosen;
    for (const auto& path : names) {
        // Looks at the entry itself without following it, so symbolic links are passed over even
        // when they lead to regular files.
        const auto status = fs::symlink_status(path, error);
        if (error || !fs::is_regular_file(status)) {
            continue;
        }
        const auto length = fs::file_size(path, error);
        if (error || length > maxLength) {
            continue;
        }
        chosen.push_back(path);
        if (chosen.size() == count) {
            break;
        }
    }
    return chosen;
}

TEST(FastCrc32, ChecksumsOfInstalledProgramsMatchAnIndependentBitwiseCrc) {
    platform::NativeFileSystem files;
#ifdef _WIN32
    const fs::path installed = "C:\\Windows\\System32";
#else
    const fs::path installed = "/usr/bin";
#endif
    // At most 300 files of up to 512 KiB (524288 bytes) each.
    const auto programs = someRegularFiles(installed, 300, std::uintmax_t{512} << 10);
    if (programs.empty()) {
        GTEST_SKIP() << "no regular files in " << installed;
    }
    std::size_t bytesChecked = 0;
    for (const auto& program : programs) {
        // The total is tested before a file is read, so it can pass 16 MiB by the last file taken.
        if (bytesChecked > (std::size_t{16} << 20)) {
            break; // enough, whatever the programs installed here weigh
        }
        std::string content;
        try {
            content = trelin::testing::readFileBytes(program.string());
        } catch (const std::runtime_error&) {
            continue; // unreadable
        }
        bytesChecked += content.size();
        const auto expected =
            content.empty() ? std::nullopt
                            : std::optional<std::int32_t>(asSigned(testing::bitwiseCrc32(content)));
        const auto names = inspectContent(files, program.string());
        EXPECT_EQ(names ? names->checksum : std::nullopt, expected) << program;
    }
}

} // namespace
} // namespace trelin::signatures
