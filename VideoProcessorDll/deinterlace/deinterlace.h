// CPelkDeinterlace: the one implementation of the host interface. It holds the frame
// size, the mode, the field order and output rate, two streams of mode state (working
// buffers and frame counter) and one re-entrant lock, and hands each frame to the code
// of the current mode, as it is or upside down, in one of the two streams.
#ifndef VP_DEINTERLACE_DEINTERLACE_H
#define VP_DEINTERLACE_DEINTERLACE_H

#include <cstddef>
#include <cstdint>

#include "common/atomic_value.h"
#include "common/platform_lock.h"
#include "interface/VideoProcessor.h"
#include "kernels/dsp.h"
#include "kernels/kernel.h"
#include "kernels/motion/motion_fields.h"

namespace vp {

// The three planes of one input frame of the planar mode.
struct PlaneSet {
    uint8_t* Y;
    uint8_t* U;
    uint8_t* V;
};

// The motion-compensated mode's history: three frames of field planes, the block vectors
// and raw search results, and one made-up line of each plane with its edge directions,
// all inside one block (`block`, owned by the stream). The other pointers lie in it.
struct MotionHistory {
    uint8_t* block;
    MotionFrame prev;
    MotionFrame cur;
    MotionFrame next;
    MotionVector* vectors;
    MotionVector* raw;
    uint8_t* lineY;
    uint8_t* lineU;
    uint8_t* lineV;
    int8_t* directions;  // entry 0 is column 0; kMotionLineSlack entries before it
};

// Everything a stateful mode keeps from one frame to the next in one stream of frames:
// the frame counter, the frame copies of the two-frame modes, the pixel mode's motion
// buffers and the planar mode's plane history and result planes. Every pointer owns a
// block from AlignedAlloc or is null.
struct ModeStream {
    int32_t frameCount = 0;
    uint8_t* prevFrame = nullptr;
    uint8_t* workFrame = nullptr;
    uint8_t* motionMemory = nullptr;
    uint8_t* diffMap = nullptr;
    uint8_t* smoothRows = nullptr;
    int32_t diffStride = 0;
    PlaneSet prevPlanes = {nullptr, nullptr, nullptr};
    PlaneSet curPlanes = {nullptr, nullptr, nullptr};
    PlaneSet nextPlanes = {nullptr, nullptr, nullptr};
    uint8_t* lumaResult = nullptr;
    uint8_t* chromaResult = nullptr;
    MotionHistory motion = {};
};

// How one call hands its frame to the mode.
struct FieldView {
    // The mode gets the frame upside down (pitches negated, an even number of lines),
    // so that it keeps the other field than the one it keeps on the frame as it is.
    bool upsideDown;
    // The kept field is the earlier one of its frame in time; the planar mode then pairs
    // the missing lines of the previous and current frames instead of current and next.
    bool earlierField;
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

    // Per-frame operations of the stateful modes on one stream, called under the lock
    // with the frame as the mode sees it. Each returns 0, or DI_E_POINTER when it could
    // not produce the frame (destination untouched).
    int32_t ProcessBlockAdaptive(vp::ModeStream& stream, const uint8_t* source, uint8_t* destination, int width,
                                 int height, int sourcePitch, int destinationPitch);
    int32_t ProcessPixelAdaptive(vp::ModeStream& stream, const uint8_t* source, uint8_t* destination, int width,
                                 int height, int sourcePitch, int destinationPitch);
    int32_t ProcessPlanarAdaptive(vp::ModeStream& stream, bool earlierField, const uint8_t* source,
                                  uint8_t* destination, int width, int height, int sourcePitch,
                                  int destinationPitch);
    int32_t ProcessMotionCompensated(vp::ModeStream& stream, bool earlierField, const uint8_t* source,
                                     uint8_t* destination, int width, int height, int sourcePitch,
                                     int destinationPitch);

    // The planar mode's output for the middle frame of three: luma and U interpolation
    // into the stream's result planes, then the packing that also rebuilds V. With
    // `earlierField` the missing lines pair the previous and current frames.
    void InterpolatePlanarFrame(vp::ModeStream& stream, bool earlierField, uint8_t* destination,
                                const vp::PlaneSet& previous, const vp::PlaneSet& current, const vp::PlaneSet& next,
                                int width, int height, int destinationPitch);

    // Two streams: the first serves frame rate and the first call of each pair at field
    // rate, the second the second call of each pair.
    static constexpr int kStreamCount = 2;

private:
    friend class CPelkDeinterlaceInspector;  // test access to the fields

    void ApplyKernelSelection() { CopyKernel.Store(vp::SelectCopyKernel(kernels, mode.Load())); }
    // How the call served by `stream` hands its frame to the current mode.
    vp::FieldView ViewOf(int stream) const;
    // Lines of the frame the mode sees: an upside-down view leaves out the last line of
    // an odd height, so that its even lines are the frame's other field.
    int ViewHeight(bool upsideDown) const { return upsideDown && height > 0 ? height & ~1 : height; }
    // The current mode on one stream, with the frame as the mode sees it.
    int32_t RunMode(vp::ModeStream& stream, bool earlierField, const uint8_t* source, uint8_t* destination,
                    int frameHeight, int sourcePitch, int destinationPitch);
    // The same with the frame upside down; the last line of an odd height is then the
    // source's own line.
    int32_t RunModeUpsideDown(vp::ModeStream& stream, bool earlierField, const uint8_t* source,
                              uint8_t* destination, int sourcePitch, int destinationPitch);
    // Creates the pixel mode's motion buffers of one stream for a frame of width x
    // frameHeight, zero-filled; blocks held before are released first.
    void AllocateMotionBuffers(vp::ModeStream& stream, int frameHeight);
    // Restarts the stream for a mode, order, rate or size just stored: every buffer
    // released and re-created, every counter at zero.
    void Restart();
    void UpdateDelay();

    // Filled at construction and never changed; CopyKernel holds one of its entries.
    vp::KernelTable kernels;
    vp::AtomicValue<vp::KernelFn> CopyKernel;
    vp::AtomicValue<int32_t> mode;
    vp::AtomicValue<int32_t> fieldOrder;
    vp::AtomicValue<int32_t> outputRate;
    // 1 when the next call is the second of a pair (field rate only): the stream it uses.
    vp::AtomicValue<int32_t> nextField;
    // Frames by which the output lags the input, for the mode and size in force.
    vp::AtomicValue<int32_t> delay;
    vp::CriticalSection lock;
    vp::ModeStream streams[kStreamCount];
};

#endif  // VP_DEINTERLACE_DEINTERLACE_H
