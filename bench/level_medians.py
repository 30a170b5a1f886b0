#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Medians of repeated bench_levels runs: each benchmark's vs_memcpy ratio, median over the
rounds with the lowest and highest beside it.

    bench/level_medians.py --bench out/release/bench/bench_levels [--rounds 5]
        [--filter 'avx2/.*Mode/|avx2/(FrameCopy|LineInterpolate|Blend)/']

Every round is one bench_levels process pinned to one processor (taskset), so each ratio is
taken against a memcpy of the same bytes measured right after it in the same process; the
rounds follow each other, so a machine that drifts spreads the figures instead of biasing
one benchmark. The README quotes these medians.
"""

import argparse
import json
import statistics
import subprocess
import sys


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--bench", required=True, help="the bench_levels program")
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("--cpu", default="0", help="the processor every round is pinned to")
    p.add_argument("--filter", default="(avx2|avx512)/(.*Mode|FrameCopy|LineInterpolate|Blend)/")
    p.add_argument("--min-time", default="0.3")
    a = p.parse_args()
    ratios = {}
    for r in range(a.rounds):
        out = subprocess.run(["taskset", "-c", a.cpu, a.bench, f"--benchmark_filter={a.filter}",
                              f"--benchmark_min_time={a.min_time}", "--benchmark_format=json"],
                             check=True, capture_output=True, text=True).stdout
        for b in json.loads(out)["benchmarks"]:
            if "vs_memcpy" in b:
                ratios.setdefault(b["name"], []).append(b["vs_memcpy"])
        print(f"  round {r + 1} of {a.rounds}", file=sys.stderr)
    print(f"vs_memcpy, {a.rounds} rounds pinned to processor {a.cpu}: median (lowest-highest)\n")
    print("| benchmark | vs_memcpy |")
    print("| --- | --- |")
    for name, v in ratios.items():
        print(f"| {name} | {statistics.median(v):.2f} ({min(v):.2f}-{max(v):.2f}) |")


if __name__ == "__main__":
    main()
