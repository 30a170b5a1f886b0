#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# A long campaign of malformed inputs through the deinterlace command of a sanitizer build:
# YUV4MPEG2 files with mutated headers (extreme, missing, repeated and malformed tags),
# truncated or corrupted frames and FRAME lines, raw files read with wrong sizes and
# formats, and media files (made here by ffmpeg, then truncated or corrupted), each run
# with random modes, rates, field orders and thread counts. A find is a sanitizer report,
# a signal, a hang, or a YUV4MPEG2 output that the command cannot read back; its input,
# options and report are kept under <work>/finds.
# Usage: command_inputs.py <deinterlace of an ASan/UBSan build> <work folder> <seconds> <seed>
import os, random, subprocess, sys, time, shutil
tool = sys.argv[1]; work = os.path.abspath(sys.argv[2]); seconds = float(sys.argv[3]); seed = int(sys.argv[4])
rng = random.Random(seed)
os.makedirs(work, exist_ok=True)
seeds = os.path.join(work, "seeds"); os.makedirs(seeds, exist_ok=True)
finds = os.path.join(work, "finds"); os.makedirs(finds, exist_ok=True)
# libx264 leaks its parameter strings when it refuses to open (an odd width in 4:2:0):
# Debian's own ffmpeg leaks the same 166 bytes, so that leak is not the command's.
suppressions = os.path.join(work, "lsan.supp")
with open(suppressions, "w") as f:
    f.write("leak:libx264.so\n")
env = dict(os.environ, ASAN_OPTIONS="detect_leaks=1:exitcode=99", LSAN_OPTIONS="suppressions=" + suppressions,
           UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=98")

def ff(args):
    subprocess.run(["ffmpeg", "-v", "error", "-y"] + args, check=True)

def make_seeds():
    out = []
    for w, h, fmt, name in [(64, 32, "yuv422p", "a422.y4m"), (48, 18, "yuv420p", "b420.y4m"), (34, 9, "yuv422p", "c422.y4m"), (16, 6, "yuv420p", "d420.y4m")]:
        p = os.path.join(seeds, name)
        if not os.path.exists(p):
            ff(["-f", "lavfi", "-i", f"testsrc2=size={w}x{h}:rate=25:duration=0.4", "-vf", "setfield=tff", "-pix_fmt", fmt, "-f", "yuv4mpegpipe", "-strict", "-1", p])
        out.append(("y4m", p))
    p = os.path.join(seeds, "e.yuyv")
    if not os.path.exists(p):
        ff(["-f", "lavfi", "-i", "testsrc2=size=32x16:rate=25:duration=0.4", "-pix_fmt", "yuyv422", "-f", "rawvideo", p])
    out.append(("raw", p))
    for ext, extra in [("mp4", ["-c:v", "libx264", "-flags", "+ildct+ilme", "-pix_fmt", "yuv420p"]), ("mkv", ["-c:v", "ffv1", "-pix_fmt", "yuv422p"]), ("avi", ["-c:v", "mpeg4"]), ("ts", ["-c:v", "mpeg2video", "-flags", "+ildct+ilme"]), ("mov", ["-c:v", "rawvideo", "-pix_fmt", "uyvy422"])]:
        p = os.path.join(seeds, "f." + ext)
        if not os.path.exists(p):
            ff(["-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=0.6", "-f", "lavfi", "-i", "sine=duration=0.6", "-vf", "setfield=tff"] + extra + ["-shortest", p])
        out.append(("media", p))
    return out

EXTREMES = ["0", "1", "2", "3", "-1", "-2", "16", "17", "65535", "65536", "46341", "2147483647", "2147483648", "4294967295", "4294967296", "99999999999", "", "x", "1e3", "0x10", "+5"]
def mutate_header(line):
    toks = line.split(b" ")
    k = rng.randrange(6)
    if k == 0 and len(toks) > 1:
        i = rng.randrange(1, len(toks)); t = toks[i]
        toks[i] = t[:1] + rng.choice(EXTREMES).encode()
    elif k == 1:
        toks.append(rng.choice([b"W", b"H", b"C", b"I", b"F", b"A", b"X"]) + rng.choice(EXTREMES + ["420jpeg", "422", "444", "mono", "p", "t", "b", "m", "?", "1:0", "0:0", "4294967295:1", "30000:1001"]).encode())
    elif k == 2 and len(toks) > 1:
        del toks[rng.randrange(1, len(toks))]
    elif k == 3:
        i = rng.randrange(1, len(toks)) if len(toks) > 1 else 0
        toks[i] = toks[i][:1] + rng.choice(["1:0", "0:1", "4294967295:1", "2147483649:1", "1:4294967295", "3:", ":3", "a:b", "-1:1"]).encode()
    elif k == 4:
        i = rng.randrange(len(toks)); toks.insert(i, toks[i])
    else:
        return line + bytes(rng.randrange(256) for _ in range(rng.randrange(1, 8)))
    return b" ".join(toks)

def mutate(data, kind):
    data = bytearray(data)
    n = rng.randrange(1, 4)
    for _ in range(n):
        k = rng.randrange(7)
        if k == 0 and len(data) > 1:  # truncate
            data = data[:rng.randrange(len(data))]
        elif k == 1 and data:  # flip bytes
            for _ in range(rng.randrange(1, 16)):
                data[rng.randrange(len(data))] = rng.randrange(256)
        elif k == 2 and kind == "y4m":
            nl = data.find(b"\n")
            if nl > 0: data = bytearray(mutate_header(bytes(data[:nl]))) + data[nl:]
        elif k == 3 and kind == "y4m":  # corrupt a FRAME line
            i = data.find(b"FRAME", rng.randrange(max(1, len(data))))
            if i >= 0: data[i:i+5] = rng.choice([b"FRAMX", b"FRAME Ib", b"FRAME Xq\x00", b"FRAM", b"FRAME" + b"x" * 300])
        elif k == 4 and data:  # delete or duplicate a chunk
            a = rng.randrange(len(data)); b = min(len(data), a + rng.randrange(1, 4096))
            data = data[:a] + (data[a:b] * 2 if rng.random() < 0.5 else b"") + data[b:]
        elif k == 5 and data:  # zero a chunk
            a = rng.randrange(len(data)); b = min(len(data), a + rng.randrange(1, 512))
            data[a:b] = bytes(b - a)
        elif k == 6:
            data += bytes(rng.randrange(256) for _ in range(rng.randrange(1, 64)))
    return bytes(data)

MODES = ["bypass", "weave", "line", "blend", "block", "planar", "pixel", "mc"]
def options(kind, ext):
    o = ["-q", "-m", rng.choice(MODES)]
    if rng.random() < 0.5: o += ["-r", rng.choice(["frame", "field"])]
    if rng.random() < 0.5: o += ["-o", rng.choice(["auto", "tff", "bff", "mode"])]
    if rng.random() < 0.5: o += ["-j", str(rng.choice([0, 1, 2, 3, 7]))]
    if rng.random() < 0.3: o += ["-d", rng.choice(["interlaced", "all"])]
    if kind == "raw" or (kind == "y4m" and rng.random() < 0.05):
        w = rng.choice([32, 31, 16, 0, 1, 2, 33, 64, 2147483647, 65536, 46341, 3]); h = rng.choice([16, 15, 1, 2, 3, 0, 17, 65536, 2147483647, 6])
        o += ["-s", f"{w}x{h}", "-f", rng.choice(["yuyv422", "uyvy422", "yuv422p", "yuv420p"])]
    return o

seedlist = make_seeds()
start = time.time(); runs = 0; found = 0; stats = {}
while time.time() - start < seconds:
    kind, path = rng.choice(seedlist)
    ext = os.path.splitext(path)[1]
    data = open(path, "rb").read()
    if rng.random() < 0.9: data = mutate(data, kind)
    inp = os.path.join(work, "in" + ext); open(inp, "wb").write(data)
    outext = ext if kind == "media" and rng.random() < 0.7 else (".y4m" if kind == "y4m" else ext)
    if kind == "media" and outext == ext and rng.random() < 0.3: outext = rng.choice([".mkv", ".mp4", ".y4m"])
    outp = os.path.join(work, "out" + outext)
    if os.path.exists(outp): os.remove(outp)
    opts = options(kind, ext)
    cmd = [tool] + opts + [inp, outp]
    try:
        r = subprocess.run(cmd, env=env, capture_output=True, timeout=60)
        rc, err = r.returncode, r.stderr
    except subprocess.TimeoutExpired:
        rc, err = "timeout", b""
    runs += 1
    stats[rc] = stats.get(rc, 0) + 1
    bad = rc in (99, 98, "timeout") or (isinstance(rc, int) and rc < 0) or b"runtime error" in err or b"Sanitizer" in err
    # Every y4m the command writes, it reads again.
    if not bad and rc == 0 and outext == ".y4m" and os.path.exists(outp) and os.path.getsize(outp) > 0:
        r2 = subprocess.run([tool, "-q", "-m", "bypass", outp, os.path.join(work, "again.y4m")], env=env, capture_output=True, timeout=60)
        if r2.returncode != 0:
            bad = True; err = b"ROUNDTRIP: " + r2.stderr
    if bad:
        found += 1
        d = os.path.join(finds, f"{seed}-{runs}"); os.makedirs(d)
        shutil.copy(inp, d)
        open(os.path.join(d, "cmd.txt"), "w").write(" ".join(opts) + f" in{ext} out{outext}\nrc={rc}\n")
        open(os.path.join(d, "stderr.txt"), "wb").write(err)
        print("FIND", d, rc, err[:300], flush=True)
    if runs % 200 == 0: print(f"{time.time()-start:.0f}s runs={runs} finds={found} rc={stats}", flush=True)
print(f"done {time.time()-start:.0f}s runs={runs} finds={found} rc={stats}", flush=True)
