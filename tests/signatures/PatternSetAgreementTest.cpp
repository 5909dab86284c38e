#include "TestBytes.h"
#include "signatures/BuiltinTables.h"
#include "signatures/PatternSet.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace trelin::signatures {
namespace {

using testing::bytesOf;
using testing::Random;
using testing::randomBytes;

// The first pattern, in list order, found by searching for each one on its own.
std::optional<std::size_t> searchEachInTurn(const std::vector<std::string>& patterns,
                                            std::string_view content) {
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        if (!content.empty() && content.find(patterns[i]) != std::string_view::npos) {
            return i;
        }
    }
    return std::nullopt;
}

// Whatever matcher the build selected must answer as the plain search does: the multi-pattern
// matcher reports matches by where they end, the table wants the first row that occurs.
TEST(PatternSetAgreement, FirstMatchEqualsSearchingEachPatternInTurn) {
    const auto virusRows = patternsOf(virusSignatures());
    Random random(20261213);
    const std::vector<std::vector<std::string>> lists = {
        virusRows,
        // Patterns that overlap, hold NUL bytes, and contain one another.
        {std::string("\0\0\x01", 3), "abcabc", "bcab", std::string("c\0", 2), "abcabcab"},
        {"zz", "z", "yzz"},
    };
    for (const auto& patterns : lists) {
        const PatternSet set(patterns);
        for (int round = 0; round < 1500; ++round) {
            std::string content =
                randomBytes(random, random.below(3) == 0 ? random.below(40) : random.below(70000));
            for (std::size_t planted = random.below(4); planted > 0 && !content.empty();
                 --planted) {
                const auto& pattern = patterns[random.below(patterns.size())];
                const std::size_t at = random.below(content.size() + 1);
                content.replace(at, std::min(pattern.size(), content.size() - at), pattern);
            }
            EXPECT_EQ(set.firstMatch(bytesOf(content)), searchEachInTurn(patterns, content))
                << "list of " << patterns.size() << ", round " << round << ", " << content.size()
                << " bytes";
            if (HasFailure()) {
                return;
            }
        }
    }
}

} // namespace
} // namespace trelin::signatures
