#!/usr/bin/env python3
"""The checks and the summary of bench/run.sh.

    report.py found EXPECTED TREE LABEL STATUS OUTPUT [STATUS OUTPUT...]
                                            rows of trelin-scan or window_scan, one pair a run
    report.py clamscan EXPECTED TREE OUTPUT the FOUND lines of clamscan
    report.py summary RESULTS               medians, ratios, memory and targets

RESULTS holds one line per timed run: name, round, wall seconds, peak RSS in KiB, exit code,
CPU seconds (user and system), and the page cache it ran with (warm or cold).
"""

import statistics
import sys
from pathlib import Path

# name in RESULTS -> what the table calls it
LABELS = {
    "floor": "read-all floor (find | xargs cat)",
    "floor8": "read-all floor, 8 readers (-P8 -n64)",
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


def problems_of(want, status, output):
    """What is wrong with one run's exit code and rows (virus name, path, size, remark)."""
    lines = Path(output).read_bytes().decode("utf-8", "replace").splitlines()
    rows = [tuple(line.split("\t")[:2]) for line in lines if line.count("\t") == 3]
    got = sorted(rows)
    problems = []
    if int(status) != 1:
        problems.append(f"exit code {status}, not 1")
    if got != sorted((name, path) for name, path, _ in want):
        missing = {(n, p) for n, p, _ in want} - set(got)
        extra = set(got) - {(n, p) for n, p, _ in want}
        problems.append(f"{len(got)} rows; missing {sorted(missing)}; unexpected {sorted(extra)}")
    if f"Virus Ditemukan : {len(want)}" not in lines:
        problems.append(f"the count line does not read {len(want)}")
    return problems


def found(expected, tree, label, *runs):
    """trelin-scan's and window_scan's rows, in every run: RUNS holds STATUS OUTPUT pairs."""
    if not runs or len(runs) % 2:
        sys.exit("report.py found: give a STATUS and an OUTPUT for each run")
    want = expected_rows(expected, tree)
    wrong = 0
    for number, (status, output) in enumerate(zip(runs[0::2], runs[1::2]), 1):
        problems = problems_of(want, status, output)
        if problems:
            print(f"  {label}, run {number}: WRONG: " + "; ".join(problems))
            wrong = 1
    if wrong:
        return 1
    patterns = sum(1 for name, path, detector in want if detector == "pattern")
    crcs = len(want) - patterns
    print(
        f"  {label}: exit code 1, the {patterns} planted executables found by their patterns "
        f"and the {crcs} listed files by their CRC ({len(want)} rows, as expected), "
        f"in each of the {len(runs) // 2} runs"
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


def read_results(results):
    """phase -> name -> the wall seconds, peak RSS in KiB and CPU seconds of each run."""
    phases = {}
    for line in Path(results).read_text().splitlines():
        name, _, took, kib, _, used, phase = line.split("\t")
        runs = phases.setdefault(phase, {}).setdefault(name, {"s": [], "kib": [], "cpu": []})
        runs["s"].append(float(took))
        runs["kib"].append(int(kib))
        runs["cpu"].append(float(used))
    return phases


def table(runs, against):
    """One row per command: median, spread, the ratios AGAINST lists, CPU time, peak memory.

    AGAINST is a list of (heading, name, this_over_that): each ratio compares a command's median
    with NAME's, as this / NAME or, when this_over_that is false, NAME / this.
    """
    median = {name: statistics.median(r["s"]) for name, r in runs.items()}
    heading = f"{'':36} {'median s':>9} {'min s':>7} {'max s':>7}"
    widths = [max(len(title), 8) for title, _, _ in against]
    for (title, _, _), width in zip(against, widths):
        heading += f" {title:>{width}}"
    print(heading + f" {'CPU s':>7} {'peak RSS MB':>11}")
    for name, label in LABELS.items():
        if name not in runs:
            continue
        seconds = runs[name]["s"]
        line = f"{label:36} {median[name]:9.3f} {min(seconds):7.3f} {max(seconds):7.3f}"
        for (_, other, this_over_that), width in zip(against, widths):
            mine, theirs = median[name], median.get(other)
            if not theirs or mine <= 0:
                line += f" {'-':>{width}}"
            else:
                line += f" {(mine / theirs if this_over_that else theirs / mine):{width}.2f}"
        line += f" {statistics.median(runs[name]['cpu']):7.2f}"
        print(line + f" {max(runs[name]['kib']) / 1024:11.1f}")


def target(text, value, limit, at_most=True):
    ok = value <= limit if at_most else value >= limit
    sign = "<=" if at_most else ">="
    print(f"  {'meets ' if ok else 'misses'}  {text}: {value:.2f} (target {sign} {limit:g})")


def summary(results):
    phases = read_results(results)
    warm, cold = phases.get("warm", {}), phases.get("cold", {})
    median = {name: statistics.median(r["s"]) for name, r in warm.items()}
    median_cpu = {name: statistics.median(r["cpu"]) for name, r in warm.items()}
    peak = {name: max(r["kib"]) / 1024 for name, r in warm.items()}
    runs = max(len(r["s"]) for r in warm.values())

    floor, clam = median.get("floor"), median.get("clamscan")
    print(f"\nWarm page cache: median of {runs} runs, alternating "
          f"(CPU s: median user + system):\n")
    table(warm, [("x floor", "floor", True), ("x 8 readers", "floor8", True),
                 ("clamscan/this", "clamscan", False)])

    print("\nTargets, warm (ratios from this run):")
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
    if t3:
        print(f"        trelin-scan (3 entries), warm median: {t3:.3f} s")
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
    if t3 and median.get("floor8"):
        print(f"        trelin-scan / eight-reader floor: {t3 / median['floor8']:.2f}")
    if "trelin3" in peak and "trelin1m" in peak:
        print(f"        the 1M-entry database adds {peak['trelin1m'] - peak['trelin3']:.1f} MB "
              f"(its index), {peak['trelin1m']:.1f} MB in all")

    if not cold:
        return
    cold_median = {name: statistics.median(r["s"]) for name, r in cold.items()}
    cold_runs = max(len(r["s"]) for r in cold.values())
    print(f"\nCold page cache, dropped before every run: median of {cold_runs} runs, "
          f"alternating:\n")
    table(cold, [("x floor", "floor", True), ("x 8 readers", "floor8", True)])
    print("\nTargets, cold:")
    t3, floor8 = cold_median.get("trelin3"), cold_median.get("floor8")
    if t3 and floor8:
        target("trelin-scan cold / eight-reader floor cold", t3 / floor8, 0.70)
    if t3 and "window" in cold_median:
        target("window scan path cold / trelin-scan cold", cold_median["window"] / t3, 1.3)
    if t3 and median.get("trelin3"):
        print(f"        trelin-scan cold / warm: {t3 / median['trelin3']:.2f}")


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
