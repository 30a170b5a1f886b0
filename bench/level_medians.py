#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Medians of repeated bench_levels runs: each benchmark's vs_memcpy ratio, median over the
rounds with the lowest and highest beside it.

    bench/level_medians.py --bench out/release/bench/bench_levels [--rounds 5]
        [--filter 'avx2/.*Mode/|avx2/(FrameCopy|LineInterpolate|Blend)/']
        [--vs out/base/bench/bench_levels]

Every round is one bench_levels process pinned to one processor (taskset), so each ratio is
taken against a memcpy of the same bytes measured right after it in the same process; the
rounds follow each other, so a machine that drifts spreads the figures instead of biasing
one benchmark. The README quotes these medians.

With --vs a second build (B) runs in turn with the first (A): A B A B ..., each round on
the same processor. Both builds' medians are printed with the median (and spread) of the
per-round quotients A/B of their vs_memcpy ratios, which pairs each A run with the B run
beside it, so that the machine's drift between rounds cancels out.
"""

import argparse
import json
import statistics
import subprocess
import sys


def run_once(bench, a):
    out = subprocess.run(["taskset", "-c", a.cpu, bench, f"--benchmark_filter={a.filter}",
                          f"--benchmark_min_time={a.min_time}", "--benchmark_format=json"],
                         check=True, capture_output=True, text=True).stdout
    return {b["name"]: b["vs_memcpy"] for b in json.loads(out)["benchmarks"] if "vs_memcpy" in b}


def spread(v):
    return f"{statistics.median(v):.2f} ({min(v):.2f}-{max(v):.2f})"


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--bench", required=True, help="the bench_levels program")
    p.add_argument("--vs", help="a second bench_levels program (B), run in turn with the first")
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("--cpu", default="0", help="the processor every round is pinned to")
    p.add_argument("--filter", default="(avx2|avx512)/(.*Mode|FrameCopy|LineInterpolate|Blend)/")
    p.add_argument("--min-time", default="0.3")
    a = p.parse_args()
    benches = [a.bench] + ([a.vs] if a.vs else [])
    ratios = [{} for _ in benches]
    for r in range(a.rounds):
        for k, bench in enumerate(benches):
            for name, v in run_once(bench, a).items():
                ratios[k].setdefault(name, []).append(v)
        print(f"  round {r + 1} of {a.rounds}", file=sys.stderr)
    print(f"vs_memcpy, {a.rounds} rounds pinned to processor {a.cpu}: median (lowest-highest)\n")
    if not a.vs:
        print("| benchmark | vs_memcpy |")
        print("| --- | --- |")
        for name, v in ratios[0].items():
            print(f"| {name} | {spread(v)} |")
        return
    print(f"A: {a.bench}\nB: {a.vs}\n")
    print("| benchmark | A vs_memcpy | B vs_memcpy | A / B per round |")
    print("| --- | --- | --- | --- |")
    for name, va in ratios[0].items():
        vb = ratios[1].get(name)
        if not vb:
            continue
        quotients = [x / y for x, y in zip(va, vb) if y > 0]
        print(f"| {name} | {spread(va)} | {spread(vb)} | {spread(quotients)} |")


if __name__ == "__main__":
    main()
