#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Speed of this library's modes beside ffmpeg's yadif, bwdif, w3fdif and estdif on the same
frames, side by side in one run.

    bench/peer_speed.py --tool out/release/tools/deinterlace/deinterlace
        [--modes line,block,pixel,planar,mc] [--peers yadif,bwdif,w3fdif,estdif]
        [--sizes 720x576,1920x1080] [--rates frame,field] [--threads 1,4] [--rounds 5]

The frames are the interlaced photo-pan clip of the quality run (bench/quality), repeated to
make a run of a few seconds, raw yuv422p in the page cache. Every run is pinned to the same
processor (the idlest one when the script starts) and has the same allocator settings: glibc's
mmap threshold raised to 32 MB, so a frame buffer freed by one frame is reused by the next on
both sides instead of being mapped and faulted in afresh each frame.

The same clock on both sides, the wall time of the work:
  - this library: the time spent in the processor's calls, from the command's statistics line
    (converting the planar input to packed frames and back is outside it);
  - a peer: the wall time of ffmpeg running the filter less the wall time of the same ffmpeg
    run with a pass-through filter (reading the file, handing frames on) in the same round.
A round runs every contender once, in the same order (A B A B over the rounds); each ratio
is taken within a round, and every figure is the median over the rounds with the lowest and
highest beside it. With a thread count above 1 the command gets --threads N (where it has
the option) and ffmpeg -filter_threads N.
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "quality"))
import timing  # noqa: E402
from timing import idlest_cpus, spread  # noqa: E402

STATS = re.compile(r"\(([0-9.]+) ms in the deinterlacer\)")

PEERS = {
    # name: (filter at frame rate, filter at field rate)
    "yadif": ("yadif=mode=send_frame:parity=tff:deint=all", "yadif=mode=send_field:parity=tff:deint=all"),
    "bwdif": ("bwdif=mode=send_frame:parity=tff:deint=all", "bwdif=mode=send_field:parity=tff:deint=all"),
    "w3fdif": ("w3fdif=filter=complex:mode=frame:parity=tff:deint=all",
               "w3fdif=filter=complex:mode=field:parity=tff:deint=all"),
    "estdif": ("estdif=mode=frame:parity=tff:deint=all", "estdif=mode=field:parity=tff:deint=all"),
}


def parse_args():
    import argparse
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--tool", required=True, help="the deinterlace command")
    p.add_argument("--modes", default="line,block,pixel,planar,mc")
    p.add_argument("--peers", default="yadif,bwdif,w3fdif,estdif")
    p.add_argument("--sizes", default="720x576,1920x1080")
    p.add_argument("--rates", default="frame,field")
    p.add_argument("--threads", default="1,4", help="thread counts, each a table of its own")
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("--bytes", type=float, default=400e6,
                   help="bytes of interlaced frames per run (default 400e6: about 480 frames at 576, 100 at 1080)")
    p.add_argument("--cpus", default=None,
                   help="processors the runs are pinned to, as taskset takes them (default: the idlest one, "
                        "or as many idle ones as the largest thread count)")
    p.add_argument("--work", default=os.path.join(root, "out", "quality"), help="clips")
    a = p.parse_args()
    if a.rounds < 1:
        p.error("--rounds must be at least 1")
    return a


def run(cpus, argv):
    env = timing.environment()
    return subprocess.run(["taskset", "-c", cpus] + argv, check=True, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, env=env)


def ours(a, cpus, mode, rate, threads, w, h, path):
    """Outputs per second of the processor's own calls."""
    argv = [a.tool, "--no-progress", "--mode", mode, "--rate", rate, "--field-order", "tff",
            "--size", f"{w}x{h}", "--format", "yuv422p"]
    if a.has_threads:
        argv += ["--threads", str(threads)]
    r = run(cpus, argv + [path, "/dev/null"])
    m = STATS.search(r.stderr)
    if not m:
        sys.exit(f"peer_speed: no statistics from the command: {r.stderr.strip()}")
    return 1000.0 / float(m.group(1))  # the statistics give milliseconds per output


def main():
    a = parse_args()
    modes = [m for m in a.modes.split(",") if m]
    peers = [p for p in a.peers.split(",") if p]
    for p in peers:
        if p not in PEERS:
            sys.exit(f"peer_speed: unknown peer '{p}' (known: {', '.join(PEERS)})")
    thread_counts = [int(t) for t in a.threads.split(",") if t]
    help_text = subprocess.run([a.tool, "--help"], capture_output=True, text=True).stdout
    a.has_threads = "--threads" in help_text
    cpus_all = a.cpus or ",".join(str(c) for c in idlest_cpus(max(thread_counts)))
    first_cpu = cpus_all.split(",")[0]

    print(f"Processors {cpus_all}; {a.rounds} rounds, A B A B; medians (lowest-highest) over the rounds; "
          f"glibc mmap threshold 32 MB on both sides. Outputs per second; a ratio above 1 means this library is "
          f"faster.\n")
    for threads in thread_counts:
        cpus = first_cpu if threads == 1 else cpus_all
        ours_threads = threads if a.has_threads or threads == 1 else None
        for size in a.sizes.split(","):
            w, h = (int(v) for v in size.split("x"))
            path, frames = timing.speed_clip(a.work, w, h, a.bytes)
            for rate in a.rates.split(","):
                outputs = 2 * frames if rate == "field" else frames
                own = {m: [] for m in modes}
                peer = {p: [] for p in peers}
                ratio = {(m, p): [] for m in modes for p in peers}
                for r in range(a.rounds):
                    this = {}
                    if ours_threads is not None:
                        for m in modes:
                            this[m] = ours(a, cpus, m, rate, threads, w, h, path)
                            own[m].append(this[m])
                    through = timing.ffmpeg_seconds(cpus, threads, w, h, path, "setfield=tff,null")
                    for p in peers:
                        total = timing.ffmpeg_seconds(cpus, threads, w, h, path, "setfield=tff," + PEERS[p][rate == "field"])
                        work = total - through if total > through else total
                        peer[p].append(outputs / work)
                        for m in modes:
                            if m in this:
                                ratio[(m, p)].append(this[m] / peer[p][-1])
                    print(f"  {threads} thread(s) {size} {rate} rate, round {r + 1} of {a.rounds}", file=sys.stderr)
                title = f"{threads} thread{'s' if threads > 1 else ''}, {size}, {rate} rate ({frames} frames in)"
                if ours_threads is None:
                    title += ": the command has no --threads option, so only the peers ran"
                print(f"### {title}\n")
                print("| mode | outputs/s | " + " | ".join(f"vs {p}" for p in peers) + " |")
                print("| --- | --- | " + " | ".join("---" for _ in peers) + " |")
                for m in modes:
                    print(f"| {m} | {spread(own[m])} | " +
                          " | ".join(spread(ratio[(m, p)], 2) for p in peers) + " |")
                print("| peers' outputs/s | | " + " | ".join(spread(peer[p]) for p in peers) + " |\n")


if __name__ == "__main__":
    main()
