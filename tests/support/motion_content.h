// SPDX-License-Identifier: MIT
// Field planes of the motion-compensated kernels against guard pages, and clips of three
// frames whose contents reach every branch of the rule: noise, still pictures, pans along
// whole and half pixels, small changes that keep the clamps busy, saturated extremes.
#ifndef VP_TESTS_SUPPORT_MOTION_CONTENT_H
#define VP_TESTS_SUPPORT_MOTION_CONTENT_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "guarded_frame.h"
#include "kernels/motion/motion_fields.h"
#include "kernels/motion/split_motion_frame.h"

namespace vptest {

// The six field planes of one frame in one block against a guard page, every byte the
// sentinel until written.
struct MotionPlanes {
    MotionPlanes(int width, int height, Placement placement = Placement::kAgainstEnd)
        : g(vp::GetMotionGeometry(width, height)), block(static_cast<size_t>(g.frameBytes), placement) {
        std::memset(block.data(), kSentinel, block.size());
        frame = vp::MotionFrameAt(block.data(), g);
    }
    std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(block.data(), block.data() + block.size()); }

    vp::MotionGeometry g;
    GuardedBuffer block;
    vp::MotionFrame frame;
};

enum class MotionContent { kRandom, kStill, kPan, kHalfPan, kSmallChanges, kExtremes, kStripes };
const MotionContent kMotionContents[] = {MotionContent::kRandom,   MotionContent::kStill,
                                         MotionContent::kPan,      MotionContent::kHalfPan,
                                         MotionContent::kSmallChanges, MotionContent::kExtremes,
                                         MotionContent::kStripes};

inline const char* MotionContentName(MotionContent c) {
    switch (c) {
        case MotionContent::kRandom: return "random";
        case MotionContent::kStill: return "still";
        case MotionContent::kPan: return "pan";
        case MotionContent::kHalfPan: return "half-pixel pan";
        case MotionContent::kSmallChanges: return "small changes";
        case MotionContent::kExtremes: return "extremes";
        case MotionContent::kStripes: return "stripes";
    }
    return "?";
}

// Smooth texture at frame coordinates (pixels, lines).
inline uint8_t MotionTexture(double x, double y) {
    return static_cast<uint8_t>(std::lround(128 + 45 * std::sin(x / 6.1) + 45 * std::sin(y / 5.3 + x / 17.0)));
}

// Frame `index` of a clip of `content` at exact pitch; the same seed gives the same clip.
// Pans move each frame's two fields at their own times.
inline GuardedFrame MotionClipFrame(int w, int h, MotionContent content, int index, uint32_t seed) {
    GuardedFrame f(w, h, 2 * w);
    std::mt19937 rng(seed);
    std::mt19937 own(seed * 31u + static_cast<uint32_t>(index) + 1u);
    std::uniform_int_distribution<int> byte(0, 255);
    // Per-clip speeds: whole pixels and lines, or half pixels.
    const int vx2 = static_cast<int>(rng() % 9) * 2 - 8, vy = static_cast<int>(rng() % 5) * 2 - 4;
    const int hx2 = static_cast<int>(rng() % 17) - 8;
    std::vector<uint8_t> base(static_cast<size_t>(2 * w) * h);
    for (uint8_t& b : base) b = static_cast<uint8_t>(byte(rng));
    for (int r = 0; r < h; ++r) {
        const int t = 2 * index + (r & 1);
        uint8_t* line = f.line(r);
        for (int64_t b = 0; b < 2 * static_cast<int64_t>(w); ++b) {
            const size_t at = static_cast<size_t>(r) * 2 * w + static_cast<size_t>(b);
            const double x = static_cast<double>(b / 2) + ((b & 1) ? 300.0 * static_cast<double>(b & 2) : 0.0);
            uint8_t v = 0;
            switch (content) {
                case MotionContent::kRandom: v = static_cast<uint8_t>(byte(own)); break;
                case MotionContent::kStill: v = base[at]; break;
                case MotionContent::kPan: v = MotionTexture(x - t * vx2 / 2.0, r - t * vy); break;
                case MotionContent::kHalfPan: v = MotionTexture(x - t * hx2 / 4.0, r); break;
                case MotionContent::kSmallChanges:
                    v = static_cast<uint8_t>(std::min(255, std::max(0, base[at] / 2 + 64 + byte(own) % 5 - 2)));
                    break;
                case MotionContent::kExtremes: v = (byte(own) & 1) ? (byte(own) & 2 ? 255 : 254) : (byte(own) & 1); break;
                case MotionContent::kStripes: v = static_cast<uint8_t>(((r + (b >> 3) + index) & 1) ? 235 : 16); break;
            }
            line[b] = v;
        }
    }
    return f;
}

}  // namespace vptest

#endif  // VP_TESTS_SUPPORT_MOTION_CONTENT_H
