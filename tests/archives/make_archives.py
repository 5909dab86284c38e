#!/usr/bin/env python3
"""Makes one archive for the archive reader's tests, in a folder of the test's own:

    make_archives.py KIND FOLDER

FOLDER/archive is the archive; FOLDER/planted is the planted member's content, stored in it as
PLANTED_NAME (a lone compressed stream has no name). Exits 77 when a tool the kind needs is not
installed, so the test can say it was skipped. The RAR archives are written here byte by byte
(only stored members, which is all a free tool could give): no free program makes RAR.
"""

import bz2
import gzip
import lzma
import os
import random
import shutil
import struct
import subprocess
import sys
import tarfile
import zipfile
import zlib

PLANTED_NAME = "isi/contoh.exe"


def planted_content():
    # Incompressible after a short head, so a byte in the middle of any archive is member data.
    return b"MZ planted by the tests\n" + random.Random(7).randbytes(12000)


def need(*tools):
    for tool in tools:
        if shutil.which(tool) is None:
            print(f"make_archives.py: {tool} is not installed", file=sys.stderr)
            sys.exit(77)


def run(folder, *command):
    subprocess.run(command, cwd=folder, check=True, stdout=subprocess.DEVNULL)


def write_member_file(folder, data):
    os.makedirs(os.path.join(folder, "isi"), exist_ok=True)
    with open(os.path.join(folder, PLANTED_NAME), "wb") as out:
        out.write(data)


def dos_time():
    return (40 << 25) | (1 << 21) | (1 << 16)  # 2020-01-01 00:00


def rar4(name, data):
    def block(kind, flags, body):
        header = struct.pack("<BHH", kind, flags, 7 + len(body)) + body
        return struct.pack("<H", zlib.crc32(header) & 0xFFFF) + header

    encoded = name.encode()
    # Unix host (3), stored (0x30), mode 0644 regular file; 0x8000: the packed size follows.
    body = struct.pack("<IIBIIBBHI", len(data), len(data), 3, zlib.crc32(data), dos_time(),
                       20, 0x30, len(encoded), 0o100644) + encoded
    return (b"Rar!\x1a\x07\x00" + block(0x73, 0, bytes(6)) + block(0x74, 0x8000, body) + data +
            block(0x7B, 0x4000, b""))


def vint(number):
    out = bytearray()
    while True:
        byte, number = number & 0x7F, number >> 7
        out.append(byte | (0x80 if number else 0))
        if not number:
            return bytes(out)


def rar5(name, data):
    def block(kind, flags, body, content=b""):
        fields = vint(kind) + vint(flags) + (vint(len(content)) if flags & 2 else b"") + body
        size = vint(len(fields))
        return struct.pack("<I", zlib.crc32(size + fields)) + size + fields + content

    encoded = name.encode()
    # File flags 4: a CRC-32 follows; compression info 0: stored; host 1: Unix.
    body = (vint(4) + vint(len(data)) + vint(0o100644) + struct.pack("<I", zlib.crc32(data)) +
            vint(0) + vint(1) + vint(len(encoded)) + encoded)
    return (b"Rar!\x1a\x07\x01\x00" + block(1, 0, vint(0)) + block(2, 2, body, data) +
            block(5, 0, vint(0)))


def make(kind, folder):
    data = planted_content()
    archive = os.path.join(folder, "archive")
    with open(os.path.join(folder, "planted"), "wb") as out:
        out.write(data)

    if kind in ("zip-stored", "zip-deflated"):
        method = zipfile.ZIP_STORED if kind == "zip-stored" else zipfile.ZIP_DEFLATED
        with zipfile.ZipFile(archive, "w", method) as out:
            out.writestr(PLANTED_NAME, data)
    elif kind in ("zip-info", "zip-encrypted"):
        need("zip")
        write_member_file(folder, data)
        password = ["-P", "rahasia"] if kind == "zip-encrypted" else []
        run(folder, "zip", "-q", "-X", *password, "archive.zip", PLANTED_NAME)
        os.rename(os.path.join(folder, "archive.zip"), archive)
    elif kind in ("7z", "7z-encrypted", "7z-encrypted-index"):
        need("7zz")
        write_member_file(folder, data)
        password = {"7z": [], "7z-encrypted": ["-prahasia"],
                    "7z-encrypted-index": ["-prahasia", "-mhe=on"]}[kind]
        run(folder, "7zz", "a", "-bd", "-t7z", *password, "archive.7z", PLANTED_NAME)
        os.rename(os.path.join(folder, "archive.7z"), archive)
    elif kind in ("tar", "tar.gz", "tar.bz2", "tar.xz"):
        mode = {"tar": "w", "tar.gz": "w:gz", "tar.bz2": "w:bz2", "tar.xz": "w:xz"}[kind]
        write_member_file(folder, data)
        with tarfile.open(archive, mode, format=tarfile.PAX_FORMAT) as out:
            out.add(os.path.join(folder, PLANTED_NAME), arcname=PLANTED_NAME)
    elif kind == "tar.zst":
        need("zstd")
        write_member_file(folder, data)
        with tarfile.open(archive + ".tar", "w", format=tarfile.GNU_FORMAT) as out:
            out.add(os.path.join(folder, PLANTED_NAME), arcname=PLANTED_NAME)
        run(folder, "zstd", "-q", "--rm", "-o", "archive", "archive.tar")
    elif kind in ("cab", "cab-mszip"):
        need("gcab")
        write_member_file(folder, data)
        compress = ["-z"] if kind == "cab-mszip" else []
        run(folder, "gcab", "-c", *compress, "archive.cab", PLANTED_NAME)
        os.rename(os.path.join(folder, "archive.cab"), archive)
    elif kind in ("rar4", "rar5"):
        with open(archive, "wb") as out:
            out.write(rar4(PLANTED_NAME, data) if kind == "rar4" else rar5(PLANTED_NAME, data))
    elif kind == "gz":
        with open(archive, "wb") as out:
            out.write(gzip.compress(data))
    elif kind == "bz2":
        with open(archive, "wb") as out:
            out.write(bz2.compress(data))
    elif kind == "xz":
        with open(archive, "wb") as out:
            out.write(lzma.compress(data))
    elif kind == "zst":
        need("zstd")
        with open(os.path.join(folder, "stream"), "wb") as out:
            out.write(data)
        run(folder, "zstd", "-q", "--rm", "-o", "archive", "stream")
    elif kind == "zip-unsupported-method":
        # A stored member whose method field says WavPack (97), in both of its headers.
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_STORED) as out:
            out.writestr(PLANTED_NAME, data)
        with open(archive, "r+b") as out:
            content = bytearray(out.read())
            local = content.find(b"PK\x03\x04")
            central = content.find(b"PK\x01\x02")
            struct.pack_into("<H", content, local + 8, 97)
            struct.pack_into("<H", content, central + 10, 97)
            out.seek(0)
            out.write(content)
    elif kind.startswith("zip-nested-"):
        # Zips in zips, the innermost holding the planted member: zip-nested-3 is three levels.
        levels = int(kind.rsplit("-", 1)[1])
        inner = data
        name = PLANTED_NAME
        for level in range(levels, 0, -1):
            holder = os.path.join(folder, f"level-{level}.zip")
            with zipfile.ZipFile(holder, "w", zipfile.ZIP_DEFLATED) as out:
                out.writestr(name, inner)
            with open(holder, "rb") as made:
                inner = made.read()
            name = f"dalam-{level}.zip"
        with open(archive, "wb") as out:
            out.write(inner)
    elif kind == "zip-zeros":
        # 2 GiB of zeros deflated into about 2 MB, written in pieces.
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as out:
            with out.open("nol.bin", "w", force_zip64=True) as member:
                piece = bytes(1 << 20)
                for _ in range(2048):
                    member.write(piece)
    elif kind == "gz-zeros":
        # A lone gzip stream of 512 MiB, zeros after a short head (zeros alone read as an empty
        # tar), whose size no header tells.
        with gzip.open(archive, "wb", compresslevel=1) as out:
            out.write(b"MZ")
            piece = bytes(1 << 20)
            for _ in range(512):
                out.write(piece)
    else:
        print(f"make_archives.py: no kind {kind}", file=sys.stderr)
        sys.exit(2)


if __name__ == "__main__":
    make(sys.argv[1], sys.argv[2])
