# What the benchmark scripts share, sourced right after their `set -euo pipefail` line (which
# also ends the help text at their top): the tree's root, the Release build they time, the guard
# that keeps them from writing into a folder that is not theirs, and the timing helpers.
# shellcheck shell=bash

export LC_ALL=C

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-bench"
# How a script names itself in its messages.
bench_name=$(basename "$0")

# The comment at the top of the script, without its comment marks.
bench_help() {
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
}

# For the `*)` case of the option loop.
bench_unknown_argument() {
    echo "$bench_name: unknown argument $1 (see --help)" >&2
    exit 2
}

# Builds TARGET... ("all": everything) into build-bench/ as a Release build without the tests,
# on `bench_jobs` cores (all of them unless the script says otherwise).
bench_build() {
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRELIN_BUILD_TESTS=OFF \
        -DTRELIN_BUILD_BENCHMARKS=ON >/dev/null
    cmake --build "$build" --parallel "${bench_jobs:-$(nproc)}" --target "$@"
}

# Refuses, with exit code 2, a work folder WORK that holds files but not MARKER, the file this
# script leaves in every work folder it makes: the script removes its work folder, or what is
# in it, afterwards, so it may only ever write into a folder of its own or an empty one.
bench_guard_work() {
    local work=$1 marker=$2
    if [[ -d $work && ! -f $work/$marker && -n $(ls -A "$work") ]]; then
        echo "$bench_name: $work holds other files; choose another --work" >&2
        exit 2
    fi
}

# Guards WORK, then makes it (when missing) and marks it as this script's.
bench_claim_work() {
    local work=$1 marker="made-by-$bench_name"
    bench_guard_work "$work" "$marker"
    mkdir -p "$work"
    touch "$work/$marker"
}

# Installs clamav (clamscan, sigtool) from Debian's archive when it is missing, with its database
# updater kept from running: the benchmarks load only signatures of their own.
bench_install_clamav() {
    if dpkg-query -W -f='${Status}' clamav 2>/dev/null | grep -q "install ok installed"; then
        return 0
    fi
    local sudo=() policy=/usr/sbin/policy-rc.d made_policy=0
    if [[ $(id -u) -ne 0 ]]; then
        sudo=(sudo)
    fi
    # ClamAV's database updater must never run: answer its question with "manual", and while
    # the package installs, let no service start (its postinst would start the updater once).
    echo "clamav-freshclam clamav-freshclam/autoupdate_freshclam select manual" |
        "${sudo[@]}" debconf-set-selections
    if [[ ! -e $policy ]]; then
        printf '#!/bin/sh\n# %s: no service starts while it installs packages\nexit 101\n' \
            "$bench_name" | "${sudo[@]}" tee "$policy" >/dev/null
        "${sudo[@]}" chmod 755 "$policy"
        made_policy=1
        # shellcheck disable=SC2064 # expanded now: the locals are gone when the shell exits
        trap "${sudo[*]} rm -f $policy" EXIT
    fi
    "$root/scripts/setup.sh" clamav
    if ((made_policy)); then
        "${sudo[@]}" rm -f "$policy"
        trap - EXIT
    fi
}

# The seconds from START to END (two $EPOCHREALTIME readings), with DECIMALS places.
bench_seconds() {
    awk -v a="$1" -v b="$2" -v places="$3" 'BEGIN {printf "%." places "f", b - a}'
}

# Runs COMMAND... under /usr/bin/time -v, what it prints (stdout and stderr) going to OUTPUT
# and the time report beside it (OUTPUT.time), and prints its wall time in seconds (with
# DECIMALS places), its peak memory in KiB and its exit status.
bench_timed() {
    local decimals=$1 output=$2 start end status=0 kib
    shift 2
    start=$EPOCHREALTIME
    /usr/bin/time -v -o "$output.time" "$@" >"$output" 2>&1 || status=$?
    end=$EPOCHREALTIME
    kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$output.time")
    printf '%s %s %s\n' "$(bench_seconds "$start" "$end" "$decimals")" "$kib" "$status"
}

# Whether the work folder WORK already holds what its stamp STAMP says (then it says so); when
# not, empties it (only a folder a script made, holding a stamp, or an empty one), marks it
# incomplete and returns 1: the caller makes its content and writes STAMP into WORK/stamp.
bench_reuse_work() {
    local work=$1 stamp=$2
    if [[ -f $work/stamp && $(cat "$work/stamp") == "$stamp" ]]; then
        echo "Reusing: $(cat "$work/summary.txt")"
        return 0
    fi
    bench_guard_work "$work" stamp
    rm -rf "$work"
    mkdir -p "$work"
    echo "incomplete" >"$work/stamp"
    return 1
}

# Makes WORK/out afresh for this run's outputs and, unless KEEP is 1, has WORK removed when the
# script ends.
bench_fresh_output() {
    local keep=$1 work=$2
    if ((!keep)); then
        # shellcheck disable=SC2064 # the folder as it is now
        trap "rm -rf '$work'" EXIT
    fi
    rm -rf "$work/out"
    mkdir -p "$work/out"
}

# Times each command named in the array `commands` RUNS times, alternating, each round starting
# one command later so that no command always follows the same one. The caller's `command_of
# NAME` sets the array `command`. Each run's output goes to OUT/NAME.ROUND.txt (its time report
# beside it, its exit status in OUT/NAME.ROUND.status); OUT/results.tsv gets one line a run:
# name, round, seconds, peak KiB, exit status, CPU seconds.
bench_alternate() {
    local runs=$1 out=$2 round k name base seconds kib status cpu line
    : >"$out/results.tsv"
    for ((round = 1; round <= runs; ++round)); do
        line="run $round:"
        for ((k = 0; k < ${#commands[@]}; ++k)); do
            name=${commands[(k + round - 1) % ${#commands[@]}]}
            base="$out/$name.$round"
            command_of "$name"
            read -r seconds kib status < <(bench_timed 3 "$base.txt" "${command[@]}")
            cpu=$(awk -F': ' '/(User|System) time/ {sum += $2} END {printf "%.2f", sum}' \
                "$base.txt.time")
            printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$round" "$seconds" "$kib" "$status" \
                "$cpu" >>"$out/results.tsv"
            echo "$status" >"$base.status"
            line+=" $name ${seconds}s"
        done
        echo "$line"
    done
}

# The machine the figures come from, and its load at the end with NOTE after it (empty: none).
bench_machine() {
    local note=${1:+ $1}
    echo "$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(uname -sr)"
    echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)$note"
}

# What the scripts say beside the load average: other work skews their figures.
# shellcheck disable=SC2034
bench_noisy="(other work on the machine makes the figures noisy)"
