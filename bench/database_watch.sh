#!/usr/bin/env bash
# Times 3,000 lookups in the signature database (bench/database_lookups.cpp), as a scan of 3,000
# files makes them, in three cases:
#
#     bench/database_watch.sh [--lookups N] [--runs N] [--program PATH] [--work DIR]
#
#   normal    the database in an ordinary folder, watched by the kernel
#   0711      the database in a folder its user may pass through but not list (mode 0711, owned
#             by root), read as the user nobody: the kernel refuses to watch it (run as root;
#             skipped otherwise)
#   deleted   the database removed after the first lookup: every later lookup fails
#
# Each case runs N times (3); the median is printed.
#
#   --lookups N    lookups per run (default 3000)
#   --runs N       runs of each case (default 3)
#   --program P    a database_lookups to time instead of a Release build of this tree (another
#                  build, to compare)
#   --work DIR     where the databases go (default: a new folder under /var/tmp, removed after)
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"

lookups=3000
runs=3
program=""
work=""
while (($# > 0)); do
    case $1 in
    --lookups) lookups=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --program) program=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    -h | --help) bench_help; exit 0 ;;
    *) bench_unknown_argument "$1" ;;
    esac
done

if [[ -z $program ]]; then
    bench_jobs=2
    bench_build database_lookups
    program="$build/bin/database_lookups"
    [[ -x $program ]] || program=$(find "$build" -name database_lookups -type f -perm -u+x | head -1)
fi

if [[ -z $work ]]; then
    work=$(mktemp -d /var/tmp/trelin-watch-XXXXXX)
    trap 'rm -rf "$work"' EXIT
fi
bench_claim_work "$work"
chmod 0755 "$work"
# A copy of the program that any user may run, wherever the build lies.
install -m 0755 "$program" "$work/database_lookups"

# A database of 1,000 entries and its end line in FOLDER, which then gets MODE.
database() {
    local folder=$1 mode=$2
    mkdir -p "$folder"
    chmod 0755 "$folder"
    awk 'BEGIN { for (i = 1; i <= 1000; ++i) printf "%X:w32.Contoh%d\r\n", i * 40503, i;
                 printf "Selesai:Selesai\r\n" }' >"$folder/Trelin.db"
    chmod 0644 "$folder/Trelin.db"
    chmod "$mode" "$folder"
}

# Runs one case: timeCase NAME FOLDER MODE OPTION [RUNNER...]; prints the median of its runs.
timeCase() {
    local name=$1 folder=$2 mode=$3 option=$4
    shift 4
    local -a results=()
    local line
    for ((run = 0; run < runs; ++run)); do
        database "$folder" "$mode"
        line=$("$@" "$work/database_lookups" "$folder/Trelin.db" "$lookups" $option)
        # "3000 lookups in 0.0012 s (0.40 us each), 0 failed"
        results+=("$(awk '{print $4, substr($6, 2), $9}' <<<"$line")")
    done
    local s us failed
    read -r s us failed < <(printf '%s\n' "${results[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
    printf '%-10s %12s %14s %8s\n' "$name" "$s" "$us" "$failed"
}

printf '\n%-10s %12s %14s %8s\n' case seconds "us/lookup" failed
timeCase normal "$work/normal" 0755 ""
if [[ $(id -u) -eq 0 ]] && command -v setpriv >/dev/null; then
    timeCase 0711 "$work/locked" 0711 "" setpriv --reuid=nobody --regid=nogroup --clear-groups
else
    echo "0711       skipped: needs root and setpriv to read the folder as the user nobody"
fi
timeCase deleted "$work/deleted" 0755 --delete-after-first

echo
echo "$lookups lookups a run, median of $runs runs; a database of 1,000 entries"
bench_machine "$bench_noisy"
