// Construction, buffer lifetime, the properties and per-frame dispatch: which stream a
// call uses and whether its mode sees the frame upside down.
#include "deinterlace/deinterlace.h"

#include <climits>
#include <cstring>

#include "common/aligned_alloc.h"
#include "common/frame_size.h"
#include "deinterlace/mode_geometry.h"
#include "deinterlace/mode_support.h"

namespace vp {

KernelFn SelectCopyKernel(const KernelTable& table, int32_t mode) {
    if (mode == DI_MODE_LINE_INTERPOLATE) return table.lineInterpolate;
    if (mode == DI_MODE_BLEND) return table.blend;
    return table.frameCopy;
}

namespace {

// Modes that keep one field of the frame as it is; the others look at every line alike.
bool KeepsField(int32_t mode) {
    return mode == DI_MODE_LINE_INTERPOLATE || mode == DI_MODE_BLOCK_ADAPTIVE || mode == DI_MODE_PLANAR_ADAPTIVE ||
           mode == DI_MODE_PIXEL_ADAPTIVE || mode == DI_MODE_MOTION_COMPENSATED;
}

// Releases every buffer of a stream and restarts its count.
void ReleaseStream(vp::ModeStream& s) {
    vp::ReleaseBlock(s.diffMap);
    vp::ReleaseBlock(s.smoothRows);
    vp::ReleaseBlock(s.motionMemory);
    vp::ReleaseBlock(s.prevFrame);
    vp::ReleaseBlock(s.workFrame);
    vp::PlaneSet* const planeSets[] = {&s.prevPlanes, &s.curPlanes, &s.nextPlanes};
    for (vp::PlaneSet* planes : planeSets) {
        vp::ReleaseBlock(planes->Y);
        vp::ReleaseBlock(planes->U);
        vp::ReleaseBlock(planes->V);
    }
    vp::ReleaseBlock(s.lumaResult);
    vp::ReleaseBlock(s.chromaResult);
    vp::ReleaseBlock(s.motion.block);
    s.motion = vp::MotionHistory{};
    s.frameCount = 0;
}

}  // namespace

}  // namespace vp

using vp::LockGuard;
using vp::ReleaseBlock;

CPelkDeinterlace::CPelkDeinterlace()
    : CopyKernel(nullptr),
      mode(DI_MODE_BYPASS),
      fieldOrder(DI_FIELD_ORDER_AS_MODE),
      outputRate(DI_OUTPUT_RATE_FRAME),
      nextField(0),
      delay(0) {
    vp::InitKernelTable(&kernels);
    vp::InitializeLock(&lock);
    ApplyKernelSelection();
}

CPelkDeinterlace::~CPelkDeinterlace() {
    // Buffers a host did not release before destroying the processor are released here.
    FreeBuffers();
    vp::DeleteLock(&lock);
}

void* CPelkDeinterlace::operator new(size_t size) noexcept { return vp::HeapAllocate(size); }
void CPelkDeinterlace::operator delete(void* p) noexcept { vp::HeapRelease(p); }

void CPelkDeinterlace::SetFormatTag(int32_t tag) {
    vp::AtomicStore(&formatTag, tag);
    // Without the lock a mode change may land between reading the mode and storing its
    // kernel; the mode is read again after the store, so the last kernel stored always
    // belongs to the mode in force.
    int32_t selectedFor;
    do {
        selectedFor = mode.Load();
        CopyKernel.Store(vp::SelectCopyKernel(kernels, selectedFor));
    } while (mode.Load() != selectedFor);
}

void CPelkDeinterlace::SetFrameSize(int32_t newWidth, int32_t newHeight) {
    LockGuard guard(&lock);
    if (newWidth == width && newHeight == height) return;
    width = newWidth;
    height = newHeight;
    ApplyKernelSelection();
    UpdateDelay();
    // Frames of another size cannot continue any history.
    Restart();
}

void CPelkDeinterlace::AllocateMotionBuffers(vp::ModeStream& stream, int frameHeight) {
    // Blocks from an earlier call are released first, so none is lost.
    ReleaseBlock(stream.motionMemory);
    ReleaseBlock(stream.diffMap);
    ReleaseBlock(stream.smoothRows);
    // A size without a valid frame gets no buffers (and no stride: width + 32 could
    // overflow); the modes then refuse or skip it.
    if (!vp::IsBufferableSize(width, frameHeight)) {
        stream.diffStride = 0;
        return;
    }
    stream.diffStride = width + 32;
    const uint64_t w = static_cast<uint64_t>(width);
    const uint64_t h = static_cast<uint64_t>(frameHeight);
    const uint64_t mapBytes = h * static_cast<uint64_t>(stream.diffStride);
    stream.motionMemory = vp::AlignedAlloc(w * h);
    stream.diffMap = vp::AlignedAlloc(mapBytes);
    stream.smoothRows = vp::AlignedAlloc(2 * w);
    if (stream.diffMap != nullptr) std::memset(stream.diffMap, 0, mapBytes);
    if (stream.motionMemory != nullptr) std::memset(stream.motionMemory, 0, w * h);
    if (stream.smoothRows != nullptr) std::memset(stream.smoothRows, 0, w);
}

int32_t CPelkDeinterlace::AllocateBuffers() {
    LockGuard guard(&lock);
    // At frame rate the second stream is never used, so it holds nothing. A frame too large
    // to buffer gets no buffers, even where the view of it a stream sees would fit.
    const int used = !vp::IsBufferableSize(width, height)       ? 0
                     : outputRate.Load() == DI_OUTPUT_RATE_FIELD ? kStreamCount
                                                                 : 1;
    // A height of 0 only releases what a stream holds.
    for (int s = 0; s < kStreamCount; ++s) {
        AllocateMotionBuffers(streams[s], s < used ? ViewHeight(ViewOf(s).upsideDown) : 0);
    }
    return DI_S_OK;
}

int32_t CPelkDeinterlace::FreeBuffers() {
    LockGuard guard(&lock);
    for (vp::ModeStream& s : streams) vp::ReleaseStream(s);
    // The next call is the first of a pair again.
    nextField.Store(0);
    return DI_S_OK;
}

void CPelkDeinterlace::Restart() {
    FreeBuffers();
    AllocateBuffers();
}

void CPelkDeinterlace::UpdateDelay() {
    const int32_t m = mode.Load();
    const bool late = (m == DI_MODE_PLANAR_ADAPTIVE && vp::IsPlanarSize(width, height)) ||
                      (m == DI_MODE_MOTION_COMPENSATED && vp::IsMotionCompensatedSize(width, height));
    delay.Store(late ? 1 : 0);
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
            if (static_cast<uint32_t>(v) - static_cast<uint32_t>(DI_MODE_BYPASS) >
                static_cast<uint32_t>(DI_MODE_MOTION_COMPENSATED - DI_MODE_BYPASS)) {
                return DI_S_FALSE;
            }
            mode.Store(v);
            ApplyKernelSelection();
            UpdateDelay();
            break;
        case DI_PROP_FIELD_ORDER:
            if (v != DI_FIELD_ORDER_AS_MODE && v != DI_FIELD_ORDER_TOP_FIRST && v != DI_FIELD_ORDER_BOTTOM_FIRST) {
                return DI_S_FALSE;
            }
            fieldOrder.Store(v);
            break;
        case DI_PROP_OUTPUT_RATE:
            if (v != DI_OUTPUT_RATE_FRAME && v != DI_OUTPUT_RATE_FIELD) return DI_S_FALSE;
            outputRate.Store(v);
            break;
        default:
            // Unknown ids, and the read-only ones, change nothing.
            return DI_S_FALSE;
    }
    // Every accepted value, the one in force too, restarts the stream.
    Restart();
    return DI_S_OK;
}

vp::FieldView CPelkDeinterlace::ViewOf(int stream) const {
    const int32_t m = mode.Load();
    const int32_t order = fieldOrder.Load();
    const bool fieldRate = outputRate.Load() == DI_OUTPUT_RATE_FIELD;
    if (!vp::KeepsField(m) || (!fieldRate && order == DI_FIELD_ORDER_AS_MODE)) return {false, false};
    // At frame rate the first field is kept; at field rate the first call of a pair keeps
    // the first field and the second call the second. Without an order, top comes first.
    const bool secondField = stream == 1;
    const bool keepsBottom = (order == DI_FIELD_ORDER_BOTTOM_FIRST) != secondField;
    const bool modeKeepsBottom = m == DI_MODE_PIXEL_ADAPTIVE;
    return {keepsBottom != modeKeepsBottom, !secondField};
}

int32_t CPelkDeinterlace::RunMode(vp::ModeStream& stream, bool earlierField, const uint8_t* source,
                                  uint8_t* destination, int frameHeight, int sourcePitch, int destinationPitch) {
    switch (mode.Load()) {
        case DI_MODE_BLOCK_ADAPTIVE:
            return ProcessBlockAdaptive(stream, source, destination, width, frameHeight, sourcePitch,
                                        destinationPitch);
        case DI_MODE_PLANAR_ADAPTIVE:
            return ProcessPlanarAdaptive(stream, earlierField, source, destination, width, frameHeight,
                                         sourcePitch, destinationPitch);
        case DI_MODE_PIXEL_ADAPTIVE:
            return ProcessPixelAdaptive(stream, source, destination, width, frameHeight, sourcePitch,
                                        destinationPitch);
        case DI_MODE_MOTION_COMPENSATED:
            return ProcessMotionCompensated(stream, earlierField, source, destination, width, frameHeight,
                                            sourcePitch, destinationPitch);
        default:
            CopyKernel.Load()(source, destination, width, frameHeight, sourcePitch, destinationPitch);
            return DI_S_OK;
    }
}

int32_t CPelkDeinterlace::RunModeUpsideDown(vp::ModeStream& stream, bool earlierField, const uint8_t* source,
                                            uint8_t* destination, int sourcePitch, int destinationPitch) {
    // A frame the stateful modes cannot buffer is refused untouched, as the right way up;
    // the view of a one-line frame is empty and must not turn that into a line copy.
    const int32_t m = mode.Load();
    const bool stateful = m == DI_MODE_BLOCK_ADAPTIVE || m == DI_MODE_PLANAR_ADAPTIVE || m == DI_MODE_PIXEL_ADAPTIVE ||
                          m == DI_MODE_MOTION_COMPENSATED;
    if (stateful && !vp::IsBufferableSize(width, height)) return vp::UnbufferableSizeResult(width, height);
    const int viewHeight = ViewHeight(true);
    // A pitch of -2^31 has no opposite in 32 bits: such a frame cannot be turned over. A
    // view of one line or none needs no pitch.
    if (viewHeight > 1 && (sourcePitch == INT_MIN || destinationPitch == INT_MIN)) return DI_S_FALSE;
    const int viewSourcePitch = viewHeight > 1 ? -sourcePitch : sourcePitch;
    const int viewDestinationPitch = viewHeight > 1 ? -destinationPitch : destinationPitch;
    const int64_t top = viewHeight > 0 ? viewHeight - 1 : 0;
    const int32_t result =
        RunMode(stream, earlierField, vp::LineAt(source, top, sourcePitch),
                vp::LineAt(destination, top, destinationPitch), viewHeight, viewSourcePitch, viewDestinationPitch);
    if (result == DI_S_OK && viewHeight < height && width > 0) {
        // The line the view leaves out is the source's own; in place it already is.
        const int64_t last = height - 1;
        const uint8_t* from = vp::LineAt(source, last, sourcePitch);
        uint8_t* to = vp::LineAt(destination, last, destinationPitch);
        if (from != to) kernels.frameCopy(from, to, width, 1, sourcePitch, destinationPitch);
    }
    return result;
}

int32_t CPelkDeinterlace::ProcessFrame(const uint8_t* source, uint8_t* destination, int32_t sourcePitch,
                                       int32_t destinationPitch) {
    if (source == nullptr || destination == nullptr) return DI_S_FALSE;
    LockGuard guard(&lock);
    const int s = nextField.Load();
    const vp::FieldView view = ViewOf(s);
    const int32_t result = view.upsideDown
                               ? RunModeUpsideDown(streams[s], view.earlierField, source, destination, sourcePitch,
                                                   destinationPitch)
                               : RunMode(streams[s], view.earlierField, source, destination, height, sourcePitch,
                                         destinationPitch);
    // The mode's result is passed on, so that a host learns of a frame that was not
    // produced; such a call is not one of the pair.
    if (outputRate.Load() == DI_OUTPUT_RATE_FIELD && result != DI_S_FALSE && result != DI_E_POINTER) {
        nextField.Store(s ^ 1);
    }
    return result;
}
