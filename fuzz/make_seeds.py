#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the fuzzer's seed corpus into fuzz/corpus/: short host call sequences in the
fuzzer's input encoding, one file per kind of stream. Run it after changing the
encoding in processor_fuzzer.cpp and commit the result."""
import os
import struct

# Operation bytes (taken modulo 16 by the fuzzer).
SIZE, MODE, GET, TAG, ALLOCATE, FREE, RESERVED, FAIL, RECREATE, FRAME, FIELD = 0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 15
SPECIAL = {0: 0, -1: 1, 16: 10, 17: 11, 33: 14, 64: 16, 65: 17, 46341: 19, 65536: 21, 1 << 30: 23,
           1920: 24, 1080: 25, 2**31 - 1: 28, -2**31: 29}
BYPASS, WEAVE, LINE, BLEND, BLOCK, PLANAR, PIXEL, MC, INVALID = range(9)


def dim(v):
    if v in SPECIAL:
        return bytes([208, SPECIAL[v]])
    if 0 <= v < 72:
        return bytes([v])
    if v % 16 == 0 and 16 <= v <= 192:
        return bytes([176, v // 16 - 1])
    return bytes([248]) + struct.pack('<i', v)


def size(w, h):
    return bytes([SIZE]) + dim(w) + dim(h)


def mode(m):
    return bytes([MODE, m])


AS_MODE, TOP_FIRST, BOTTOM_FIRST = range(3)
FRAME_RATE, FIELD_RATE = range(2)


YUYV, UYVY = range(2)


def order(v):
    return bytes([FIELD, 8 * v])


def rate(v):
    return bytes([FIELD, 8 * v + 2])


def packing(v):
    return bytes([FIELD, 8 * v + 6])


def frame(content=0, seed=1, src_pad=0, dst_pad=0, negative_src=False, negative_dst=False,
          in_place=False, against_start=False, null=0):
    flags = null | (8 if in_place else 0) | (16 if negative_src else 0) | (32 if negative_dst else 0)
    flags |= 64 if against_start else 0
    return bytes([FRAME, flags, src_pad, dst_pad, content]) + struct.pack('<I', seed)


def still_and_moving(n):
    # Fresh, unchanged, slightly changed and uniform frames in turn.
    kinds = [0, 1, 2 + 4 * 3, 1, 0, 3, 2]
    return b''.join(frame(kinds[i % len(kinds)], seed=i + 1) for i in range(n))


SEEDS = {
    'block_stream': size(64, 16) + mode(BLOCK) + still_and_moving(8),
    'pixel_stream': size(64, 16) + mode(PIXEL) + still_and_moving(8) + bytes([FREE]) + still_and_moving(3)
                    + bytes([ALLOCATE]) + still_and_moving(3),
    'planar_stream': size(64, 16) + mode(PLANAR) + still_and_moving(8) + size(33, 9) + still_and_moving(4),
    'mc_stream': size(64, 16) + mode(MC) + still_and_moving(8) + size(34, 9) + still_and_moving(4) + size(33, 9)
                 + still_and_moving(3),
    'stateless_pitches': size(37, 11) + b''.join(
        mode(m) + frame(0, 7, 10, 6, negative_src=True) + frame(0, 8, 3, 0, negative_dst=True, against_start=True)
        + frame(0, 9, 5, 5, in_place=True) for m in (BYPASS, LINE, BLEND)),
    'in_place_stateful': size(64, 16) + b''.join(
        mode(m) + b''.join(frame(k, i, 16, 16, in_place=True) for i, k in enumerate([0, 2, 1, 0]))
        for m in (BLOCK, PLANAR, PIXEL, MC)),
    'negative_pitches_stateful': size(48, 12) + b''.join(
        mode(m) + b''.join(frame(k, i, 0, 16, negative_src=True, negative_dst=True) for i, k in enumerate([0, 2, 1]))
        for m in (BLOCK, PLANAR, PIXEL, MC)),
    'huge_sizes': b''.join(size(w, h) + mode(m) + frame(0, 3)
                           for (w, h) in [(65536, 65536), (46341, 46341), (2**31 - 1, 2), (-1, -1), (0, 1080),
                                          (1 << 30, 1), (-2**31, -2**31), (1920, 0)]
                           for m in (BLOCK, PLANAR, PIXEL, LINE)),
    'invalid_properties': mode(INVALID) + bytes([MODE, 232]) + struct.pack('<I', 0x1FFFFFFF)
                          + bytes([MODE, 224]) + struct.pack('<I', 7) + bytes([MODE, 216, GET, 1, GET, 200])
                          + struct.pack('<I', 0x20000002) + bytes([TAG]) + struct.pack('<I', 0xDEADBEEF)
                          + bytes([RESERVED]) + frame(null=1) + frame(null=2),
    'heap_failures': size(64, 16) + b''.join(
        mode(m) + frame(0, 1) + bytes([FAIL, 0]) + frame(0, 2) + bytes([FAIL, 130]) + frame(2, 3)
        + bytes([FAIL, 1]) + mode(m) + frame(0, 4) + frame(1, 5) + bytes([FAIL, 0, RECREATE, 1]) + size(64, 16)
        + mode(m) + frame(0, 6) + frame(2, 7) for m in (BLOCK, PLANAR, PIXEL, MC)),
    'field_rate': b''.join(
        size(64, h) + mode(m) + order(o) + rate(FIELD_RATE) + still_and_moving(6) + frame(null=1)
        + frame(0, 9, 16, 0, negative_src=True) + frame(2, 10, 0, 0, in_place=True) + bytes([FREE])
        + still_and_moving(3)
        for m in (LINE, BLOCK, PLANAR, PIXEL, MC, BLEND) for o in (AS_MODE, TOP_FIRST, BOTTOM_FIRST) for h in (16, 17)),
    'field_order': b''.join(
        size(48, h) + mode(m) + order(o) + still_and_moving(5) + frame(0, 11, 0, 0, in_place=True)
        for m in (LINE, BLOCK, PLANAR, PIXEL, MC) for o in (TOP_FIRST, BOTTOM_FIRST) for h in (12, 13)),
    'field_properties': size(64, 16) + mode(PLANAR) + order(3) + rate(3) + bytes([FIELD, 4, FIELD, 5, FIELD, 232])
                        + rate(FIELD_RATE) + frame(0, 1) + bytes([GET, 4, GET, 5, GET, 6, GET, 9, FAIL, 130]) + frame(0, 2)
                        + bytes([FAIL, 0]) + frame(0, 3) + size(64, 16) + size(64, 18) + frame(0, 4)
                        + bytes([ALLOCATE]) + frame(0, 5) + bytes([RECREATE, 0]),
    'uyvy_stream': size(64, 16) + packing(UYVY) + b''.join(
        mode(m) + still_and_moving(5) + frame(0, 12, 16, 0, negative_src=True) + frame(2, 13, 0, 0, in_place=True)
        for m in (BYPASS, LINE, BLEND, BLOCK, PLANAR, PIXEL, MC))
                   + size(70, 13) + order(BOTTOM_FIRST) + rate(FIELD_RATE) + mode(MC) + still_and_moving(6)
                   + packing(2) + frame(0, 14) + packing(YUYV) + still_and_moving(3) + packing(UYVY) + mode(PIXEL)
                   + still_and_moving(4),
    'small_sizes': b''.join(size(w, h) + mode(m) + frame(0, w * h) + frame(2, w + h)
                            for (w, h) in [(1, 1), (7, 3), (16, 8), (17, 9), (33, 4), (65, 2)]
                            for m in (LINE, BLEND, BLOCK, PLANAR, PIXEL, MC)),
}

if __name__ == '__main__':
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus')
    os.makedirs(out, exist_ok=True)
    for name, data in sorted(SEEDS.items()):
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)
