/*
 * Compares what a scan reported with what the test tree was built to contain, and gives failure
 * messages a readable form of odd or very long paths. The comparison covers the status line,
 * counts, unreadable entries and detections, then which files were opened and how much was read of
 * them. A last helper clears a test's tree unless the test has failed.
 */
#include "HostileChecks.h"

#include "archives/FirstLook.h"
#include "support/Joined.h"

#include <gtest/gtest.h>
#include <set>

namespace trelin::hostile {

using trelin::testing::joined;

std::string completeStatus(std::size_t found) {
    return found == 0 ? std::string("Pemeriksaan selesai, tak ada virus ditemukan.")
                      : "Pemeriksaan selesai, " + std::to_string(found) + " virus ditemukan.";
}

std::string shown(std::string_view path) {
    constexpr std::size_t Ends = 120;
    std::string text;
    const auto append = [&](std::string_view part) {
        for (const char c : part) {
            const auto byte = static_cast<unsigned char>(c);
            // Printable ASCII stays as it is; any other byte becomes \x and two hex digits, so a
            // newline shows as \x0a and can't break up the message.
            if (byte >= 0x20 && byte < 0x7f) {
                text.push_back(c);
            } else {
                static constexpr char Digits[] = "0123456789abcdef";
                text += "\\x";
                text.push_back(Digits[byte >> 4]);
                text.push_back(Digits[byte & 15]);
            }
        }
    };
    // Up to 240 bytes are shown whole. A path of 241 gives its first 120, "...(241 bytes)..." and
    // its last 120.
    if (path.size() <= 2 * Ends) {
        append(path);
    } else {
        append(path.substr(0, Ends));
        text += "...(" + std::to_string(path.size()) + " bytes)...";
        append(path.substr(path.size() - Ends));
    }
    return text;
}

void expectCompleteScan(const ScanOutcome& outcome, const Expectation& expected) {
    std::string status = completeStatus(expected.detections.size());
    if (!expected.unreadable.empty()) {
        status += joined(" ", std::to_string(expected.unreadable.size()), " tidak dapat dibaca.");
    }
    EXPECT_EQ(outcome.status, status);
    EXPECT_EQ(outcome.unreadable,
              std::vector<std::string>(expected.unreadable.begin(), expected.unreadable.end()));
    EXPECT_EQ(outcome.total, std::to_string(expected.entries)) << "counting pass";
    EXPECT_EQ(outcome.examined, std::to_string(expected.entries)) << "scanning pass";
    EXPECT_EQ(outcome.found, std::to_string(expected.detections.size()));

    const auto wanted = expected.detectedPaths();
    EXPECT_EQ(outcome.rows.size(), wanted.size());
    for (const auto& path : wanted) {
        // Binary search needs both lists sorted by path. Looking in both directions names each
        // missed and each wrongly reported file.
        EXPECT_TRUE(std::binary_search(outcome.rows.begin(), outcome.rows.end(), path))
            << "not detected: " << shown(path);
    }
    for (const auto& path : outcome.rows) {
        EXPECT_TRUE(std::binary_search(wanted.begin(), wanted.end(), path))
            << "detected but clean: " << shown(path);
    }
    // Names are matched by position, so comparing them makes sense only once the paths agree.
    if (outcome.rows == wanted) {
        EXPECT_EQ(outcome.rowNames, expected.detectedNames());
    }

    std::set<std::string> seen;
    for (const auto& path : outcome.opened) {
        EXPECT_TRUE(expected.regular.contains(path))
            << "opened what is no regular file: " << shown(path);
        EXPECT_TRUE(seen.insert(path).second) << "opened twice: " << shown(path);
    }
    // Only its first bytes are looked at, to tell whether it is an archive: none of these is.
    for (const auto& path : expected.neverRead) {
        const auto read = outcome.bytesRead.find(path);
        EXPECT_TRUE(read == outcome.bytesRead.end() ||
                    read->second <= trelin::archives::FirstLookBytes)
            << "read from a file too large for any detector: " << shown(path);
    }
}

void removeTreeUnlessFailed(const std::string& path) {
    // There is no current test outside a running one; the tree is then removed as after a success.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (test != nullptr && test->result() != nullptr && test->result()->Failed()) {
        return;
    }
    removeTree(path);
}

} // namespace trelin::hostile
