// Test access to the processor's fields, through the friend the class declares.
#ifndef VP_TESTS_SUPPORT_PROCESSOR_ACCESS_H
#define VP_TESTS_SUPPORT_PROCESSOR_ACCESS_H

#include "deinterlace/deinterlace.h"

class CPelkDeinterlaceInspector {
public:
    explicit CPelkDeinterlaceInspector(CPelkBaseVideoProcessor* p) : p_(static_cast<CPelkDeinterlace*>(p)) {}
    // The fields of the first stream, the one frame rate uses.
    int32_t frameCount() const { return p_->streams[0].frameCount; }
    vp::KernelFn copyKernel() const { return p_->CopyKernel.Load(); }
    uint8_t* prevFrame() const { return p_->streams[0].prevFrame; }
    uint8_t* workFrame() const { return p_->streams[0].workFrame; }
    uint8_t* motionMemory() const { return p_->streams[0].motionMemory; }
    uint8_t* diffMap() const { return p_->streams[0].diffMap; }
    uint8_t* smoothRows() const { return p_->streams[0].smoothRows; }
    int32_t diffStride() const { return p_->streams[0].diffStride; }
    const vp::PlaneSet& prevPlanes() const { return p_->streams[0].prevPlanes; }
    const vp::PlaneSet& curPlanes() const { return p_->streams[0].curPlanes; }
    const vp::PlaneSet& nextPlanes() const { return p_->streams[0].nextPlanes; }
    uint8_t* lumaResult() const { return p_->streams[0].lumaResult; }
    uint8_t* chromaResult() const { return p_->streams[0].chromaResult; }
    int32_t formatTag() const { return p_->formatTag; }
    int32_t width() const { return p_->width; }
    int32_t height() const { return p_->height; }
    // Either stream, 0 or 1.
    const vp::ModeStream& stream(int s) const { return p_->streams[s]; }
    // Lets a test set the motion memory or counter to a chosen state.
    uint8_t*& motionMemoryRef() { return p_->streams[0].motionMemory; }
    int32_t& frameCountRef() { return p_->streams[0].frameCount; }

    // True when the processor holds no buffer at all, in either stream.
    bool HoldsNoBuffer() const {
        for (const vp::ModeStream& s : p_->streams) {
            const uint8_t* const blocks[] = {s.prevFrame,    s.workFrame,    s.motionMemory, s.diffMap,
                                             s.smoothRows,   s.lumaResult,   s.chromaResult, s.prevPlanes.Y,
                                             s.prevPlanes.U, s.prevPlanes.V, s.curPlanes.Y,  s.curPlanes.U,
                                             s.curPlanes.V,  s.nextPlanes.Y, s.nextPlanes.U, s.nextPlanes.V,
                                             s.motion.block};
            for (const uint8_t* b : blocks) {
                if (b != nullptr) return false;
            }
        }
        return true;
    }

private:
    CPelkDeinterlace* p_;
};

#endif  // VP_TESTS_SUPPORT_PROCESSOR_ACCESS_H
