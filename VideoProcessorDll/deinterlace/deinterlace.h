// SPDX-License-Identifier: MIT
// CPelkDeinterlace: the one implementation of the host interface. It holds the frame
// size, the mode, the field order, output rate and packing, a kernel table per packing,
// two streams of mode state (the mode's
// state and frame counter) and one re-entrant lock, and hands each frame to the row of the
// mode table in force, as it is or upside down, in one of the two streams.
#ifndef VP_DEINTERLACE_DEINTERLACE_H
#define VP_DEINTERLACE_DEINTERLACE_H

#include <cstddef>
#include <cstdint>

#include "common/atomic_value.h"
#include "common/platform_lock.h"
#include "common/worker_pool.h"
#include "deinterlace/mode_table.h"
#include "interface/VideoProcessor.h"
#include "kernels/dsp.h"
#include "kernels/kernel.h"

namespace vp {

// How one call hands its frame to the mode.
struct FieldView {
    // The mode gets the frame upside down (pitches negated, an even number of lines),
    // so that it keeps the other field than the one it keeps on the frame as it is.
    bool upsideDown;
    // The kept field is the earlier one of its frame in time; the planar mode then pairs
    // the missing lines of the previous and current frames instead of current and next.
    bool earlierField;
};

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

    // Two streams: the first serves frame rate and the first call of each pair at field
    // rate, the second the second call of each pair.
    static constexpr int kStreamCount = 2;

private:
    friend class CPelkDeinterlaceInspector;  // test access to the fields

    // How the call served by `stream` hands its frame to the mode `row`.
    vp::FieldView ViewOf(const vp::ModeRow& row, int stream) const;
    // Lines of the frame the mode sees upside down: the view leaves out the last line of
    // an odd height, so that its even lines are the frame's other field.
    int UpsideDownHeight() const { return height > 0 ? height & ~1 : height; }
    // The mode `row` on one stream, with the frame as it is.
    int32_t RunMode(const vp::ModeRow& row, vp::ModeStream& stream, bool earlierField, const uint8_t* source,
                    uint8_t* destination, int sourcePitch, int destinationPitch);
    // The same with the frame upside down; the last line of an odd height is then the
    // source's own line.
    int32_t RunModeUpsideDown(const vp::ModeRow& row, vp::ModeStream& stream, bool earlierField,
                              const uint8_t* source, uint8_t* destination, int sourcePitch, int destinationPitch);
    // Restarts the stream for a mode, order, rate, packing or size just stored: every buffer
    // released, every counter at zero. The buffers come back with the frames that need them.
    void Restart();
    void UpdateDelay();
    // The threads a call uses for the count set: the workers, started on first use, or
    // null for the calling thread alone (a count of 1, or threads the system refused).
    vp::WorkerPool* WorkersForCall();

    // The kernels of the packing in force.
    const vp::KernelTable& Kernels() const { return kernels[packing.Load()]; }

    // Filled at construction and never changed, one per packing, in value order.
    vp::KernelTable kernels[vp::kPackingCount];
    vp::AtomicValue<int32_t> mode;
    // DI_PACKING_YUYV or DI_PACKING_UYVY: the index of its kernel table.
    vp::AtomicValue<int32_t> packing;
    vp::AtomicValue<int32_t> fieldOrder;
    vp::AtomicValue<int32_t> outputRate;
    // 1 when the next call is the second of a pair (field rate only): the stream it uses.
    vp::AtomicValue<int32_t> nextField;
    // Frames by which the output lags the input, and 1 when the mode runs its own rule
    // on every call, for the mode, size, order and rate in force.
    vp::AtomicValue<int32_t> delay;
    vp::AtomicValue<int32_t> covered;
    // DI_PROP_THREADS as set.
    vp::AtomicValue<int32_t> threadCount;
    vp::CriticalSection lock;
    vp::ModeStream streams[kStreamCount];
    vp::WorkerPool workers;
};

#endif  // VP_DEINTERLACE_DEINTERLACE_H
