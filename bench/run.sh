#!/usr/bin/env bash
# Benchmarks a full scan against merely reading the files and against other tools, all on the
# same generated tree in the same run:
#
#     bench/run.sh [--scale S] [--runs N] [--keep] [--work DIR] [--no-micro]
#
# Installs what is missing (Debian packages only), builds a Release build into build-bench/,
# builds the tree once (bench/generate_tree.py), warms the page cache, then times, alternating
# and taking the median of N runs (5): the read-all floor (find | xargs cat), every file read
# with one reused buffer (bench/read_all), rhash --crc32, clamscan with the same signatures,
# trelin-scan with a 3-entry and a 1M-entry Trelin.db, and the main window's scan path. Prints
# each figure, its ratio to the read-all floor and to clamscan, CPU time, peak memory, the
# targets, and checks that every scanner found the planted files. Then runs the
# microbenchmarks.
#
#   --scale S    a fraction of the tree's 30,000 files, for a quick trial (default 1)
#   --runs N     timed runs of each command (default 5)
#   --keep       keep the tree afterwards (a later run with the same scale reuses it)
#   --work DIR   where the tree and the outputs go (default /var/tmp/trelin-bench)
#   --no-micro   skip the microbenchmarks
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
scale=1
runs=5
keep=0
micro=1
work=/var/tmp/trelin-bench
seed=20111

while (($# > 0)); do
    case $1 in
    --scale) scale=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --work) work=$2; shift 2 ;;
    --no-micro) micro=0; shift ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "run.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
    esac
done

say() { printf '\n== %s\n' "$*"; }

# --- 1. What is missing, from Debian's archive ---------------------------------------------
say "Packages"
# What building the project needs, and the tools the benchmark runs.
"$root/scripts/setup.sh" rhash time python3
if ! dpkg-query -W -f='${Status}' clamav 2>/dev/null | grep -q "install ok installed"; then
    sudo=()
    if [[ $(id -u) -ne 0 ]]; then
        sudo=(sudo)
    fi
    # ClamAV's database updater must never run: answer its question with "manual", and while
    # the package installs, let no service start (its postinst would start the updater once).
    echo "clamav-freshclam clamav-freshclam/autoupdate_freshclam select manual" |
        "${sudo[@]}" debconf-set-selections
    policy=/usr/sbin/policy-rc.d
    made_policy=0
    if [[ ! -e $policy ]]; then
        printf '#!/bin/sh\n# bench/run.sh: no service starts while it installs packages\nexit 101\n' |
            "${sudo[@]}" tee "$policy" >/dev/null
        "${sudo[@]}" chmod 755 "$policy"
        made_policy=1
        trap '"${sudo[@]}" rm -f "$policy"' EXIT
    fi
    "$root/scripts/setup.sh" clamav
    if ((made_policy)); then
        "${sudo[@]}" rm -f "$policy"
        trap - EXIT
    fi
fi

# --- 2. A Release build of its own ---------------------------------------------------------
say "Build (Release) in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRELIN_BUILD_TESTS=OFF \
    -DTRELIN_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)"
scanner="$build/bin/trelin-scan"
window="$build/bin/window_scan"
if [[ ! -x $window ]]; then
    echo "window_scan was not built (TRELIN_BUILD_GUI is off): the window path is skipped"
fi

# --- 3. The tree, built once ---------------------------------------------------------------
say "Tree in $work"
stamp="seed $seed scale $scale generator $(sha256sum "$root/bench/generate_tree.py" | cut -c1-16)"
if [[ -f $work/stamp && $(cat "$work/stamp") == "$stamp" ]]; then
    echo "Reusing: $(cat "$work/summary.txt")"
else
    # Only ever remove a folder this script made (it holds the stamp) or an empty one.
    if [[ -d $work && ! -f $work/stamp && -n $(ls -A "$work") ]]; then
        echo "run.sh: $work holds other files; choose another --work" >&2
        exit 2
    fi
    rm -rf "$work"
    mkdir -p "$work"
    echo "incomplete" >"$work/stamp"
    python3 "$root/bench/generate_tree.py" "$work" --scale "$scale" --seed "$seed"
    echo "$stamp" >"$work/stamp"
fi
if ((!keep)); then
    trap 'rm -rf "$work"' EXIT
fi
tree=$(realpath "$work/tree")
out="$work/out"
rm -rf "$out"
mkdir -p "$out"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$out/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

# --- 4. The commands -----------------------------------------------------------------------
run_floor() { find "$tree" -type f -print0 | xargs -0 cat >/dev/null; }
run_readall() { "$build/bin/read_all" "$tree" >"$out/readall.txt"; }
run_rhash() { rhash --crc32 -r "$tree" >/dev/null; }
run_clamscan() { clamscan --no-summary -r -d "$work/clamav" "$tree" >"$out/clamscan.txt"; }
run_trelin3() { "$scanner" --database "$work/db3/Trelin.db" "$tree" >"$out/trelin3.txt"; }
run_trelin1m() { "$scanner" --database "$work/db1m/Trelin.db" "$tree" >"$out/trelin1m.txt"; }
run_window() { "$window" "$work/db3" "$tree" >"$out/window.txt"; }
export -f run_floor run_readall run_rhash run_clamscan run_trelin3 run_trelin1m run_window
export tree work out scanner window build

commands=(floor readall rhash clamscan trelin3 trelin1m)
if [[ -x $window ]]; then
    commands+=(window)
fi

results="$out/results.tsv"
: >"$results"
# One timed run: wall time around /usr/bin/time, which reports the CPU time and the peak memory
# (of the largest process of the command, for a pipeline its largest member).
measure() {
    local name=$1 round=$2 start end status=0
    start=$EPOCHREALTIME
    /usr/bin/time -v -o "$out/time-$name.txt" bash -c "run_$name" 2>"$out/stderr-$name.txt" ||
        status=$?
    end=$EPOCHREALTIME
    local kib cpu
    kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$out/time-$name.txt")
    cpu=$(awk -F': ' '/(User|System) time/ {sum += $2} END {printf "%.2f", sum}' \
        "$out/time-$name.txt")
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$round" \
        "$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f", b - a}')" "$kib" "$status" \
        "$cpu" >>"$results"
    printf '%s' "$status" >"$out/status-$name.txt"
}

# --- 5. Warm the page cache, then time -----------------------------------------------------
say "Warming the page cache"
run_floor
run_floor
"$scanner" --database "$work/db1m/Trelin.db" "$tree" >/dev/null || true

say "Timing ${commands[*]}: $runs runs each, alternating"
count=${#commands[@]}
for ((round = 1; round <= runs; ++round)); do
    line="run $round:"
    for ((k = 0; k < count; ++k)); do
        # Each round starts one command later, so no command always follows the same one.
        name=${commands[(k + round - 1) % count]}
        measure "$name" "$round"
        line+=" $name $(tail -n1 "$results" | cut -f3)s"
    done
    echo "$line"
done

# --- 6. Results ----------------------------------------------------------------------------
say "Machine"
echo "$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(uname -sr)"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg) (other work on the machine makes the figures noisy)"
echo "tree: $(cat "$work/summary.txt")"

python3 "$root/bench/report.py" summary "$results"

say "What each scanner found"
wrong=0
python3 "$root/bench/report.py" found "$work/expected.tsv" "$tree" "trelin-scan (3 entries)" \
    "$(cat "$out/status-trelin3.txt")" "$out/trelin3.txt" || wrong=1
python3 "$root/bench/report.py" found "$work/expected.tsv" "$tree" "trelin-scan (1M entries)" \
    "$(cat "$out/status-trelin1m.txt")" "$out/trelin1m.txt" || wrong=1
if [[ -x $window ]]; then
    python3 "$root/bench/report.py" found "$work/expected.tsv" "$tree" "window scan path" \
        "$(cat "$out/status-window.txt")" "$out/window.txt" || wrong=1
fi
python3 "$root/bench/report.py" clamscan "$work/expected.tsv" "$tree" "$out/clamscan.txt" ||
    wrong=1

# --- 7. Microbenchmarks --------------------------------------------------------------------
if ((micro)); then
    say "Microbenchmarks"
    "$build/bin/micro_benchmarks"
fi

exit "$wrong"
