#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time:
#   fuzz/run.sh [SECONDS_PER_TARGET] [TARGET...]
# SECONDS_PER_TARGET defaults to $TRELIN_FUZZ_SECONDS, else 60. The build goes to
# $TRELIN_FUZZ_BUILD (default build-fuzz). Each target starts from its seeds in
# fuzz/corpus/<target>/ and keeps what it learns in the build folder; an input that fails is
# written there as crash-*, and the script ends with a failure. Copy such an input into
# fuzz/regressions/<target>/ once it is fixed: the normal test build runs every file there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-${TRELIN_FUZZ_SECONDS:-60}}
shift || true
build=${TRELIN_FUZZ_BUILD:-"$root/build-fuzz"}
targets=("$@")
if ((${#targets[@]} == 0)); then
    targets=(archives database digest_store hash_lists hex_to_text minisign patterns pattern_stream
        quarantine_records scan_records)
fi

# libFuzzer and the sanitizers' runtimes come with Debian's clang.
"$root/scripts/setup.sh" clang-14 libclang-rt-14-dev
compiler=$(command -v clang++-14 || true)
if [[ -z $compiler ]]; then
    echo "fuzz/run.sh: clang++-14 is missing after the install" >&2
    exit 2
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$compiler" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELIN_FUZZ=ON -DTRELIN_BUILD_TESTS=OFF \
    -DTRELIN_BUILD_GUI=OFF -DTRELIN_BUILD_BENCHMARKS=OFF -DTRELIN_WERROR=ON \
    -DTRELIN_UNITY_LIBRARIES=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]/#/fuzz_}"

# The database target rewrites a file for every input: a memory file system keeps it fast.
if [[ -z ${TMPDIR:-} && -d /dev/shm && -w /dev/shm ]]; then
    export TMPDIR=/dev/shm
fi

# One fuzzer per core at a time: the targets are independent, and CI has few cores.
run_target() {
    local target=$1
    local corpus="$build/corpus/$target"
    local artifacts="$build/artifacts/$target"
    mkdir -p "$corpus" "$artifacts"
    # The seeds are read, never written: new inputs go to the build folder's corpus.
    "$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=4096 -print_final_stats=1 -artifact_prefix="$artifacts/" \
        "$corpus" "$root/fuzz/corpus/$target" 2>"$build/fuzz_$target.log"
}
parallel=$(nproc)
declare -A pids=()
running=0
for target in "${targets[@]}"; do
    if ((running >= parallel)); then
        wait -n || true # its status is read again below
        running=$((running - 1))
    fi
    echo "== fuzz_$target for ${seconds}s"
    run_target "$target" &
    pids[$target]=$!
    running=$((running + 1))
done

failed=()
for target in "${targets[@]}"; do
    if ! wait "${pids[$target]}"; then
        failed+=("$target")
        tail -n 40 "$build/fuzz_$target.log" >&2
        echo "fuzz_$target failed; the input is in $build/artifacts/$target/" >&2
    else
        echo "== fuzz_$target"
        grep -E '^stat::(number_of_executed_units|new_units_added)' "$build/fuzz_$target.log" || true
    fi
done

if ((${#failed[@]} > 0)); then
    echo "fuzz/run.sh: failing targets: ${failed[*]}" >&2
    exit 1
fi
