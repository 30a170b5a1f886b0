// Construction, buffer lifetime, the mode property and per-frame dispatch.
#include "deinterlace/deinterlace.h"

#include <cstring>

#include "common/aligned_alloc.h"
#include "common/frame_size.h"

namespace vp {

KernelFn SelectCopyKernel(const KernelTable& table, int32_t mode) {
    if (mode == DI_MODE_LINE_INTERPOLATE) return table.lineInterpolate;
    if (mode == DI_MODE_BLEND) return table.blend;
    return table.frameCopy;
}

}  // namespace vp

using vp::LockGuard;
using vp::ReleaseBlock;

CPelkDeinterlace::CPelkDeinterlace() : CopyKernel(nullptr), mode(DI_MODE_BYPASS) {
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
    FreeBuffers();
    AllocateBuffers();
}

int32_t CPelkDeinterlace::AllocateBuffers() {
    LockGuard guard(&lock);
    // Blocks from an earlier call are released first, so none is lost.
    ReleaseBlock(motionMemory);
    ReleaseBlock(diffMap);
    ReleaseBlock(smoothRows);
    // A size without a valid frame gets no buffers (and no stride: width + 32 could
    // overflow); the modes then refuse or skip it.
    if (!vp::IsBufferableSize(width, height)) {
        diffStride = 0;
        return DI_S_OK;
    }
    diffStride = width + 32;
    const uint64_t w = static_cast<uint64_t>(width);
    const uint64_t h = static_cast<uint64_t>(height);
    motionMemory = vp::AlignedAlloc(w * h);
    diffMap = vp::AlignedAlloc(h * static_cast<uint64_t>(diffStride));
    smoothRows = vp::AlignedAlloc(2 * w);
    if (diffMap != nullptr) std::memset(diffMap, 0, h * static_cast<uint64_t>(diffStride));
    if (motionMemory != nullptr) std::memset(motionMemory, 0, w * h);
    if (smoothRows != nullptr) std::memset(smoothRows, 0, w);
    return DI_S_OK;
}

int32_t CPelkDeinterlace::FreeBuffers() {
    LockGuard guard(&lock);
    ReleaseBlock(diffMap);
    ReleaseBlock(smoothRows);
    ReleaseBlock(motionMemory);
    ReleaseBlock(prevFrame);
    ReleaseBlock(workFrame);
    vp::PlaneSet* const planeSets[] = {&prevPlanes, &curPlanes, &nextPlanes};
    for (vp::PlaneSet* planes : planeSets) {
        ReleaseBlock(planes->Y);
        ReleaseBlock(planes->U);
        ReleaseBlock(planes->V);
    }
    ReleaseBlock(lumaResult);
    ReleaseBlock(chromaResult);
    frameCount = 0;
    return DI_S_OK;
}

int32_t CPelkDeinterlace::ReservedOp1() { return DI_S_OK; }
int32_t CPelkDeinterlace::ReservedOp2() { return DI_S_OK; }

int32_t CPelkDeinterlace::GetProperty(int32_t id, int32_t* value) {
    if (value == nullptr) return DI_E_POINTER;
    if (id != DI_PROP_MODE) return DI_S_FALSE;
    *value = mode.Load();
    return DI_S_OK;
}

int32_t CPelkDeinterlace::SetProperty(int32_t id, const void* value) {
    if (value == nullptr) return DI_E_POINTER;
    LockGuard guard(&lock);
    if (id != DI_PROP_MODE) return DI_S_FALSE;
    int32_t m;
    std::memcpy(&m, value, sizeof m);
    if (static_cast<uint32_t>(m) - static_cast<uint32_t>(DI_MODE_BYPASS) > 6u) return DI_S_FALSE;
    mode.Store(m);
    ApplyKernelSelection();
    frameCount = 0;
    // Every accepted mode, the current one too, restarts the stream.
    FreeBuffers();
    AllocateBuffers();
    return DI_S_OK;
}

int32_t CPelkDeinterlace::ProcessFrame(const uint8_t* source, uint8_t* destination, int32_t sourcePitch,
                                       int32_t destinationPitch) {
    if (source == nullptr || destination == nullptr) return DI_S_FALSE;
    LockGuard guard(&lock);
    switch (mode.Load()) {
        case DI_MODE_BLOCK_ADAPTIVE:
            return ProcessBlockAdaptive(source, destination, width, height, sourcePitch, destinationPitch);
        case DI_MODE_PLANAR_ADAPTIVE:
            return ProcessPlanarAdaptive(source, destination, width, height, sourcePitch, destinationPitch);
        case DI_MODE_PIXEL_ADAPTIVE:
            return ProcessPixelAdaptive(source, destination, width, height, sourcePitch, destinationPitch);
        default:
            CopyKernel.Load()(source, destination, width, height, sourcePitch, destinationPitch);
            return DI_S_OK;
    }
}
