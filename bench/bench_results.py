"""What the bench scripts share when they read back their runs: the lines of an output file,
and the timings bench_alternate (bench/common.sh) wrote into results.tsv."""

import statistics
from pathlib import Path


def lines_of(path):
    return Path(path).read_bytes().decode("utf-8", "replace").splitlines()


class Runs:
    """Each command's runs from results.tsv (name, round, seconds, peak KiB, status, CPU s):
    `runs[name]` with the lists "s", "kib" and "cpu", the median seconds and CPU seconds of
    each, and the most runs any command had."""

    def __init__(self, results):
        self.runs = {}
        for line in lines_of(results):
            name, _, took, kib, _, cpu = line.split("\t")
            entry = self.runs.setdefault(name, {"s": [], "kib": [], "cpu": []})
            entry["s"].append(float(took))
            entry["kib"].append(int(kib))
            entry["cpu"].append(float(cpu))
        self.median = {name: statistics.median(r["s"]) for name, r in self.runs.items()}
        self.cpu = {name: statistics.median(r["cpu"]) for name, r in self.runs.items()}
        self.count = max(len(r["s"]) for r in self.runs.values())
