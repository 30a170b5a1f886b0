// SPDX-License-Identifier: MIT
// Test access to the processor's fields, through the friend the class declares.
#ifndef VP_TESTS_SUPPORT_PROCESSOR_ACCESS_H
#define VP_TESTS_SUPPORT_PROCESSOR_ACCESS_H

#include "deinterlace/block_adaptive_mode.h"
#include "deinterlace/deinterlace.h"
#include "deinterlace/motion_compensated_mode.h"
#include "deinterlace/pixel_adaptive_mode.h"
#include "deinterlace/planar_adaptive_mode.h"

class CPelkDeinterlaceInspector {
public:
    explicit CPelkDeinterlaceInspector(CPelkBaseVideoProcessor* p) : p_(static_cast<CPelkDeinterlace*>(p)) {}
    // The kernel the mode in force runs when it keeps no history.
    vp::KernelFn copyKernel() const { return vp::SelectCopyKernel(p_->Kernels(), p_->mode.Load()); }
    int32_t formatTag() const { return p_->formatTag; }
    int32_t width() const { return p_->width; }
    int32_t height() const { return p_->height; }
    // Threads the processor's slice workers run with: 1 when none are running.
    int workerThreads() const { return p_->workers.threads(); }
    // Either stream, 0 or 1.
    const vp::ModeStream& stream(int s) const { return p_->streams[s]; }

    // The fields of a stream (the first by default, the one frame rate uses), null or
    // zero when the stream holds no state of that mode.
    int32_t frameCount(int s = 0) const { return p_->streams[s].frameCount; }
    int32_t& frameCountRef() { return p_->streams[0].frameCount; }
    uint8_t* prevFrame(int s = 0) const {
        if (const auto* block = vp::HeldState<vp::BlockAdaptiveState>(stream(s))) return block->prevFrame;
        if (const auto* pixel = pixelState(s)) return pixel->prevFrame;
        return nullptr;
    }
    uint8_t* workFrame(int s = 0) const { return pixelState(s) ? pixelState(s)->workFrame : nullptr; }
    uint8_t* motionMemory(int s = 0) const { return pixelState(s) ? pixelState(s)->motion.motionMemory : nullptr; }
    uint8_t* diffMap(int s = 0) const { return pixelState(s) ? pixelState(s)->motion.diffMap : nullptr; }
    uint8_t* smoothRows(int s = 0) const { return pixelState(s) ? pixelState(s)->motion.smoothRows : nullptr; }
    int32_t diffStride(int s = 0) const { return pixelState(s) ? pixelState(s)->motion.diffStride : 0; }
    const vp::PlaneSet& prevPlanes(int s = 0) const { return planarState(s).prevPlanes; }
    const vp::PlaneSet& curPlanes(int s = 0) const { return planarState(s).curPlanes; }
    const vp::PlaneSet& nextPlanes(int s = 0) const { return planarState(s).nextPlanes; }
    uint8_t* lumaResult(int s = 0) const { return planarState(s).lumaResult; }
    uint8_t* chromaResult(int s = 0) const { return planarState(s).chromaResult; }
    // The motion-compensated mode's one block.
    uint8_t* motionBlock(int s = 0) const {
        const auto* mc = vp::HeldState<vp::MotionCompensatedState>(stream(s));
        return mc != nullptr ? mc->block : nullptr;
    }

    // True when the processor holds no buffer at all, in either stream: a state that
    // holds a block has a non-zero byte.
    bool HoldsNoBuffer() const {
        for (const vp::ModeStream& s : p_->streams) {
            if (s.owner == nullptr) continue;
            for (unsigned char byte : s.storage) {
                if (byte != 0) return false;
            }
        }
        return true;
    }

private:
    const vp::PixelAdaptiveState* pixelState(int s) const { return vp::HeldState<vp::PixelAdaptiveState>(stream(s)); }
    const vp::PlanarAdaptiveState& planarState(int s) const {
        static const vp::PlanarAdaptiveState kNone{};
        const auto* planar = vp::HeldState<vp::PlanarAdaptiveState>(stream(s));
        return planar != nullptr ? *planar : kNone;
    }

    CPelkDeinterlace* p_;
};

#endif  // VP_TESTS_SUPPORT_PROCESSOR_ACCESS_H
