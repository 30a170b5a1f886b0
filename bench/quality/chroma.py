# SPDX-License-Identifier: MIT
"""4:2:0 chroma of the command's modes beside ffmpeg's yadif and bwdif on the same input.

    chroma.py --tool build/tools/deinterlace [--sizes 720x576,1920x1080] [--clips ...] [--work DIR]

The interlaced 4:2:0 input is made as an encoder makes it: the clip's woven 4:2:2 fields
(clips.py, top field first) through ffmpeg's `scale=interl=1` to yuv420p. Every contender
deinterlaces that file; each output is scored against the progressive truth of its field
time, brought to yuv420p by ffmpeg's frame-based conversion (the 4:2:0 a progressive
source would carry). Bypass and weave must give the input back exactly. Prints, per size,
one markdown table of PSNR-Y, PSNR-U and PSNR-V (mean squared error over the clips' scored
outputs) and writes it to WORK/chroma-<size>.md.
"""

import concurrent.futures
import math
import os
import subprocess
import sys

import numpy as np

import clips
import contenders

FFMPEG = contenders.FFMPEG
DEFAULT_CLIPS = "photo-pan,photo-fast,photo-zoom,bars,testsrc2,text-window,cuts"


def yuv420_bytes(w, h):
    return w * h + 2 * (w // 2) * (h // 2)


def read420(path, w, h):
    """(Y, U, V) arrays (frames, rows, columns) of a raw yuv420p file."""
    data = np.fromfile(path, np.uint8)
    fb = yuv420_bytes(w, h)
    if data.size % fb:
        raise RuntimeError(f"{path}: {data.size} bytes is not a whole number of {w}x{h} yuv420p frames")
    frames = data.reshape(-1, fb)
    cw, ch = w // 2, h // 2
    y = frames[:, : w * h].reshape(-1, h, w)
    u = frames[:, w * h: w * h + cw * ch].reshape(-1, ch, cw)
    v = frames[:, w * h + cw * ch:].reshape(-1, ch, cw)
    return y, u, v


def to420(src, dst, w, h, graph):
    subprocess.run(FFMPEG + ["-f", "rawvideo", "-pix_fmt", "yuv422p", "-s", f"{w}x{h}", "-i", src,
                             "-vf", graph, "-f", "rawvideo", "-pix_fmt", "yuv420p", "-y", dst], check=True)


class Contender:
    def __init__(self, name, per_field, argv):
        self.name, self.per_field, self.argv = name, per_field, argv

    def field_time(self, i):
        return i if self.per_field else 2 * i


def ours(tool, mode, per_field):
    def argv(w, h, src, out):
        return [tool, "-q", "--no-progress", "--mode", mode, "--rate", "field" if per_field else "frame",
                "--field-order", "tff", "--size", f"{w}x{h}", "--format", "yuv420p", src, out]

    return Contender(mode if per_field else f"{mode} (frame)", per_field, argv)


def peer(name, per_field):
    rate = "send_field" if per_field else "send_frame"

    def argv(w, h, src, out):
        return FFMPEG + ["-threads", "1", "-filter_threads", "1", "-f", "rawvideo", "-pix_fmt", "yuv420p",
                         "-s", f"{w}x{h}", "-framerate", "25", "-i", src,
                         "-vf", f"setfield=tff,{name}=mode={rate}:parity=tff:deint=all", "-fps_mode", "passthrough",
                         "-f", "rawvideo", "-pix_fmt", "yuv420p", "-y", out]

    return Contender(name if per_field else f"{name} (frame)", per_field, argv)


def psnr(se, n):
    return math.inf if se == 0 else 10 * math.log10(255.0 ** 2 * n / se)


def main():
    p = contenders.argument_parser(__doc__)
    p.add_argument("--clips", default=DEFAULT_CLIPS)
    p.add_argument("--pictures", type=int, default=24)
    p.add_argument("--modes", default="planar,mc", help="our modes, at field and frame rate")
    p.add_argument("-j", "--jobs", type=int, default=4)
    a = p.parse_args()
    modes = [m for m in a.modes.split(",") if m in contenders.our_modes(a.tool)]
    runs = []
    for per_field in (True, False):
        for m in modes:
            runs.append(ours(a.tool, m, per_field))
        for name in ("yadif", "bwdif"):
            runs.append(peer(name, per_field))
    exact = [ours(a.tool, "bypass", False), ours(a.tool, "weave", True)]
    pool = concurrent.futures.ThreadPoolExecutor(a.jobs)
    failed = False
    for size in a.sizes.split(","):
        w, h = (int(x) for x in size.split("x"))
        d = os.path.join(a.work, f"{w}x{h}")
        os.makedirs(d, exist_ok=True)
        table = clips.clip_table(w, h)
        names = [c for c in a.clips.split(",") if c]
        jobs = []
        for name in names:
            truth, inter = os.path.join(d, f"{name}.truth"), os.path.join(d, f"{name}.interlaced")
            jobs.append(pool.submit(clips.make_clip, table[name][2], w, h, a.pictures, truth, inter))
        for j in jobs:
            j.result()
        sums = {c.name: np.zeros(3) for c in runs}
        counts = {c.name: np.zeros(3) for c in runs}
        for name in names:
            base = os.path.join(d, name)
            src = base + ".i420"
            truth420 = base + ".truth420"
            if not os.path.exists(src):
                to420(base + ".interlaced", src, w, h, "setfield=tff,scale=interl=1")
            if not os.path.exists(truth420):
                to420(base + ".truth", truth420, w, h, "scale")
            for c in exact:
                out = f"{base}.{c.name.split()[0]}.out"
                subprocess.run(c.argv(w, h, src, out), check=True)
                src_bytes = open(src, "rb").read()
                got = open(out, "rb").read()
                want = src_bytes if not c.per_field else b"".join(
                    2 * src_bytes[i:i + yuv420_bytes(w, h)] for i in range(0, len(src_bytes), yuv420_bytes(w, h)))
                if got != want:
                    print(f"chroma: {c.name} does not give {name} back exactly", file=sys.stderr)
                    failed = True
                os.remove(out)
            outs = {}
            futures = {}
            for c in runs:
                out = f"{base}.{c.name.replace(' ', '_').replace('(', '').replace(')', '')}.out"
                outs[c.name] = out
                futures[c.name] = pool.submit(subprocess.run, c.argv(w, h, src, out), check=True)
            for f in futures.values():
                f.result()
            ty, tu, tv = read420(truth420, w, h)
            for c in runs:
                oy, ou, ov = read420(outs[c.name], w, h)
                for i in range(oy.shape[0]):
                    t = c.field_time(i)
                    if not 2 <= t <= a.pictures - 3:  # two fields from either end are left out
                        continue
                    for k, (o, r) in enumerate(((oy, ty), (ou, tu), (ov, tv))):
                        diff = o[i].astype(np.int64) - r[t]
                        sums[c.name][k] += float(np.einsum("ij,ij->", diff, diff))
                        counts[c.name][k] += diff.size
                os.remove(outs[c.name])
        lines = [f"### {w}x{h}: clips {', '.join(names)}; {a.pictures} pictures each", "",
                 "| contender | PSNR-Y | PSNR-U | PSNR-V |", "|---|---:|---:|---:|"]
        for c in runs:
            vals = [psnr(sums[c.name][k], counts[c.name][k]) for k in range(3)]
            lines.append(f"| {c.name} | " + " | ".join(f"{v:.2f}" for v in vals) + " |")
        text = "\n".join(lines) + "\n"
        print(text)
        with open(os.path.join(a.work, f"chroma-{w}x{h}.md"), "w") as f:
            f.write(text)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
