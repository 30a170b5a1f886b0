#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# A long campaign of the vpdeinterlace element in a playing pipeline (appsrc ! vpdeinterlace
# ! queue ! appsink) with threads: the source changes caps at random (size, tiny and odd
# heights included, every format, interlace mode and field order, one field per buffer),
# marks buffers interlaced or not and top field first or not, while another thread sets
# every property at random moments. Every output must be a buffer of the size its
# sample's caps give, the stream must reach EOS (no hang), and nothing may raise a
# critical (run with G_DEBUG=fatal-criticals) or a sanitizer report: run it with the
# element of a gcc ASan build and its runtime preloaded (LD_PRELOAD=$(gcc
# -print-file-name=libasan.so), GST_PLUGIN_PATH=<build>/gst).
# Usage: element_pipeline.py <seconds> <seed>
import random, sys, threading, time
import gi
gi.require_version("Gst", "1.0")
gi.require_version("GstVideo", "1.0")
from gi.repository import Gst, GstVideo, GLib

seconds = float(sys.argv[1]); seed = int(sys.argv[2])
Gst.init(None)
SIZES = [(2, 1), (2, 2), (16, 3), (18, 5), (32, 6), (64, 32), (96, 7), (720, 16), (176, 144)]
FORMATS = ["YUY2", "UYVY", "I420", "YV12", "NV12", "Y42B"]
MODES = [("progressive", ""), ("interleaved", ",field-order=top-field-first"),
         ("interleaved", ",field-order=bottom-field-first"), ("interleaved", ""), ("mixed", ""), ("alternate", "")]
PROPS = {"method": [0, 1, 2, 3, 4, 5, 6, 7], "fields": [0, 1, 2], "tff": [0, 1, 2], "mode": [0, 1, 2],
         "threads": [0, 1, 2, 3, 7]}


def run(rng, frames):
    pipe = Gst.parse_launch("appsrc name=src format=time ! vpdeinterlace name=d ! queue max-size-buffers=3 ! "
                            "appsink name=sink sync=false max-buffers=8")
    src, d, sink = pipe.get_by_name("src"), pipe.get_by_name("d"), pipe.get_by_name("sink")
    bad = []
    outputs = [0]

    def pull():
        while True:
            sample = sink.emit("try-pull-sample", 2 * Gst.SECOND)
            if sample is None:
                if sink.get_property("eos"):
                    return
                bad.append("no output for 2 s")
                return
            info = GstVideo.VideoInfo.new_from_caps(sample.get_caps())
            size = sample.get_buffer().get_size()
            if size != info.size:
                bad.append("a buffer of %d bytes in caps of %d: %s" % (size, info.size, sample.get_caps().to_string()))
            outputs[0] += 1

    stop = threading.Event()

    def change():
        r = random.Random(rng.random())
        while not stop.is_set():
            name = r.choice(list(PROPS))
            d.set_property(name, r.choice(PROPS[name]))
            time.sleep(r.random() * 0.004)

    pipe.set_state(Gst.State.PLAYING)
    puller = threading.Thread(target=pull); puller.start()
    changer = threading.Thread(target=change); changer.start()
    pts = 0
    caps_info = None
    for i in range(frames):
        if caps_info is None or rng.random() < 0.08:
            w, h = rng.choice(SIZES)
            fmt = rng.choice(FORMATS)
            if fmt in ("I420", "YV12", "NV12") and rng.random() < 0.5:
                h += h % 2
            mode, extra = rng.choice(MODES)
            feature = "(format:Interlaced)" if mode == "alternate" else ""
            caps = Gst.Caps.from_string("video/x-raw%s,format=%s,width=%d,height=%d,framerate=25/1,interlace-mode=%s%s"
                                        % (feature, fmt, w, h, mode, extra))
            src.set_property("caps", caps)
            caps_info = GstVideo.VideoInfo.new_from_caps(caps)
        # Exact sizes: a longer buffer that passes through keeps its size (the harness test
        # covers short and long buffers).
        buf = Gst.Buffer.new_wrapped(rng.randbytes(caps_info.size))
        buf.pts = pts
        buf.duration = 20 * Gst.MSECOND if caps_info.interlace_mode == GstVideo.VideoInterlaceMode.ALTERNATE else 40 * Gst.MSECOND
        pts += buf.duration
        flags = Gst.BufferFlags(0)
        if rng.random() < 0.5: flags |= Gst.BufferFlags(int(GstVideo.VideoBufferFlags.INTERLACED))
        if rng.random() < 0.5: flags |= Gst.BufferFlags(int(GstVideo.VideoBufferFlags.TFF))
        if caps_info.interlace_mode == GstVideo.VideoInterlaceMode.ALTERNATE:
            flags |= Gst.BufferFlags(int(GstVideo.VideoBufferFlags.TOP_FIELD if i % 2 == 0 else GstVideo.VideoBufferFlags.BOTTOM_FIELD))
        if rng.random() < 0.02: flags |= Gst.BufferFlags.DISCONT
        buf.set_flags(flags)
        ret = src.emit("push-buffer", buf)
        if ret != Gst.FlowReturn.OK:
            bad.append("push gave %s" % ret)
            break
    src.emit("end-of-stream")
    msg = pipe.get_bus().timed_pop_filtered(20 * Gst.SECOND, Gst.MessageType.EOS | Gst.MessageType.ERROR)
    stop.set(); changer.join()
    if msg is None:
        bad.append("no EOS within 20 s")
    elif msg.type == Gst.MessageType.ERROR:
        err, dbg = msg.parse_error()
        bad.append("error: %s | %s" % (err.message, dbg))
    puller.join()
    pipe.set_state(Gst.State.NULL)
    return bad, outputs[0]


rng = random.Random(seed)
start = time.time(); runs = 0; failed = 0; total = 0
while time.time() - start < seconds:
    run_seed = rng.randrange(1 << 30)
    bad, n = run(random.Random(run_seed), 200)
    runs += 1; total += n
    if bad:
        failed += 1
        print("run seed %d: %s" % (run_seed, "; ".join(bad[:3])), flush=True)
print("element pipeline: %d runs, %d outputs, %d failed" % (runs, total, failed), flush=True)
sys.exit(1 if failed else 0)
