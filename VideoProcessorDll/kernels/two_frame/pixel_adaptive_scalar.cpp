// Scalar PixelAdaptiveKernel, one pixel at a time: the difference map of every line,
// then each even line from its smoothed and vertically combined motion. Also the
// scalar frame-and-field copy.
#include "common/byte_ops.h"
#include "common/frame_size.h"
#include "kernels/two_frame/pixel_adaptive.h"

namespace vp {
namespace {

void CopyLine(const uint8_t* s, uint8_t* d, int64_t n) {
    for (int64_t x = 0; x < n; ++x) d[x] = s[x];
}

// The smoothing of one difference-map row, with zero outside the row's width pixels.
class SmoothedDifferences {
public:
    SmoothedDifferences(const PixelAdaptiveBuffers& b, int width) : buffers_(b), width_(width) {}

    uint8_t At(int row, int x) const {
        return Avg(Avg(Difference(row, x - 1), Difference(row, x)),
                   Avg(Difference(row, x + 1), Difference(row, x + 2)));
    }

private:
    uint8_t Difference(int row, int x) const {
        if (x < 0 || x >= width_) return 0;
        return buffers_.diffMap[static_cast<int64_t>(row) * buffers_.diffStride + kDiffMargin + x];
    }

    const PixelAdaptiveBuffers& buffers_;
    int width_;
};

// The memory follows a higher measure at once and moves halfway towards a lower one.
uint8_t UpdateMemory(uint8_t memory, uint8_t measure) {
    return memory <= measure ? measure : Avg(memory, measure);
}

}  // namespace

void PixelAdaptiveKernel_Scalar(uint8_t* dst, const uint8_t* current, const uint8_t* previous, int width,
                                int height, int copyPitch, int dstPitch, const PixelAdaptiveBuffers& buffers) {
    const int64_t n = LineBytes(width);
    const int64_t w = width;
    CopyLine(current, dst, n);

    // Luma difference of every line, between the zero margins of its map row.
    for (int r = 0; r < height; ++r) {
        const uint8_t* c = LineAt(current, r, copyPitch);
        const uint8_t* p = LineAt(previous, r, copyPitch);
        uint8_t* values = buffers.diffMap + static_cast<int64_t>(r) * buffers.diffStride + kDiffMargin;
        for (int64_t x = 0; x < w; ++x) values[x] = AbsDiff(c[2 * x], p[2 * x]);
    }

    const SmoothedDifferences sm(buffers, width);
    uint8_t* rowA = buffers.smoothRows;
    uint8_t* rowB = buffers.smoothRows + w;
    for (int x = 0; x < width; ++x) {
        rowA[x] = sm.At(1, x);
        rowB[x] = sm.At(2, x);
    }

    for (int i = 2; i < height - 2; i += 2) {
        const uint8_t* above = LineAt(current, i - 1, copyPitch);
        const uint8_t* here = LineAt(current, i, copyPitch);
        const uint8_t* below = LineAt(current, i + 1, copyPitch);
        uint8_t* out = LineAt(dst, i, dstPitch);
        uint8_t* memory0 = buffers.motionMemory + static_cast<int64_t>(i) * w;
        uint8_t* memory1 = memory0 + w;
        for (int x = 0; x < width; ++x) {
            // Rows A and B hold lines i - 1 and i; lines i + 1 and i + 2 replace them.
            const uint8_t p = rowA[x];
            const uint8_t q = rowB[x];
            const uint8_t a = sm.At(i + 1, x);
            const uint8_t b = sm.At(i + 2, x);
            rowA[x] = a;
            rowB[x] = b;
            const uint8_t m = Avg(q, a);
            const uint8_t v0 = Avg(m, Avg(p, 0));
            const uint8_t v1 = Avg(m, Avg(b, 0));
            memory0[x] = UpdateMemory(memory0[x], v0);
            memory1[x] = UpdateMemory(memory1[x], v1);
            const bool still = memory0[x] <= kStaticMotion && memory1[x] <= kStaticMotion;
            for (int64_t k = 2 * x; k < 2 * x + 2; ++k) out[k] = still ? here[k] : Avg(above[k], below[k]);
        }
    }

    CopyLine(LineAt(current, height - 2, copyPitch), LineAt(dst, height - 2, dstPitch), n);
    // An odd height ends on an even line that no rule above reaches; it keeps the
    // current frame's line rather than whatever the destination held.
    if (height & 1) CopyLine(LineAt(current, height - 1, copyPitch), LineAt(dst, height - 1, dstPitch), n);
}

void PixelAdaptiveCopyKernel_Scalar(const uint8_t* src, uint8_t* copy, uint8_t* dst, int width, int height,
                                    int srcPitch, int copyPitch, int dstPitch) {
    const int64_t n = LineBytes(width);
    if (height <= 0 || n <= 0) return;
    for (int r = 0; r < height; ++r) {
        const uint8_t* s = LineAt(src, r, srcPitch);
        CopyLine(s, LineAt(copy, r, copyPitch), n);
        if (r & 1) CopyLine(s, LineAt(dst, r, dstPitch), n);
    }
}

}  // namespace vp
