// CPelkDeinterlace: the one implementation of the host interface. It holds the frame
// size, the mode, every working buffer of every mode, the frame counter of the stateful
// modes and one re-entrant lock, and hands each frame to the code of the current mode.
#ifndef VP_DEINTERLACE_DEINTERLACE_H
#define VP_DEINTERLACE_DEINTERLACE_H

#include <cstddef>
#include <cstdint>

#include "common/atomic_value.h"
#include "common/platform_lock.h"
#include "interface/VideoProcessor.h"
#include "kernels/dsp.h"
#include "kernels/kernel.h"

namespace vp {

// The three planes of one input frame of the planar mode.
struct PlaneSet {
    uint8_t* Y;
    uint8_t* U;
    uint8_t* V;
};

// The kernel of `table` that ProcessFrame calls for a mode other than the motion-adaptive
// ones.
KernelFn SelectCopyKernel(const KernelTable& table, int32_t mode);

}  // namespace vp

class CPelkDeinterlace final : public CPelkBaseVideoProcessor {
public:
    CPelkDeinterlace();
    ~CPelkDeinterlace() override;
    CPelkDeinterlace(const CPelkDeinterlace&) = delete;
    CPelkDeinterlace& operator=(const CPelkDeinterlace&) = delete;

    // The object lives on the C heap, so it needs no C++ runtime allocator; a failed
    // request makes `new` give null.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* p) noexcept;

    void SetFormatTag(int32_t tag) override;
    void SetFrameSize(int32_t newWidth, int32_t newHeight) override;
    int32_t AllocateBuffers() override;
    int32_t FreeBuffers() override;
    int32_t ReservedOp1() override;
    int32_t GetProperty(int32_t id, int32_t* value) override;
    int32_t SetProperty(int32_t id, const void* value) override;
    int32_t ReservedOp2() override;
    int32_t ProcessFrame(const uint8_t* source, uint8_t* destination, int32_t sourcePitch,
                         int32_t destinationPitch) override;

    // Per-frame operations of the stateful modes, called under the lock. Each returns
    // 0, or DI_E_POINTER when it could not produce the frame (destination untouched).
    int32_t ProcessBlockAdaptive(const uint8_t* source, uint8_t* destination, int width, int height,
                                 int sourcePitch, int destinationPitch);
    int32_t ProcessPixelAdaptive(const uint8_t* source, uint8_t* destination, int width, int height,
                                 int sourcePitch, int destinationPitch);
    int32_t ProcessPlanarAdaptive(const uint8_t* source, uint8_t* destination, int width, int height,
                                  int sourcePitch, int destinationPitch);

    // Even lines of a pixel-adaptive frame from the two frame copies (both at
    // `copyPitch`), the difference map, the smoothed rows and the motion memory. Returns
    // DI_E_POINTER without writing when one of those three buffers is missing.
    int32_t PixelAdaptiveKernel(uint8_t* destination, const uint8_t* current, const uint8_t* previous, int width,
                                int height, int copyPitch, int destinationPitch);

    // The planar mode's output for the middle frame of three: luma and U interpolation
    // into lumaResult and chromaResult, then the packing that also rebuilds V.
    void InterpolatePlanarFrame(uint8_t* destination, const vp::PlaneSet& previous, const vp::PlaneSet& current,
                                const vp::PlaneSet& next, int width, int height, int destinationPitch);

private:
    friend class CPelkDeinterlaceInspector;  // test access to the fields

    void ApplyKernelSelection() { CopyKernel.Store(vp::SelectCopyKernel(kernels, mode.Load())); }

    // Filled at construction and never changed; CopyKernel holds one of its entries.
    vp::KernelTable kernels;
    vp::AtomicValue<vp::KernelFn> CopyKernel;
    vp::AtomicValue<int32_t> mode;
    uint8_t* prevFrame = nullptr;
    uint8_t* workFrame = nullptr;
    int32_t frameCount = 0;
    uint8_t* motionMemory = nullptr;
    uint8_t* diffMap = nullptr;
    uint8_t* smoothRows = nullptr;
    int32_t diffStride = 0;
    vp::CriticalSection lock;
    vp::PlaneSet prevPlanes = {nullptr, nullptr, nullptr};
    vp::PlaneSet curPlanes = {nullptr, nullptr, nullptr};
    vp::PlaneSet nextPlanes = {nullptr, nullptr, nullptr};
    uint8_t* lumaResult = nullptr;
    uint8_t* chromaResult = nullptr;
};

#endif  // VP_DEINTERLACE_DEINTERLACE_H
