#!/usr/bin/env python3
"""The checks and the summary of bench/hash_signatures_vs_clamscan.sh.

    hash_signatures_check.py found TREE PLANTED EXPECTED DATABASE... -- RUN...
    hash_signatures_check.py summary RESULTS

found: PLANTED is plant_hash_files.py's list, EXPECTED the tree's own rows (generate_tree.py's
expected.tsv), DATABASE the .hdb and .hsb both scanners loaded. Each RUN is KIND:STATUS:OUTPUT,
KIND being trelin (trelin-scan with the hash files), plain (trelin-scan without them) or
clamscan (its --infected lines). Every run must list exactly the planted files that a line
names (not the empty file, not the decoys; clamscan not the tiny ones either, as libclamav
ignores a file of 5 bytes or fewer), each under a name of a line of its digest and size;
trelin-scan's rows by a hash signature are those whose remark names a digest, and its other
rows must be the tree's own, in both kinds of run. Exits 1 when any run differs.

summary: RESULTS holds one line a timed run: name, round, wall seconds, peak RSS in KiB, exit
code, CPU seconds.
"""

import sys

from bench_results import Runs, lines_of

REMARKS = {"md5": "MD5", "sha1": "SHA-1", "sha256": "SHA-256"}
# What ClamAV adds to the name of a signature outside its own signed databases.
CLAMAV_SUFFIX = ".UNOFFICIAL"
LABELS = {
    "clamscan": "clamscan, its defaults",
    "clamscan_lean": "clamscan, its other work off",
    "trelin": "trelin-scan with the hash files",
    "plain": "trelin-scan without them",
}


def names_by_key(databases):
    """(digest, size) -> the names of its lines, and name -> (digest, size)."""
    by_key, key_of = {}, {}
    for database in databases:
        for line in lines_of(database):
            if not line:
                continue
            digest, size, name = line.split(":", 2)
            key = (digest.lower(), size)
            by_key.setdefault(key, []).append(name)
            key_of[name] = key
    return by_key, key_of


def found(tree, planted, expected, databases, runs):
    by_key, key_of = names_by_key(databases)
    want = {}  # path -> (digest kind, the names it may be reported under)
    tiny = set()  # what libclamav never looks at
    skipped = []
    for line in lines_of(planted):
        relative, digest, kind = line.split("\t")
        path = f"{tree}/{relative}"
        name = relative.rsplit("/", 1)[-1]
        if digest == "none" or name not in key_of:
            skipped.append((kind, relative))
            continue
        want[path] = (digest, by_key[key_of[name]])
        if kind == "tiny":
            tiny.add(path)
    own = set()
    for line in lines_of(expected):
        name, relative, _ = line.split("\t")
        own.add((name, f"{tree}/{relative}"))

    wrong = 0
    chosen = {}  # (kind of run, path) -> the name reported, for the paths of several lines
    for run in runs:
        kind, status, output = run.split(":", 2)
        got, other, problems = {}, set(), []
        if kind in ("trelin", "plain"):
            for line in lines_of(output):
                fields = line.split("\t")
                if len(fields) != 4:
                    continue
                name, path, _, remark = fields
                if remark in REMARKS.values():
                    got[path] = (name, remark)
                else:
                    other.add((name, path))
            if other != own:
                problems.append(f"its own rows differ: missing {sorted(own - other)}; "
                                f"unexpected {sorted(other - own)}")
        else:
            for line in lines_of(output):
                if line.endswith(" FOUND"):
                    path, name = line[: -len(" FOUND")].rsplit(": ", 1)
                    got[path] = (name.removesuffix(CLAMAV_SUFFIX), None)
        expected_paths = {"plain": set(), "clamscan": set(want) - tiny}.get(kind, set(want))
        if int(status) != 1:
            problems.append(f"exit code {status}, not 1")
        if set(got) != expected_paths:
            problems.append(f"missing {sorted(expected_paths - set(got))}; "
                            f"unexpected {sorted(set(got) - expected_paths)}")
        for path in expected_paths & set(got):
            name, remark = got[path]
            digest, names = want[path]
            if name not in names:
                problems.append(f"{path} reported as {name!r}, not one of {names}")
            if remark is not None and remark != REMARKS[digest]:
                problems.append(f"{path} has the remark {remark!r}, not {REMARKS[digest]!r}")
            if len(names) > 1:
                chosen[(kind, path)] = name
        if problems:
            print(f"  {kind} ({output}): WRONG: " + "; ".join(problems))
            wrong = 1

    if wrong:
        return 1
    kinds = {digest for digest, _ in want.values()}
    counts = ", ".join(
        f"{sum(d == k for d, _ in want.values())} by {REMARKS[k]}" for k in sorted(kinds))
    print(f"  every run of both scanners listed the same {len(want) - len(tiny)} files by their "
          f"hash signatures, and nothing else; trelin-scan's other rows were the tree's own "
          f"{len(own)} in every run, and without the hash files it listed only those")
    print(f"  trelin-scan also listed the {len(tiny)} tiny files, which libclamav ignores "
          f"(5 bytes or fewer): {len(want)} in all ({counts})")
    for kind, relative in skipped:
        print(f"  found by neither, as it should be: {relative} ({kind})")
    shared = sorted({path for _, path in chosen})
    if shared:
        picks = {kind: sorted({chosen[(kind, path)] for path in shared
                               if (kind, path) in chosen})
                 for kind in ("trelin", "clamscan")}
        print(f"  {len(shared)} files of one content, {len(want[shared[0]][1])} lines of its "
              f"digest: trelin-scan names them {picks['trelin']}, clamscan {picks['clamscan']}")
    return 0


def summary(results):
    timed = Runs(results)
    runs, median, cpu, count = timed.runs, timed.median, timed.cpu, timed.count
    print(f"Warm page cache, median of {count} runs, alternating:\n")
    print(f"{'':34} {'median s':>9} {'min s':>7} {'max s':>7} {'CPU s':>7} {'peak MB':>8}"
          f" {'clamscan/this':>13}")
    for name, label in LABELS.items():
        if name not in runs:
            continue
        seconds = runs[name]["s"]
        ratio = median["clamscan"] / median[name]
        print(f"{label:34} {median[name]:9.3f} {min(seconds):7.3f} {max(seconds):7.3f} "
              f"{cpu[name]:7.2f} {max(runs[name]['kib']) / 1024:8.1f} {ratio:13.1f}")
    ratio = median["clamscan"] / median["trelin"]
    verdict = "meets " if ratio >= 50 else "misses"
    print(f"\n  {verdict}  clamscan / trelin-scan, both with the same hash signatures: "
          f"{ratio:.1f} (target >= 50)")
    print(f"        with clamscan's other work off: "
          f"{median['clamscan_lean'] / median['trelin']:.1f}")
    print(f"        by CPU time: {cpu['clamscan'] / cpu['trelin']:.1f} (its other work off: "
          f"{cpu['clamscan_lean'] / cpu['trelin']:.1f})")
    print(f"        the hash files cost trelin-scan {median['trelin'] - median['plain']:+.3f} s "
          f"({median['trelin'] / median['plain']:.2f} times the scan without them)")


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "summary":
        summary(sys.argv[2])
        return 0
    if len(sys.argv) >= 6 and sys.argv[1] == "found" and "--" in sys.argv:
        split = sys.argv.index("--")
        tree, planted, expected, *databases = sys.argv[2:split]
        return found(tree, planted, expected, databases, sys.argv[split + 1:])
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
