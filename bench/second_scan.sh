#!/usr/bin/env bash
# Measures what the digest store saves: a second scan of an unchanged tree against a walk that
# stats every file, `find TREE -printf '%i %s %T@ %C@\n'`, and against the first scan, warm and
# cold; the first scan with the store being written against one without a store; and, after a
# database update, the reads a second scan makes of the tree's files:
#
#     bench/second_scan.sh [--tree DIR] [--database FILE] [--runs N] [--work DIR]
#                          [--million DIR] [--no-cold] [--read-rate MB] [--keep]
#
# Builds trelin-scan into build-bench/ (three jobs), then, all in one run and alternating:
#   1. first scans, warm: with an empty store folder before each run (the store is written)
#      against no store at all (XDG_CACHE_HOME where no folder can be made: every file read,
#      nothing kept, as before the store);
#   2. the second scan, warm, against the find walk;
#   3. cold (the page cache dropped before every run, `echo 3 > /proc/sys/vm/drop_caches`, root
#      only): the second scan, the find walk, and the first scan;
#   3b. with --read-rate MB, the cold runs again with the reads of the tree's disk held to MB
#      megabytes a second (a block I/O cgroup's throttle, root only): what the disk of a laptop
#      gives (a SATA SSD reads some 500 MB/s, a hard disk some 150), where this machine's
#      virtual disk may give several times more, and the first scan, which reads every byte,
#      would cost what it costs there. The folders and stamps are a few megabytes, so a walk is
#      hardly held back;
#   4. the database updated (a copy of it with the CRC-32 of one of the tree's files listed):
#      the second scan under `strace -f -e trace=openat,read,pread64,preadv2`, counting the
#      reads of the tree's files (those the scan opened relative to a folder; the database and
#      the store are read as always), and whether it lists the newly listed file;
#   5. with --million DIR (a tree bench/scale.sh made, kept with --keep): its second scan
#      against the find walk, warm.
# Prints each median, the ratios and the targets; every scan's rows are checked to be those of
# the first.
#
#   --tree DIR       the tree (default /var/tmp/tb/w/tree, which bench/run.sh --keep makes)
#   --database FILE  its Trelin.db, never changed (default /var/tmp/tb/w/db3/Trelin.db)
#   --runs N         timed runs of each command (default 5)
#   --work DIR       the store folders and the outputs (default /var/tmp/trelin-second-scan)
#   --million DIR    also time the second scan of this tree
#   --no-cold        skip the cold runs
#   --read-rate MB   also the cold runs with the tree's disk read at MB megabytes a second
#   --keep           keep the work folder afterwards
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"

tree=/var/tmp/tb/w/tree
database=/var/tmp/tb/w/db3/Trelin.db
runs=5
work=/var/tmp/trelin-second-scan
million=
cold=1
read_rate=
keep=0
while (($# > 0)); do
    case $1 in
    --tree) tree=$2; shift 2 ;;
    --database) database=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --million) million=$2; shift 2 ;;
    --no-cold) cold=0; shift ;;
    --read-rate) read_rate=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h | --help) bench_help; exit 0 ;;
    *) bench_unknown_argument "$1" ;;
    esac
done
for needed in "$tree" "$database"; do
    if [[ ! -e $needed ]]; then
        echo "$bench_name: $needed is missing (bench/run.sh --keep makes the tree)" >&2
        exit 2
    fi
done

say() { printf '\n== %s\n' "$*"; }
drop_caches() {
    sync
    { echo 3 >/proc/sys/vm/drop_caches; } 2>/dev/null
}
if ((cold)) && ! { ((EUID == 0)) && drop_caches; }; then
    echo "dropping the page cache needs root: the cold figures are skipped"
    cold=0
fi

# A block I/O cgroup whose reads of the tree's disk are held to $read_rate MB/s: cgroup v1's
# blkio throttle, or v2's io.max where the io controller can be enabled.
throttle=
make_throttle() {
    local source disk device bytes=$((read_rate * 1000 * 1000))
    source=$(findmnt -no SOURCE -T "$tree")
    disk=$(lsblk -no PKNAME "$source" 2>/dev/null | head -1)
    device=$(lsblk -ndo MAJ:MIN "${disk:+/dev/$disk}${disk:-$source}" | tr -d ' ')
    if [[ -d /sys/fs/cgroup/blkio ]]; then
        throttle=/sys/fs/cgroup/blkio/trelin-bench
        mkdir -p "$throttle"
        echo "$device $bytes" >"$throttle/blkio.throttle.read_bps_device"
    elif [[ -f /sys/fs/cgroup/cgroup.subtree_control ]]; then
        echo +io >/sys/fs/cgroup/cgroup.subtree_control
        throttle=/sys/fs/cgroup/trelin-bench
        mkdir -p "$throttle"
        echo "$device rbps=$bytes" >"$throttle/io.max"
    fi
    [[ -n $throttle ]] && echo "reads of $device ($source) held to $read_rate MB/s in $throttle"
}
if [[ -n $read_rate ]]; then
    if ! ((cold)) || ! make_throttle; then
        echo "--read-rate needs the cold runs and a block I/O cgroup: skipped"
        read_rate=
    fi
    trap '[[ -n $throttle ]] && rmdir "$throttle" 2>/dev/null' EXIT
fi

say "Build (Release) in $build"
bench_jobs=3 bench_build trelin-scan
scanner="$build/bin/trelin-scan"

bench_claim_work "$work"
bench_fresh_output "$keep" "$work"
out=$work/out
store=$work/cache      # the store the second scans use
fresh=$work/fresh      # emptied before every first scan
nowhere=/dev/null/none # no folder can be made there: no store

# The commands bench_alternate times, by name.
# shellcheck disable=SC2016 # the first scan's command is expanded by its own shell
command_of() {
    case $1 in
    no-store) command=(env XDG_CACHE_HOME="$nowhere" "$scanner" --database "$database" "$tree") ;;
    first) command=(sh -c 'rm -rf "$1" && exec env XDG_CACHE_HOME="$1" "$2" --database "$3" "$4"' \
        first "$fresh" "$scanner" "$database" "$tree") ;;
    second) command=(env XDG_CACHE_HOME="$store" "$scanner" --database "$database" "$tree") ;;
    find) command=(find "$tree" -printf '%i %s %T@ %C@\n') ;;
    million-second) command=(env XDG_CACHE_HOME="$work/million-cache" "$scanner" --database \
        "$database" "$million") ;;
    million-find) command=(find "$million" -printf '%i %s %T@ %C@\n') ;;
    esac
}

# The median seconds of NAME in OUT/results.tsv.
median() {
    awk -F'\t' -v name="$1" '$1 == name {print $3}' "$out/results.tsv" | sort -n |
        awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

# Every scan's rows and summary are those of the first scan: all but its elapsed time and the
# warning of a scan without a store.
reference=$work/reference.txt
rows_of() { grep -v -e '^Elapsed' -e '^trelin-scan: ' "$1" || true; }
check_rows() {
    local file status=0
    for file in "$out"/*.txt; do
        case $file in *find.* | *million*) continue ;; esac
        if ! diff -q <(rows_of "$reference") <(rows_of "$file") >/dev/null; then
            echo "DIFFERENT ROWS: $file" >&2
            status=1
        fi
    done
    return $status
}

say "The store of the second scans"
rm -rf "$store"
env XDG_CACHE_HOME="$store" "$scanner" --database "$database" "$tree" >"$reference" || true
ls -l "$store/trelin/Sidik-File.dat"

say "1. First scans, warm: the store written, and none"
commands=(first no-store)
bench_alternate "$runs" "$out"
first_warm=$(median first)
none_warm=$(median no-store)
check_rows
mkdir -p "$work/results" && cp "$out/results.tsv" "$work/results/first.tsv"

say "2. Second scan, warm, and the find walk"
commands=(second find)
bench_alternate "$runs" "$out"
second_warm=$(median second)
find_warm=$(median find)
check_rows
cp "$out/results.tsv" "$work/results/warm.tsv"

# The cold runs, alternating: the second scan, the find walk and the first scan, each after the
# page cache was dropped; with a prefix (the throttle), each runs through it.
cold_runs() {
    : >"$out/results.tsv"
    local names=(second find first) round k name line seconds kib status
    for ((round = 1; round <= runs; ++round)); do
        line="run $round:"
        for ((k = 0; k < ${#names[@]}; ++k)); do
            name=${names[(k + round - 1) % ${#names[@]}]}
            command_of "$name"
            drop_caches
            read -r seconds kib status < <(bench_timed 3 "$out/$name.$round.txt" "$@" \
                "${command[@]}")
            printf '%s\t%s\t%s\t%s\t%s\n' "$name" "$round" "$seconds" "$kib" "$status" \
                >>"$out/results.tsv"
            line+=" $name ${seconds}s"
        done
        echo "$line"
    done
}
# shellcheck disable=SC2016 # expanded by the shell that joins the cgroup
in_throttle=(sh -c 'echo $$ >"$0/cgroup.procs" && exec "$@"' "$throttle")

if ((cold)); then
    say "3. Cold: the page cache dropped before every run"
    cold_runs
    second_cold=$(median second)
    find_cold=$(median find)
    first_cold=$(median first)
    check_rows
    cp "$out/results.tsv" "$work/results/cold.tsv"
fi
if [[ -n $read_rate ]]; then
    say "3b. Cold, the tree's disk read at $read_rate MB/s"
    cold_runs "${in_throttle[@]}"
    second_slow=$(median second)
    find_slow=$(median find)
    first_slow=$(median first)
    check_rows
    cp "$out/results.tsv" "$work/results/cold-$read_rate.tsv"
fi

say "4. A new database: the reads of the tree's files"
updated=$work/db-new/Trelin.db
mkdir -p "$work/db-new"
# A file of the tree a checksum looks at (under 750 KiB), listed now under a new name.
listed=$(find "$tree" -type f -size -700k -size +1k -name '*.dat' -print -quit)
listed=${listed:-$(find "$tree" -type f -size -700k -size +1k -print -quit)}
key=$(python3 -c 'import sys, zlib
print("%X" % zlib.crc32(open(sys.argv[1], "rb").read()))' "$listed")
grep -v '^Selesai:Selesai' "$database" >"$updated"
printf '%s:Virus.Pembaruan\r\nSelesai:Selesai\r\n' "$key" >>"$updated"
env XDG_CACHE_HOME="$store" strace -f -qq -e trace=openat,read,pread64,preadv2,close \
    -o "$work/strace.log" "$scanner" --database "$updated" "$tree" >"$work/updated.txt" || true
read -r opened reads < <(python3 - "$work/strace.log" <<'EOF'
import re, sys
# A tree file is opened relative to its folder's descriptor, by a name without a separator, to
# read; the database is opened by its path, the store relative to its folder, by its own names,
# and the scan's record is made in its folder.
own = {"Sidik-File.dat", "Sidik-File.kunci", "Trelin.db"}
files = {}
opened = reads = 0
for line in open(sys.argv[1]):
    m = re.match(r'(\d+) +openat\((\d+|AT_FDCWD), "([^"]*)", ([A-Z_|]+).*= (\d+)$', line)
    if m:
        name, flags, fd = m.group(3), m.group(4), int(m.group(5))
        if m.group(2) != "AT_FDCWD" and "/" not in name and "O_DIRECTORY" not in flags \
                and "O_CREAT" not in flags and name not in own and not name.endswith(".tmp"):
            files[fd] = name
            opened += 1
        else:
            files.pop(fd, None)
        continue
    m = re.match(r'(\d+) +close\((\d+)\)', line)
    if m:
        files.pop(int(m.group(2)), None)
        continue
    m = re.match(r'(\d+) +(read|pread64|preadv2)\((\d+),', line)
    if m and int(m.group(3)) in files:
        reads += 1
print(opened, reads)
EOF
)
found=$(grep -c 'Virus.Pembaruan' "$work/updated.txt" || true)
echo "tree files opened: $opened, reads of them: $reads; rows of the newly listed file: $found"

if [[ -n $million ]]; then
    say "5. The million-file tree: second scan and the find walk, warm"
    rm -rf "$work/million-cache"
    env XDG_CACHE_HOME="$work/million-cache" "$scanner" --database "$database" "$million" \
        >/dev/null || true
    commands=(million-second million-find)
    bench_alternate "$runs" "$out"
    million_second=$(median million-second)
    million_find=$(median million-find)
    cp "$out/results.tsv" "$work/results/million.tsv"
fi

say "Summary (medians of $runs runs, seconds)"
echo "first scan, store written: $first_warm; without a store: $none_warm;" \
    "ratio $(ratio "$first_warm" "$none_warm") (target at most 1.05)"
echo "second scan, warm: $second_warm; find: $find_warm;" \
    "ratio $(ratio "$second_warm" "$find_warm") (target at most 1.2)"
if ((cold)); then
    echo "second scan, cold: $second_cold; find: $find_cold;" \
        "ratio $(ratio "$second_cold" "$find_cold") (target at most 1.5)"
    echo "second scan, cold: $second_cold; first scan, cold: $first_cold;" \
        "ratio $(ratio "$second_cold" "$first_cold") (target under 0.1)"
fi
if [[ -n $read_rate ]]; then
    echo "at $read_rate MB/s, cold: second scan $second_slow; find $find_slow; first scan" \
        "$first_slow; ratios $(ratio "$second_slow" "$find_slow") (target at most 1.5) and" \
        "$(ratio "$second_slow" "$first_slow") (target under 0.1)"
fi
echo "after a database update: $reads reads of the tree's files ($opened opened; target 0)," \
    "$found row of the newly listed file"
if [[ -n $million ]]; then
    echo "million files, second scan: $million_second; find: $million_find;" \
        "ratio $(ratio "$million_second" "$million_find") (target at most 1.5)"
fi
bench_machine "$bench_noisy"
