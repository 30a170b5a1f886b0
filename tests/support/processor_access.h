// Test access to the processor's fields, through the friend the class declares.
#ifndef VP_TESTS_SUPPORT_PROCESSOR_ACCESS_H
#define VP_TESTS_SUPPORT_PROCESSOR_ACCESS_H

#include "deinterlace/deinterlace.h"

class CPelkDeinterlaceInspector {
public:
    explicit CPelkDeinterlaceInspector(CPelkBaseVideoProcessor* p) : p_(static_cast<CPelkDeinterlace*>(p)) {}
    int32_t frameCount() const { return p_->frameCount; }
    vp::KernelFn copyKernel() const { return p_->CopyKernel.Load(); }
    uint8_t* prevFrame() const { return p_->prevFrame; }
    uint8_t* workFrame() const { return p_->workFrame; }
    uint8_t* motionMemory() const { return p_->motionMemory; }
    uint8_t* diffMap() const { return p_->diffMap; }
    uint8_t* smoothRows() const { return p_->smoothRows; }
    int32_t diffStride() const { return p_->diffStride; }
    const vp::PlaneSet& prevPlanes() const { return p_->prevPlanes; }
    const vp::PlaneSet& curPlanes() const { return p_->curPlanes; }
    const vp::PlaneSet& nextPlanes() const { return p_->nextPlanes; }
    uint8_t* lumaResult() const { return p_->lumaResult; }
    uint8_t* chromaResult() const { return p_->chromaResult; }
    int32_t formatTag() const { return p_->formatTag; }
    int32_t width() const { return p_->width; }
    int32_t height() const { return p_->height; }
    // Lets a test set the motion memory or counter to a chosen state.
    uint8_t*& motionMemoryRef() { return p_->motionMemory; }
    int32_t& frameCountRef() { return p_->frameCount; }

    // True when the processor holds no buffer at all.
    bool HoldsNoBuffer() const {
        return !prevFrame() && !workFrame() && !motionMemory() && !diffMap() && !smoothRows() && !lumaResult() &&
               !chromaResult() && !prevPlanes().Y && !prevPlanes().U && !prevPlanes().V && !curPlanes().Y &&
               !curPlanes().U && !curPlanes().V && !nextPlanes().Y && !nextPlanes().U && !nextPlanes().V;
    }

private:
    CPelkDeinterlace* p_;
};

#endif  // VP_TESTS_SUPPORT_PROCESSOR_ACCESS_H
