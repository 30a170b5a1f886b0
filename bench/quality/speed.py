# SPDX-License-Identifier: MIT
"""One-thread speed of a mode of this library at field rate (50i to 50p) beside ffmpeg's
bwdif (send_field), on the same frames, in one run, interleaved.

    speed.py --tool build/tools/deinterlace [--mode planar] [--sizes 720x576,1920x1080]

The frames are the interlaced photo-pan clip of the quality run, repeated to make a run of
a few seconds, raw yuv422p in the page cache. Each round runs, pinned to one processor:
  1. the deinterlace command at field rate, writing to /dev/null; its own statistics line
     gives the time spent in the library and the time of the whole run;
  2. ffmpeg with a pass-through filter (null), one thread: reading the file and handing
     frames on;
  3. ffmpeg with bwdif, send_field, one thread.
bwdif's own time is 3 less 2 of the same round (the method of bench/peer_speed.py);
the figure with ffmpeg's reading included is given too. Every run has glibc's mmap
threshold raised to 32 MB (as in bench/peer_speed.py), so that a frame buffer freed by
one frame is reused by the next on both sides. Rounds follow each other A B A B, and
every figure is the median over the rounds, with the lowest and highest beside it.
"""

import re
import subprocess
import sys

import contenders
import timing
from timing import spread

STATS = re.compile(r": ([0-9.]+) s, .*\(([0-9.]+) ms in the deinterlacer\)")


def parse_args():
    p = contenders.argument_parser(__doc__)
    p.add_argument("--mode", default="planar")
    p.add_argument("--rounds", type=int, default=7)
    p.add_argument("--bytes", type=float, default=800e6,
                   help="bytes of interlaced frames per run (default 800e6: about 960 frames at 576, 200 at 1080)")
    p.add_argument("--cpu", type=int, default=None,
                   help="the processor every run is pinned to (default: the idlest one over a second)")
    return p.parse_args()


def pinned(cpu, argv):
    return ["taskset", "-c", str(cpu)] + argv


def run_ours(a, w, h, path, frames):
    r = subprocess.run(pinned(a.cpu, [a.tool, "--no-progress", "--threads", "1", "--mode", a.mode, "--rate", "field",
                                      "--field-order", "tff", "--size", f"{w}x{h}", "--format", "yuv422p",
                                      path, "/dev/null"]),
                       check=True, capture_output=True, text=True, stdin=subprocess.DEVNULL, env=timing.environment())
    m = STATS.search(r.stderr)
    if not m:
        sys.exit(f"speed: no statistics from the command: {r.stderr.strip()}")
    whole, library_ms = float(m.group(1)), float(m.group(2))
    return 1000.0 / library_ms, 2 * frames / whole


def main():
    a = parse_args()
    if a.cpu is None:
        a.cpu = timing.idlest_cpus(1)[0]
    graph = "setfield=tff,bwdif=mode=send_field:parity=tff:deint=all"
    rows = []
    for size in a.sizes.split(","):
        w, h = (int(v) for v in size.split("x"))
        path, frames = timing.speed_clip(a.work, w, h, a.bytes)
        ours_lib, ours_whole, bw_own, bw_whole, ratio = [], [], [], [], []
        for r in range(a.rounds):
            lib, whole = run_ours(a, w, h, path, frames)
            passthrough = timing.ffmpeg_seconds(a.cpu, 1, w, h, path, "null")
            bwdif = timing.ffmpeg_seconds(a.cpu, 1, w, h, path, graph)
            own = bwdif - passthrough if bwdif > passthrough else bwdif
            ours_lib.append(lib)
            ours_whole.append(whole)
            bw_own.append(2 * frames / own)
            bw_whole.append(2 * frames / bwdif)
            ratio.append(lib / (2 * frames / own))
            print(f"  {size} round {r + 1}: {a.mode} {lib:.1f} fields/s, bwdif {2 * frames / own:.1f}",
                  file=sys.stderr)
        rows.append((size, frames, ours_lib, ours_whole, bw_own, bw_whole, ratio))
    print(f"One thread, pinned to processor {a.cpu}; {a.rounds} rounds, medians (lowest - highest); "
          f"outputs (fields) per second at field rate; real time: 50 outputs per second; "
          f"glibc mmap threshold 32 MB on both sides.\n")
    print(f"| size | frames in | {a.mode}, library | {a.mode}, whole command | bwdif, filter | "
          f"bwdif, with ffmpeg's reading | {a.mode} / bwdif | real time, library | real time, whole command |")
    print("| --- | --- | --- | --- | --- | --- | --- | --- | --- |")
    for size, frames, lib, whole, own, bwhole, ratio in rows:
        print(f"| {size} | {frames} | {spread(lib)} | {spread(whole)} | {spread(own)} | {spread(bwhole)} | "
              f"{spread(ratio, 2)} | {spread([v / 50 for v in lib], 2)}x | {spread([v / 50 for v in whole], 2)}x |")


if __name__ == "__main__":
    main()
