# SPDX-License-Identifier: MIT
"""Ground-truth clips: progressive 50p sequences, raw yuv422p, and their interlaced form.

Every clip is made here, from Debian's wallpaper photographs, ffmpeg's lavfi sources and
pictures computed with numpy, at the size asked for. Motion is given in pixels per
progressive frame at 576 lines and scaled with the height, so both sizes show the same
movement of the scene. Interlacing takes field k from frame k: interlaced frame n has the
top lines of progressive frame 2n and the bottom lines of frame 2n + 1 (top field first).
"""

import math
import os
import subprocess

import numpy as np
from scipy import ndimage

PHOTO_DIR = "/usr/share/wallpapers"  # plasma-workspace-wallpapers
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"  # fonts-dejavu-core


def photo_path(name):
    return os.path.join(PHOTO_DIR, name, "contents", "images", "2560x1600.jpg")


class Planes:
    """One yuv422p picture: y (h x w), u and v (h x w/2), uint8."""

    def __init__(self, y, u, v):
        self.y, self.u, self.v = y, u, v

    def tobytes(self):
        return self.y.tobytes() + self.u.tobytes() + self.v.tobytes()


def frame_bytes(w, h):
    return w * h * 2


def read_frames(path, w, h, fmt="yuv422p"):
    """The luma planes of a raw file as an array (frames, h, w), memory-mapped."""
    data = np.memmap(path, dtype=np.uint8, mode="r")
    fb = frame_bytes(w, h)
    if data.size % fb:
        raise ValueError(f"{path}: {data.size} bytes is not a whole number of {w}x{h} frames")
    frames = data.reshape(-1, fb)
    if fmt == "yuv422p":
        return frames[:, : w * h].reshape(-1, h, w)
    if fmt == "yuyv422":
        return frames[:, 0::2].reshape(-1, h, w)
    raise ValueError(fmt)


def read_chroma(path, w, h, fmt="yuv422p"):
    """The U and V planes of a raw file as two arrays (frames, h, w / 2), memory-mapped."""
    data = np.memmap(path, dtype=np.uint8, mode="r")
    frames = data.reshape(-1, frame_bytes(w, h))
    cw = w // 2
    if fmt == "yuv422p":
        return (frames[:, w * h: w * h + cw * h].reshape(-1, h, cw),
                frames[:, w * h + cw * h:].reshape(-1, h, cw))
    if fmt == "yuyv422":
        return frames[:, 1::4].reshape(-1, h, cw), frames[:, 3::4].reshape(-1, h, cw)
    raise ValueError(fmt)


def to_u8(a):
    return np.clip(np.rint(a), 0, 255).astype(np.uint8)


def gray_chroma(h, w):
    c = np.full((h, w // 2), 128, np.uint8)
    return c, c.copy()


# ---------------------------------------------------------------- photographs


class Photo:
    """A photograph scaled so that the picture's height is 78 % of it, as Y, U, V planes
    (4:4:4) of cubic spline coefficients, sampled through an affine camera."""

    def __init__(self, name, w, h):
        self.w, self.h = w, h
        sh = int(round(h / 0.78))
        sw = int(round(sh * 1.6))
        raw = subprocess.run(
            ["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-i", photo_path(name),
             "-vf", f"scale={sw}:{sh}:flags=lanczos,format=yuv444p", "-frames:v", "1",
             "-f", "rawvideo", "-"], check=True, capture_output=True).stdout
        planes = np.frombuffer(raw, np.uint8).reshape(3, sh, sw).astype(np.float64)
        self.coef = [ndimage.spline_filter(p, order=3, mode="mirror") for p in planes]
        self.sw, self.sh = sw, sh

    def sample(self, cx, cy, scale=1.0, angle=0.0):
        """The picture whose centre sits at (cx, cy) of the photograph (offsets from its
        centre, in picture pixels), magnified 1/scale and turned by angle (radians)."""
        w, h = self.w, self.h
        ca, sa = math.cos(angle) * scale, math.sin(angle) * scale
        ox, oy = self.sw / 2 + cx, self.sh / 2 + cy

        def plane(coef, xs):
            yy, xx = np.meshgrid(np.arange(h) + 0.5 - h / 2, xs - w / 2, indexing="ij")
            sx = ox + ca * xx - sa * yy - 0.5
            sy = oy + sa * xx + ca * yy - 0.5
            return ndimage.map_coordinates(coef, [sy, sx], order=3, mode="mirror", prefilter=False)

        luma = np.arange(w) + 0.5
        chroma = np.arange(0, w, 2) + 1.0  # a chroma sample stands for its pixel pair
        return plane(self.coef[0], luma), plane(self.coef[1], chroma), plane(self.coef[2], chroma)


def photo_pictures(name, w, h, n, motion):
    """n pictures of a photograph, motion(t) giving (cx, cy, scale, angle) at frame t."""
    photo = Photo(name, w, h)
    for t in range(n):
        y, u, v = photo.sample(*motion(t - n / 2))
        yield Planes(to_u8(y), to_u8(u), to_u8(v))


def pan(vx, vy, f):
    return lambda t: (vx * f * t, vy * f * t, 1.0, 0.0)


def zoom(rate, vx, vy, f):
    return lambda t: (vx * f * t, vy * f * t, math.exp(-rate * t), 0.0)


def rotation(deg_per_frame):
    return lambda t: (0.0, 0.0, 1.0, math.radians(deg_per_frame * t))


def cut_pictures(w, h, n, f):
    """Three shots of panned photographs: a cut inside an interlaced frame (at the odd
    picture 15, between its two fields) and one between frames (at picture 28)."""
    shots = [("ColorfulCups", 1.1, 0.45), ("Path", -1.6, 0.3), ("EveningGlow", 0.9, -0.7)]
    photos = [Photo(name, w, h) for name, _, _ in shots]
    for t in range(n):
        s = 0 if t < 15 else 1 if t < 28 else 2
        _, vx, vy = shots[s]
        y, u, v = photos[s].sample(vx * f * (t - n / 2), vy * f * (t - n / 2))
        yield Planes(to_u8(y), to_u8(u), to_u8(v))


def flash_pictures(w, h, n, f):
    """A pan with flashes: pictures 17 and 18 (a whole interlaced frame's second field
    and the next frame's first) and picture 25 alone (one field) brightened towards white."""
    photo = Photo("OneStandsOut", w, h)
    for t in range(n):
        y, u, v = photo.sample(1.3 * f * (t - n / 2), 0.5 * f * (t - n / 2))
        if t in (17, 18, 25):
            y = y + (255 - y) * 0.7
            u = 128 + (u - 128) * 0.3
            v = 128 + (v - 128) * 0.3
        yield Planes(to_u8(y), to_u8(u), to_u8(v))


# ---------------------------------------------------------------- computed pictures


def zoneplate_pictures(w, h, n, f):
    """A circular zone plate (frequency rising to about 0.45 cycles a pixel at the
    corners) moving right by 0.8 pixel a picture, its phase turning as it moves."""
    c = 1.4 * w
    yy, xx = np.meshgrid(np.arange(h) - h / 2 + 0.5, np.arange(w) + 0.5, indexing="ij")
    u, v = gray_chroma(h, w)
    for t in range(n):
        x0 = w / 2 + 0.8 * f * (t - n / 2)
        r2 = (xx - x0) ** 2 + yy ** 2
        yield Planes(to_u8(128 + 100 * np.cos(math.pi * r2 / c + 0.3 * t)), u, v)


def bars_pictures(w, h, n, f):
    """Bars 20 degrees off horizontal (an edge moves 2.75 pixels a line), period 24
    pixels at 576 lines, edges a few pixels soft, panning right by 1.6 pixels a picture;
    coloured so the chroma moves too."""
    a = math.radians(20)
    period = 24 * f
    yy, xx = np.meshgrid(np.arange(h) + 0.5, np.arange(w) + 0.5, indexing="ij")
    cx = np.arange(0, w, 2) + 1.0
    cyy, cxx = np.meshgrid(np.arange(h) + 0.5, cx, indexing="ij")
    for t in range(n):
        shift = 1.6 * f * t

        def wave(x, y):
            phase = ((x - shift) * math.sin(a) - y * math.cos(a)) / period
            return np.clip(3 * np.sin(2 * math.pi * phase), -1, 1)

        c = wave(cxx, cyy)
        yield Planes(to_u8(128 + 95 * wave(xx, yy)), to_u8(128 + 40 * c), to_u8(128 - 30 * c))


def still_background(kind, w, h):
    """A still picture of fine detail: "text" (lines of text of several sizes, white on
    black, black on white and gray on gray) or "stripes" (one-line and two-line
    horizontal stripes, one-pixel vertical stripes, a one-pixel checkerboard, each in
    full and low contrast)."""
    if kind == "text":
        lines = ["The quick brown fox jumps over the lazy dog 0123456789",
                 "Pack my box with five dozen liquor jugs.",
                 "Sphinx of black quartz judge my vow 1il1Il1 ij mn uv",
                 "WEAVE STILL TEXT EXACTLY 8B8B8B 0O0O0O"]
        styles = [(14, "white", "black"), (18, "black", "white"), (24, "white", "black"),
                  (11, "black", "white"), (32, "0x606060", "0xa0a0a0"), (16, "white", "black")]
        f = h / 576
        draws = []
        y, i = 4 * f, 0
        while True:  # lines of text down to the bottom of the picture
            size, fg, bg = styles[i % len(styles)]
            fs = max(8, int(round(size * f)))
            if y + fs * 1.9 > h:
                break
            draws.append(f"drawbox=x=0:y={int(y)}:w=iw:h={int(fs * 1.9)}:color={bg}:t=fill")
            draws.append(f"drawtext=fontfile={FONT}:text='{lines[i % len(lines)]}':fontsize={fs}:"
                         f"fontcolor={fg}:x={8 + 40 * (i % 3)}:y={int(y + fs * 0.4)}")
            y += fs * 1.9 + 4 * f
            i += 1
        raw = subprocess.run(
            ["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
             f"color=c=0x808080:s={w}x{h}:r=50," + ",".join(draws) + ",format=yuv422p",
             "-frames:v", "1", "-f", "rawvideo", "-"], check=True, capture_output=True).stdout
        a = np.frombuffer(raw, np.uint8)
        return Planes(a[: w * h].reshape(h, w).copy(), a[w * h: w * h * 3 // 2].reshape(h, w // 2).copy(),
                      a[w * h * 3 // 2:].reshape(h, w // 2).copy())
    y = np.full((h, w), 128, np.uint8)
    rows = np.arange(h)[:, None]
    cols = np.arange(w)[None, :]
    bands = [np.broadcast_to(p, (h, w)) for p in (
        rows % 2 == 0,           # one-line stripes
        (rows // 2) % 2 == 0,    # two-line stripes
        cols % 2 == 0,           # one-pixel vertical stripes
        (rows + cols) % 2 == 0,  # checkerboard
    )]
    bw = w // 4
    for i, pattern in enumerate(bands):
        xs = slice(i * bw, (i + 1) * bw)
        top, bottom = slice(0, h // 2), slice(h // 2, h)
        y[top, xs] = np.where(pattern[top, xs], 235, 16)
        y[bottom, xs] = np.where(pattern[bottom, xs], 148, 108)
    u, v = gray_chroma(h, w)
    return Planes(y, u, v)


def window_pictures(kind, w, h, n, f, moving=True):
    """The still background with a window of a panned photograph moving across it
    (3.3 pixels right and 1.1 down a picture); without `moving`, the background alone."""
    bg = still_background(kind, w, h)
    if not moving:
        for _ in range(n):
            yield bg
        return
    ww, wh = (w // 4) & ~1, h // 4
    inner = Photo("Path", ww, wh)
    for t in range(n):
        y, u, v = bg.y.copy(), bg.u.copy(), bg.v.copy()
        x0 = int(round(w * 0.15 + 3.3 * f * t)) & ~1
        y0 = int(round(h * 0.3 + 1.1 * f * t))
        py, pu, pv = inner.sample(0.9 * f * t, 0.4 * f * t)
        y[y0:y0 + wh, x0:x0 + ww] = to_u8(py)
        u[y0:y0 + wh, x0 // 2:(x0 + ww) // 2] = to_u8(pu)
        v[y0:y0 + wh, x0 // 2:(x0 + ww) // 2] = to_u8(pv)
        yield Planes(y, u, v)


# ---------------------------------------------------------------- the clip list


def lavfi(source):
    return ("lavfi", source)


def clip_table(w, h):
    """name -> (class, what it is, maker). A maker is ("lavfi", graph) or a function
    (w, h, n, f) giving Planes, f the height over 576."""
    return {
        "photo-pan": ("photo", "EveningGlow (boats, shore, clouds) panned 1.37 right, 0.61 down a picture",
                      lambda w, h, n, f: photo_pictures("EveningGlow", w, h, n, pan(1.37, 0.61, f))),
        "photo-fast": ("photo", "OneStandsOut (fine leaves) panned fast, 4.3 left and 2.15 down a picture",
                       lambda w, h, n, f: photo_pictures("OneStandsOut", w, h, n, pan(-4.3, 2.15, f))),
        "photo-zoom": ("photo", "Path (forest) zoomed in 0.4 % a picture, drifting",
                       lambda w, h, n, f: photo_pictures("Path", w, h, n, zoom(0.004, 0.3, 0.2, f))),
        "photo-rotate": ("photo", "Grey (curved facade) turned 0.2 degree a picture about its centre",
                         lambda w, h, n, f: photo_pictures("Grey", w, h, n, rotation(0.2))),
        "testsrc2": ("source", "ffmpeg testsrc2", lavfi(f"testsrc2=size={w}x{h}:rate=50")),
        "mandelbrot": ("source", "ffmpeg mandelbrot zooming in",
                       lavfi(f"mandelbrot=size={w}x{h}:rate=50:start_scale=3:end_scale=0.3:end_pts=2:maxiter=300")),
        "zoneplate": ("source", "zone plate moving right 0.8 pixel a picture", zoneplate_pictures),
        "life": ("source", "ffmpeg life (one-pixel cells), from its 30th generation",
                 lavfi(f"life=size={w}x{h}:rate=50:seed=7,trim=start_frame=30,setpts=PTS-STARTPTS")),
        "bars": ("source", "soft bars 20 degrees off horizontal panning 1.6 a picture", bars_pictures),
        "text-window": ("still", "still text, a photograph window moving over it",
                        lambda w, h, n, f: window_pictures("text", w, h, n, f)),
        "stripes-window": ("still", "still one-line and two-line stripes, one-pixel columns and checkerboard, "
                           "a photograph window moving over them",
                           lambda w, h, n, f: window_pictures("stripes", w, h, n, f)),
        "cuts": ("cuts", "three panned shots, a cut between the fields of a frame and one between frames",
                 cut_pictures),
        "flashes": ("cuts", "a pan with a two-field flash and a one-field flash", flash_pictures),
    }


# Clips for the alignment check only, not in the tables.
def check_clips(w, h):
    return {
        "still": ("check", "still text, nothing moving", lambda w, h, n, f: window_pictures("text", w, h, n, f, False)),
        "pan": ("check", "photo-pan", clip_table(w, h)["photo-pan"][2]),
    }


def make_clip(maker, w, h, n, truth_path, interlaced_path):
    """Writes the n progressive pictures (raw yuv422p) and their interlaced form (n / 2
    frames, top field first), unless both are there already."""
    if os.path.exists(truth_path) and os.path.exists(interlaced_path):
        return
    f = h / 576
    tmp = truth_path + ".part"
    if isinstance(maker, tuple):
        subprocess.run(["ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", maker[1],
                        "-frames:v", str(n), "-pix_fmt", "yuv422p", "-f", "rawvideo", "-y", tmp], check=True)
    else:
        with open(tmp, "wb") as out:
            for pic in maker(w, h, n, f):
                out.write(pic.tobytes())
    fb = frame_bytes(w, h)
    data = np.fromfile(tmp, np.uint8)
    if data.size != n * fb:
        raise RuntimeError(f"{truth_path}: made {data.size // fb} pictures, wanted {n}")
    interlace(data.reshape(n, fb), w, h).tofile(interlaced_path + ".part")
    os.replace(interlaced_path + ".part", interlaced_path)
    os.replace(tmp, truth_path)


def interlace(frames, w, h):
    """Frame n: the top lines of picture 2n, the bottom lines of picture 2n + 1, in every
    plane (Y h x w, U and V h x w/2)."""
    n = frames.shape[0] // 2
    out = np.empty((n, frames.shape[1]), np.uint8)
    offset = 0
    for pw in (w, w // 2, w // 2):
        size = pw * h
        first = frames[0:2 * n:2, offset:offset + size].reshape(n, h, pw)
        second = frames[1:2 * n:2, offset:offset + size].reshape(n, h, pw)
        woven = first.copy()
        woven[:, 1::2] = second[:, 1::2]
        out[:, offset:offset + size] = woven.reshape(n, size)
        offset += size
    return out
