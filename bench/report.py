#!/usr/bin/env python3
"""The checks and the summary of bench/run.sh.

    report.py found EXPECTED TREE LABEL STATUS OUTPUT   rows of trelin-scan or window_scan
    report.py clamscan EXPECTED TREE OUTPUT             the FOUND lines of clamscan
    report.py summary RESULTS                           medians, ratios, memory and targets

RESULTS holds one line per timed run: name, round, wall seconds, peak RSS in KiB, exit code,
CPU seconds (user and system).
"""

import statistics
import sys
from pathlib import Path

# name in RESULTS -> what the table calls it
LABELS = {
    "floor": "read-all floor (find | xargs cat)",
    "readall": "read_all (one reused buffer)",
    "rhash": "rhash --crc32 -r",
    "clamscan": "clamscan (custom .ndb + .hdb)",
    "trelin3": "trelin-scan, 3-entry Trelin.db",
    "trelin1m": "trelin-scan, 1M-entry Trelin.db",
    "window": "window scan path (offscreen)",
}


def expected_rows(expected, tree):
    rows = []
    for line in Path(expected).read_text().splitlines():
        name, path, detector = line.split("\t")
        rows.append((name, f"{tree}/{path}", detector))
    return rows


def found(expected, tree, label, status, output):
    """trelin-scan's and window_scan's rows: virus name, path, size, remark."""
    want = expected_rows(expected, tree)
    lines = Path(output).read_bytes().decode("utf-8", "replace").splitlines()
    rows = [tuple(line.split("\t")[:2]) for line in lines if line.count("\t") == 3]
    got = sorted(rows)
    patterns = sum(1 for name, path, detector in want if detector == "pattern")
    crcs = len(want) - patterns
    problems = []
    if int(status) != 1:
        problems.append(f"exit code {status}, not 1")
    if got != sorted((name, path) for name, path, _ in want):
        missing = {(n, p) for n, p, _ in want} - set(got)
        extra = set(got) - {(n, p) for n, p, _ in want}
        problems.append(f"{len(got)} rows; missing {sorted(missing)}; unexpected {sorted(extra)}")
    if f"Virus Ditemukan : {len(want)}" not in lines:
        problems.append(f"the count line does not read {len(want)}")
    if problems:
        print(f"  {label}: WRONG: " + "; ".join(problems))
        return 1
    print(
        f"  {label}: exit code 1, the {patterns} planted executables found by their patterns "
        f"and the {crcs} listed files by their CRC ({len(want)} rows, as expected)"
    )
    return 0


def clamscan(expected, tree, output):
    want = {path for _, path, _ in expected_rows(expected, tree)}
    got = set()
    for line in Path(output).read_bytes().decode("utf-8", "replace").splitlines():
        if line.endswith(" FOUND"):
            got.add(line.rsplit(": ", 1)[0])
    if got == want:
        print(f"  clamscan: the same {len(want)} files found")
        return 0
    print(f"  clamscan: WRONG: missing {sorted(want - got)}; unexpected {sorted(got - want)}")
    return 1


def summary(results):
    seconds, rss, cpu = {}, {}, {}
    for line in Path(results).read_text().splitlines():
        name, _, took, kib, _, used = line.split("\t")
        seconds.setdefault(name, []).append(float(took))
        rss.setdefault(name, []).append(int(kib))
        cpu.setdefault(name, []).append(float(used))
    median = {name: statistics.median(values) for name, values in seconds.items()}
    median_cpu = {name: statistics.median(values) for name, values in cpu.items()}
    peak = {name: max(values) / 1024 for name, values in rss.items()}
    runs = max(len(values) for values in seconds.values())

    floor, clam = median.get("floor"), median.get("clamscan")
    print(f"\nMedian of {runs} runs, alternating, warm page cache (CPU s: median user + system):\n")
    print(f"{'':35} {'median s':>9} {'min s':>7} {'max s':>7} {'x floor':>8} "
          f"{'clamscan/this':>13} {'CPU s':>7} {'peak RSS MB':>11}")
    for name, label in LABELS.items():
        if name not in median:
            continue
        values = seconds[name]
        to_floor = f"{median[name] / floor:8.2f}" if floor else f"{'-':>8}"
        to_clam = f"{clam / median[name]:13.1f}" if clam and median[name] > 0 else f"{'-':>13}"
        print(f"{label:35} {median[name]:9.3f} {min(values):7.3f} {max(values):7.3f} "
              f"{to_floor} {to_clam} {median_cpu[name]:7.2f} {peak[name]:11.1f}")

    print("\nTargets (ratios from this run):")

    def target(text, value, limit, at_most=True):
        ok = value <= limit if at_most else value >= limit
        sign = "<=" if at_most else ">="
        print(f"  {'met ' if ok else 'MISS'}  {text}: {value:.2f} ({sign} {limit:g})")

    t3 = median.get("trelin3")
    if t3 and floor:
        target("trelin-scan / read-all floor", t3 / floor, 0.70)
    if t3 and clam:
        target("clamscan / trelin-scan", clam / t3, 80, at_most=False)
    if t3 and "trelin1m" in median:
        target("1M-entry minus 3-entry database, seconds", median["trelin1m"] - t3, 0.5)
    if t3 and "window" in median:
        target("window scan path / trelin-scan", median["window"] / t3, 1.3)
    if "trelin3" in peak:
        target("trelin-scan peak memory with 3 entries, MB", peak["trelin3"], 40)
    c3 = median_cpu.get("trelin3")
    if c3:
        by_cpu = []
        if median_cpu.get("floor"):
            by_cpu.append(f"trelin-scan / floor {c3 / median_cpu['floor']:.2f}")
        if median_cpu.get("clamscan"):
            by_cpu.append(f"clamscan / trelin-scan {median_cpu['clamscan'] / c3:.1f}")
        if "trelin1m" in median_cpu:
            by_cpu.append(f"1M minus 3 entries {median_cpu['trelin1m'] - c3:.2f} s")
        if "window" in median_cpu:
            by_cpu.append(f"window / trelin-scan {median_cpu['window'] / c3:.2f}")
        print("        by CPU time (less sensitive to other load): " + ", ".join(by_cpu))
    if t3 and "readall" in median:
        print(f"        trelin-scan / read_all (every file read with one reused buffer): "
              f"{t3 / median['readall']:.2f}")
    if "trelin3" in peak and "trelin1m" in peak:
        print(f"        the 1M-entry database adds {peak['trelin1m'] - peak['trelin3']:.1f} MB "
              f"(its index), {peak['trelin1m']:.1f} MB in all")


def main():
    command, arguments = sys.argv[1], sys.argv[2:]
    if command == "found":
        return found(*arguments)
    if command == "clamscan":
        return clamscan(*arguments)
    if command == "summary":
        return summary(*arguments)
    sys.exit(f"report.py: unknown command {command}")


if __name__ == "__main__":
    sys.exit(main())
