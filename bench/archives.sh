#!/usr/bin/env bash
# Times a scan of a set of archives against clamscan and against unpacking them, and checks which
# of the members planted in them each scanner found:
#
#     bench/archives.sh [--scale S] [--seed N] [--runs N] [--jobs N] [--strict] [--keep]
#                       [--work DIR]
#
# Installs what is missing (Debian packages only: clamav, libarchive-tools for bsdtar, 7zip,
# gcab and zstd for the archives), builds trelin-scan as a Release build into build-bench/,
# generates the bench tree once (bench/generate_tree.py) and the archives from its files
# (bench/generate_archives.py: zips deflated and stored, zips nested two and three deep, a
# tar.gz in a zip, tar.xz, tar.gz, tar.bz2, tar.zst, tar, 7z and cab, with copies of the tree's
# planted executables renamed .exe or .scr and of its listed files planted at every depth; its
# manifest lists every member a scan must find). Then, with a warm page cache, times N runs (5)
# of each command, alternating:
#
#   trelin-scan --database TREE_DB/Trelin.db ARCHIVES
#   clamscan -d CLAMAV_DB -r --no-summary --infected ARCHIVES   the same signatures, as
#            bench/run.sh gives them: the patterns as .ndb body signatures, the listed files as
#            .hdb MD5 entries
#   the floor: every archive unpacked with `bsdtar -xOf ARCHIVE >/dev/null`, each level of a
#            nested one once: a level is unpacked without the archives it holds, and each of
#            those is extracted once to a tmpfs file (/dev/shm) and unpacked in turn, so every
#            byte is decompressed once per level it is at, as a scan inside must
#   trelin-scan --database TREE_DB/Trelin.db TREE   the tree without archives, to compare with
#            the same figure before archives were looked into
#
# and prints the medians, CPU time, peak memory and the ratios clamscan ÷ trelin-scan (target:
# at least 10) and trelin-scan ÷ floor (target: at most 1.5). The check reads every run:
# trelin-scan's rows must name ARCHIVE//MEMBER of planted members only; clamscan names only the
# outer archive, so its timed runs must name each archive that holds planted members under one
# of their virus names and no other; one more run of clamscan, untimed, with --debug
# --allmatch, tells which members it matched (libclamav's "FP SIGNATURE" lines name the file it
# matched in). It prints "trelin-scan found N of M planted members" and the same for clamscan
# (which misses the member of the .tar.zst: libclamav unpacks no zstd), and the tree's scan
# must list the tree's own nine rows. Exits 1 when a row, a line or an exit
# code is wrong.
#
#   --scale S    a fraction of the tree's 30,000 files, for a quick trial (default 1)
#   --seed N     the tree's and the archives' seed (default 20111, as bench/run.sh)
#   --runs N     timed runs of each command (default 5)
#   --jobs N     build jobs (default: every core)
#   --strict     also exit 1 unless both scanners found every planted member (clamscan: in its
#                --debug run, and named every archive that holds some in its timed runs; not
#                those of the .tar.zst, as libclamav unpacks no zstd)
#   --keep       keep the tree and the archives afterwards (a later run with the same scale and
#                seed reuses them)
#   --work DIR   where the tree, the archives and the outputs go
#                (default /var/tmp/trelin-bench-archives)
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"

scale=1
seed=20111
runs=5
strict=()
keep=0
work=/var/tmp/trelin-bench-archives

while (($# > 0)); do
    case $1 in
    --scale) scale=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --jobs) bench_jobs=$2; shift 2 ;;
    --strict) strict=(--strict); shift ;;
    --keep) keep=1; shift ;;
    --work) work=$2; shift 2 ;;
    -h | --help) bench_help; exit 0 ;;
    *) bench_unknown_argument "$1" ;;
    esac
done

say() { printf '\n== %s\n' "$*"; }

# --- 1. What is missing, from Debian's archive ---------------------------------------------
say "Packages"
"$root/scripts/setup.sh" time python3 libarchive-tools 7zip gcab zstd
bench_install_clamav
clamscan --version
bsdtar --version

# --- 2. A Release build of its own ---------------------------------------------------------
say "Build (Release) in $build"
bench_build trelin-scan
scanner="$build/bin/trelin-scan"

# --- 3. The tree and the archives, built once ----------------------------------------------
say "Tree and archives in $work"
version_of() { sha256sum "$root/bench/$1" | cut -c1-16; }
stamp="seed $seed scale $scale generator $(version_of generate_tree.py)"
stamp+=" archives $(version_of generate_archives.py)"
manifest="$work/archives.json"
if ! bench_reuse_work "$work" "$stamp"; then
    python3 "$root/bench/generate_tree.py" "$work" --scale "$scale" --seed "$seed"
    # Only what this benchmark loads: the million-entry database is bench/run.sh's.
    rm -rf "$work/db1m"
    python3 "$root/bench/generate_archives.py" "$work" "$work/archives" --seed "$seed" \
        --manifest "$manifest"
    echo "$stamp" >"$work/stamp"
fi
bench_fresh_output "$keep" "$work"
tree=$(realpath "$work/tree")
archives=$(realpath "$work/archives")
out="$work/out"
plan="$out/floor-plan.tsv"
python3 "$root/bench/archives_check.py" plan "$manifest" >"$plan"

# --- 4. The commands -----------------------------------------------------------------------
# The floor: each line of the plan is one level of an archive (its path, the path inside that
# reaches the level or "-", the archives the level holds). A level is unpacked without the
# archives it holds; each of those is extracted once, to a file of the scratch folder, which
# its own line unpacks.
run_floor() {
    local scratch fields archive inner file member count=0
    local -A level_file
    scratch=$(mktemp -d "$floor_scratch/archives-floor.XXXXXX") || return 2
    while IFS=$'\t' read -r -a fields; do
        archive=${fields[0]} inner=${fields[1]}
        if [[ $inner == - ]]; then
            file=$archives/$archive inner=
        else
            file=${level_file[$archive//$inner]}
        fi
        local excludes=()
        for member in "${fields[@]:2}"; do
            excludes+=(--exclude "$member")
        done
        bsdtar -xOf "$file" "${excludes[@]}" >/dev/null || return 2
        for member in "${fields[@]:2}"; do
            count=$((count + 1))
            bsdtar -xOf "$file" "$member" >"$scratch/$count" || return 2
            level_file[$archive//${inner:+$inner//}$member]=$scratch/$count
        done
    done <"$plan"
    rm -rf "$scratch"
}
floor_scratch=/dev/shm
if [[ ! -d $floor_scratch || ! -w $floor_scratch ]]; then
    floor_scratch=$out
    echo "  /dev/shm cannot be written: the floor's nested archives go to $out"
fi
export -f run_floor
export archives plan floor_scratch

trelin_db="$work/db3/Trelin.db"
# Sets `command` to the words of the command NAME.
command_of() {
    case $1 in
    trelin) command=("$scanner" --database "$trelin_db" "$archives") ;;
    clamscan) command=(clamscan -d "$work/clamav" -r --no-summary --infected "$archives") ;;
    floor) command=(bash -c run_floor) ;;
    tree) command=("$scanner" --database "$trelin_db" "$tree") ;;
    esac
}
commands=(trelin clamscan floor tree)
for name in "${commands[@]}"; do
    command_of "$name"
    echo "  $name: ${command[*]}"
done
echo "  floor: $(wc -l <"$plan") levels, $(awk -F'\t' '{n += NF - 2} END {print n}' "$plan")" \
    "of them nested in another"

# --- 5. Warm the page cache, then time, alternating ----------------------------------------
say "Warming the page cache"
find "$tree" "$archives" -type f -print0 | xargs -0 cat >/dev/null
run_floor

say "Timing ${commands[*]}: $runs runs each, alternating"
results="$out/results.tsv"
bench_alternate "$runs" "$out"
wrong=0
for ((round = 1; round <= runs; ++round)); do
    if [[ $(cat "$out/floor.$round.status") != 0 ]]; then
        echo "$bench_name: the floor failed in run $round:" >&2
        cat "$out/floor.$round.txt" >&2
        wrong=1
    fi
done

say "clamscan --debug --allmatch, once, untimed: which members it matched"
status=0
clamscan -d "$work/clamav" --debug --allmatch -r --no-summary --infected "$archives" \
    >"$out/clamscan_members.txt" 2>&1 || status=$?
echo "$status" >"$out/clamscan_members.status"
echo "  $(grep -c ' FOUND$' "$out/clamscan_members.txt" || true) FOUND lines, exit code $status"

# --- 6. Results ----------------------------------------------------------------------------
say "Machine"
bench_machine "$bench_noisy"
echo "tree: $(cat "$work/summary.txt")"
echo "archives: $(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["summary"])' \
    "$manifest")"

say "What each scanner found"
checked=("clamscan_members:$(cat "$out/clamscan_members.status"):$out/clamscan_members.txt")
tree_runs=()
for ((round = 1; round <= runs; ++round)); do
    for name in trelin clamscan; do
        checked+=("$name:$(cat "$out/$name.$round.status"):$out/$name.$round.txt")
    done
    tree_runs+=("$(cat "$out/tree.$round.status")" "$out/tree.$round.txt")
done
python3 "$root/bench/archives_check.py" found "$manifest" "$archives" "${strict[@]}" -- \
    "${checked[@]}" | tee "$out/found.txt" | grep -v '^FOUND ' || wrong=1
python3 "$root/bench/report.py" found "$work/expected.tsv" "$tree" "trelin-scan TREE" \
    "${tree_runs[@]}" || wrong=1

say "Figures"
python3 "$root/bench/archives_check.py" summary "$results" \
    "$(awk '$1 == "FOUND" {print $2, $3}' "$out/found.txt")"
exit "$wrong"
