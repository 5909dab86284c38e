#!/usr/bin/env python3
"""Builds the benchmark tree and the signature files that go with it.

    generate_tree.py OUT [--scale S] [--seed N]

Everything depends only on the seed and the scale, so two runs give the same bytes.

OUT/tree          the folder the scanners walk: 30,000 files (times the scale) in nested folders,
                  27,680 of 1-16 KiB, 2,000 of 100-700 KiB, 300 of 1-3 MiB and 20 of 5 MiB, a
                  tenth of each group named .exe, random (incompressible) content; six of the
                  executables carry the six built-in virus patterns
OUT/db3           Trelin.db listing the CRC-32 of three files of the tree
OUT/db1m          Trelin.db with one million entries: random distinct keys and the same three
OUT/clamav        the same signatures for clamscan: the patterns as body signatures (.ndb) and
                  the three files as MD5 hash entries (.hdb)
OUT/summary.txt   one line: what was made
OUT/expected.tsv  the rows a scan must list: virus name, path below OUT/tree, and the detector
                  that finds it (pattern or crc)
"""

import argparse
import hashlib
import random
import re
import sys
import zlib
from pathlib import Path

KIB = 1024
MIB = 1024 * KIB

# name, count, smallest and largest length in bytes
GROUPS = [
    ("small", 27_680, 1 * KIB, 16 * KIB),
    ("medium", 2_000, 100 * KIB, 700 * KIB),
    ("large", 300, 1 * MIB, 3 * MIB),
    ("huge", 20, 5 * MIB, 5 * MIB),
]

# What the scan engine does with a file: below ChecksumLimit it is checksummed, below
# LargeFileLimit an executable is searched for the patterns (src/engine/ScanEngine.h).
CHECKSUM_LIMIT = 750 * KIB
LARGE_FILE_LIMIT = 4000 * KIB

TOP_FOLDERS, SUBFOLDERS, LEAF_FOLDERS = 12, 9, 9
BIG_DATABASE_ENTRIES = 1_000_000
PIECE = 64 * KIB
OTHER_EXTENSIONS = ["dat", "bin", "txt", "doc", "jpg", "dll", "pdf", "zip", "log", "html"]


def builtin_virus_rows(root):
    """The virus table of src/signatures/BuiltinTables.cpp: (pattern bytes, name, size)."""
    source = (root / "src" / "signatures" / "BuiltinTables.cpp").read_text()
    block = re.search(r"VirusRows = \{(.*?)\};", source, re.S)
    if block is None:
        sys.exit("generate_tree: no VirusRows table in BuiltinTables.cpp")
    rows = []
    for text in re.findall(r'"([0-9A-Fa-f]+):([^":]+):(\d+)"', block.group(1)):
        rows.append((bytes.fromhex(text[0]), text[1], int(text[2])))
    if len(rows) != 6:
        sys.exit(f"generate_tree: expected six virus rows, found {len(rows)}")
    return rows


def content(seed, index, length):
    """Incompressible bytes that depend only on the seed and the file's number."""
    pieces = []
    for start in range(0, length, PIECE):
        size = min(PIECE, length - start)
        pieces.append(hashlib.shake_128(f"{seed}:{index}:{start}".encode()).digest(size))
    return b"".join(pieces)


def checksum_text(crc):
    return format(crc, "X")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out", type=Path)
    parser.add_argument("--scale", type=float, default=1.0, help="fraction of the files (1 = all)")
    parser.add_argument("--seed", type=int, default=20111)
    args = parser.parse_args()
    if not 0 < args.scale <= 1:
        sys.exit("generate_tree: --scale must be above 0 and at most 1")

    root = Path(__file__).resolve().parent.parent
    virus_rows = builtin_virus_rows(root)
    rng = random.Random(args.seed)

    # The folders: three levels below the tree's root; files go anywhere, the root included.
    folders = [""]
    for a in range(TOP_FOLDERS):
        top = f"dir{a:02d}"
        folders.append(top)
        for b in range(SUBFOLDERS):
            middle = f"{top}/sub{b}"
            folders.append(middle)
            for c in range(LEAF_FOLDERS):
                folders.append(f"{middle}/leaf{c}")

    # The files: length, group, and whether named .exe (a tenth of every group).
    files = []
    for group, count, lowest, highest in GROUPS:
        count = max(2, round(count * args.scale))
        executables = set(rng.sample(range(count), max(1, round(count / 10))))
        for i in range(count):
            files.append(
                {"group": group, "length": rng.randint(lowest, highest), "exe": i in executables}
            )
    rng.shuffle(files)
    for number, file in enumerate(files):
        extension = "exe" if file["exe"] else rng.choice(OTHER_EXTENSIONS)
        folder = rng.choice(folders)
        name = f"file{number:05d}.{extension}"
        file["path"] = f"{folder}/{name}" if folder else name

    # Six executables carry one pattern each: two small, two medium, two large ones, so the
    # search is met below and above the checksum limit.
    def executables_of(group):
        return [i for i, f in enumerate(files) if f["exe"] and f["group"] == group]

    planted = {}
    order = ["small", "small", "medium", "medium", "large", "large"]
    for row, group in zip(virus_rows, order):
        pool = [i for i in executables_of(group) if i not in planted]
        if not pool:  # a tiny scale: take an executable of any searched group
            pool = [
                i
                for i, f in enumerate(files)
                if f["exe"] and f["length"] < LARGE_FILE_LIMIT and i not in planted
            ]
        chosen = rng.choice(pool)
        offset = rng.randint(0, files[chosen]["length"] - len(row[0]))
        planted[chosen] = (row, offset)

    # Three files the database lists by CRC: a small and a medium one of another type, and an
    # executable without a pattern (both detectors look at it).
    def unplanted(group, exe):
        return [
            i
            for i, f in enumerate(files)
            if f["group"] == group and f["exe"] == exe and i not in planted
        ]

    listed = [rng.choice(unplanted("small", False))]
    listed.append(rng.choice(unplanted("medium", False)))
    listed.append(rng.choice(unplanted("small", True)))
    listed_names = ["W32.Bench.Listed.A", "W32.Bench.Listed.B", "W32.Bench.Listed.C"]

    # Write the tree and remember the checksum of every file the scan checksums.
    out = args.out
    tree = out / "tree"
    if tree.exists():
        sys.exit(f"generate_tree: {tree} exists; remove it first")
    for folder in folders[1:]:
        (tree / folder).mkdir(parents=True, exist_ok=True)
    tree.mkdir(parents=True, exist_ok=True)

    crcs = {}
    listed_md5 = {}
    listed_crc = {}
    total = 0
    for number, file in enumerate(files):
        data = content(args.seed, number, file["length"])
        if number in planted:
            (pattern, _, _), offset = planted[number]
            data = data[:offset] + pattern + data[offset + len(pattern) :]
        (tree / file["path"]).write_bytes(data)
        total += len(data)
        if len(data) < CHECKSUM_LIMIT:
            crc = zlib.crc32(data)
            crcs.setdefault(crc, []).append(number)
        if number in listed:
            listed_md5[number] = hashlib.md5(data).hexdigest()
            listed_crc[number] = zlib.crc32(data)

    listed_keys = []
    for number in listed:
        crc = listed_crc[number]
        if len(crcs[crc]) != 1:
            sys.exit("generate_tree: two files share a listed checksum; choose another --seed")
        listed_keys.append(checksum_text(crc))

    # The databases, CRLF lines, ending with the end line.
    def write_database(path, keys_and_names):
        path.parent.mkdir(parents=True, exist_ok=True)
        with open(path, "w", newline="") as db:
            for key, name in keys_and_names:
                db.write(f"{key}:{name}\r\n")
            db.write("Selesai:Selesai\r\n")

    listed_entries = list(zip(listed_keys, listed_names))
    write_database(out / "db3" / "Trelin.db", listed_entries)

    # One million entries: random keys that no checksummed file of the tree has (so the
    # answers stay those of the three-entry database), the three real ones at the end.
    taken = set(crcs) | {0}
    keys = set()
    wanted = BIG_DATABASE_ENTRIES - len(listed_entries)
    while len(keys) < wanted:
        key = rng.getrandbits(32)
        if key not in taken:
            keys.add(key)
    random_keys = sorted(keys)
    rng.shuffle(random_keys)
    big = [(checksum_text(k), f"W32.Bench.{i:07d}") for i, k in enumerate(random_keys)]
    write_database(out / "db1m" / "Trelin.db", big + listed_entries)

    # The same signatures for clamscan.
    clamav = out / "clamav"
    clamav.mkdir(parents=True, exist_ok=True)
    with open(clamav / "bench.ndb", "w") as ndb:
        for pattern, name, _ in virus_rows:
            ndb.write(f"{name}:0:*:{pattern.hex()}\n")
    with open(clamav / "bench.hdb", "w") as hdb:
        for number, name in zip(listed, listed_names):
            hdb.write(f"{listed_md5[number]}:{files[number]['length']}:{name}\n")

    # The rows every scanner must list.
    expected = [
        (row[1], files[number]["path"], "pattern") for number, (row, _) in planted.items()
    ]
    expected += [
        (name, files[number]["path"], "crc") for number, name in zip(listed, listed_names)
    ]
    with open(out / "expected.tsv", "w") as tsv:
        for name, path, detector in sorted(expected, key=lambda r: r[1]):
            tsv.write(f"{name}\t{path}\t{detector}\n")

    summary = (
        f"{len(files)} files, {total / 1e9:.2f} GB ({sum(f['exe'] for f in files)} named .exe) "
        f"in {len(folders)} folders, seed {args.seed}, scale {args.scale:g}; 6 planted "
        f"executables, 3 listed files; databases of 3 and {len(big) + len(listed_entries)} entries"
    )
    (out / "summary.txt").write_text(summary + "\n")
    print(f"generate_tree: {summary}")


if __name__ == "__main__":
    main()
