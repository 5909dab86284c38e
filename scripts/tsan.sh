#!/usr/bin/env bash
# Builds the engine's tests with ThreadSanitizer and runs them, and the hash list tests: the scan
# reads files on helper threads, a large hash list is loaded on several, and a data race there
# may show only under load. scripts/tsan.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-tsan"}
"$root/scripts/setup.sh"
# The libraries in unity batches: this build exists to run the tests, and builds faster so.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELIN_TSAN=ON \
    -DTRELIN_WERROR=ON -DTRELIN_BUILD_GUI=OFF -DTRELIN_BUILD_BENCHMARKS=OFF \
    -DTRELIN_UNITY_LIBRARIES=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target engine_tests signatures_tests
# Every race is a failure; the second run repeats the tests of the read-ahead and of the
# metadata warm-up, each with threads of its own, under other timings.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
"$build/bin/engine_tests" --gtest_brief=1
"$build/bin/engine_tests" --gtest_brief=1 \
    --gtest_filter='ReadAhead*:EngineReadAhead*:*MetadataWarmUp*' --gtest_repeat=5
# A large hash list is read, sorted and indexed on several threads too.
"$build/bin/signatures_tests" --gtest_brief=1 --gtest_filter='Hash*' --gtest_repeat=2
