// SPDX-License-Identifier: MIT
// Scalar SplitMotionFrame: the split plan with rows that move the bytes one by one.
#include "kernels/motion/split_motion_frame.h"

#include "kernels/motion/motion_plan.h"

namespace vp {
namespace {

// The packing is a compile-time parameter, so both frame forms below share this one row body.
template <Packing kFramePacking>
struct SplitRows {
    static constexpr Packing kPacking = kFramePacking;
    static void SplitLine(const uint8_t* line, uint8_t* y, uint8_t* u, uint8_t* v, int pixels) {
        // Starting at 0 makes the tail the whole row: 16 pixels are 32 source bytes, giving 16
        // luma, 8 U and 8 V samples.
        motion_plan::SplitTail<kPacking>(line, y, u, v, 0, pixels);
    }
};

}  // namespace

void SplitMotionFrame_Scalar(const uint8_t* source, int sourcePitch, const MotionGeometry& g,
                             const MotionFrame& planes, LineSpan lines) {
    SplitMotionFramePlan<SplitRows<Packing::kYuyv>>(source, sourcePitch, g, planes, lines);
}

// Here luma sample x is byte 2x + 1, and chroma sample c is bytes 4c (U) and 4c + 2 (V).
void SplitMotionFrameUyvy_Scalar(const uint8_t* source, int sourcePitch, const MotionGeometry& g,
                                 const MotionFrame& planes, LineSpan lines) {
    SplitMotionFramePlan<SplitRows<Packing::kUyvy>>(source, sourcePitch, g, planes, lines);
}

}  // namespace vp
