#!/usr/bin/env bash
# Measures what a million-line .hdb costs: trelin-scan over the benchmark tree with the
# three-entry Trelin.db, without and with the list (bench/generate_hdb.py: sizes spread like real
# files', so most of the tree's files are MD5-digested), alternating, and the list's load alone
# (the same scan of an empty folder, against that scan without the list: the process's start):
#
#     bench/hash_signatures.sh [--tree DIR] [--hdb FILE] [--rounds R] [--program PATH]
#                              [--work DIR] [--keep]
#
# It prints each case's median wall time and peak memory, the ratio with/without and the load
# time, and checks that both scans list the same rows.
#
#   --tree DIR     a folder made by `bench/generate_tree.py DIR --scale 1 --seed 1` (DIR/tree,
#                  DIR/db3/Trelin.db) to use instead of making one in the work folder
#   --hdb FILE     the list to use; made there by bench/generate_hdb.py when missing (default
#                  WORK/bench.hdb)
#   --rounds R     timed runs of each case, after one warming run of each (default 7)
#   --program P    a trelin-scan to time instead of a Release build of this tree
#   --work DIR     where the tree, the list and an empty folder go (default
#                  /var/tmp/trelin-hash-signatures); about 2 GB with the tree
#   --keep         keep the work folder afterwards (a later run reuses the tree and the list)
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"

tree=""
hdb=""
rounds=7
program=""
work=/var/tmp/trelin-hash-signatures
keep=0
while (($# > 0)); do
    case $1 in
    --tree) tree=$2; shift 2 ;;
    --hdb) hdb=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --program) program=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h | --help) bench_help; exit 0 ;;
    *) bench_unknown_argument "$1" ;;
    esac
done
if [[ ! $rounds =~ ^[1-9][0-9]*$ ]]; then
    echo "$bench_name: --rounds takes a whole number above 0, not '$rounds'" >&2
    exit 2
fi

if [[ -z $program ]]; then
    bench_build trelin-scan
    program="$build/bin/trelin-scan"
fi

bench_claim_work "$work"
if ((!keep)); then
    trap 'rm -rf "$work"' EXIT
fi
if [[ -z $tree ]]; then
    tree="$work/bench"
    if [[ ! -f $tree/summary.txt ]]; then
        python3 "$root/bench/generate_tree.py" "$tree" --scale 1 --seed 1 >/dev/null
    fi
fi
hdb=${hdb:-"$work/bench.hdb"}
if [[ ! -f $hdb ]]; then
    python3 "$root/bench/generate_hdb.py" "$hdb"
fi
empty="$work/empty"
mkdir -p "$empty"
out="$work/out"
mkdir -p "$out"

without=("$program" --database "$tree/db3/Trelin.db")
with=("$program" --database "$tree/db3/Trelin.db" --database "$hdb")

# Each case's command, the list and the folder last.
cases=(without with load start)
run_case() {
    case $1 in
    without) bench_timed 3 "$out/$1.output" "${without[@]}" "$tree/tree" ;;
    with) bench_timed 3 "$out/$1.output" "${with[@]}" "$tree/tree" ;;
    load) bench_timed 3 "$out/$1.output" "${with[@]}" "$empty" ;;
    start) bench_timed 3 "$out/$1.output" "${without[@]}" "$empty" ;;
    esac
}
# Every case runs once a round, in turn, the first round only to warm the caches; each run's
# "seconds KiB status" goes to $out/CASE.
for name in "${cases[@]}"; do
    : >"$out/$name"
done
for ((round = 0; round <= rounds; ++round)); do
    for name in "${cases[@]}"; do
        result=$(run_case "$name")
        if ((round > 0)); then
            echo "$result" >>"$out/$name"
        fi
    done
    if ((round == 0)); then
        # The rows and counts, without the elapsed time: the same with the list as without.
        if ! diff <(grep -v '^Elapsed' "$out/without.output") \
            <(grep -v '^Elapsed' "$out/with.output") >/dev/null; then
            echo "$bench_name: the scan with the list lists other rows than the scan without" >&2
            exit 1
        fi
    fi
done

# The median of column COLUMN of $out/CASE.
median() {
    awk -v c="$2" '{print $c}' "$out/$1" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'
}

echo "trelin-scan over $tree/tree with the Trelin.db of three entries; the tree:"
echo "  $(head -1 "$tree/summary.txt" 2>/dev/null || echo "(no summary)")"
echo "the list: $(wc -l <"$hdb") lines ($(du -m "$hdb" | cut -f1) MB)"
echo "$rounds runs of each, alternating, after one warming run; medians:"
printf '%-34s %9s %10s\n' case seconds "peak KiB"
for name in "${cases[@]}"; do
    case $name in
    without) label="scan without the list" ;;
    with) label="scan with the list" ;;
    load) label="load (with the list, empty folder)" ;;
    start) label="start (without it, empty folder)" ;;
    esac
    printf '%-34s %9s %10s\n' "$label" "$(median "$name" 1)" "$(median "$name" 2)"
done
ratio=$(awk -v a="$(median with 1)" -v b="$(median without 1)" 'BEGIN {printf "%.2f", a / b}')
load=$(awk -v a="$(median load 1)" -v b="$(median start 1)" 'BEGIN {printf "%.3f", a - b}')
echo "with / without: $ratio"
echo "the list's load: $load s (load minus start)"
bench_machine "$bench_noisy"
