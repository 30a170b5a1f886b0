# SPDX-License-Identifier: MIT
"""Picture quality of this library's modes and of peer deinterlacers on ground-truth clips.

    quality.py --tool build/tools/deinterlace [--sizes 720x576,1920x1080] [--work DIR] ...

Makes the clips (clips.py), checks that every contender's outputs line up with the field
times (a still clip and a pan), runs every contender on every clip, scores each output
against the progressive picture of its field time (metrics.py) and prints, per size, one
markdown table of PSNR-Y and one of SSIM-Y (clip rows, class means, all clips), then one
each of the 4:2:2 chroma's PSNR-U and PSNR-V, then the still pixels' PSNR and flicker. The tables and every figure go to WORK/results-<size>.md
and .json too.
"""

import concurrent.futures
import datetime
import json
import math
import os
import platform
import sys

import numpy as np

import clips
import contenders
import metrics

CLASS_ORDER = ["photo", "source", "still", "cuts"]


def parse_args():
    p = contenders.argument_parser(__doc__)
    p.add_argument("--pictures", type=int, default=40, help="progressive pictures per clip (even)")
    p.add_argument("--clips", default="", help="comma-separated clip names (default: all)")
    p.add_argument("--modes", default="", help="our modes at field rate (default: every mode that rebuilds a field)")
    p.add_argument("--frame-modes", default="planar,mc", help="our modes also scored at frame rate, where present")
    p.add_argument("--peers", default=",".join(contenders.PEERS), help="peers to run")
    p.add_argument("--primary", default="", help="the mode set against bwdif in the last column "
                                                   "(default: mc where present, else planar)")
    p.add_argument("-j", "--jobs", type=int, default=3, help="contender runs at once")
    p.add_argument("--no-ssim", action="store_true", help="PSNR only")
    p.add_argument("--expect-still-exact", default="", metavar="NAMES",
                   help="fail unless these contenders (where present) get every still pixel right, "
                        "without flicker, on the still clips")
    a = p.parse_args()
    if a.pictures < 8 or a.pictures % 2:
        p.error("--pictures must be even and at least 8")
    return a


def size_of(text):
    w, h = text.split("x")
    return int(w), int(h)


def make_clip_worker(args):
    name, w, h, pictures, truth, interlaced = args
    table = {**clips.clip_table(w, h), **clips.check_clips(w, h)}
    clips.make_clip(table[name][2], w, h, pictures, truth, interlaced)
    return name


class Run:
    def __init__(self, a):
        self.a = a
        modes = contenders.our_modes(a.tool)
        wanted = [m for m in a.modes.split(",") if m] or modes
        missing = [m for m in wanted if m not in modes]
        if missing:
            sys.exit(f"quality: the command has no mode {', '.join(missing)} (it has {', '.join(modes)})")
        self.contenders = [contenders.ours(a.tool, m) for m in wanted]
        self.contenders += [contenders.ours(a.tool, m, per_field=False)
                            for m in a.frame_modes.split(",") if m in modes]
        self.contenders += [contenders.PEERS[p]() for p in a.peers.split(",") if p]
        self.primary = a.primary or ("mc" if "mc" in wanted else "planar")
        self.pool = concurrent.futures.ThreadPoolExecutor(a.jobs)

    def paths(self, w, h, name):
        d = os.path.join(self.a.work, f"{w}x{h}")
        os.makedirs(d, exist_ok=True)
        return os.path.join(d, f"{name}.truth.yuv"), os.path.join(d, f"{name}.interlaced.yuv"), d

    def make_clips(self, w, h, names):
        jobs = [(n, w, h, self.a.pictures, *self.paths(w, h, n)[:2]) for n in names]
        with concurrent.futures.ProcessPoolExecutor(self.a.jobs) as pool:
            for name in pool.map(make_clip_worker, jobs):
                print(f"  clip {name} ready", file=sys.stderr)

    def measure(self, w, h, name, contender, offsets=(0,), ssim=True):
        """Runs the contender on the clip; its scores at each offset of the field times."""
        truth, interlaced, d = self.paths(w, h, name)
        out = os.path.join(d, f"{name}.{contender.name.replace(' ', '_').replace('(', '').replace(')', '')}.out")
        mask = self.masks[(w, h, name)]
        first, last = 2, self.a.pictures - 3  # two fields from either end of the clip are left out
        try:
            contender.run(w, h, interlaced, out)
            return {off: metrics.score(contender, out, truth, w, h, self.a.pictures, first, last, mask,
                                       offset=off, ssim=ssim and off == 0) for off in offsets}
        finally:
            if os.path.exists(out):
                os.remove(out)

    def load_masks(self, w, h, names):
        for n in names:
            truth = self.paths(w, h, n)[0]
            self.masks[(w, h, n)] = metrics.still_mask(clips.read_frames(truth, w, h))

    def alignment(self, w, h):
        """Every contender on a still clip and a pan: the still clip's PSNR (a weaving
        contender is exact) and the pan's PSNR against the truth one field early, on
        time and one field late. The pan must score best on time."""
        jobs = {(c.name, clip): self.pool.submit(self.measure, w, h, clip, c,
                                                 (-1, 0, 1) if clip == "pan" else (0,), False)
                for c in self.contenders for clip in ("still", "pan")}
        rows, bad = [], []
        for c in self.contenders:
            still = jobs[(c.name, "still")].result()[0]["psnr"]
            pan = jobs[(c.name, "pan")].result()
            scores = [pan[o]["psnr"] for o in (-1, 0, 1)]
            ok = scores[1] > max(scores[0], scores[2])
            if not ok:
                bad.append(f"{c.name} not aligned with the field times")
            rows.append([c.name, fmt_db(still)] + [fmt_db(s) for s in scores] + ["yes" if ok else "NO"])
        table = markdown(["contender", "still clip", "pan, 1 field early", "pan, on time", "pan, 1 field late",
                          "aligned"], rows)
        return table, bad

    def quality(self, w, h, names):
        jobs = {(n, c.name): self.pool.submit(self.measure, w, h, n, c, (0,), not self.a.no_ssim)
                for n in names for c in self.contenders}
        return {n: {c.name: jobs[(n, c.name)].result()[0] for c in self.contenders} for n in names}

    def main(self):
        a = self.a
        self.masks = {}
        selected = [n for n in a.clips.split(",") if n]
        report_all = {}
        for size in a.sizes.split(","):
            w, h = size_of(size)
            table = clips.clip_table(w, h)
            names = selected or list(table)
            unknown = [n for n in names if n not in table]
            if unknown:
                sys.exit(f"quality: unknown clip {', '.join(unknown)} (clips: {', '.join(table)})")
            print(f"{w}x{h}: making clips", file=sys.stderr)
            self.make_clips(w, h, names + ["still", "pan"])
            self.load_masks(w, h, names + ["still", "pan"])
            print(f"{w}x{h}: alignment check", file=sys.stderr)
            align, bad = self.alignment(w, h)
            print(f"{w}x{h}: measuring {len(names)} clips x {len(self.contenders)} contenders", file=sys.stderr)
            results = self.quality(w, h, names)
            text = self.report(w, h, table, names, results, align)
            print(text)
            with open(os.path.join(a.work, f"results-{w}x{h}.md"), "w") as f:
                f.write(text)
            with open(os.path.join(a.work, f"results-{w}x{h}.json"), "w") as f:
                json.dump(results, f, indent=1, default=str)
            report_all[size] = bad + self.still_faults(table, names, results)
        failed = {s: b for s, b in report_all.items() if b}
        if failed:
            sys.exit(f"quality: {failed}")

    def still_faults(self, table, names, results):
        """The expected contenders that miss a still pixel or flicker on a still clip."""
        faults = []
        for c in self.contenders:
            if c.name not in self.a.expect_still_exact.split(","):
                continue
            for n in names:
                r = results[n][c.name]
                if table[n][0] == "still" and (r["still_psnr"] != math.inf or r["flicker"] != 0):
                    faults.append(f"{c.name} on {n}: still pixels {fmt_db(r['still_psnr'])} dB, "
                                  f"flicker {r['flicker']:.3f}")
        return faults

    def report(self, w, h, table, names, results, align):
        cols = [c.name for c in self.contenders]
        lines = [f"## {w}x{h}", "",
                 f"{datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC, "
                 f"{cpu_name()}, one thread per contender; {self.a.pictures} progressive pictures a clip, "
                 f"field times 2 to {self.a.pictures - 3} scored.", ""]
        classes = [c for c in CLASS_ORDER if any(table[n][0] == c for n in names)]
        for key, title, fmt in (("psnr", "PSNR-Y (dB)", fmt_db), ("ssim", "SSIM-Y", fmt_ssim),
                                ("psnr_u", "PSNR-U (dB), 4:2:2 chroma", fmt_db),
                                ("psnr_v", "PSNR-V (dB), 4:2:2 chroma", fmt_db)):
            if key == "ssim" and self.a.no_ssim:
                continue
            lines += [f"### {title}", ""]
            lines += [self.value_table(table, names, classes, results, cols, key, fmt), ""]
        still = [n for n in names if results[n][cols[0]]["still_fraction"] >= 0.02]
        if still:
            lines += ["### Still pixels: PSNR-Y (dB; exact = every still pixel right) and flicker "
                      "(mean change from one output to the next, luma levels)", ""]
            rows = []
            for n in still:
                frac = f"{100 * results[n][cols[0]]['still_fraction']:.0f} %"
                rows.append([n, frac, "PSNR"] + [fmt_db(results[n][c]["still_psnr"]) for c in cols])
                rows.append(["", "", "flicker"] + [f"{results[n][c]['flicker']:.2f}" for c in cols])
            lines += [markdown(["clip", "still", ""] + cols, rows), ""]
        lines += self.goals(table, names, classes, results, cols)
        lines += ["### Alignment check (PSNR-Y, dB)", "", align, ""]
        return "\n".join(lines)

    def goals(self, table, names, classes, results, cols):
        """The primary mode against bwdif and the other peers: every class mean, all clips,
        the worst clip, the still pixels; each line says whether the mode is ahead."""
        p = self.primary
        peers = [c for c in ("yadif", "w3fdif", "estdif", "greedyh") if c in cols]
        if p not in cols or "bwdif" not in cols:
            return []
        out = [f"### {p} against the peers", ""]
        for key, unit, digits in (("psnr", " dB", 2), ("ssim", "", 4)):
            if key == "ssim" and self.a.no_ssim:
                continue
            per_clip = {n: {c: min(results[n][c][key], 99.99) for c in cols} for n in names}
            for cls in classes + ["all clips"]:
                members = [n for n in names if cls == "all clips" or table[n][0] == cls]
                m = mean_of(per_clip, members, cols)
                d = m[p] - m["bwdif"]
                best_peer = max(peers, key=lambda c: m[c]) if peers else None
                line = f"- {key.upper()} {cls} mean: {p} - bwdif {d:+.{digits}f}{unit}"
                if best_peer:
                    line += f", - {best_peer} (best other peer) {m[p] - m[best_peer]:+.{digits}f}{unit}"
                out.append(line)
            worst = min(names, key=lambda n: per_clip[n][p] - per_clip[n]["bwdif"])
            out.append(f"- {key.upper()} worst clip against bwdif: {worst}, "
                       f"{per_clip[worst][p] - per_clip[worst]['bwdif']:+.{digits}f}{unit}")
        for n in names:
            if table[n][0] == "still":
                r = results[n][p]
                out.append(f"- still pixels of {n}: {fmt_db(r['still_psnr'])}"
                           f"{'' if r['still_psnr'] == math.inf else ' dB'}, flicker {r['flicker']:.2f}")
        return out + [""]

    def value_table(self, table, names, classes, results, cols, key, fmt):
        delta = self.primary in cols and "bwdif" in cols
        header = ["clip", "class"] + cols + ([f"{self.primary} - bwdif"] if delta else [])

        def row(label, cls, values):
            finite = {c: (v if math.isfinite(v) else 99.99) for c, v in values.items()}
            best = max(finite.values())
            cells = [f"**{fmt(values[c])}**" if finite[c] == best else fmt(values[c]) for c in cols]
            if delta:
                d = finite[self.primary] - finite["bwdif"]
                cells.append(f"{d:+.4f}" if key == "ssim" else f"{d:+.2f}")
            return [label, cls] + cells

        rows = []
        per_clip = {n: {c: results[n][c][key] for c in cols} for n in names}
        for cls in classes:
            members = [n for n in names if table[n][0] == cls]
            rows += [row(n, cls, per_clip[n]) for n in members]
            rows.append(row(f"*{cls} mean*", cls, mean_of(per_clip, members, cols)))
        rows.append(row("**all clips**", "", mean_of(per_clip, names, cols)))
        return markdown(header, rows)


def mean_of(per_clip, members, cols):
    return {c: float(np.mean([min(per_clip[n][c], 99.99) for n in members])) for c in cols}


def fmt_db(v):
    return "exact" if v == math.inf else ("-" if math.isnan(v) else f"{v:.2f}")


def fmt_ssim(v):
    return f"{v:.4f}"


def markdown(header, rows):
    out = ["| " + " | ".join(header) + " |", "|" + " --- |" * len(header)]
    out += ["| " + " | ".join(r) + " |" for r in rows]
    return "\n".join(out)


def cpu_name():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown processor"


if __name__ == "__main__":
    Run(parse_args()).main()
