#!/usr/bin/env bash
# Benchmarks a full scan against merely reading the files and against other tools, all on the
# same generated tree in the same run:
#
#     bench/run.sh [--scale S] [--runs N] [--cold] [--keep] [--work DIR] [--no-micro]
#
# Installs what is missing (Debian packages only), builds a Release build into build-bench/,
# builds the tree once (bench/generate_tree.py), warms the page cache, then times, alternating
# and taking the median of N runs (5): the read-all floor with one reader (find | xargs cat)
# and with eight (xargs -P8 -n64 cat), every file read with one reused buffer
# (bench/read_all), rhash --crc32, clamscan with the same signatures, trelin-scan with a
# 3-entry and a 1M-entry Trelin.db, and the main window's scan path. Prints each figure, its
# ratio to the read-all floor and to clamscan, CPU time, peak memory, the targets, and checks
# that every run of every scanner found the planted files. Then runs the microbenchmarks.
#
#   --scale S    a fraction of the tree's 30,000 files, for a quick trial (default 1)
#   --runs N     timed runs of each command (default 5)
#   --cold       after the warm runs, time both floors, trelin-scan (3 entries) and the window
#                path again, N runs each, with the page cache dropped before every run; needs
#                root (without it the cold figures are skipped and the warm ones still run)
#   --keep       keep the tree afterwards (a later run with the same scale reuses it)
#   --work DIR   where the tree and the outputs go (default /var/tmp/trelin-bench)
#   --no-micro   skip the microbenchmarks
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"

scale=1
runs=5
keep=0
micro=1
cold=0
work=/var/tmp/trelin-bench
seed=20111

while (($# > 0)); do
    case $1 in
    --scale) scale=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --cold) cold=1; shift ;;
    --keep) keep=1; shift ;;
    --work) work=$2; shift 2 ;;
    --no-micro) micro=0; shift ;;
    -h | --help) bench_help; exit 0 ;;
    *) bench_unknown_argument "$1" ;;
    esac
done

say() { printf '\n== %s\n' "$*"; }

# Where the page cache is dropped; pointing it at a file the write fails on tries the path taken
# without root.
drop_caches_file=${TRELIN_BENCH_DROP_CACHES:-/proc/sys/vm/drop_caches}
# Writes dirty pages back first, so the drop leaves nothing cached: file contents, folder entries
# and inodes.
drop_caches() {
    sync
    { echo 3 >"$drop_caches_file"; } 2>/dev/null
}
if ((cold)) && ! { ((EUID == 0)) && drop_caches; }; then
    echo "--cold: dropping the page cache needs root; the cold figures are skipped"
    cold=0
fi

# --- 1. What is missing, from Debian's archive ---------------------------------------------
say "Packages"
# What building the project needs, and the tools the benchmark runs.
"$root/scripts/setup.sh" rhash time python3
bench_install_clamav

# --- 2. A Release build of its own ---------------------------------------------------------
say "Build (Release) in $build"
bench_build all
scanner="$build/bin/trelin-scan"
window="$build/bin/window_scan"
if [[ ! -x $window ]]; then
    echo "window_scan was not built (TRELIN_BUILD_GUI is off): the window path is skipped"
fi

# --- 3. The tree, built once ---------------------------------------------------------------
say "Tree in $work"
stamp="seed $seed scale $scale generator $(sha256sum "$root/bench/generate_tree.py" | cut -c1-16)"
if ! bench_reuse_work "$work" "$stamp"; then
    python3 "$root/bench/generate_tree.py" "$work" --scale "$scale" --seed "$seed"
    echo "$stamp" >"$work/stamp"
fi
bench_fresh_output "$keep" "$work"
tree=$(realpath "$work/tree")
out="$work/out"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$out/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# --- 4. The commands -----------------------------------------------------------------------
# Each writes what it prints to $output, which measure names for every run, and is run through
# bash -c.
output=/dev/null
# shellcheck disable=SC2317
{
    run_floor() { find "$tree" -type f -print0 | xargs -0 cat >/dev/null; }
    run_floor8() { find "$tree" -type f -print0 | xargs -0 -P8 -n64 cat >/dev/null; }
    run_readall() { "$build/bin/read_all" "$tree" >"$output"; }
    run_rhash() { rhash --crc32 -r "$tree" >/dev/null; }
    run_clamscan() { clamscan --no-summary -r -d "$work/clamav" "$tree" >"$output"; }
    run_trelin3() { "$scanner" --database "$work/db3/Trelin.db" "$tree" >"$output"; }
    run_trelin1m() { "$scanner" --database "$work/db1m/Trelin.db" "$tree" >"$output"; }
    run_window() { "$window" "$work/db3" "$tree" >"$output"; }
}
export -f run_floor run_floor8 run_readall run_rhash run_clamscan run_trelin3 run_trelin1m \
    run_window
export tree work out scanner window build

warm_commands=(floor floor8 readall rhash clamscan trelin3 trelin1m)
cold_commands=(floor floor8 trelin3)
if [[ -x $window ]]; then
    warm_commands+=(window)
    cold_commands+=(window)
fi

results="$out/results.tsv"
: >"$results"
# One timed run: wall time around /usr/bin/time, which reports the CPU time and the peak memory
# (of the largest process of the command, for a pipeline its largest member). A cold run drops
# the page cache first, outside the timed span. What the command printed, its exit code and
# its time report stay in $out/PHASE/NAME.ROUND.*.
measure() {
    local phase=$1 name=$2 round=$3 start end status=0
    local base="$out/$phase/$name.$round"
    if [[ $phase == cold ]] && ! drop_caches; then
        echo "run.sh: could not drop the page cache before $name" >&2
        exit 2
    fi
    start=$EPOCHREALTIME
    output="$base.txt" /usr/bin/time -v -o "$base.time" bash -c "run_$name" 2>"$base.stderr" ||
        status=$?
    end=$EPOCHREALTIME
    local kib cpu
    kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$base.time")
    cpu=$(awk -F': ' '/(User|System) time/ {sum += $2} END {printf "%.2f", sum}' "$base.time")
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$round" \
        "$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f", b - a}')" "$kib" "$status" \
        "$cpu" "$phase" >>"$results"
    printf '%s' "$status" >"$base.status"
}

# Times each command of the phase N times, alternating.
time_phase() {
    local phase=$1
    shift
    local commands=("$@") count=$# round k name line
    mkdir -p "$out/$phase"
    say "Timing ${commands[*]} with a $phase page cache: $runs runs each, alternating"
    for ((round = 1; round <= runs; ++round)); do
        line="run $round:"
        for ((k = 0; k < count; ++k)); do
            # Each round starts one command later, so no command always follows the same one.
            name=${commands[(k + round - 1) % count]}
            measure "$phase" "$name" "$round"
            line+=" $name $(tail -n1 "$results" | cut -f3)s"
        done
        echo "$line"
    done
}

# --- 5. Warm the page cache, then time; then cold, when asked ------------------------------
say "Warming the page cache"
run_floor
run_floor
"$scanner" --database "$work/db1m/Trelin.db" "$tree" >/dev/null || true

time_phase warm "${warm_commands[@]}"
if ((cold)); then
    time_phase cold "${cold_commands[@]}"
fi

# --- 6. Results ----------------------------------------------------------------------------
say "Machine"
bench_machine "$bench_noisy"
echo "tree: $(cat "$work/summary.txt")"

python3 "$root/bench/report.py" summary "$results"

say "What each scanner found"
# Every run's rows, so a run that found less (a cold one, say) does not pass unseen.
check_found() {
    local phase=$1 name=$2 label=$3 round
    local runs_of=()
    for ((round = 1; round <= runs; ++round)); do
        runs_of+=("$(cat "$out/$phase/$name.$round.status")" "$out/$phase/$name.$round.txt")
    done
    python3 "$root/bench/report.py" found "$work/expected.tsv" "$tree" "$label" "${runs_of[@]}"
}
wrong=0
check_found warm trelin3 "trelin-scan (3 entries)" || wrong=1
check_found warm trelin1m "trelin-scan (1M entries)" || wrong=1
if [[ -x $window ]]; then
    check_found warm window "window scan path" || wrong=1
fi
if ((cold)); then
    check_found cold trelin3 "trelin-scan (3 entries), cold" || wrong=1
    if [[ -x $window ]]; then
        check_found cold window "window scan path, cold" || wrong=1
    fi
fi
python3 "$root/bench/report.py" clamscan "$work/expected.tsv" "$tree" \
    "$out/warm/clamscan.$runs.txt" || wrong=1

# --- 7. Microbenchmarks --------------------------------------------------------------------
if ((micro)); then
    say "Microbenchmarks"
    "$build/bin/micro_benchmarks"
    "$build/bin/archive_benchmarks"
fi

exit "$wrong"
