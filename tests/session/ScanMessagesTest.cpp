// The words a scan of several named folders and files puts before its outcome.

#include "session/ScanMessages.h"

#include <gtest/gtest.h>

namespace trelin::session {
namespace {

TEST(ScanMessages, TargetsAreNamedByHowManyFoldersAndFiles) {
    const struct {
        std::size_t folders;
        std::size_t files;
        const char* text;
    } cases[] = {
        {3, 0, "3 folder: "}, {1, 0, "1 folder: "}, {2, 1, "2 folder, 1 file: "},
        {0, 2, "2 file: "},   {0, 0, ""},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(targetsText(entry.folders, entry.files), entry.text)
            << entry.folders << " " << entry.files;
    }
}

} // namespace
} // namespace trelin::session
