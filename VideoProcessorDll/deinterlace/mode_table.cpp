// SPDX-License-Identifier: MIT
// Running a row's frame on a stream, and releasing what a stream holds.
#include "deinterlace/mode_table.h"

#include "interface/VideoProcessor.h"

namespace vp {

void ReleaseStream(ModeStream& stream) {
    if (stream.owner != nullptr) stream.owner->releaseState(stream);
    stream.owner = nullptr;
    stream.frameCount = 0;
}

int32_t RunModeFrame(const ModeRow& row, ModeStream& stream, const KernelTable& kernels, const FrameView& f) {
    if (!row.keepsHistory) {
        (kernels.*(row.kernel))(f.source, f.destination, f.width, f.height, f.sourcePitch, f.destinationPitch);
        return DI_S_OK;
    }
    if (stream.owner != &row) {
        ReleaseStream(stream);
        row.makeState(stream);
        stream.owner = &row;
    }
    return row.run(stream, kernels, f);
}

}  // namespace vp
