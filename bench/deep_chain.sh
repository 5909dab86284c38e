#!/usr/bin/env bash
# Measures how a scan grows with the depth of a tree: time and peak memory (/usr/bin/time -v)
# of trelin-scan over chains of nested folders, one small file in each and a virus at the
# bottom, with a three-entry Trelin.db:
#
#     bench/deep_chain.sh [--depths "5000 10000 20000"] [--scanner PATH] [--work DIR] [--keep]
#
# A walk that costs the same at every level doubles its time from one chain to the next; the
# report prints the time and the memory above an empty folder's scan per level, which stay
# flat when the walk grows linearly with depth.
#
#   --depths D   the chain depths (default "5000 10000 20000")
#   --scanner P  a trelin-scan to time instead of a Release build of this tree (another build,
#                to compare)
#   --work DIR   where the chains go (default /var/tmp/trelin-deep)
#   --keep       keep the chains afterwards (a later run reuses them)
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"

work=/var/tmp/trelin-deep
depths="5000 10000 20000"
scanner=""
keep=0
while (($# > 0)); do
    case $1 in
    --depths) depths=$2; shift 2 ;;
    --scanner) scanner=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h | --help) bench_help; exit 0 ;;
    *) bench_unknown_argument "$1" ;;
    esac
done

"$root/scripts/setup.sh" time python3
if [[ -z $scanner ]]; then
    bench_build trelin-scan
    scanner="$build/bin/trelin-scan"
fi

bench_claim_work "$work"
if ((!keep)); then
    # rm -r holds a descriptor per level and gives up deep down: remove folder by folder.
    trap 'python3 "$root/bench/deep_chain.py" remove "$work"' EXIT
fi

python3 "$root/bench/deep_chain.py" make "$work" $depths

# A scan's wall time, peak memory in KiB and exit status (1: the virus was found).
measure() {
    bench_timed 2 "$work/out.txt" "$scanner" --database "$work/db3/Trelin.db" "$work/$1"
}

read -r _ base _ < <(measure empty)
printf '\n%-12s %10s %12s %14s %12s %14s\n' chain seconds "peak KiB" "above empty" "us/level" \
    "bytes/level"
for depth in $depths; do
    # Twice: the first run warms the page cache with the folders' entries.
    measure "chain$depth" >/dev/null
    read -r seconds kib status < <(measure "chain$depth")
    if [[ $status -ne 1 ]] || ! grep -q "w32.Deep" "$work/out.txt"; then
        echo "deep_chain.sh: trelin-scan exited $status on chain$depth without the virus" >&2
        head -c 2000 "$work/out.txt" >&2
        exit 1
    fi
    printf '%-12s %10s %12s %14s %12s %14s\n' "chain$depth" "$seconds" "$kib" \
        "$((kib - base))" "$(awk -v s="$seconds" -v d="$depth" 'BEGIN {printf "%.1f", s * 1e6 / d}')" \
        "$(((kib - base) * 1024 / depth))"
done
echo
bench_machine "$bench_noisy"
echo "chainN: N nested folders named d, a 6-byte file in each, a listed virus at the bottom"
