# SPDX-License-Identifier: MIT
"""What the speed scripts share: the processors to pin runs to, the allocator settings both
sides run with, the photo-pan clip repeated to a run of a few seconds, and the median with
the lowest and highest round beside it."""

import os
import re
import statistics
import subprocess
import sys
import time

import clips

# glibc's largest mmap threshold on 64-bit machines: a frame buffer freed by one frame is
# reused by the next instead of being mapped and faulted in afresh (frames up to 4K 4:2:2).
ALLOCATOR = {"GLIBC_TUNABLES": "glibc.malloc.mmap_threshold=33554432"}
RTIME = re.compile(r"rtime=([0-9.]+)s")


def environment():
    """This process's environment with the allocator settings."""
    return dict(os.environ, **ALLOCATOR)


def idlest_cpus(count=1):
    """The `count` processors this process may use that were the most idle over one second."""
    def busy():
        ticks = {}
        with open("/proc/stat") as f:
            for line in f:
                name, *values = line.split()
                if name.startswith("cpu") and name != "cpu":
                    v = [int(x) for x in values]
                    ticks[int(name[3:])] = (sum(v) - v[3] - v[4], sum(v))
        return ticks
    before = busy()
    time.sleep(1)
    after = busy()
    allowed = os.sched_getaffinity(0)
    load = {c: (after[c][0] - before[c][0]) / max(1, after[c][1] - before[c][1]) for c in after if c in allowed}
    return sorted(sorted(load, key=lambda c: (load[c], c))[:count])


def spread(values, digits=1):
    """The median of `values` with the lowest and highest beside it; n/a for none."""
    if not values:
        return "n/a"
    return f"{statistics.median(values):.{digits}f} ({min(values):.{digits}f}-{max(values):.{digits}f})"


def speed_clip(work, w, h, size_bytes):
    """The photo-pan clip of the quality run, interlaced, repeated to about `size_bytes`
    bytes of raw yuv422p; its path and its number of frames."""
    d = os.path.join(work, f"{w}x{h}")
    os.makedirs(d, exist_ok=True)
    truth, interlaced = os.path.join(d, "pan.truth.yuv"), os.path.join(d, "pan.interlaced.yuv")
    pictures = 40
    clips.make_clip(clips.check_clips(w, h)["pan"][2], w, h, pictures, truth, interlaced)
    with open(interlaced, "rb") as f:
        one = f.read()
    repeats = max(1, int(size_bytes // len(one)))
    path = os.path.join(d, f"speed-{repeats}x.yuv")
    if not os.path.exists(path):
        with open(path + ".part", "wb") as f:
            for _ in range(repeats):
                f.write(one)
        os.replace(path + ".part", path)
    return path, repeats * pictures // 2


def ffmpeg_seconds(cpus, threads, w, h, path, graph):
    """Wall seconds (ffmpeg's own -benchmark figure) of one ffmpeg run of the filter graph
    over the raw yuv422p clip, pinned to `cpus`, `threads` filter threads, with the
    allocator settings."""
    r = subprocess.run(["taskset", "-c", str(cpus), "ffmpeg", "-hide_banner", "-nostdin", "-benchmark",
                        "-threads", "1", "-filter_threads", str(threads), "-f", "rawvideo", "-pix_fmt", "yuv422p",
                        "-s", f"{w}x{h}", "-framerate", "25", "-i", path,
                        "-vf", graph, "-fps_mode", "passthrough", "-f", "null", "-"],
                       check=True, capture_output=True, text=True, stdin=subprocess.DEVNULL, env=environment())
    m = RTIME.findall(r.stderr)
    if not m:
        sys.exit(f"no time from ffmpeg: {r.stderr.strip()[-400:]}")
    return float(m[-1])
