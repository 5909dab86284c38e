#!/usr/bin/env python3
"""The floor's plan, the checks and the summary of bench/archives.sh.

    archives_check.py plan MANIFEST
    archives_check.py found MANIFEST ARCHIVES [--strict] -- RUN...
    archives_check.py summary RESULTS FOUND

MANIFEST is generate_archives.py's, ARCHIVES the folder it wrote the archives into.

plan: one line for each level of every archive, outer first, tab-separated: the archive's path
below ARCHIVES, the path that reaches the level inside it (`//` between levels; `-` for the
archive itself), then the archives the level holds directly.

found: each RUN is KIND:STATUS:OUTPUT. KIND is trelin (trelin-scan's rows: a member is found
when a row names ARCHIVES/ARCHIVE//MEMBER under its virus name), clamscan (its --infected
lines, which name only the outer archive: each archive that holds planted members must be
named with one of their virus names, no other archive at all), or clamscan_members (a run with
--debug --allmatch: each FOUND line follows libclamav's "FP SIGNATURE" lines, the file it
matched first, innermost, up to the outer archive; a member is found when the innermost one
has the member's name, or its last path component, its length and its virus name). A row or
line that names nothing planted, or an exit code other than 0 or 1 (or one that disagrees with
what was printed), is wrong. Prints how many planted members each kind found in every run;
with --strict, a run that did not find them all (clamscan: did not name every archive that
holds some) is wrong too, but for clamscan the members of a zstd archive, which libclamav
does not unpack. The last line reads "FOUND N M": the fewest planted members
trelin-scan found in a run, and how many were planted. Exits 1 when anything was wrong.

summary: RESULTS holds one line a timed run: name, round, wall seconds, peak RSS in KiB, exit
code, CPU seconds. FOUND is "N M": the fewest planted members trelin-scan found in a run, of M.
"""

import json
import re
import sys
from pathlib import Path

from bench_results import Runs, lines_of

# libclamav unpacks no zstd: what such an archive holds is not asked of clamscan.
CLAMSCAN_UNREAD = (".zst",)
# What ClamAV adds to the name of a signature outside its own signed databases.
CLAMAV_SUFFIX = ".UNOFFICIAL"
FP_LINE = re.compile(r"FP SIGNATURE: [0-9a-f]+:(\d+):(.*?)\s+# Name: (.*), Type: \S+$")
LABELS = {
    "trelin": "trelin-scan ARCHIVES",
    "clamscan": "clamscan -r ARCHIVES",
    "floor": "bsdtar -xOf, every level",
    "tree": "trelin-scan TREE (no archives)",
}
KINDS = {
    "trelin": "trelin-scan",
    "clamscan": "clamscan (the archives it named)",
    "clamscan_members": "clamscan --debug --allmatch",
}


def plan(manifest):
    for archive in json.loads(Path(manifest).read_text())["archives"]:
        for level in archive["levels"]:
            print("\t".join([archive["path"], level["inner"] or "-", *level["nested"]]))
    return 0


def trelin_found(rows, archives, planted):
    """The planted members trelin-scan's rows name, and the rows that name none."""
    wanted = {(f"{archives}/{p['archive']}//{p['member']}", p["name"]): k
              for k, p in enumerate(planted)}
    got, other = set(), []
    for line in rows:
        fields = line.split("\t")
        if len(fields) != 4:
            continue
        key = (fields[1], fields[0])
        if key in wanted:
            got.add(wanted[key])
        else:
            other.append(f"{fields[1]} ({fields[0]})")
    return got, other, len(got) + len(other)


def clamscan_archives(lines, archives, planted):
    """The archives clamscan named, as the planted members they hold, and its other lines."""
    names = {}
    for k, p in enumerate(planted):
        names.setdefault(f"{archives}/{p['archive']}", {}).setdefault(p["name"], []).append(k)
    got, other, count = set(), [], 0
    for line in lines:
        if not line.endswith(" FOUND"):
            continue
        count += 1
        path, name = line[: -len(" FOUND")].rsplit(": ", 1)
        name = name.removesuffix(CLAMAV_SUFFIX)
        if name in names.get(path, {}):
            got.update(names[path][name])
        else:
            other.append(f"{path} ({name})")
    return got, other, count


def clamscan_members(lines, archives, planted):
    """The planted members whose own bytes clamscan matched (a --debug --allmatch run)."""
    got, other, count = set(), [], 0
    chain = []  # the FP SIGNATURE lines since the last FOUND line: innermost first
    for line in lines:
        match = FP_LINE.search(line)
        if match:
            # A cabinet's names keep its backslashes.
            name = match.group(3).replace("\\", "/")
            chain.append((int(match.group(1)), match.group(2), name))
            continue
        if not line.endswith(" FOUND"):
            continue
        count += 1
        path, name = line[: -len(" FOUND")].rsplit(": ", 1)
        name = name.removesuffix(CLAMAV_SUFFIX)
        outer = path.rsplit("/", 1)[-1]
        if not chain or chain[-1][2] != outer:
            other.append(f"{path} ({name}): its FP SIGNATURE lines do not end at the archive")
            chain = []
            continue
        (size, _, inner), levels = chain[0], len(chain)
        chain = []
        if levels == 1:
            continue  # matched in the archive's own bytes (stored members), not in a member
        for k, p in enumerate(planted):
            last = p["member"].rsplit("//", 1)[-1]
            if (f"{archives}/{p['archive']}" == path and p["name"] == name
                    and p["bytes"] == size and inner in (last, last.rsplit("/", 1)[-1])):
                got.add(k)
                break
    return got, other, count


def found(manifest, archives, strict, runs):
    planted = json.loads(Path(manifest).read_text())["planted"]
    total = len(planted)
    wrong = 0
    unread = {k for k, p in enumerate(planted)
              if any(level.endswith(CLAMSCAN_UNREAD)
                     for level in [p["archive"], *p["member"].split("//")[:-1]])}
    held = {p["archive"] for p in planted}
    held_read = {p["archive"] for k, p in enumerate(planted) if k not in unread}
    fewest = {}  # kind -> the members found by the run of that kind that found the fewest
    counts = {}  # kind -> how many each of its runs found
    for run in runs:
        kind, status, output = run.split(":", 2)
        lines = lines_of(output)
        if kind == "trelin":
            got, other, printed = trelin_found(lines, archives, planted)
        elif kind == "clamscan":
            got, other, printed = clamscan_archives(lines, archives, planted)
        else:
            got, other, printed = clamscan_members(lines, archives, planted)
        problems = []
        if int(status) != (1 if printed else 0):
            problems.append(f"exit code {status} after {printed} detections")
        if other:
            problems.append(f"{len(other)} detections of nothing planted: {other[:5]}")
        named = {planted[k]["archive"] for k in got}
        asked = set(range(total)) - (unread if kind.startswith("clamscan") else set())
        if strict and kind == "clamscan" and not held_read <= named:
            problems.append(f"named {len(named & held_read)} of the {len(held_read)} archives "
                            f"it reads that hold planted members (--strict)")
        elif strict and kind != "clamscan" and not asked <= got:
            problems.append(f"found {len(got & asked)} of {len(asked)} planted members "
                            f"(--strict)")
        if problems:
            print(f"  {KINDS[kind]} ({output}): WRONG: " + "; ".join(problems))
            wrong = 1
        if kind not in fewest or len(got) < len(fewest[kind]):
            fewest[kind] = got
        counts.setdefault(kind, set()).add(len(got))

    for kind, got in fewest.items():
        count, missed = len(got), [planted[k] for k in range(total) if k not in got]
        every = "in every run" if len(counts[kind]) == 1 else "in its run that found the fewest"
        if kind == "clamscan_members":
            every = "in its run"
        if kind == "clamscan":
            named = {planted[k]["archive"] for k in got}
            print(f"  {KINDS[kind]}: named {len(named)} of the {len(held)} archives that hold "
                  f"planted members, each under one of their virus names, {every} "
                  f"(it names the outer archive only; {len(held - held_read)} of them zstd)")
            for path in sorted(held - named):
                print(f"    not named: {path}")
            continue
        print(f"  {KINDS[kind]} found {count} of {total} planted members {every}")
        if kind == "clamscan_members" and unread:
            print(f"    of them {len(got - unread)} of the {total - len(unread)} outside a zstd "
                  f"archive, which libclamav does not unpack (--strict asks for those)")
        by_depth = {}
        for p in planted:
            level = by_depth.setdefault(p["depth"], [0, 0])
            level[1] += 1
            level[0] += planted.index(p) in got
        print("    by nesting level: " + ", ".join(
            f"level {d} {f}/{n}" for d, (f, n) in sorted(by_depth.items())))
        if 0 < len(missed) < total:
            for p in missed:
                print(f"    missed: {p['archive']}//{p['member']} ({p['name']}, {p['detector']})")
    if "trelin" in fewest and not fewest["trelin"]:
        print("  trelin-scan does not look inside archives yet: it examined each one as a whole "
              "file")
    print(f"FOUND {len(fewest.get('trelin', ()))} {total}")
    return wrong


def ratio(a, b, places):
    return f"{a / b:.{places}f}" if b > 0 else "-"


def summary(results, found_line):
    inside, total = (int(n) for n in found_line.split())
    timed = Runs(results)
    runs, median, cpu, count = timed.runs, timed.median, timed.cpu, timed.count
    print(f"Warm page cache, median of {count} runs, alternating:\n")
    print(f"{'':32} {'median s':>9} {'min s':>7} {'max s':>7} {'CPU s':>7} {'peak MB':>8}"
          f" {'x floor':>8} {'clamscan/this':>13}")
    for name, label in LABELS.items():
        if name not in runs:
            continue
        seconds = runs[name]["s"]
        print(f"{label:32} {median[name]:9.3f} {min(seconds):7.3f} {max(seconds):7.3f} "
              f"{cpu[name]:7.2f} {max(runs[name]['kib']) / 1024:8.1f} "
              f"{median[name] / median['floor']:8.2f} {median['clamscan'] / median[name]:13.1f}")
    print()
    complete = inside == total
    clam_ratio = median["clamscan"] / median["trelin"]
    floor_ratio = median["trelin"] / median["floor"]
    reach = median["clamscan"] / median["floor"]
    if not complete:
        print(f"  trelin-scan found {inside} of {total} planted members: the ratios below are of "
              f"a scan that does not look inside every archive, so they tell nothing of the "
              f"targets yet")
    verdict = ("meets " if clam_ratio >= 10 else "misses") if complete else "untold"
    print(f"  {verdict}  clamscan / trelin-scan, inside archives: {clam_ratio:.1f} "
          f"(target >= 10; by CPU time {ratio(cpu['clamscan'], cpu['trelin'], 1)})")
    verdict = ("meets " if floor_ratio <= 1.5 else "misses") if complete else "untold"
    print(f"  {verdict}  trelin-scan / bsdtar floor: {floor_ratio:.2f} (target <= 1.5; "
          f"by CPU time {ratio(cpu['trelin'], cpu['floor'], 2)})")
    bound = min(median["clamscan"] / 10, median["floor"] * 1.5)
    binding = "clamscan's" if median["clamscan"] / 10 < median["floor"] * 1.5 else "the floor's"
    print(f"        both targets ask trelin-scan for at most {bound:.3f} s, "
          f"{bound / median['floor']:.2f} times the floor ({binding} binds: clamscan takes "
          f"{reach:.2f} times the floor)")
    if "tree" in median:
        print(f"        trelin-scan of the tree without archives: {median['tree']:.3f} s "
              f"(to compare with the same figure before archives were looked into)")
    return 0


def main():
    arguments = sys.argv[1:]
    if len(arguments) == 2 and arguments[0] == "plan":
        return plan(arguments[1])
    if len(arguments) == 3 and arguments[0] == "summary":
        return summary(arguments[1], arguments[2])
    if len(arguments) >= 4 and arguments[0] == "found" and "--" in arguments:
        split = arguments.index("--")
        head = arguments[1:split]
        strict = "--strict" in head
        head = [a for a in head if a != "--strict"]
        if len(head) == 2:
            return found(head[0], head[1], strict, arguments[split + 1:])
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
