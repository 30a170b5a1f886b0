# SPDX-License-Identifier: MIT
"""4:2:0 chroma of the command's modes beside ffmpeg's yadif and bwdif on the same input.

    chroma.py --tool build/tools/deinterlace [--cases 576i,dv576i,1080i] [--clips ...] [--work DIR]

Cases: 576i and 1080i are MPEG-2-like (top field first, chroma between the lines): the
clip's woven 4:2:2 fields (clips.py) go through ffmpeg's `scale=interl=1` to yuv420p, as an
encoder makes them, and the truth is ffmpeg's frame-based conversion of each progressive
picture. dv576i is DV-like (bottom field first, chroma on the lines, C420paldv): each field's
4:2:0 rows are the 1-2-1 filter around its own lines 0, 2, 4 ..., the truth's rows the 1-2-1
filter around the picture's lines 0, 2, 4 ... Every contender deinterlaces the same 4:2:0
frames (the command reads them as YUV4MPEG2 with their siting); each output is scored
against the truth of its field time. Bypass and weave must give the input back exactly.
Prints one markdown table per case of PSNR-Y, PSNR-U and PSNR-V (mean squared error over
the clips' scored outputs) and writes it to WORK/chroma-<case>.md.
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
# name -> (width, height, bottom field first, cosited chroma)
CASES = {"576i": (720, 576, False, False), "dv576i": (720, 576, True, True), "1080i": (1920, 1080, False, False)}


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


def read422(path, w, h):
    data = np.fromfile(path, np.uint8).reshape(-1, 2 * w * h)
    cw = w // 2
    return (data[:, : w * h].reshape(-1, h, w), data[:, w * h: w * h + cw * h].reshape(-1, h, cw),
            data[:, w * h + cw * h:].reshape(-1, h, cw))


def to420(src, dst, w, h, graph):
    subprocess.run(FFMPEG + ["-f", "rawvideo", "-pix_fmt", "yuv422p", "-s", f"{w}x{h}", "-i", src,
                             "-vf", graph, "-f", "rawvideo", "-pix_fmt", "yuv420p", "-y", dst], check=True)


def cosited_rows(c):
    """Rows 0, 2, 4 ... of 4:2:2 chroma lines `c` (lines, columns) through the 1-2-1 filter."""
    c = c.astype(np.int32)
    above = np.concatenate([c[:1], c[:-1]])
    below = np.concatenate([c[1:], c[-1:]])
    return ((above + 2 * c + below + 2) >> 2)[0::2].astype(np.uint8)


def write_dv_like(truth, interlaced, w, h):
    """The DV-like 4:2:0 input (from the progressive pictures, bottom field first) and truth."""
    ty, tu, tv = read422(truth, w, h)
    n = ty.shape[0] // 2
    with open(interlaced, "wb") as out:
        for f in range(n):
            bottom, top = 2 * f, 2 * f + 1  # the bottom field comes first in time
            y = ty[top].copy()
            y[1::2] = ty[bottom][1::2]
            out.write(y.tobytes())
            for c in (tu, tv):
                rows = np.empty((h // 2, w // 2), np.uint8)
                rows[0::2] = cosited_rows(c[top][0::2])
                rows[1::2] = cosited_rows(c[bottom][1::2])
                out.write(rows.tobytes())
    with open(interlaced + ".truth420", "wb") as out:
        for i in range(ty.shape[0]):
            out.write(ty[i].tobytes() + cosited_rows(tu[i]).tobytes() + cosited_rows(tv[i]).tobytes())


def write_y4m(raw, y4m, w, h, bff, cosited):
    fb = yuv420_bytes(w, h)
    data = open(raw, "rb").read()
    with open(y4m, "wb") as out:
        out.write(f"YUV4MPEG2 W{w} H{h} F25:1 I{'b' if bff else 't'} A1:1 "
                  f"{'C420paldv' if cosited else 'C420mpeg2'}\n".encode())
        for i in range(0, len(data), fb):
            out.write(b"FRAME\n" + data[i:i + fb])


class Contender:
    def __init__(self, name, per_field, argv, y4m_in=False):
        self.name, self.per_field, self.argv, self.y4m_in = name, per_field, argv, y4m_in

    def field_time(self, i):
        return i if self.per_field else 2 * i


def ours(tool, mode, per_field):
    def argv(src, out, w, h, bff):
        # The YUV4MPEG2 header gives the size, field order and siting; the output goes raw.
        return [tool, "-q", "--no-progress", "--mode", mode, "--rate", "field" if per_field else "frame", src,
                "-"], out

    return Contender(mode if per_field else f"{mode} (frame)", per_field, argv, y4m_in=True)


def peer(name, per_field):
    rate = "send_field" if per_field else "send_frame"

    def argv(src, out, w, h, bff):
        parity = "bff" if bff else "tff"
        return FFMPEG + ["-threads", "1", "-filter_threads", "1", "-f", "rawvideo", "-pix_fmt", "yuv420p",
                         "-s", f"{w}x{h}", "-framerate", "25", "-i", src,
                         "-vf", f"setfield={parity},{name}=mode={rate}:parity={parity}:deint=all",
                         "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-y", out], None

    return Contender(name if per_field else f"{name} (frame)", per_field, argv)


def run(c, raw, y4m, out, w, h, bff):
    argv, stdout_path = c.argv(y4m if c.y4m_in else raw, out, w, h, bff)
    if stdout_path is None:
        subprocess.run(argv, check=True, stdin=subprocess.DEVNULL)
        return
    with open(stdout_path + ".y4m", "wb") as f:
        subprocess.run(argv, check=True, stdin=subprocess.DEVNULL, stdout=f)
    strip_y4m(stdout_path + ".y4m", stdout_path, w, h)


def strip_y4m(y4m, raw, w, h):
    """The frames of a YUV4MPEG2 file, raw."""
    data = open(y4m, "rb").read()
    fb = yuv420_bytes(w, h)
    at = data.index(b"\n") + 1
    with open(raw, "wb") as out:
        while at < len(data):
            at = data.index(b"\n", at) + 1
            out.write(data[at:at + fb])
            at += fb
    os.remove(y4m)


def psnr(se, n):
    return math.inf if se == 0 else 10 * math.log10(255.0 ** 2 * n / se)


def main():
    p = contenders.argument_parser(__doc__)
    p.add_argument("--cases", default=",".join(CASES))
    p.add_argument("--clips", default=DEFAULT_CLIPS)
    p.add_argument("--pictures", type=int, default=24)
    p.add_argument("--modes", default="planar,mc", help="our modes (blend too), at field and frame rate")
    p.add_argument("-j", "--jobs", type=int, default=4)
    a = p.parse_args()
    # Blend rebuilds no field but is scored all the same when asked for.
    modes = [m for m in a.modes.split(",") if m in contenders.our_modes(a.tool) + ["blend"]]
    runs = []
    for per_field in (True, False):
        runs += [ours(a.tool, m, per_field) for m in modes]
        runs += [peer(name, per_field) for name in ("yadif", "bwdif")]
    exact = [ours(a.tool, "bypass", False), ours(a.tool, "weave", True)]
    pool = concurrent.futures.ThreadPoolExecutor(a.jobs)
    failed = False
    for case in a.cases.split(","):
        w, h, bff, cosited = CASES[case]
        d = os.path.join(a.work, f"{w}x{h}")
        os.makedirs(d, exist_ok=True)
        table = clips.clip_table(w, h)
        names = [c for c in a.clips.split(",") if c]
        jobs = [pool.submit(clips.make_clip, table[n][2], w, h, a.pictures, os.path.join(d, f"{n}.truth"),
                            os.path.join(d, f"{n}.interlaced")) for n in names]
        for j in jobs:
            j.result()
        sums = {c.name: np.zeros(3) for c in runs}
        counts = {c.name: np.zeros(3) for c in runs}
        for name in names:
            base = os.path.join(d, name)
            src = f"{base}.{case}.i420"
            truth420 = src + ".truth420"
            if not os.path.exists(truth420):
                if cosited:
                    write_dv_like(base + ".truth", src, w, h)
                else:
                    to420(base + ".interlaced", src, w, h, "setfield=tff,scale=interl=1")
                    to420(base + ".truth", truth420, w, h, "scale")
            y4m = src + ".y4m"
            write_y4m(src, y4m, w, h, bff, cosited)
            src_bytes = open(src, "rb").read()
            fb = yuv420_bytes(w, h)
            for c in exact:
                out = f"{src}.{c.name.split()[0]}.out"
                run(c, src, y4m, out, w, h, bff)
                got = open(out, "rb").read()
                want = src_bytes if not c.per_field else b"".join(
                    2 * src_bytes[i:i + fb] for i in range(0, len(src_bytes), fb))
                if got != want:
                    print(f"chroma: {c.name} does not give {name} ({case}) back exactly", file=sys.stderr)
                    failed = True
                os.remove(out)
            outs = {c.name: f"{src}.{c.name.replace(' ', '_').replace('(', '').replace(')', '')}.out" for c in runs}
            futures = [pool.submit(run, c, src, y4m, outs[c.name], w, h, bff) for c in runs]
            for f in futures:
                f.result()
            os.remove(y4m)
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
        kind = "DV-like, bottom field first, cosited" if cosited else "top field first, chroma between the lines"
        lines = [f"### {case} ({w}x{h}, {kind}): {', '.join(names)}; {a.pictures} pictures each", "",
                 "| contender | PSNR-Y | PSNR-U | PSNR-V |", "|---|---:|---:|---:|"]
        for c in runs:
            vals = [psnr(sums[c.name][k], counts[c.name][k]) for k in range(3)]
            lines.append(f"| {c.name} | " + " | ".join(f"{v:.2f}" for v in vals) + " |")
        text = "\n".join(lines) + "\n"
        print(text)
        with open(os.path.join(a.work, f"chroma-{case}.md"), "w") as f:
            f.write(text)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
