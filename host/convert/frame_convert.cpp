// SPDX-License-Identifier: MIT
#include "frame_convert.h"

#include <algorithm>
#include <cstring>

#include "VideoProcessor.h"

namespace vpconvert {
namespace {

// Byte offsets of Y0, U, Y1 and V in a packed pixel pair.
struct PairLayout {
    int y0, u, y1, v;
};

PairLayout LayoutOf(Packing packing) {
    return packing == Packing::kYuyv ? PairLayout{0, 1, 2, 3} : PairLayout{1, 0, 3, 2};
}

inline uint8_t* Row(uint8_t* base, ptrdiff_t stride, int row) { return base + static_cast<ptrdiff_t>(row) * stride; }
inline const uint8_t* Row(const uint8_t* base, ptrdiff_t stride, int row) {
    return base + static_cast<ptrdiff_t>(row) * stride;
}

// The chroma planes of a planar image as U and V sample pointers with a step between the
// samples of a row (2 for NV12's interleaved plane).
struct ChromaPlanes {
    uint8_t* u;
    uint8_t* v;
    ptrdiff_t uStride;
    ptrdiff_t vStride;
    ptrdiff_t step;
    int rows;
};

ChromaPlanes ChromaOf(const Image& image) {
    const int rows = Is420(image.format) ? (image.height + 1) / 2 : image.height;
    if (image.format == Format::kNv12) {
        return {image.plane[1], image.plane[1] + 1, image.stride[1], image.stride[1], 2, rows};
    }
    return {image.plane[1], image.plane[2], image.stride[1], image.stride[2], 1, rows};
}

bool Takes(const Image& image) {
    if (image.width <= 0 || image.height <= 0 || image.plane[0] == nullptr) return false;
    if (IsPacked(image.format)) return image.width % 2 == 0;
    if (image.plane[1] == nullptr) return false;
    return image.format == Format::kNv12 || image.plane[2] != nullptr;
}

// The luma of one image row into a packed line; an odd width's last pair repeats its one
// luma sample.
void PackLuma(const uint8_t* y, int width, uint8_t* out, const PairLayout& l) {
    const int pairs = width / 2;
    for (int c = 0; c < pairs; ++c) {
        out[4 * c + l.y0] = y[2 * c];
        out[4 * c + l.y1] = y[2 * c + 1];
    }
    if (width % 2 != 0) out[4 * pairs + l.y0] = out[4 * pairs + l.y1] = y[width - 1];
}

void UnpackLuma(const uint8_t* in, int width, uint8_t* y, const PairLayout& l) {
    const int pairs = width / 2;
    for (int c = 0; c < pairs; ++c) {
        y[2 * c] = in[4 * c + l.y0];
        y[2 * c + 1] = in[4 * c + l.y1];
    }
    if (width % 2 != 0) y[width - 1] = in[4 * pairs + l.y0];
}

void PutChroma(const ChromaPlanes& p, int row, int pairs, uint8_t* out, const PairLayout& l) {
    const uint8_t* u = Row(p.u, p.uStride, row);
    const uint8_t* v = Row(p.v, p.vStride, row);
    for (int c = 0; c < pairs; ++c) {
        out[4 * c + l.u] = u[c * p.step];
        out[4 * c + l.v] = v[c * p.step];
    }
}

void GetChroma(const uint8_t* in, int pairs, const ChromaPlanes& p, int row, const PairLayout& l) {
    uint8_t* u = Row(p.u, p.uStride, row);
    uint8_t* v = Row(p.v, p.vStride, row);
    for (int c = 0; c < pairs; ++c) {
        u[c * p.step] = in[4 * c + l.u];
        v[c * p.step] = in[4 * c + l.v];
    }
}

// Interpolation between chroma rows `base` and `base + 1`, at `phase` eighths of the way
// from the first: four taps on rows base-1 .. base+2, in 64ths. A cubic convolution
// kernel with a = -1, sharper than Catmull-Rom's -0.5: the rows of one field are four
// frame lines apart, and the sharper kernel keeps more of their detail (measured on the
// quality clips, beside -0.5, -0.75 and -1.5).
struct Taps {
    int w[4];
};

constexpr Taps kCubic[8] = {{{0, 64, 0, 0}},     {{-6, 62, 9, -1}},   {{-9, 57, 19, -3}}, {{-9, 49, 30, -6}},
                            {{-8, 40, 40, -8}},  {{-6, 30, 49, -9}},  {{-3, 19, 57, -9}}, {{-1, 9, 62, -6}}};

uint8_t Filter(const Taps& taps, const uint8_t* const rows[4], ptrdiff_t i) {
    int sum = 32;
    for (int t = 0; t < 4; ++t) sum += taps.w[t] * rows[t][i];
    return static_cast<uint8_t>(std::clamp(sum >> 6, 0, 255));
}

// One packed line's chroma from the 4:2:0 rows `rows[0..count)` of one field or of the
// frame (row r of them is chroma row first + r * spacing), at `position` eighths of a row
// spacing from row 0.
void InterpolateChroma(const ChromaPlanes& p, int first, int spacing, int count, int position, int pairs,
                       uint8_t* out, const PairLayout& l) {
    // Past the first or the last row the edge row is copied, not extrapolated.
    position = std::clamp(position, 0, 8 * (count - 1));
    const int base = position / 8;
    const int phase = position - 8 * base;
    if (phase == 0) {
        PutChroma(p, first + spacing * base, pairs, out, l);
        return;
    }
    const Taps& taps = kCubic[phase];
    const uint8_t* u[4];
    const uint8_t* v[4];
    for (int t = 0; t < 4; ++t) {
        const int row = first + spacing * std::clamp(base - 1 + t, 0, count - 1);
        u[t] = Row(p.u, p.uStride, row);
        v[t] = Row(p.v, p.vStride, row);
    }
    for (int c = 0; c < pairs; ++c) {
        out[4 * c + l.u] = Filter(taps, u, c * p.step);
        out[4 * c + l.v] = Filter(taps, v, c * p.step);
    }
}

// The field line that carries field chroma row k exactly: the field line nearest to the
// row, or the one before it when the field ends first (odd heights).
int HomeLine(int field, int k, ChromaSiting siting, int fieldLines) {
    const int line = (siting == ChromaSiting::kCentred && field == 1) ? 2 * k + 1 : 2 * k;
    return line < fieldLines ? line : line - 1;
}

void Up420Fields(const ChromaPlanes& p, int height, ChromaSiting siting, int pairs, uint8_t* packed,
                 ptrdiff_t pitch, const PairLayout& l) {
    for (int field = 0; field < 2; ++field) {
        const int fieldLines = (height - field + 1) / 2;
        const int ownRows = (p.rows - field + 1) / 2;
        // A field with lines but no chroma row of its own (a frame of two lines) takes the
        // other field's rows.
        const int chromaField = ownRows > 0 ? field : 1 - field;
        const int count = ownRows > 0 ? ownRows : (p.rows + 1) / 2;
        // Field line i sits at 4i - offset eighths of the field's row spacing from its row 0.
        const int offset = siting == ChromaSiting::kCosited ? 0 : field == 0 ? 1 : 3;
        for (int i = 0; i < fieldLines; ++i) {
            uint8_t* out = Row(packed, pitch, 2 * i + field);
            // The home line of a row, where the row is copied as it is.
            int home = -1;
            for (int k = std::max(0, i / 2 - 1); k <= i / 2 + 1 && k < ownRows; ++k) {
                if (HomeLine(field, k, siting, fieldLines) == i) home = k;
            }
            if (home >= 0) {
                PutChroma(p, 2 * home + field, pairs, out, l);
            } else {
                InterpolateChroma(p, chromaField, 2, count, 4 * i - offset, pairs, out, l);
            }
        }
    }
}

void Up420Frame(const ChromaPlanes& p, int height, ChromaSiting siting, int pairs, uint8_t* packed, ptrdiff_t pitch,
                const PairLayout& l) {
    // Frame line y sits at 4y - offset eighths of the chroma row spacing from row 0.
    const int offset = siting == ChromaSiting::kCosited ? 0 : 2;
    for (int y = 0; y < height; ++y) {
        InterpolateChroma(p, 0, 1, p.rows, 4 * y - offset, pairs, Row(packed, pitch, y), l);
    }
}

void Down420Fields(const uint8_t* packed, ptrdiff_t pitch, int height, ChromaSiting siting, int pairs,
                   const ChromaPlanes& p, const PairLayout& l) {
    for (int j = 0; j < p.rows; ++j) {
        const int field = j & 1;
        const int line = HomeLine(field, j >> 1, siting, (height - field + 1) / 2);
        GetChroma(Row(packed, pitch, 2 * line + field), pairs, p, j, l);
    }
}

// Deinterlaced output that kept field `kept` of its input: the kept field's rows come back
// exactly from their home lines; each row of the rebuilt field is interpolated from the
// rebuilt field's lines at the row's own position, as the way up placed it.
void Down420Kept(const uint8_t* packed, ptrdiff_t pitch, int height, ChromaSiting siting, int kept, int pairs,
                 const ChromaPlanes& p, const PairLayout& l) {
    for (int j = 0; j < p.rows; ++j) {
        const int field = j & 1;
        const int k = j >> 1;
        const int fieldLines = (height - field + 1) / 2;
        uint8_t* u = Row(p.u, p.uStride, j);
        uint8_t* v = Row(p.v, p.vStride, j);
        // Field row k sits at 2k + phase/8 field lines: a quarter of the way to line 2k+1
        // (top) or three quarters (bottom) when centred, on line 2k when cosited.
        const int phase = siting == ChromaSiting::kCosited ? 0 : field == 0 ? 2 : 6;
        if (field == kept || phase == 0 || 2 * k + 1 >= fieldLines) {
            GetChroma(Row(packed, pitch, 2 * HomeLine(field, k, siting, fieldLines) + field), pairs, p, j, l);
            continue;
        }
        const uint8_t* ru[4];
        const uint8_t* rv[4];
        for (int t = 0; t < 4; ++t) {
            const uint8_t* line = Row(packed, pitch, 2 * std::clamp(2 * k - 1 + t, 0, fieldLines - 1) + field);
            ru[t] = line + l.u;
            rv[t] = line + l.v;
        }
        for (int c = 0; c < pairs; ++c) {
            u[c * p.step] = Filter(kCubic[phase], ru, 4 * c);
            v[c * p.step] = Filter(kCubic[phase], rv, 4 * c);
        }
    }
}

void Down420Frame(const uint8_t* packed, ptrdiff_t pitch, int height, ChromaSiting siting, int pairs,
                  const ChromaPlanes& p, const PairLayout& l) {
    for (int j = 0; j < p.rows; ++j) {
        const uint8_t* above = Row(packed, pitch, std::max(2 * j - 1, 0));
        const uint8_t* on = Row(packed, pitch, 2 * j);
        const uint8_t* below = Row(packed, pitch, std::min(2 * j + 1, height - 1));
        uint8_t* u = Row(p.u, p.uStride, j);
        uint8_t* v = Row(p.v, p.vStride, j);
        for (int c = 0; c < pairs; ++c) {
            for (const int k : {l.u, l.v}) {
                const int i = 4 * c + k;
                const int value = siting == ChromaSiting::kCosited ? (above[i] + 2 * on[i] + below[i] + 2) >> 2
                                                                   : (on[i] + below[i] + 1) >> 1;
                (k == l.u ? u : v)[c * p.step] = static_cast<uint8_t>(value);
            }
        }
    }
}

// Packed lines between packings: a copy, or the two bytes of every pair exchanged.
void RepackLines(const uint8_t* in, ptrdiff_t inPitch, bool swap, int width, int height, uint8_t* out,
                 ptrdiff_t outPitch) {
    const size_t lineBytes = 2 * static_cast<size_t>(width);
    for (int row = 0; row < height; ++row) {
        const uint8_t* from = Row(in, inPitch, row);
        uint8_t* to = Row(out, outPitch, row);
        if (!swap) {
            std::memmove(to, from, lineBytes);
            continue;
        }
        for (size_t i = 0; i < lineBytes; i += 2) {
            const uint8_t first = from[i];
            to[i] = from[i + 1];
            to[i + 1] = first;
        }
    }
}

}  // namespace

bool IsPacked(Format format) { return format == Format::kYuyv || format == Format::kUyvy; }

bool Is420(Format format) { return format == Format::kI420 || format == Format::kYv12 || format == Format::kNv12; }

int64_t ContiguousBytes(Format format, int width, int height) {
    if (width <= 0 || height <= 0 || (IsPacked(format) && width % 2 != 0)) return -1;
    const int64_t w = width, h = height, cw = (w + 1) / 2;
    if (IsPacked(format)) return 2 * w * h;
    if (format == Format::kY42b) return w * h + 2 * cw * h;
    return w * h + 2 * cw * ((h + 1) / 2);
}

Image ContiguousImage(Format format, int width, int height, uint8_t* base) {
    Image image{format, width, height, {base, nullptr, nullptr}, {0, 0, 0}};
    const ptrdiff_t w = width, cw = (w + 1) / 2;
    const ptrdiff_t chromaRows = Is420(format) ? (height + 1) / 2 : height;
    if (IsPacked(format)) {
        image.stride[0] = 2 * w;
        return image;
    }
    image.stride[0] = w;
    uint8_t* chroma = base + w * height;
    switch (format) {
        case Format::kNv12:
            image.plane[1] = chroma;
            image.stride[1] = 2 * cw;
            break;
        case Format::kYv12:
            image.plane[2] = chroma;
            image.plane[1] = chroma + cw * chromaRows;
            image.stride[1] = image.stride[2] = cw;
            break;
        default:
            image.plane[1] = chroma;
            image.plane[2] = chroma + cw * chromaRows;
            image.stride[1] = image.stride[2] = cw;
            break;
    }
    return image;
}

bool ToPacked(const Image& in, ChromaSiting siting, Scan scan, uint8_t* packed, ptrdiff_t pitch, Packing packing) {
    if (!Takes(in) || packed == nullptr) return false;
    if (IsPacked(in.format)) {
        const bool swap = (in.format == Format::kUyvy) != (packing == Packing::kUyvy);
        RepackLines(in.plane[0], in.stride[0], swap, in.width, in.height, packed, pitch);
        return true;
    }
    const PairLayout l = LayoutOf(packing);
    const ChromaPlanes chroma = ChromaOf(in);
    const int pairs = (in.width + 1) / 2;
    for (int row = 0; row < in.height; ++row) {
        PackLuma(Row(in.plane[0], in.stride[0], row), in.width, Row(packed, pitch, row), l);
    }
    if (!Is420(in.format)) {
        for (int row = 0; row < in.height; ++row) PutChroma(chroma, row, pairs, Row(packed, pitch, row), l);
    } else if (scan == Scan::kFields) {
        Up420Fields(chroma, in.height, siting, pairs, packed, pitch, l);
    } else {
        Up420Frame(chroma, in.height, siting, pairs, packed, pitch, l);
    }
    return true;
}

bool FromPacked(const uint8_t* packed, ptrdiff_t pitch, Packing packing, const Image& out, ChromaSiting siting,
                Scan scan) {
    if (!Takes(out) || packed == nullptr) return false;
    if (IsPacked(out.format)) {
        const bool swap = (out.format == Format::kUyvy) != (packing == Packing::kUyvy);
        RepackLines(packed, pitch, swap, out.width, out.height, out.plane[0], out.stride[0]);
        return true;
    }
    const PairLayout l = LayoutOf(packing);
    const ChromaPlanes chroma = ChromaOf(out);
    const int pairs = (out.width + 1) / 2;
    for (int row = 0; row < out.height; ++row) {
        UnpackLuma(Row(packed, pitch, row), out.width, Row(out.plane[0], out.stride[0], row), l);
    }
    if (!Is420(out.format)) {
        for (int row = 0; row < out.height; ++row) GetChroma(Row(packed, pitch, row), pairs, chroma, row, l);
    } else if (scan == Scan::kFields) {
        Down420Fields(packed, pitch, out.height, siting, pairs, chroma, l);
    } else if (scan == Scan::kKeptTop || scan == Scan::kKeptBottom) {
        Down420Kept(packed, pitch, out.height, siting, scan == Scan::kKeptTop ? 0 : 1, pairs, chroma, l);
    } else {
        Down420Frame(packed, pitch, out.height, siting, pairs, chroma, l);
    }
    return true;
}

Scan OutputScan(int32_t mode, int32_t fieldOrder, int32_t outputRate, int call) {
    switch (mode) {
        case DI_MODE_BYPASS:
        case DI_MODE_WEAVE:
            return Scan::kFields;
        case DI_MODE_LINE_INTERPOLATE:
        case DI_MODE_BLOCK_ADAPTIVE:
        case DI_MODE_PLANAR_ADAPTIVE:
        case DI_MODE_PIXEL_ADAPTIVE:
        case DI_MODE_MOTION_COMPENSATED:
            break;
        default:
            return Scan::kFrame;
    }
    bool top;
    if (fieldOrder == DI_FIELD_ORDER_AS_MODE && outputRate != DI_OUTPUT_RATE_FIELD) {
        top = mode != DI_MODE_PIXEL_ADAPTIVE;  // the pixel mode keeps the odd lines
    } else {
        // At field rate the library takes the top field first unless told otherwise.
        top = (fieldOrder == DI_FIELD_ORDER_BOTTOM_FIRST) == (call == 1);
    }
    return top ? Scan::kKeptTop : Scan::kKeptBottom;
}

}  // namespace vpconvert
