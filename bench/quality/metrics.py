# SPDX-License-Identifier: MIT
"""Scores of one contender's outputs against the progressive truth.

PSNR-Y: of the mean squared luma error over every scored output, whole pictures.
PSNR-U, PSNR-V: the same of each 4:2:2 chroma plane (half the columns, every line).
SSIM-Y: ffmpeg's ssim filter per output (luma only), the mean over the scored outputs.
Still pixels: those whose truth never changes in the clip and has no changing pixel within
4 lines or 4 columns; their PSNR (inf: every one exact) and their flicker, the mean
absolute change of the output from one scored output to the next (0: none).
"""

import math
import os
import subprocess
import tempfile

import numpy as np
from scipy import ndimage

from clips import read_chroma, read_frames
from contenders import FFMPEG

STILL_MARGIN = 4


def psnr(squared_error, samples):
    if samples == 0:
        return float("nan")
    mse = squared_error / samples
    return math.inf if mse == 0 else 10 * math.log10(255.0 * 255.0 / mse)


def still_mask(truth_y):
    """Pixels still through the whole clip, away from anything that moves."""
    static = np.ones(truth_y.shape[1:], bool)
    for frame in truth_y[1:]:
        static &= frame == truth_y[0]
    size = 2 * STILL_MARGIN + 1
    return ndimage.minimum_filter(static.astype(np.uint8), size=size, mode="nearest").astype(bool)


def scored_outputs(contender, pictures, first, last):
    """(output index, field time) of the outputs whose field time is in [first, last]."""
    pairs = [(i, contender.field_time(i)) for i in range(contender.outputs(pictures // 2))]
    return [(i, t) for i, t in pairs if first <= t <= last]


def check_count(contender, out_path, w, h, pictures):
    got = os.path.getsize(out_path) // (w * h * 2)
    want = contender.outputs(pictures // 2)
    if not want <= got <= want + contender.extra or os.path.getsize(out_path) % (w * h * 2):
        raise RuntimeError(f"{contender.name}: {os.path.getsize(out_path)} bytes, "
                           f"{got} outputs; wanted {want} outputs of {w}x{h}")


def score(contender, out_path, truth_path, w, h, pictures, first, last, mask, offset=0, ssim=True):
    """The scores of the outputs against the truth `offset` fields after their own time."""
    check_count(contender, out_path, w, h, pictures)
    out = read_frames(out_path, w, h, contender.fmt)
    truth = read_frames(truth_path, w, h)
    pairs = [(i, t + offset) for i, t in scored_outputs(contender, pictures, first, last)
             if 0 <= t + offset < pictures]
    out_u, out_v = read_chroma(out_path, w, h, contender.fmt)
    truth_u, truth_v = read_chroma(truth_path, w, h)
    se = still_se = se_u = se_v = 0.0
    flicker_sum, flicker_n = 0.0, 0
    still_n = int(mask.sum())
    previous = None
    for i, t in pairs:
        o = out[i].astype(np.int64)
        d = o - truth[t]
        se += float(np.einsum("ij,ij->", d, d))
        if still_n:
            ds = d[mask]
            still_se += float(np.dot(ds, ds))
            if previous is not None:
                flicker_sum += float(np.abs(o[mask] - previous[mask]).sum())
                flicker_n += still_n
        previous = o
        du = out_u[i].astype(np.int64) - truth_u[t]
        dv = out_v[i].astype(np.int64) - truth_v[t]
        se_u += float(np.einsum("ij,ij->", du, du))
        se_v += float(np.einsum("ij,ij->", dv, dv))
    result = {
        "psnr": psnr(se, len(pairs) * w * h),
        "psnr_u": psnr(se_u, len(pairs) * (w // 2) * h),
        "psnr_v": psnr(se_v, len(pairs) * (w // 2) * h),
        "still_fraction": still_n / (w * h),
        "still_psnr": psnr(still_se, len(pairs) * still_n),
        "flicker": flicker_sum / flicker_n if flicker_n else float("nan"),
    }
    if ssim:
        result["ssim"] = ssim_y(contender, out_path, truth_path, w, h, pairs)
    return result


def ssim_y(contender, out_path, truth_path, w, h, pairs):
    """The mean SSIM of the luma of outputs pairs[][0] against truth pictures pairs[][1],
    by ffmpeg's ssim filter, the pairs made by numbering both selections from 0."""
    (i0, t0), (i1, t1) = pairs[0], pairs[-1]
    step = 1 if contender.per_field else 2
    out_select = f"select='between(n,{i0},{i1})',setpts=N,format=gray"
    truth_select = f"select='between(n,{t0},{t1})*not(mod(n-{t0},{step}))',setpts=N,format=gray"
    with tempfile.NamedTemporaryFile("r", suffix=".ssim") as stats:
        subprocess.run(FFMPEG + [
            "-f", "rawvideo", "-pix_fmt", contender.fmt, "-s", f"{w}x{h}", "-framerate", "50", "-i", out_path,
            "-f", "rawvideo", "-pix_fmt", "yuv422p", "-s", f"{w}x{h}", "-framerate", "50", "-i", truth_path,
            "-lavfi", f"[0:v]{out_select}[a];[1:v]{truth_select}[b];[a][b]ssim=stats_file={stats.name}",
            "-f", "null", "-"], check=True, stdin=subprocess.DEVNULL)
        values = [float(field[2:]) for line in stats.read().splitlines()
                  for field in line.split() if field.startswith("Y:")]
    if len(values) != len(pairs):
        raise RuntimeError(f"{contender.name}: ssim scored {len(values)} outputs, wanted {len(pairs)}")
    return sum(values) / len(values)
