// SPDX-License-Identifier: MIT
// The pixel-motion adaptive mode: its state in one stream and its frame.
#ifndef VP_DEINTERLACE_PIXEL_ADAPTIVE_MODE_H
#define VP_DEINTERLACE_PIXEL_ADAPTIVE_MODE_H

#include <cstdint>

#include "deinterlace/mode_table.h"
#include "kernels/two_frame/pixel_adaptive.h"

namespace vp {

// Every block is null until the first frame after a reset needs it.
struct PixelAdaptiveState {
    // The previous source frame and the current one while a frame runs, at their own
    // aligned pitch; they swap after every frame.
    uint8_t* prevFrame;
    uint8_t* workFrame;
    // The motion memory, the difference map and the smoothed rows, for frames of
    // `motionRows` lines; 0 until the first frame that runs has cleared them.
    PixelAdaptiveBuffers motion;
    int32_t motionRows;

    void Release();
    // The motion memory and the difference map's margins back to zero, as when they were
    // made: the host's AllocateBuffers restarts the motion so.
    void ClearMotion();
};

int32_t RunPixelAdaptive(ModeStream& stream, const KernelTable& kernels, const FrameView& frame);
void RestartPixelMotion(ModeStream& stream);

}  // namespace vp

#endif  // VP_DEINTERLACE_PIXEL_ADAPTIVE_MODE_H
