// SPDX-License-Identifier: MIT
// The field planes of the motion-compensated mode and the values every kernel of the
// mode shares. Each frame is kept as six planes: Y, U and V of its even lines and of its
// odd lines. Row r of a field plane is frame line 2r (even field) or 2r + 1 (odd field).
// Every row carries kMotionMarginColumns replicated edge samples on each side and every
// plane kMotionMarginRows replicated rows above its first row and below its last, so
// that each sample the rule reads (columns clamped to the row, lines clamped to the
// field) lies in the buffer and no kernel clamps anything.
#ifndef VP_KERNELS_MOTION_MOTION_FIELDS_H
#define VP_KERNELS_MOTION_MOTION_FIELDS_H

#include <cstdint>

namespace vp {

// Replicated columns on each side of a row: the rule reads at most 33 columns beyond a
// row's ends (a vector of 16 pixels a field at two fields' distance, and the next
// column of the gate), a SIMD row starting at the last column up to 14 more.
constexpr int kMotionMarginColumns = 48;
// Replicated rows above and below a field plane: the rule reads at most 7 rows beyond
// (a vector of 6 lines a field at two fields' distance, and the row below).
constexpr int kMotionMarginRows = 8;
// Writable entries past the end of a made-up line and on both sides of its directions.
constexpr int kMotionLineSlack = 64;

// A vector block: 8 pixels by 4 made-up lines of the luma plane.
constexpr int kMotionBlockWidth = 8;
constexpr int kMotionBlockLines = 4;
// A chroma block: the same block in a U or V plane, half as many samples across.
constexpr int kMotionChromaBlockWidth = kMotionBlockWidth / 2;
// Vector ranges: vx2 in half pixels per field, vy in frame lines per field (even).
constexpr int kMotionMaxVx2 = 32;
constexpr int kMotionMaxVy = 6;
// The guard: a block keeps the zero vector when its best cost exceeds kMotionGuardCost,
// or when fields k - 2 and k + 2 along twice its vector miss the kept field by more than
// kMotionGuard3Cost.
constexpr uint32_t kMotionGuardCost = 256;
constexpr uint32_t kMotionGuard3Cost = 256;
// A stored vector whose three-field cost is at most this is trusted: the gate of its
// made-up pixels without an edge direction weighs the fields along it.
constexpr uint32_t kMotionTrustCost = 128;
// Edge directions tried on each side of vertical, in pixels per line.
constexpr int kMotionEdgeReach = 4;
// A direction's cost sums the kept lines' differences over the columns within this many
// of the pixel's on each side: long edges decide over a long stretch of the line.
constexpr int kMotionEdgeSpan = 8;
// A direction of at least kMotionEdgeStrongReach pixels a line whose cost is below half of
// the vertical's, and whose opposite costs more than the vertical, is a strong edge: it is
// stored with kMotionEdgeStrong added to its magnitude; its made-up pixels lean three
// quarters towards the cubic along it.
constexpr int kMotionEdgeStrongReach = 2;
constexpr int kMotionEdgeStrong = 8;

struct MotionVector {
    int8_t vx2;  // half pixels per field, -32..32
    int8_t vy;   // frame lines per field, even, -6..6
};

inline bool operator==(MotionVector a, MotionVector b) { return a.vx2 == b.vx2 && a.vy == b.vy; }
inline bool operator!=(MotionVector a, MotionVector b) { return !(a == b); }

// The vectors and trust of one row of `blocks` chroma blocks from the luma blocks': vx2
// halved (floored: half pixels of luma are quarter pixels of chroma), vy and the trust the
// same. Writes blocks + 1 entries, the last the zero vector untrusted: the last SIMD step of
// a chroma line reads the block after it for lanes beyond the line's end.
inline void HalveMotionVectors(const MotionVector* luma, const uint8_t* lumaTrusted, int blocks, MotionVector* chroma,
                               uint8_t* chromaTrusted) {
    for (int b = 0; b < blocks; ++b) {
        chroma[b] = MotionVector{static_cast<int8_t>(luma[b].vx2 >> 1), luma[b].vy};
        chromaTrusted[b] = lumaTrusted[b];
    }
    chroma[blocks] = MotionVector{0, 0};
    chromaTrusted[blocks] = 0;
}

// One frame's six planes: the address of sample 0 of row 0 of each, by parity (0 even
// lines, 1 odd lines). The Y planes share one pitch, the U and V planes another.
struct MotionFrame {
    uint8_t* y[2];
    uint8_t* u[2];
    uint8_t* v[2];
};

// Layout of the field planes and vectors for a frame of width x height.
struct MotionGeometry {
    int width;             // luma samples per row (even)
    int height;            // frame lines
    int chromaWidth;       // width / 2
    int64_t lumaPitch;     // bytes from one Y row to the next, margins included
    int64_t chromaPitch;   // the same for U and V
    int fieldLines[2];     // rows of the even field (height + 1) / 2 and the odd field height / 2
    int madeUpLines;       // lines the mode makes up: the odd field's, height / 2
    int blocksPerRow;      // vector blocks across: width / 8 rounded up
    int blockRows;         // vector blocks down: madeUpLines / 4 rounded up
    uint64_t lumaPlaneBytes;    // one Y field plane, margin rows included
    uint64_t chromaPlaneBytes;  // one U or V field plane
    uint64_t frameBytes;        // the six planes of one frame, each at a 64-byte offset
};

// Pitch of a row of `samples`: the margins on both sides, rounded up to 32 bytes.
inline int64_t MotionPitch(int samples) {
    return (static_cast<int64_t>(samples) + 2 * kMotionMarginColumns + 31) & ~int64_t{31};
}

// Bytes from a field plane's first byte to its sample 0 of row 0.
inline int64_t MotionOriginOffset(int64_t pitch) { return kMotionMarginRows * pitch + kMotionMarginColumns; }

// The layout for an even width of at least 16 and a height of at least 6 (the sizes the
// mode covers); every size in 64 bits.
inline MotionGeometry GetMotionGeometry(int width, int height) {
    MotionGeometry g{};
    g.width = width;
    g.height = height;
    g.chromaWidth = width / 2;
    g.lumaPitch = MotionPitch(width);
    g.chromaPitch = MotionPitch(g.chromaWidth);
    g.fieldLines[0] = (height + 1) / 2;
    g.fieldLines[1] = height / 2;
    g.madeUpLines = height / 2;
    g.blocksPerRow = (width + kMotionBlockWidth - 1) / kMotionBlockWidth;
    g.blockRows = (g.madeUpLines + kMotionBlockLines - 1) / kMotionBlockLines;
    // Both parities get the even field's row count, the larger one.
    const uint64_t rows = static_cast<uint64_t>(g.fieldLines[0]) + 2 * kMotionMarginRows;
    const auto round64 = [](uint64_t n) { return (n + 63) & ~uint64_t{63}; };
    g.lumaPlaneBytes = round64(rows * static_cast<uint64_t>(g.lumaPitch));
    g.chromaPlaneBytes = round64(rows * static_cast<uint64_t>(g.chromaPitch));
    g.frameBytes = 2 * g.lumaPlaneBytes + 4 * g.chromaPlaneBytes;
    return g;
}

// The six planes of a frame whose buffer of g.frameBytes starts at `base`: Y even,
// Y odd, U even, U odd, V even, V odd.
inline MotionFrame MotionFrameAt(uint8_t* base, const MotionGeometry& g) {
    MotionFrame f{};
    uint8_t* p = base;
    for (int parity = 0; parity < 2; ++parity, p += g.lumaPlaneBytes) f.y[parity] = p + MotionOriginOffset(g.lumaPitch);
    for (int parity = 0; parity < 2; ++parity, p += g.chromaPlaneBytes) {
        f.u[parity] = p + MotionOriginOffset(g.chromaPitch);
    }
    for (int parity = 0; parity < 2; ++parity, p += g.chromaPlaneBytes) {
        f.v[parity] = p + MotionOriginOffset(g.chromaPitch);
    }
    return f;
}

}  // namespace vp

#endif  // VP_KERNELS_MOTION_MOTION_FIELDS_H
