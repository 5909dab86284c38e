#!/usr/bin/env python3
"""Writes a .hdb of LINES MD5 signatures whose sizes are spread like real files' (even on a
log scale from 200 bytes to 500 MB, so most are distinct), for the scan and load timings of
hash signatures:

    bench/generate_hdb.py OUT.hdb [--lines 1000000] [--seed 1]

The digests are random: none matches a file of the tree, so the cost measured is that of
digesting the files whose size a line names, and of the lookups.
"""
import argparse
import math
import random


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--lines", type=int, default=1_000_000)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    with open(args.out, "w", encoding="ascii", newline="\n") as out:
        for i in range(args.lines):
            size = int(math.exp(rng.uniform(math.log(200), math.log(500_000_000))))
            out.write(f"{rng.getrandbits(128):032x}:{size}:Bench.Hash.{i}\n")


if __name__ == "__main__":
    main()
