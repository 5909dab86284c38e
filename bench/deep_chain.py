"""Chains of nested folders for bench/deep_chain.sh, made and removed one folder at a time
relative to an open descriptor, so that no path is ever resolved whole at any depth.

    deep_chain.py make WORK DEPTH...   the chains WORK/chainDEPTH, the database and an empty folder
    deep_chain.py remove WORK          removes WORK and everything below it
"""

import os
import sys

VIRUS = b"trelin deep-chain benchmark virus\n"


def crc_key(content):
    import zlib

    # The database keys are the CRC-32 in upper-case hexadecimal without leading zeros.
    return format(zlib.crc32(content), "X")


def write_at(folder, name, content):
    fd = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644, dir_fd=folder)
    try:
        os.write(fd, content)
    finally:
        os.close(fd)


def make_chain(path, depth):
    if os.path.exists(os.path.join(path, ".complete")):
        return
    os.makedirs(path, exist_ok=True)
    top = os.open(path, os.O_RDONLY | os.O_DIRECTORY)
    fd = os.dup(top)
    for _ in range(depth):
        write_at(fd, "f.txt", b"clean\n")
        try:
            os.mkdir("d", dir_fd=fd)
        except FileExistsError:
            pass
        below = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(fd)
        fd = below
    write_at(fd, "virus.txt", VIRUS)
    os.close(fd)
    write_at(top, ".complete", b"")
    os.close(top)


def remove(path):
    # Down through the first subfolder, each folder emptied of its files, then up through "..".
    try:
        fd = os.open(path, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW)
    except FileNotFoundError:
        return
    names = []
    while True:
        folder = None
        for entry in os.scandir(fd):
            if entry.is_dir(follow_symlinks=False):
                folder = entry.name
                break
            os.unlink(entry.name, dir_fd=fd)
        if folder is not None:
            below = os.open(folder, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW, dir_fd=fd)
            os.close(fd)
            fd = below
            names.append(folder)
            continue
        if not names:
            break
        above = os.open("..", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(fd)
        fd = above
        os.rmdir(names.pop(), dir_fd=fd)
    os.close(fd)
    os.rmdir(path)


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "make":
        work = sys.argv[2]
        for depth in sys.argv[3:]:
            make_chain(os.path.join(work, f"chain{int(depth)}"), int(depth))
        os.makedirs(os.path.join(work, "db3"), exist_ok=True)
        with open(os.path.join(work, "db3", "Trelin.db"), "w", newline="") as out:
            out.write("1A2B3C4D:W32.Other.1\r\n5E6F7A8B:W32.Other.2\r\n")
            out.write(f"{crc_key(VIRUS)}:w32.Deep\r\nSelesai:Selesai\r\n")
        os.makedirs(os.path.join(work, "empty"), exist_ok=True)
    elif len(sys.argv) == 3 and sys.argv[1] == "remove":
        remove(sys.argv[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
