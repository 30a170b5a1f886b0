// SPDX-License-Identifier: MIT
// Construction, buffer lifetime, the properties and per-frame dispatch: which stream a
// call uses and whether its mode sees the frame upside down.
#include "deinterlace/deinterlace.h"

#include <climits>
#include <cstring>

#include "common/aligned_alloc.h"
#include "common/frame_size.h"
#include "deinterlace/mode_support.h"

using vp::LockGuard;

namespace {

// The row of the mode in force: `mode` only ever holds values of the table.
const vp::ModeRow& RowOf(int32_t mode) { return *vp::FindMode(mode); }

// The threads a DI_PROP_THREADS value asks for: 0 is one per online core.
int ResolvedThreads(int32_t value) {
    if (value != 0) return value;
    const int cores = vp::OnlineCores();
    return cores < DI_MAX_THREADS ? cores : DI_MAX_THREADS;
}

}  // namespace

CPelkDeinterlace::CPelkDeinterlace()
    : mode(DI_MODE_BYPASS),
      packing(DI_PACKING_YUYV),
      fieldOrder(DI_FIELD_ORDER_AS_MODE),
      outputRate(DI_OUTPUT_RATE_FRAME),
      nextField(0),
      delay(0),
      covered(0),
      threadCount(1) {
    static_assert(DI_PACKING_YUYV == static_cast<int>(vp::Packing::kYuyv) &&
                      DI_PACKING_UYVY == static_cast<int>(vp::Packing::kUyvy),
                  "the packing values index the kernel tables");
    vp::InitKernelTable(&kernels[DI_PACKING_YUYV], vp::Packing::kYuyv);
    vp::InitKernelTable(&kernels[DI_PACKING_UYVY], vp::Packing::kUyvy);
    vp::InitializeLock(&lock);
}

CPelkDeinterlace::~CPelkDeinterlace() {
    // Buffers a host did not release before destroying the processor are released here.
    FreeBuffers();
    vp::DeleteLock(&lock);
}

void* CPelkDeinterlace::operator new(size_t size) noexcept { return vp::HeapAllocate(size); }
void CPelkDeinterlace::operator delete(void* p) noexcept { vp::HeapRelease(p); }

void CPelkDeinterlace::SetFormatTag(int32_t tag) { vp::AtomicStore(&formatTag, tag); }

void CPelkDeinterlace::SetFrameSize(int32_t newWidth, int32_t newHeight) {
    LockGuard guard(&lock);
    if (newWidth == width && newHeight == height) return;
    width = newWidth;
    height = newHeight;
    UpdateDelay();
    // Frames of another size cannot continue any history.
    Restart();
}

int32_t CPelkDeinterlace::AllocateBuffers() {
    LockGuard guard(&lock);
    // Every buffer is made by the first frame that needs it; a state already held may
    // start part of itself again (the pixel mode's motion).
    for (vp::ModeStream& s : streams) {
        if (s.owner != nullptr && s.owner->onAllocateBuffers != nullptr) s.owner->onAllocateBuffers(s);
    }
    return DI_S_OK;
}

int32_t CPelkDeinterlace::FreeBuffers() {
    LockGuard guard(&lock);
    for (vp::ModeStream& s : streams) vp::ReleaseStream(s);
    // The workers end with the buffers and start again with the next call that uses them.
    workers.Stop();
    // The next call is the first of a pair again.
    nextField.Store(0);
    return DI_S_OK;
}

void CPelkDeinterlace::Restart() {
    // With every state released there is nothing for AllocateBuffers to start again.
    FreeBuffers();
}

void CPelkDeinterlace::UpdateDelay() {
    const vp::ModeRow& row = RowOf(mode.Load());
    delay.Store(row.covers != nullptr && row.covers(width, height) ? row.delay : 0);
    // A mode without history runs its kernel at every size; one with history on the view
    // each call of a frame gets (both calls of a pair at field rate).
    bool runs = vp::IsBufferableSize(width, height);
    const int calls = outputRate.Load() == DI_OUTPUT_RATE_FIELD ? 2 : 1;
    for (int s = 0; s < calls && runs && row.covers != nullptr; ++s) {
        runs = row.covers(width, ViewOf(row, s).upsideDown ? UpsideDownHeight() : height);
    }
    covered.Store(runs ? 1 : 0);
}

int32_t CPelkDeinterlace::ReservedOp1() { return DI_S_OK; }
int32_t CPelkDeinterlace::ReservedOp2() { return DI_S_OK; }

int32_t CPelkDeinterlace::GetProperty(int32_t id, int32_t* value) {
    if (value == nullptr) return DI_E_POINTER;
    switch (id) {
        case DI_PROP_MODE:
            *value = mode.Load();
            return DI_S_OK;
        case DI_PROP_FIELD_ORDER:
            *value = fieldOrder.Load();
            return DI_S_OK;
        case DI_PROP_OUTPUT_RATE:
            *value = outputRate.Load();
            return DI_S_OK;
        case DI_PROP_NEXT_FIELD:
            *value = nextField.Load();
            return DI_S_OK;
        case DI_PROP_DELAY:
            *value = delay.Load();
            return DI_S_OK;
        case DI_PROP_SIZE_COVERED:
            *value = covered.Load();
            return DI_S_OK;
        case DI_PROP_PACKING:
            *value = packing.Load();
            return DI_S_OK;
        case DI_PROP_THREADS:
            *value = threadCount.Load();
            return DI_S_OK;
        default:
            return DI_S_FALSE;
    }
}

int32_t CPelkDeinterlace::SetProperty(int32_t id, const void* value) {
    if (value == nullptr) return DI_E_POINTER;
    LockGuard guard(&lock);
    int32_t v;
    std::memcpy(&v, value, sizeof v);
    switch (id) {
        case DI_PROP_MODE:
            if (vp::FindMode(v) == nullptr) return DI_S_FALSE;
            mode.Store(v);
            UpdateDelay();
            break;
        case DI_PROP_FIELD_ORDER:
            if (v != DI_FIELD_ORDER_AS_MODE && v != DI_FIELD_ORDER_TOP_FIRST && v != DI_FIELD_ORDER_BOTTOM_FIRST) {
                return DI_S_FALSE;
            }
            fieldOrder.Store(v);
            UpdateDelay();
            break;
        case DI_PROP_OUTPUT_RATE:
            if (v != DI_OUTPUT_RATE_FRAME && v != DI_OUTPUT_RATE_FIELD) return DI_S_FALSE;
            outputRate.Store(v);
            UpdateDelay();
            break;
        case DI_PROP_PACKING:
            // Frames of the other packing cannot continue any history.
            if (v != DI_PACKING_YUYV && v != DI_PACKING_UYVY) return DI_S_FALSE;
            packing.Store(v);
            break;
        case DI_PROP_THREADS:
            if (v < 0 || v > DI_MAX_THREADS) return DI_S_FALSE;
            // The output is the same at every count: the stream goes on. Workers of
            // another count end now; the next call starts its own.
            threadCount.Store(v);
            if (workers.threads() != ResolvedThreads(v)) workers.Stop();
            return DI_S_OK;
        default:
            // Unknown ids, and the read-only ones, change nothing.
            return DI_S_FALSE;
    }
    // Every accepted value, the one in force too, restarts the stream.
    Restart();
    return DI_S_OK;
}

vp::FieldView CPelkDeinterlace::ViewOf(const vp::ModeRow& row, int stream) const {
    const int32_t order = fieldOrder.Load();
    const bool fieldRate = outputRate.Load() == DI_OUTPUT_RATE_FIELD;
    if (row.keeps == vp::KeptField::kNone || (!fieldRate && order == DI_FIELD_ORDER_AS_MODE)) return {false, false};
    // At frame rate the first field is kept; at field rate the first call of a pair keeps
    // the first field and the second call the second. Without an order, top comes first.
    const bool secondField = stream == 1;
    const bool keepsBottom = (order == DI_FIELD_ORDER_BOTTOM_FIRST) != secondField;
    return {keepsBottom != (row.keeps == vp::KeptField::kOddLines), !secondField};
}

vp::WorkerPool* CPelkDeinterlace::WorkersForCall() {
    const int wanted = ResolvedThreads(threadCount.Load());
    if (wanted < 2) return nullptr;
    // A refused thread leaves the call to the calling thread alone; the next call tries again.
    if (workers.threads() != wanted && !workers.Start(wanted)) return nullptr;
    return &workers;
}

int32_t CPelkDeinterlace::RunMode(const vp::ModeRow& row, vp::ModeStream& stream, bool earlierField,
                                  const uint8_t* source, uint8_t* destination, int sourcePitch,
                                  int destinationPitch) {
    const vp::FrameView frame{source, destination, width, height, sourcePitch, destinationPitch, earlierField,
                              WorkersForCall()};
    return vp::RunModeFrame(row, stream, Kernels(), frame);
}

int32_t CPelkDeinterlace::RunModeUpsideDown(const vp::ModeRow& row, vp::ModeStream& stream, bool earlierField,
                                            const uint8_t* source, uint8_t* destination, int sourcePitch,
                                            int destinationPitch) {
    // A frame the modes with history cannot buffer is refused untouched, as the right way
    // up; the view of a one-line frame is empty and must not turn that into a line copy.
    if (row.keepsHistory && !vp::IsBufferableSize(width, height)) return vp::UnbufferableSizeResult(width, height);
    const int viewHeight = UpsideDownHeight();
    // A pitch of -2^31 has no opposite in 32 bits: such a frame cannot be turned over. A
    // view of one line or none needs no pitch.
    if (viewHeight > 1 && (sourcePitch == INT_MIN || destinationPitch == INT_MIN)) return DI_S_FALSE;
    const int64_t top = viewHeight > 0 ? viewHeight - 1 : 0;
    const vp::FrameView view{vp::LineAt(source, top, sourcePitch),
                             vp::LineAt(destination, top, destinationPitch),
                             width,
                             viewHeight,
                             viewHeight > 1 ? -sourcePitch : sourcePitch,
                             viewHeight > 1 ? -destinationPitch : destinationPitch,
                             earlierField,
                             WorkersForCall()};
    const int32_t result = vp::RunModeFrame(row, stream, Kernels(), view);
    if (result == DI_S_OK && viewHeight < height && width > 0) {
        // The line the view leaves out is the source's own; in place it already is.
        const int64_t last = height - 1;
        const uint8_t* from = vp::LineAt(source, last, sourcePitch);
        uint8_t* to = vp::LineAt(destination, last, destinationPitch);
        if (from != to) Kernels().frameCopy(from, to, width, 1, sourcePitch, destinationPitch);
    }
    return result;
}

int32_t CPelkDeinterlace::ProcessFrame(const uint8_t* source, uint8_t* destination, int32_t sourcePitch,
                                       int32_t destinationPitch) {
    if (source == nullptr || destination == nullptr) return DI_S_FALSE;
    LockGuard guard(&lock);
    const vp::ModeRow& row = RowOf(mode.Load());
    const int s = nextField.Load();
    const vp::FieldView view = ViewOf(row, s);
    const int32_t result =
        view.upsideDown
            ? RunModeUpsideDown(row, streams[s], view.earlierField, source, destination, sourcePitch,
                                destinationPitch)
            : RunMode(row, streams[s], view.earlierField, source, destination, sourcePitch, destinationPitch);
    // The mode's result is passed on, so that a host learns of a frame that was not
    // produced; such a call is not one of the pair.
    if (outputRate.Load() == DI_OUTPUT_RATE_FIELD && result != DI_S_FALSE && result != DI_E_POINTER) {
        nextField.Store(s ^ 1);
    }
    return result;
}
