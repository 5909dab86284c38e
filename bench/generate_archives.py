#!/usr/bin/env python3
"""Builds a set of archives from a bench tree's own files, with planted members.

    generate_archives.py TREE_DIR OUT_DIR [--seed N] [--manifest FILE]

TREE_DIR is the folder generate_tree.py wrote: its tree/ and expected.tsv (the six executables
that carry the built-in patterns and the three files whose CRC-32 db3/Trelin.db lists). OUT_DIR,
which must not exist, receives only archives, so a scanner pointed at it meets nothing else:

zip/      a zip of each subfolder of dir00 (deflated and stored in turn), two of several
          subfolders of dir01 (one deflated, one stored), and one of dir05/sub0 and sub1 written
          out as hexadecimal text (".txt" added to each name), deflated: the tree's bytes are
          random, so the compressors store them nearly as they are, and only this one makes a
          reader decode real deflate
nested/   zips nested two deep (a zip in a zip, a tar.gz in a zip) and three deep (a zip in a
          zip in a zip)
tar/      subfolders of dir03 as .tar.xz, .tar.gz, .tar.bz2, .tar.zst and a plain .tar
7z/       two subfolders of dir04 as a 7z (LZMA2), made by 7-Zip (7zz, or p7zip's 7z)
cab/      a subfolder of dir04 as a cabinet (MSZIP), made by gcab

There is no RAR: no tool of Debian's main archive writes one.

Every archive stays under 100 MB at scale 1 (the largest holds five subfolders), clamscan's
default limit for one file; one above it is named as it is made. Copies of the planted
executables, renamed .exe or .scr, and of the listed files, under other names, are planted at
depths from the top of an archive to five folders down, and in every level of the nested ones;
the planted and listed files of the tree that a subfolder brings along count too. The manifest
(FILE, default OUT_DIR.json) lists every archive, with the archives nested in it level by
level, and every member a scan must find: the archive's path below OUT_DIR, the member's path
inside it with `//` between nesting levels, the virus name, the detector that finds it
(pattern: in a member named .exe or .scr; crc: its CRC-32 in the database) and its length.
Every byte depends only on the tree and the seed: timestamps, owners and modes are fixed.
"""

import argparse
import bz2
import gzip
import io
import json
import lzma
import os
import random
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile
from pathlib import Path

# Every member's time: zip stores local time without a zone, tar and 7z seconds since 1970.
STAMP = (2026, 11, 2, 8, 0, 0)
STAMP_SECONDS = 1793606400
# clamscan's default --max-filesize: it skips a larger file without a word.
CLAMSCAN_FILE_LIMIT = 100 * 1024 * 1024
# What the scan engine checksums: files below ChecksumLimit (src/engine/ScanEngine.h).
CHECKSUM_LIMIT = 750 * 1024


class Tree:
    """The bench tree's files, and which of them a scan finds (expected.tsv)."""

    def __init__(self, folder):
        self.root = folder / "tree"
        self.found = {}  # path below the tree -> (virus name, detector)
        for line in (folder / "expected.tsv").read_text().splitlines():
            name, path, detector = line.split("\t")
            self.found[path] = (name, detector)
        self.patterns = sorted(p for p, (_, d) in self.found.items() if d == "pattern")
        self.listed = sorted(p for p, (_, d) in self.found.items() if d == "crc")

    def files_below(self, folder):
        """(path below FOLDER, path below the tree) of every file below FOLDER, sorted."""
        base = self.root / folder
        files = []
        for directory, _, names in os.walk(base):
            for name in names:
                path = Path(directory, name)
                files.append((path.relative_to(base).as_posix(),
                              path.relative_to(self.root).as_posix()))
        return sorted(files)


class Archive:
    """An archive to make: its format and members, each a file of the tree or a nested archive."""

    def __init__(self, path, kind):
        self.path = path  # below OUT_DIR, or the member's path inside its parent
        self.kind = kind
        self.members = []  # (path inside, source below the tree or an Archive)

    def add_folder(self, tree, folder, prefix=""):
        for inside, source in tree.files_below(folder):
            self.members.append((prefix + inside, source))

    def plant(self, rng, inside, source):
        """Adds a member at a place of the listing chosen by RNG, so it is not always last."""
        self.members.insert(rng.randint(0, len(self.members)), (inside, source))


def read(tree, source):
    return (tree.root / source).read_bytes()


def hex_text(data):
    """DATA as lines of 32 hexadecimal digits: text that deflate halves."""
    digits = data.hex()
    return "".join(digits[k:k + 32] + "\n" for k in range(0, len(digits), 32)).encode()


def zip_bytes(tree, archive, method):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", compression=method) as out:
        for inside, source in archive.members:
            info = zipfile.ZipInfo(inside, date_time=STAMP)
            info.compress_type = method
            info.external_attr = 0o644 << 16
            out.writestr(info, content_of(tree, source))
    return buffer.getvalue()


def tar_bytes(tree, archive):
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.PAX_FORMAT) as out:
        for inside, source in archive.members:
            data = content_of(tree, source)
            info = tarfile.TarInfo(inside)
            info.size, info.mtime, info.mode = len(data), STAMP_SECONDS, 0o644
            out.addfile(info, io.BytesIO(data))
    return buffer.getvalue()


def staged(tree, archive, staging):
    """Writes the members into STAGING with fixed modes and times; returns their paths."""
    paths = []
    for inside, source in archive.members:
        target = staging / inside
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(content_of(tree, source))
        target.chmod(0o644)
        paths.append(inside)
    for path in sorted(staging.rglob("*"), reverse=True):
        os.utime(path, (STAMP_SECONDS, STAMP_SECONDS), follow_symlinks=False)
    return sorted(paths)


def tool(*names):
    for name in names:
        found = shutil.which(name)
        if found:
            return found
    sys.exit(f"generate_archives: none of {', '.join(names)} is installed")


def external_bytes(tree, archive, scratch):
    """A 7z or a cab, made by its tool from the members written out."""
    staging = Path(tempfile.mkdtemp(dir=scratch))
    output = Path(tempfile.mkdtemp(dir=scratch)) / f"out.{archive.kind}"
    paths = staged(tree, archive, staging)
    if archive.kind == "7z":
        # Two threads, whatever the machine: LZMA2 cuts its blocks by the thread count.
        command = [tool("7zz", "7z", "7za"), "a", "-t7z", "-mx=5", "-mmt=2", "-mtm=off",
                   "-mtc=off", "-mta=off", "-bd", "-bso0", "-bsp0", str(output), "--", *paths]
    else:
        command = [tool("gcab"), "--create", "--zip", str(output), *paths]
    subprocess.run(command, cwd=staging, check=True)
    data = output.read_bytes()
    shutil.rmtree(staging)
    shutil.rmtree(output.parent)
    return data


def archive_bytes(tree, archive, scratch):
    kind = archive.kind
    if kind == "zip":
        return zip_bytes(tree, archive, zipfile.ZIP_DEFLATED)
    if kind == "zip-stored":
        return zip_bytes(tree, archive, zipfile.ZIP_STORED)
    if kind in ("7z", "cab"):
        return external_bytes(tree, archive, scratch)
    data = tar_bytes(tree, archive)
    if kind == "tar":
        return data
    if kind == "tar.gz":
        buffer = io.BytesIO()
        with gzip.GzipFile(fileobj=buffer, mode="wb", mtime=0, filename="") as out:
            out.write(data)
        return buffer.getvalue()
    if kind == "tar.bz2":
        return bz2.compress(data)
    if kind == "tar.xz":
        return lzma.compress(data, preset=6)
    if kind == "tar.zst":
        return subprocess.run([tool("zstd"), "-q", "-3", "-c", "-"], input=data,
                              stdout=subprocess.PIPE, check=True).stdout
    sys.exit(f"generate_archives: unknown kind {kind}")


# Set by main: the tree and the scratch folder the nested archives are made with.
context = {}


def content_of(tree, source):
    if isinstance(source, tuple):  # ("hex", path below the tree)
        return hex_text(read(tree, source[1]))
    if isinstance(source, Archive):
        return archive_bytes(tree, source, context["scratch"])
    return read(tree, source)


def the_set(tree, rng):
    """The archives, with the copies of the planted and listed files placed in them."""
    archives = []
    for b in range(9):
        kind = "zip" if b % 2 == 0 else "zip-stored"
        archive = Archive(f"zip/dir00-sub{b}.zip", kind)
        archive.add_folder(tree, f"dir00/sub{b}")
        archives.append(archive)
    several = Archive("zip/dir01-sub0-3.zip", "zip")
    for b in range(4):
        several.add_folder(tree, f"dir01/sub{b}", f"sub{b}/")
    several_stored = Archive("zip/dir01-sub4-8.zip", "zip-stored")
    for b in range(4, 9):
        several_stored.add_folder(tree, f"dir01/sub{b}", f"sub{b}/")
    text = Archive("zip/dir05-teks.zip", "zip")
    for b in range(2):
        for inside, source in tree.files_below(f"dir05/sub{b}"):
            text.members.append((f"sub{b}/{inside}.txt", ("hex", source)))
    archives += [several, several_stored, text]

    two = Archive("nested/dua-lapis.zip", "zip")
    two.add_folder(tree, "dir02/sub0")
    two_inner = Archive("arsip/dir02-sub1.zip", "zip")
    two_inner.add_folder(tree, "dir02/sub1")
    two.plant(rng, two_inner.path, two_inner)
    three = Archive("nested/tiga-lapis.zip", "zip")
    three.add_folder(tree, "dir02/sub2")
    three_middle = Archive("kiriman/dir02-sub3.zip", "zip")
    three_middle.add_folder(tree, "dir02/sub3")
    three_inner = Archive("lama/dir02-sub4.zip", "zip-stored")
    three_inner.add_folder(tree, "dir02/sub4")
    three_middle.plant(rng, three_inner.path, three_inner)
    three.plant(rng, three_middle.path, three_middle)
    tar_in_zip = Archive("nested/tar-dalam-zip.zip", "zip")
    tar_in_zip.add_folder(tree, "dir02/sub5")
    tar_inner = Archive("cadangan/dir02-sub6.tar.gz", "tar.gz")
    tar_inner.add_folder(tree, "dir02/sub6")
    tar_in_zip.plant(rng, tar_inner.path, tar_inner)
    archives += [two, three, tar_in_zip]

    tars = {}
    for b, kind in enumerate(["tar.xz", "tar.gz", "tar.bz2", "tar.zst", "tar"]):
        archive = Archive(f"tar/dir03-sub{b}.{kind}", kind)
        archive.add_folder(tree, f"dir03/sub{b}")
        tars[kind] = archive
        archives.append(archive)
    seven = Archive("7z/dir04-sub0-1.7z", "7z")
    for b in range(2):
        seven.add_folder(tree, f"dir04/sub{b}", f"sub{b}/")
    cab = Archive("cab/dir04-sub2.cab", "cab")
    cab.add_folder(tree, "dir04/sub2")
    archives += [seven, cab]

    # Where the copies go: (archive or nested level, path inside); patterns and listed files
    # are dealt out in an order the seed chooses.
    pattern_places = [
        (archives[0], "soal/setup.exe"),
        (several, "sub2/leaf7/program/layar.scr"),
        (several_stored, "sub5/pemasang.exe"),
        (two_inner, "bin/game.exe"),
        (three_inner, "foto/liburan.scr"),
        (tar_inner, "x/y/z/alat.exe"),
        (tars["tar.xz"], "a/b/c/d/e/tampilan.scr"),
        (tars["tar.bz2"], "Program Files/Pemutar/pemutar.exe"),
        (tars["tar"], "unduhan/patch.EXE"),
        (seven, "setup.exe"),
        (cab, "instal/driver.exe"),
    ]
    listed_places = [
        (archives[3], "data/nilai/rekap.xls"),
        (several, "catatan.txt"),
        (two, "tugas/kalkulator.exe"),
        (three_middle, "rekap.doc"),
        (tars["tar.gz"], "laporan/2026/bulan-11.pdf"),
        (tars["tar.zst"], "musik/lagu.mp3"),
        (seven, "sub1/dokumen/arsip/lama/surat.rtf"),
        (cab, "readme.txt"),
        (text, "sub1/leaf3/asli.bin"),
    ]
    for sources, places in ((tree.patterns, pattern_places), (tree.listed, listed_places)):
        order = list(sources)
        for k, (archive, inside) in enumerate(places):
            if k % len(order) == 0:
                rng.shuffle(order)
            archive.plant(rng, inside, order[k % len(order)])
    return archives


def found_members(tree, archive, prefix=""):
    """(member path with `//` between levels, virus name, detector, source, depth) of every
    member of ARCHIVE a scan finds: a planted executable under a name ending .exe or .scr, a
    listed file under any name."""
    depth = prefix.count("//") + 1
    rows = []
    for inside, source in archive.members:
        if isinstance(source, Archive):
            rows += found_members(tree, source, f"{prefix}{inside}//")
            continue
        if isinstance(source, tuple) or source not in tree.found:
            continue
        name, detector = tree.found[source]
        if detector == "pattern" and not inside.lower().endswith((".exe", ".scr")):
            continue
        if detector == "crc" and (tree.root / source).stat().st_size >= CHECKSUM_LIMIT:
            continue
        size = (tree.root / source).stat().st_size
        rows.append((prefix + inside, name, detector, source, depth, size))
    return rows


def levels_of(archive, prefix=""):
    """Each level of ARCHIVE, outer first: the path that reaches it (`//` between levels,
    empty for the archive itself) and the archives it holds directly."""
    nested = [(inside, source) for inside, source in archive.members
              if isinstance(source, Archive)]
    levels = [{"inner": prefix.removesuffix("//"), "nested": [inside for inside, _ in nested]}]
    for inside, source in nested:
        levels += levels_of(source, f"{prefix}{inside}//")
    return levels


def count_members(archive):
    return sum(count_members(s) if isinstance(s, Archive) else 1 for _, s in archive.members)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("tree_dir", type=Path)
    parser.add_argument("out_dir", type=Path)
    parser.add_argument("--seed", type=int, default=20111)
    parser.add_argument("--manifest", type=Path)
    args = parser.parse_args()
    out = args.out_dir.resolve()
    manifest = args.manifest or out.with_name(out.name + ".json")
    if out.exists():
        sys.exit(f"generate_archives: {out} exists; remove it first")
    tree = Tree(args.tree_dir)
    if len(tree.patterns) != 6 or len(tree.listed) != 3:
        sys.exit(f"generate_archives: {args.tree_dir}/expected.tsv is not generate_tree.py's")

    rng = random.Random(args.seed)
    archives = the_set(tree, rng)
    out.mkdir(parents=True)
    scratch = Path(tempfile.mkdtemp(prefix="generate-archives.", dir=out.parent))
    context["scratch"] = scratch
    listing, planted, total = [], [], 0
    try:
        for archive in archives:
            data = archive_bytes(tree, archive, scratch)
            (out / archive.path).parent.mkdir(parents=True, exist_ok=True)
            (out / archive.path).write_bytes(data)
            total += len(data)
            if len(data) > CLAMSCAN_FILE_LIMIT:
                print(f"generate_archives: {archive.path} holds {len(data) / 1e6:.1f} MB, above "
                      f"clamscan's default limit for one file, which it skips")
            listing.append({"path": archive.path, "kind": archive.kind, "bytes": len(data),
                            "members": count_members(archive), "levels": levels_of(archive)})
            for member, name, detector, source, depth, size in found_members(tree, archive):
                planted.append({"archive": archive.path, "member": member, "name": name,
                                "detector": detector, "source": source, "depth": depth,
                                "bytes": size})
    finally:
        shutil.rmtree(scratch)

    depths = {}
    for row in planted:
        depths[row["depth"]] = depths.get(row["depth"], 0) + 1
    by_depth = ", ".join(f"{depths[d]} at level {d}" for d in sorted(depths))
    members = sum(entry["members"] for entry in listing)
    summary = (f"{len(listing)} archives, {total / 1e6:.1f} MB, {members} members; "
               f"{len(planted)} to be found ({by_depth}) in "
               f"{len({row['archive'] for row in planted})} of them; seed {args.seed}")
    manifest.write_text(json.dumps({"summary": summary, "archives": listing,
                                    "planted": planted}, indent=1) + "\n")
    print(f"generate_archives: {summary}")


if __name__ == "__main__":
    main()
