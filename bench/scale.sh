#!/usr/bin/env bash
# Measures what a scan costs at scale: time and peak memory (/usr/bin/time -v) of trelin-scan
# over a million empty files (--files), laid out as a tree and as one flat folder, and over a
# chain of 1500 nested folders, each with the one-million-entry Trelin.db and with a
# three-entry one:
#
#     bench/scale.sh [--files N] [--rounds R] [--work DIR] [--keep]
#
# The memory a scan may take is bounded by the largest file it reads plus the database index;
# the report compares each scan's peak with the same scanner over an empty folder, which holds
# just the program and the index. A flat folder also holds its sorted listing while it is
# walked: the report sets what that adds against a budget of the names' bytes plus 16 bytes an
# entry.
#
# Then it times the open-read-close floor, bench/read_all (every file opened, read and closed
# on one thread), over the tree, alternating with trelin-scan (three entries) over the same
# tree, R rounds of each after one warming run of each, since the kernel's caches make a single
# figure swing by twice; and, once, find TREE -type f | wc -l for reference.
#
#   --files N    files in the tree and in the flat folder (default 1000000); the tree holds
#                about sqrt(N) folders of about sqrt(N) files each (1000 of 1000 by default);
#                the chain stays 1500 folders. The trees are made again when N changes
#   --rounds R   timed runs of the scan and of the floor each, alternating (default 5)
#   --work DIR   where the trees go (default /var/tmp/trelin-scale); about 1 GB of inodes
#   --keep       keep the trees afterwards (a later run reuses them)
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"

work=/var/tmp/trelin-scale
keep=0
files=1000000
rounds=5
while (($# > 0)); do
    case $1 in
    --files) files=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h | --help) bench_help; exit 0 ;;
    *) bench_unknown_argument "$1" ;;
    esac
done
for number in "$files" "$rounds"; do
    if [[ ! $number =~ ^[1-9][0-9]*$ ]]; then
        echo "scale.sh: --files and --rounds take a whole number above 0, not '$number'" >&2
        exit 2
    fi
done

"$root/scripts/setup.sh" time python3
bench_build trelin-scan read_all
scanner="$build/bin/trelin-scan"
reader="$build/bin/read_all"

bench_claim_work "$work"
if ((!keep)); then
    trap 'rm -rf "$work"' EXIT
fi

# The trees and the databases, each made once for what it must hold. The stamps lie beside the
# folders, so a folder holds exactly the entries it was made with.
python3 - "$work" "$files" <<'EOF'
import math
import os
import random
import subprocess
import sys

work, files = sys.argv[1], int(sys.argv[2])


def made(name, what):
    try:
        with open(os.path.join(work, f"{name}.made")) as stamp:
            return stamp.read() == what
    except FileNotFoundError:
        return False


def remove(name):
    stamp = os.path.join(work, f"{name}.made")
    if os.path.exists(stamp):
        os.remove(stamp)
    # rm copes with the chain's depth, which Python's rmtree recursion does not.
    subprocess.run(["rm", "-rf", "--", os.path.join(work, name)], check=True)


def finish(name, what):
    with open(os.path.join(work, f"{name}.made"), "w") as stamp:
        stamp.write(what)


digits = max(7, len(str(files - 1)))


def files_in(folder, count):
    os.makedirs(folder)
    for i in range(count):
        os.close(os.open(os.path.join(folder, f"f{i:0{digits}d}"), os.O_CREAT | os.O_WRONLY, 0o644))


if not made("tree", str(files)):
    remove("tree")
    folders = max(1, round(math.sqrt(files)))
    each, rest = divmod(files, folders)
    width = max(3, len(str(folders - 1)))
    for top in range(folders):
        files_in(os.path.join(work, "tree", f"d{top:0{width}d}"), each + (top < rest))
    finish("tree", str(files))
if not made("flat", str(files)):
    remove("flat")
    files_in(os.path.join(work, "flat"), files)
    finish("flat", str(files))
if not made("chain", "1500"):
    remove("chain")
    folder = os.path.join(work, "chain")
    os.makedirs(folder)
    fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    for level in range(1500):
        os.mkdir("d", dir_fd=fd)
        below = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(os.open("f", os.O_CREAT | os.O_WRONLY, 0o644, dir_fd=below))
        os.close(fd)
        fd = below
    os.close(fd)
    finish("chain", "1500")
for name, entries in (("db1m", 1_000_000), ("db3", 3)):
    if not made(name, str(entries)):
        remove(name)
        os.makedirs(os.path.join(work, name))
        rng = random.Random(20111)
        with open(os.path.join(work, name, "Trelin.db"), "w", newline="") as out:
            for i in range(entries):
                out.write(f"{rng.getrandbits(32) | 1:X}:W32.Scale.{i:07d}\r\n")
            out.write("Selesai:Selesai\r\n")
        finish(name, str(entries))
os.makedirs(os.path.join(work, "empty"), exist_ok=True)
EOF

# A command's wall time, peak memory in KiB and exit status; what it printed is left in
# $work/out.txt.
timed() {
    bench_timed 3 "$work/out.txt" "$@"
}

# A scan of a folder with a database, timed; its output goes to stderr when it failed.
measure() {
    local database=$1 folder=$2 seconds kib status
    read -r seconds kib status < <(timed "$scanner" --database "$work/$database/Trelin.db" \
        "$work/$folder")
    printf '%s %s %s\n' "$seconds" "$kib" "$status"
    if [[ $status -ne 0 ]]; then
        echo "scale.sh: trelin-scan exited $status on $folder" >&2
        cat "$work/out.txt" >&2
    fi
}

median() {
    printf '%s\n' "$@" | sort -g |
        awk '{v[NR] = $1} END {m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m}'
}

# One line: whether VALUE is at most LIMIT, what was compared, and the target.
verdict() {
    awk -v text="$1" -v value="$2" -v limit="$3" 'BEGIN {
        printf "  %s  %s: %.2f (target <= %g)\n", value <= limit ? "meets " : "misses", text,
            value, limit
    }'
}

declare -A flat_above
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
        if [[ $folder == flat ]]; then
            flat_above[$database]=$((kib - base))
        fi
    done
done

# The flat folder's listing against its budget: the names' bytes and 16 bytes an entry.
read -r entries name_bytes < <(find "$work/flat" -mindepth 1 -maxdepth 1 -printf '%f\n' |
    awk '{bytes += length($0)} END {print NR, bytes + 0}')
budget=$((name_bytes + 16 * entries))
echo
echo "flat folder: $entries entries, $name_bytes bytes of names; budget (names + 16 B x entries)" \
    "$budget bytes = $((budget / 1024)) KiB"
for database in db3 db1m; do
    above=${flat_above[$database]}
    verdict "flat with $database, $above KiB above the empty folder / budget" \
        "$(awk -v a="$above" -v b="$budget" 'BEGIN {print a * 1024 / b}')" 1
done

# The open-read-close floor and the scan of the same tree, alternating.
echo
echo "tree: trelin-scan ($files files, db3) and the open-read-close floor (bench/read_all)," \
    "$rounds rounds each, alternating, after one warming run of each"
expect_files() {
    local what=$1 status=$2 pattern=$3
    if [[ $status -ne 0 ]] || ! grep -qx -- "$pattern" "$work/out.txt"; then
        echo "scale.sh: $what exited $status and did not report $files files:" >&2
        cat "$work/out.txt" >&2
        exit 1
    fi
}
timed "$reader" "$work/tree" >/dev/null
timed "$scanner" --database "$work/db3/Trelin.db" "$work/tree" >/dev/null
scans=()
floors=()
for ((round = 1; round <= rounds; ++round)); do
    line="round $round:"
    # Odd rounds start with the scan, even ones with the floor, so neither always follows the
    # other.
    for ((k = 0; k < 2; ++k)); do
        if (((round + k) % 2)); then
            read -r seconds _ status < <(timed "$scanner" --database "$work/db3/Trelin.db" \
                "$work/tree")
            expect_files trelin-scan "$status" "File Diperiksa : $files"
            scans+=("$seconds")
            line+=" scan ${seconds}s"
        else
            read -r seconds _ status < <(timed "$reader" "$work/tree")
            expect_files read_all "$status" "$files files, 0 bytes, 0 failures"
            floors+=("$seconds")
            line+=" floor ${seconds}s"
        fi
    done
    echo "$line"
done
scan=$(median "${scans[@]}")
floor=$(median "${floors[@]}")
echo "median: trelin-scan $scan s, open-read-close floor $floor s"
verdict "trelin-scan / open-read-close floor" "$(awk -v a="$scan" -v b="$floor" \
    'BEGIN {print a / b}')" 0.6

start=$EPOCHREALTIME
listed=$(find "$work/tree" -type f | wc -l)
end=$EPOCHREALTIME
echo "for reference, find TREE -type f | wc -l: $listed files in" \
    "$(bench_seconds "$start" "$end" 3) s"

echo
bench_machine ""
echo "tree: $files empty files in $(find "$work/tree" -mindepth 1 -maxdepth 1 -type d | wc -l)" \
    "folders; flat: $files empty files in one folder;"
echo "chain: 1500 nested folders, one empty file in each"
