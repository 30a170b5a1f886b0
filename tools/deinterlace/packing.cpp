// SPDX-License-Identifier: MIT
#include "packing.h"

#include <algorithm>

namespace dtool {
namespace {

// Start of each plane in one contiguous buffer, with the bytes per chroma line. The pointers alias
// the caller's memory and own nothing.
struct Planes {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
    ptrdiff_t chromaWidth;
};

// Finds the planes by offset alone. `chromaLines` is height for 4:2:2 and (height + 1) / 2 for
// 4:2:0; a wrong count shifts only V. For 5x4 in 4:2:0, chroma lines are 3 bytes, U starts at 20
// and V at 26. The const_cast lets packing and unpacking share this helper, so callers that pass a
// const buffer must only read through the result.
Planes SplitPlanes(const uint8_t* planes, int width, int height, int chromaLines) {
    uint8_t* base = const_cast<uint8_t*>(planes);
    const ptrdiff_t chromaWidth = (width + 1) / 2;
    uint8_t* u = base + static_cast<ptrdiff_t>(width) * height;
    return {base, u, u + chromaWidth * chromaLines, chromaWidth};
}

// Luma of one line of `width` samples into the packed line; the chroma bytes are written
// by the caller. An odd width's last pixel pair repeats its one luma sample.
void PackLumaLine(const uint8_t* y, int width, uint8_t* out) {
    const ptrdiff_t pairs = width / 2;
    for (ptrdiff_t c = 0; c < pairs; ++c) {
        out[4 * c] = y[2 * c];
        out[4 * c + 2] = y[2 * c + 1];
    }
    // Width 5 has two full pairs, so y[4] goes to both out[8] and out[10].
    if (width % 2 != 0) out[4 * pairs] = out[4 * pairs + 2] = y[width - 1];
}

// Writes exactly `width` samples: at an odd width the last pair's second luma byte is dropped,
// since y[width] would already belong to the next line or to the U plane.
void UnpackLumaLine(const uint8_t* in, int width, uint8_t* y) {
    const ptrdiff_t pairs = width / 2;
    for (ptrdiff_t c = 0; c < pairs; ++c) {
        y[2 * c] = in[4 * c];
        y[2 * c + 1] = in[4 * c + 2];
    }
    if (width % 2 != 0) y[width - 1] = in[4 * pairs];
}

}  // namespace

void PackPlanar422(const uint8_t* planes, int width, int height, uint8_t* packed, ptrdiff_t pitch) {
    const Planes p = SplitPlanes(planes, width, height, height);
    for (int row = 0; row < height; ++row) {
        const uint8_t* u = p.u + row * p.chromaWidth;
        const uint8_t* v = p.v + row * p.chromaWidth;
        uint8_t* out = packed + row * pitch;
        PackLumaLine(p.y + static_cast<ptrdiff_t>(row) * width, width, out);
        // chromaWidth also counts the half-filled pair of an odd width, so its chroma is written
        // too. Bytes between the last pair and `pitch` are left as they were.
        for (ptrdiff_t c = 0; c < p.chromaWidth; ++c) {
            out[4 * c + 1] = u[c];
            out[4 * c + 3] = v[c];
        }
    }
}

void UnpackPlanar422(const uint8_t* packed, ptrdiff_t pitch, int width, int height, uint8_t* planes) {
    const Planes p = SplitPlanes(planes, width, height, height);
    for (int row = 0; row < height; ++row) {
        const uint8_t* in = packed + row * pitch;
        uint8_t* u = p.u + row * p.chromaWidth;
        uint8_t* v = p.v + row * p.chromaWidth;
        UnpackLumaLine(in, width, p.y + static_cast<ptrdiff_t>(row) * width);
        for (ptrdiff_t c = 0; c < p.chromaWidth; ++c) {
            u[c] = in[4 * c + 1];
            v[c] = in[4 * c + 3];
        }
    }
}

void SwapPackedOrder(const uint8_t* in, ptrdiff_t inPitch, int width, int height, uint8_t* out,
                     ptrdiff_t outPitch) {
    const ptrdiff_t lineBytes = 2 * static_cast<ptrdiff_t>(width);
    for (int row = 0; row < height; ++row) {
        const uint8_t* from = in + row * inPitch;
        uint8_t* to = out + row * outPitch;
        for (ptrdiff_t i = 0; i < lineBytes; i += 2) {
            // Both bytes are read before either is written, so the swap also works in place when
            // the two pitches are equal.
            const uint8_t first = from[i];
            to[i] = from[i + 1];
            to[i + 1] = first;
        }
    }
}

void PackPlanar420Fields(const uint8_t* planes, int width, int height, ChromaSiting siting, uint8_t* packed,
                         ptrdiff_t pitch) {
    const int chromaLines = (height + 1) / 2;
    const Planes p = SplitPlanes(planes, width, height, chromaLines);
    for (int row = 0; row < height; ++row) {
        PackLumaLine(p.y + static_cast<ptrdiff_t>(row) * width, width, packed + row * pitch);
    }
    for (int field = 0; field < 2; ++field) {
        // The field's own chroma lines are the frame's chroma lines field, field + 2, ...
        const int fieldChroma = (chromaLines - field + 1) / 2;
        // A field with luma but no chroma line of its own (a 2-line frame) takes the
        // other field's line.
        const int chromaField = fieldChroma > 0 ? field : 1 - field;
        // With 6 lines there are 3 chroma lines: field 0 has two (0 and 2), field 1 has one (1).
        // With 2 lines field 1 has none and borrows field 0's single line.
        const int chromaCount = fieldChroma > 0 ? fieldChroma : (chromaLines + 1) / 2;
        // Field line i is at 4i - offset in eighths of the field's chroma line spacing,
        // counted from its chroma line 0.
        const int offset = siting == ChromaSiting::kCosited ? 0 : field == 0 ? 1 : 3;
        for (int i = 0, row = field; row < height; ++i, row += 2) {
            const int position = 4 * i - offset;
            // Division truncates toward zero, so -3 to -1 would give 0 and a negative weight;
            // choosing -1 keeps the weight within 0 to 7.
            const int below = position >= 0 ? position / 8 : -1;  // position >= -3
            const int weight = position - 8 * below;              // of the line after `below`, in eighths
            const int first = std::clamp(below, 0, chromaCount - 1);
            const int second = std::clamp(below + 1, 0, chromaCount - 1);
            const ptrdiff_t a = (2 * first + chromaField) * p.chromaWidth;
            const ptrdiff_t b = (2 * second + chromaField) * p.chromaWidth;
            uint8_t* out = packed + row * pitch;
            for (ptrdiff_t c = 0; c < p.chromaWidth; ++c) {
                // The weights sum to 8 and the 4 rounds to nearest, so the result cannot exceed
                // 255.
                out[4 * c + 1] = static_cast<uint8_t>(((8 - weight) * p.u[a + c] + weight * p.u[b + c] + 4) >> 3);
                out[4 * c + 3] = static_cast<uint8_t>(((8 - weight) * p.v[a + c] + weight * p.v[b + c] + 4) >> 3);
            }
        }
    }
}

void UnpackPlanar420(const uint8_t* packed, ptrdiff_t pitch, int width, int height, ChromaSiting siting,
                     uint8_t* planes) {
    const int chromaLines = (height + 1) / 2;
    const Planes p = SplitPlanes(planes, width, height, chromaLines);
    for (int row = 0; row < height; ++row) {
        UnpackLumaLine(packed + row * pitch, width, p.y + static_cast<ptrdiff_t>(row) * width);
    }
    for (int j = 0; j < chromaLines; ++j) {
        const uint8_t* above = packed + std::max(2 * j - 1, 0) * pitch;
        const uint8_t* on = packed + 2 * j * pitch;
        const uint8_t* below = packed + std::min(2 * j + 1, height - 1) * pitch;
        uint8_t* u = p.u + j * p.chromaWidth;
        uint8_t* v = p.v + j * p.chromaWidth;
        for (ptrdiff_t c = 0; c < p.chromaWidth; ++c) {
            // Byte 1 of each four-byte pair is U and byte 3 is V.
            for (int k : {1, 3}) {
                const ptrdiff_t i = 4 * c + k;
                const int value = siting == ChromaSiting::kCosited ? (above[i] + 2 * on[i] + below[i] + 2) >> 2
                                                                   : (on[i] + below[i] + 1) >> 1;
                (k == 1 ? u : v)[c] = static_cast<uint8_t>(value);
            }
        }
    }
}

}  // namespace dtool
