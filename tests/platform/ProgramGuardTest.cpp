// A program's main ends on any exception with one line on stderr and exit code 2, never an abort.

#include "platform/ProgramGuard.h"

#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>
#include <string>

namespace {

// What the guarded body returned and what it wrote as errors.
struct Guarded {
    // No case expects -1, so a result that was not filled in cannot pass.
    int code = -1;
    std::string errors;
};

Guarded guard(const std::function<int()>& body) {
    std::FILE* errors = std::tmpfile();
    // EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_NE(errors, nullptr);
    Guarded result;
    result.code = trelin::platform::runGuarded("trelin-scan", body, errors);
    // C requires a repositioning call between writing and reading one stream, and the reading has
    // to start at the first byte.
    std::rewind(errors);
    char buffer[512];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, errors)) > 0) {
        result.errors.append(buffer, got);
    }
    std::fclose(errors);
    return result;
}

TEST(ProgramGuard, AnyExceptionIsOneEscapedLineAndExitCodeTwo) {
    struct Case {
        const char* what;
        std::function<int()> body;
        int code;
        std::string errors;
    };
    // The newline and ESC of the text come out as the characters \x0A and \x1B and the backslash
    // is doubled, so the one real newline is the final one. The 3 of the normal end shows that the
    // body's own code passes through.
    const Case cases[] = {
        {"a normal end", [] { return 3; }, 3, ""},
        {"an exception whose text holds a newline, ESC and a backslash",
         []() -> int { throw std::runtime_error("stoul\n\x1b[2J\\"); }, 2,
         "trelin-scan: kesalahan tak terduga: stoul\\x0A\\x1B[2J\\\\\n"},
        {"memory running out", []() -> int { throw std::bad_alloc(); }, 2,
         "trelin-scan: kesalahan tak terduga: std::bad_alloc\n"},
        {"something that is no std::exception", []() -> int { throw 42; }, 2,
         "trelin-scan: kesalahan tak terduga: (bukan std::exception)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = guard(c.body);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.errors, c.errors);
    }
}

} // namespace
