// SPDX-License-Identifier: MIT
// Compiles the host helper with nothing before it: it brings the host header itself.
#include "VideoProcessorHost.h"

// Every part of the helper used once, so that nothing in it is left unchecked.
int HostHelperUser(CPelkBaseVideoProcessor* processor) {
    int32_t delay = 0;
    vphost::FrameDelay frames;
    if (vphost::Configure(processor, {64, 16, vphost::kModeNames[0].value, 0, 0}, &delay) != vphost::Refused::kNothing ||
        !frames.Restart(delay) || !vphost::FitsFrameLimit(128, 16) || !vphost::Covers(processor) ||
        !vphost::ModeCovers(processor, {64, 16, DI_MODE_BLEND, 0, 0})) {
        return -1;
    }
    const int route = static_cast<int>(frames.Next());
    frames.Handed();
    return route + static_cast<int>(frames.End()) + vphost::CallsPerFrame(DI_OUTPUT_RATE_FIELD) + vphost::kModeCount;
}
