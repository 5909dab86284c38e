#!/usr/bin/env bash
# Times trelin-scan against clamscan with the same hash signatures, made by ClamAV's own sigtool
# over files planted in a bench tree, and checks that both list the same files:
#
#     bench/hash_signatures_vs_clamscan.sh [--scale S] [--seed N] [--runs N] [--jobs N]
#                                          [--keep] [--work DIR]
#
# Installs what is missing (Debian packages only: clamav brings clamscan and sigtool), builds
# trelin-scan as a Release build into build-bench/, generates the tree once
# (bench/generate_tree.py) and plants 49 files in it (bench/plant_hash_files.py: random bytes
# from 6 bytes to 12 MiB, executables, one content under four names, two tiny files, an empty
# file, two decoys).
# sigtool writes WORK/hashes/planted.hdb (--md5) and planted.hsb (--sha1, --sha256) over them;
# the line it writes for the empty file (size 0) is dropped, as both scanners refuse a file that
# holds it. Then, with a warm page cache, times N runs (5) of each command, alternating:
#
#   clamscan -d WORK/hashes -r --no-summary --infected TREE   only those signatures, its defaults
#   the same with its other work off (--disable-cache, no archive, document, executable, mail
#   or image parsing, no heuristics, no bytecode): what clamscan costs at the least
#   trelin-scan --database TREE_DB/Trelin.db --database X.hdb --database X.hsb TREE
#   trelin-scan without the hash files, which shows what they cost
#
# and prints the medians, CPU time, peak memory and the ratio clamscan ÷ trelin-scan (target:
# at least 50). The check compares trelin-scan's rows by a hash signature (those whose remark
# names a digest) with clamscan's FOUND lines, in every run: both must list exactly the planted
# files a line names, under a name of one of its lines (clamscan all but the two of 5 bytes or
# fewer, which libclamav never looks at), and trelin-scan's other rows must be the tree's own
# (its three listed files and six planted patterns). Exits 1 when they differ.
#
#   --scale S    a fraction of the tree's 30,000 files, for a quick trial (default 1)
#   --seed N     the tree's and the planted files' seed (default 20111, as bench/run.sh)
#   --runs N     timed runs of each command (default 5)
#   --jobs N     build jobs (default: every core)
#   --keep       keep the tree afterwards (a later run with the same scale and seed reuses it)
#   --work DIR   where the tree and the outputs go (default /var/tmp/trelin-bench-hashes)
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"

scale=1
seed=20111
runs=5
keep=0
work=/var/tmp/trelin-bench-hashes

while (($# > 0)); do
    case $1 in
    --scale) scale=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --jobs) bench_jobs=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --work) work=$2; shift 2 ;;
    -h | --help) bench_help; exit 0 ;;
    *) bench_unknown_argument "$1" ;;
    esac
done

say() { printf '\n== %s\n' "$*"; }

# --- 1. What is missing, from Debian's archive ---------------------------------------------
say "Packages"
"$root/scripts/setup.sh" time python3
bench_install_clamav
clamscan --version

# --- 2. A Release build of its own ---------------------------------------------------------
say "Build (Release) in $build"
bench_build trelin-scan
scanner="$build/bin/trelin-scan"

# --- 3. The tree with the planted files, built once ----------------------------------------
say "Tree in $work"
version_of() { sha256sum "$root/bench/$1" | cut -c1-16; }
stamp="seed $seed scale $scale generator $(version_of generate_tree.py)"
stamp+=" planter $(version_of plant_hash_files.py)"
if ! bench_reuse_work "$work" "$stamp"; then
    python3 "$root/bench/generate_tree.py" "$work" --scale "$scale" --seed "$seed"
    # Only what this benchmark loads: the million-entry database is bench/run.sh's.
    rm -rf "$work/db1m" "$work/clamav"
    python3 "$root/bench/plant_hash_files.py" "$work/tree" "$work/planted.tsv" --seed "$seed"
    echo "$stamp" >"$work/stamp"
fi
bench_fresh_output "$keep" "$work"
tree=$(realpath "$work/tree")
out="$work/out"

# --- 4. The signatures, by sigtool ---------------------------------------------------------
say "Hash signatures by sigtool in $work/hashes"
hashes="$work/hashes"
rm -rf "$hashes"
mkdir -p "$hashes"
planted_with() { awk -F'\t' -v digest="$1" '$2 == digest {print $1}' "$work/planted.tsv"; }
# sigtool names each line after the file's name; a planted name is never used twice.
signatures_of() {
    local digest=$1 files=()
    mapfile -t files < <(planted_with "$digest")
    (cd "$tree" && sigtool "--$digest" "${files[@]}")
}
signatures_of md5 >"$out/sigtool.hdb"
{
    signatures_of sha1
    signatures_of sha256
} >"$out/sigtool.hsb"
for kind in hdb hsb; do
    awk -F: '$2 == 0 {print "  dropped, size 0 (both scanners refuse such a line): " $0}' \
        "$out/sigtool.$kind"
    awk -F: '$2 != 0' "$out/sigtool.$kind" >"$hashes/planted.$kind"
    echo "  planted.$kind: $(wc -l <"$hashes/planted.$kind") lines"
done
trelin_db="$work/db3/Trelin.db"

# --- 5. The commands -----------------------------------------------------------------------
lean=(--disable-cache --scan-archive=no --scan-pe=no --scan-elf=no --scan-ole2=no
    --scan-pdf=no --scan-swf=no --scan-html=no --scan-xmldocs=no --scan-hwp3=no
    --scan-onenote=no --scan-mail=no --scan-image=no --scan-image-fuzzy-hash=no
    --phishing-sigs=no --phishing-scan-urls=no --heuristic-alerts=no --bytecode=no)
# Sets `command` to the words of the command NAME.
command_of() {
    case $1 in
    clamscan) command=(clamscan -d "$hashes" -r --no-summary --infected "$tree") ;;
    clamscan_lean)
        command=(clamscan -d "$hashes" "${lean[@]}" -r --no-summary --infected "$tree") ;;
    trelin) command=("$scanner" --database "$trelin_db" --database "$hashes/planted.hdb"
        --database "$hashes/planted.hsb" "$tree") ;;
    plain) command=("$scanner" --database "$trelin_db" "$tree") ;;
    esac
}
commands=(clamscan clamscan_lean trelin plain)
for name in "${commands[@]}"; do
    command_of "$name"
    echo "  $name: ${command[*]}"
done

# --- 6. Warm the page cache, then time, alternating ----------------------------------------
say "Warming the page cache"
find "$tree" -type f -print0 | xargs -0 cat >/dev/null
command_of trelin
"${command[@]}" >/dev/null || true

say "Timing ${commands[*]}: $runs runs each, alternating"
results="$out/results.tsv"
bench_alternate "$runs" "$out"

# --- 7. Results ----------------------------------------------------------------------------
say "Machine"
bench_machine "$bench_noisy"
echo "tree: $(cat "$work/summary.txt"); $(wc -l <"$work/planted.tsv") files planted"
echo
python3 "$root/bench/hash_signatures_check.py" summary "$results"

say "What each scanner found"
checked=()
for name in "${commands[@]}"; do
    kind=${name%_lean}
    for ((round = 1; round <= runs; ++round)); do
        checked+=("$kind:$(cat "$out/$name.$round.status"):$out/$name.$round.txt")
    done
done
python3 "$root/bench/hash_signatures_check.py" found "$tree" "$work/planted.tsv" \
    "$work/expected.tsv" "$hashes/planted.hdb" "$hashes/planted.hsb" -- "${checked[@]}"
