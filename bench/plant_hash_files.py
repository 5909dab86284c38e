#!/usr/bin/env python3
"""Plants the files that bench/hash_signatures_vs_clamscan.sh lists by their digests into a
bench tree, and says which digest lists each one:

    plant_hash_files.py TREE LIST [--seed N]

Every file is new (its name begins with "planted-"); nothing of the tree is changed. What is
planted depends only on the seed:

- 40 files of random bytes, from 6 bytes to 12 MiB (even on a log scale, so some are past the
  750 KiB and 4000 KiB limits of the other detectors, which hash signatures do not know), five
  of them executables (.exe, "MZ" first, mode 0755), one hidden (its name begins with "."), one
  with a space in its name; in the tree's folders at every depth and in two new ones deeper;
- one content under four names in four folders (two of them .exe);
- two tiny files, of 1 and 5 bytes: libclamav ignores a file of 5 bytes or fewer ("File too
  small"), so only trelin-scan can list them;
- one empty file: sigtool writes a line of size 0 for it, which neither scanner accepts;
- two decoys: the length of a listed file and its bytes but one, which no scanner may report.

LIST gets one line a file, TAB-separated: its path below TREE, the digest that lists it (md5,
sha1, sha256, or none) and what it is (random, executable, duplicate, tiny, empty, decoy).
"""

import argparse
import math
import os
import random
import sys
from pathlib import Path

MIB = 1024 * 1024
RANDOM_FILES = 40
EXECUTABLES = 5
DUPLICATE_NAMES = 4
DIGESTS = ["md5", "sha1", "sha256"]
EXTENSIONS = ["dat", "bin", "doc", "pdf", "zip", "txt", "jpg", "dll"]
# New folders below the tree's deepest level, so the walk meets planted files five levels down.
DEEP_FOLDERS = ["dir03/sub4/leaf2/lebih/dalam", "dir07/sub1/leaf8/arsip lama"]


def folders_of(tree):
    """The tree's folders, its root included, below TREE, in a stable order."""
    found = [""]
    for path, names, _ in os.walk(tree):
        names.sort()
        for name in names:
            found.append(os.path.relpath(os.path.join(path, name), tree))
    return sorted(found)


def write(tree, relative, data, executable=False):
    path = tree / relative
    path.parent.mkdir(parents=True, exist_ok=True)
    if path.exists():
        sys.exit(f"plant_hash_files: {path} exists; plant into a fresh tree")
    path.write_bytes(data)
    os.chmod(path, 0o755 if executable else 0o644)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("tree", type=Path)
    parser.add_argument("list", type=Path)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    tree = args.tree
    folders = folders_of(tree) + DEEP_FOLDERS

    def place(name):
        folder = rng.choice(folders)
        return f"{folder}/{name}" if folder else name

    rows = []
    contents = {}
    executables = set(rng.sample(range(RANDOM_FILES), EXECUTABLES))
    for number in range(RANDOM_FILES):
        length = int(math.exp(rng.uniform(math.log(6), math.log(12 * MIB))))
        executable = number in executables
        if executable:
            length = max(length, 64)
        data = rng.randbytes(length)
        if executable:
            data = b"MZ" + data[2:]
        extension = "exe" if executable else rng.choice(EXTENSIONS)
        name = f"planted-{number:02d}.{extension}"
        if number == 1:
            name = "." + name
        elif number == 2:
            name = f"planted-{number:02d} salinan.{extension}"
        # Two go where a random choice might put none: the tree's root and the deepest new
        # folder.
        if number == 3:
            relative = name
        elif number == 4:
            relative = f"{DEEP_FOLDERS[0]}/{name}"
        else:
            relative = place(name)
        write(tree, relative, data, executable)
        digest = DIGESTS[number % len(DIGESTS)]
        rows.append((relative, digest, "executable" if executable else "random"))
        contents[relative] = data

    shared = rng.randbytes(rng.randint(2000, 300_000))
    for copy in range(DUPLICATE_NAMES):
        extension = "exe" if copy % 2 else "dat"
        relative = place(f"planted-copy{copy}.{extension}")
        write(tree, relative, shared)
        rows.append((relative, "md5", "duplicate"))

    for length, digest in ((1, "md5"), (5, "sha256")):
        relative = place(f"planted-tiny{length}.dat")
        write(tree, relative, rng.randbytes(length))
        rows.append((relative, digest, "tiny"))

    relative = place("planted-empty.dat")
    write(tree, relative, b"")
    rows.append((relative, "md5", "empty"))

    # A decoy of a listed file of each of two digests: the same length, one byte changed.
    listed = [r for r in rows if r[2] == "random" and len(contents[r[0]]) > 100]
    for decoy, (original, digest, _) in enumerate(listed[:2]):
        data = bytearray(contents[original])
        data[len(data) // 2] ^= 0x01
        relative = place(f"planted-decoy{decoy}.bin")
        write(tree, relative, bytes(data))
        rows.append((relative, "none", "decoy"))

    with open(args.list, "w", encoding="utf-8") as out:
        for relative, digest, kind in rows:
            out.write(f"{relative}\t{digest}\t{kind}\n")


if __name__ == "__main__":
    main()
