# SPDX-License-Identifier: MIT
"""The deinterlacers measured: this library's modes through the deinterlace command, and
ffmpeg's and GStreamer's filters, each on the interlaced clip (raw yuv422p, 25 frames a
second, top field first), each on one thread.

A contender's run writes its outputs to a raw file; `field_time(i)` is the field time of its
output i (progressive picture it stands for): i at field rate, 2i for the first field at
frame rate. Every contender is checked to give exactly the outputs expected (and the
extra ones it is known to add at the end of a stream, which are left out).
"""

import argparse
import os
import subprocess

FFMPEG = ["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error"]


class Contender:
    def __init__(self, name, per_field, fmt, command, extra=0, scratch=None):
        self.name = name
        self.scratch = scratch       # out -> the file the run makes beside it and removes
        self.extra = extra           # outputs past the last field that the contender adds
        self.per_field = per_field   # one output per field (else one per frame, its first field)
        self.fmt = fmt               # the output file's pixel format
        self.command = command       # (w, h, interlaced, out) -> argv, or a list of argv run in turn

    def outputs(self, frames):
        return 2 * frames if self.per_field else frames

    def field_time(self, i):
        return i if self.per_field else 2 * i

    def run(self, w, h, interlaced, out):
        steps = self.command(w, h, interlaced, out)
        try:
            for argv in steps if isinstance(steps[0], list) else [steps]:
                subprocess.run(argv, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        finally:
            if self.scratch and os.path.exists(self.scratch(out)):
                os.remove(self.scratch(out))


def ours(tool, mode, per_field=True):
    rate = "field" if per_field else "frame"

    def command(w, h, interlaced, out):
        return [tool, "-q", "--no-progress", "--mode", mode, "--rate", rate, "--field-order", "tff",
                "--size", f"{w}x{h}", "--format", "yuv422p", interlaced, out]

    return Contender(f"{mode}" if per_field else f"{mode} (frame)", per_field, "yuv422p", command)


def ffmpeg_filter(name, graph):
    def command(w, h, interlaced, out):
        return FFMPEG + ["-threads", "1", "-filter_threads", "1", "-f", "rawvideo", "-pix_fmt", "yuv422p",
                         "-s", f"{w}x{h}", "-framerate", "25", "-i", interlaced,
                         "-vf", f"setfield=tff,{graph}", "-fps_mode", "passthrough",
                         "-f", "rawvideo", "-pix_fmt", "yuv422p", "-y", out]

    return Contender(name, True, "yuv422p", command)


def greedyh():
    """GStreamer's deinterlace element, method greedyh, one output per field. It works on
    packed 4:2:2 (YUY2), so the clip goes in as yuyv422 (an exact repacking) and its
    output stays yuyv422."""

    def packed(out):
        return out + ".in.yuyv"

    def command(w, h, interlaced, out):
        return [
            FFMPEG + ["-f", "rawvideo", "-pix_fmt", "yuv422p", "-s", f"{w}x{h}", "-i", interlaced,
                      "-f", "rawvideo", "-pix_fmt", "yuyv422", "-y", packed(out)],
            ["gst-launch-1.0", "-q", "filesrc", f"location={packed(out)}", f"blocksize={w * h * 2}", "!",
             "rawvideoparse", f"width={w}", f"height={h}", "format=yuy2", "framerate=25/1", "interlaced=true",
             "top-field-first=true", "!", "deinterlace", "method=greedyh", "fields=all", "mode=interlaced",
             "tff=tff", "!", "video/x-raw,format=YUY2", "!", "filesink", f"location={out}"],
        ]

    # At the end of the stream the element gives the last field once more.
    return Contender("greedyh", True, "yuyv422", command, extra=1, scratch=packed)


PEERS = {
    "bwdif": lambda: ffmpeg_filter("bwdif", "bwdif=mode=send_field:parity=tff:deint=all"),
    "yadif": lambda: ffmpeg_filter("yadif", "yadif=mode=send_field:parity=tff:deint=all"),
    "w3fdif": lambda: ffmpeg_filter("w3fdif", "w3fdif=filter=complex:mode=field:parity=tff:deint=all"),
    "estdif": lambda: ffmpeg_filter("estdif", "estdif=mode=field:parity=tff:deint=all"),
    "greedyh": greedyh,
}


def our_modes(tool):
    """The names of the command's modes that rebuild a missing field (not bypass, weave,
    blend), as `--list-modes` gives them."""
    listing = subprocess.run([tool, "--list-modes"], check=True, capture_output=True, text=True).stdout
    rows = [line.split() for line in listing.splitlines()]
    names = [r[0] for r in rows if len(r) > 2 and r[2].startswith("0x")]
    return [n for n in names if n not in ("bypass", "weave", "blend")]


def argument_parser(doc):
    """The options every script here takes: the command, the sizes and the work folder."""
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    p = argparse.ArgumentParser(description=doc, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--tool", required=True, help="the deinterlace command")
    p.add_argument("--sizes", default="720x576,1920x1080")
    p.add_argument("--work", default=os.path.join(root, "out", "quality"), help="clips and results")
    return p
