#!/usr/bin/env bash
# Measures what a scan costs at scale: time and peak memory (/usr/bin/time -v) of trelin-scan
# over one million empty files, laid out as a tree and as one flat folder, and over a chain
# of 1500 nested folders, each with the one-million-entry Trelin.db and with a three-entry one:
#
#     bench/scale.sh [--work DIR] [--keep]
#
# The memory a scan may take is bounded by the largest file it reads plus the database index;
# the report compares each scan's peak with the same scanner over an empty folder, which holds
# just the program and the index. A flat folder also holds its sorted listing while it is
# walked, and the report says how much that adds.
#
#   --work DIR   where the trees go (default /var/tmp/trelin-scale); about 1 GB of inodes
#   --keep       keep the trees afterwards (a later run reuses them)
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
work=/var/tmp/trelin-scale
keep=0
while (($# > 0)); do
    case $1 in
    --work) work=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "scale.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
    esac
done

"$root/scripts/setup.sh" time python3
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRELIN_BUILD_TESTS=OFF \
    >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target trelin-scan
scanner="$build/bin/trelin-scan"

if [[ -d $work && ! -f $work/made-by-scale.sh && -n $(ls -A "$work") ]]; then
    echo "scale.sh: $work holds other files; choose another --work" >&2
    exit 2
fi
mkdir -p "$work"
touch "$work/made-by-scale.sh"
if ((!keep)); then
    trap 'rm -rf "$work"' EXIT
fi

# The trees and the databases, each made once.
python3 - "$work" <<'EOF'
import os
import random
import sys

work = sys.argv[1]


def made(name):
    return os.path.exists(os.path.join(work, name, ".complete"))


def finish(name):
    open(os.path.join(work, name, ".complete"), "w").close()


def files_in(folder, count, prefix):
    os.makedirs(folder, exist_ok=True)
    for i in range(count):
        os.close(os.open(os.path.join(folder, f"{prefix}{i:07d}"), os.O_CREAT | os.O_WRONLY, 0o644))


if not made("tree"):
    for top in range(1000):
        files_in(os.path.join(work, "tree", f"d{top:03d}"), 1000, "f")
    finish("tree")
if not made("flat"):
    files_in(os.path.join(work, "flat"), 1_000_000, "f")
    finish("flat")
if not made("chain"):
    folder = os.path.join(work, "chain")
    os.makedirs(folder, exist_ok=True)
    fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    for level in range(1500):
        os.mkdir("d", dir_fd=fd)
        below = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(os.open("f", os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=below))
        os.close(fd)
        fd = below
    os.close(fd)
    finish("chain")
for name, entries in (("db1m", 1_000_000), ("db3", 3)):
    if not made(name):
        os.makedirs(os.path.join(work, name), exist_ok=True)
        rng = random.Random(20111)
        with open(os.path.join(work, name, "Trelin.db"), "w", newline="") as out:
            for i in range(entries):
                out.write(f"{rng.getrandbits(32) | 1:X}:W32.Scale.{i:07d}\r\n")
            out.write("Selesai:Selesai\r\n")
        finish(name)
os.makedirs(os.path.join(work, "empty"), exist_ok=True)
EOF

# A scan's wall time, peak memory in KiB and exit status.
measure() {
    local database=$1 folder=$2 log
    log=$(mktemp)
    local start=$EPOCHREALTIME status=0
    /usr/bin/time -v -o "$log" "$scanner" --database "$work/$database/Trelin.db" "$work/$folder" \
        >"$work/out.txt" 2>&1 || status=$?
    local end=$EPOCHREALTIME
    local kib
    kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
    rm -f "$log"
    printf '%s %s %s\n' "$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.2f", b - a}')" \
        "$kib" "$status"
    if [[ $status -ne 0 ]]; then
        echo "scale.sh: trelin-scan exited $status on $folder" >&2
        cat "$work/out.txt" >&2
    fi
}

printf '\n%-10s %-6s %10s %12s %14s\n' folder db seconds "peak KiB" "above empty"
for database in db3 db1m; do
    read -r _ base _ < <(measure "$database" empty)
    for folder in empty tree flat chain; do
        # Twice: the first run warms the page cache with the folders' entries.
        measure "$database" "$folder" >/dev/null
        read -r seconds kib status < <(measure "$database" "$folder")
        printf '%-10s %-6s %10s %12s %14s\n' "$folder" "$database" "$seconds" "$kib" \
            "$((kib - base))"
        if [[ $status -ne 0 ]]; then
            exit 1
        fi
    done
done
echo
echo "$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(uname -sr)"
echo "tree: 1000 folders of 1000 empty files; flat: 1,000,000 empty files in one folder;"
echo "chain: 1500 nested folders, one empty file in each"
