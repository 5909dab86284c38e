// Positioned reads of an open file, on both systems: the archive reader's jumps.

#include "platform/NativeServices.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace trelin::platform {
namespace {

// Reads slices of a 5000-byte temporary file through one open handle, at offsets that jump back
// and forth. Each count and the bytes read are compared with the same slice of the string in
// memory.
TEST(ReadAt, ReadsFromAnyOffsetInAnyOrderAndNothingPastTheEnd) {
    std::string content;
    for (int i = 0; i < 5000; ++i) {
        content += static_cast<char>('a' + i % 26);
    }
    testing::TempDir dir;
    NativeFileSystem files;
    const auto file = files.openRegularFile(dir.write("isi.bin", content), LinkPolicy::Refuse);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->readsAtOffsets());

    struct Case {
        std::uint64_t offset;
        std::size_t wanted;
        std::size_t got;
    };
    // At 4990 just 10 of the 100 wanted bytes remain. An offset of 1 << 40 cut to 32 bits would be
    // 0 and wrongly give 10 bytes.
    for (const Case test : {Case{4000, 100, 100}, Case{0, 10, 10}, Case{4990, 100, 10},
                            Case{5000, 10, 0}, Case{1ULL << 40, 10, 0}, Case{17, 1, 1}}) {
        std::vector<std::byte> into(test.wanted);
        const auto got = file->readAt(test.offset, into);
        ASSERT_EQ(got, test.got) << test.offset;
        // substr throws when its start lies past the end, hence the clamp to 5000.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(into.data()), test.got),
                  content.substr(std::min<std::uint64_t>(test.offset, content.size()), test.got))
            << test.offset;
    }
}

} // namespace
} // namespace trelin::platform
