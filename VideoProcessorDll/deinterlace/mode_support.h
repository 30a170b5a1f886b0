// Helpers shared by the stateful modes.
#ifndef VP_DEINTERLACE_MODE_SUPPORT_H
#define VP_DEINTERLACE_MODE_SUPPORT_H

#include <cstdint>

#include "common/frame_size.h"
#include "interface/VideoProcessor.h"

namespace vp {

// Result of a stateful mode for a size it can hold no buffers for: an empty frame has
// nothing to produce (0); a frame over kMaxFrameBytes cannot be buffered (DI_E_POINTER).
// Nothing is written in either case.
inline int32_t UnbufferableSizeResult(int width, int height) {
    return (width <= 0 || height <= 0) ? DI_S_OK : DI_E_POINTER;
}

}  // namespace vp

#endif  // VP_DEINTERLACE_MODE_SUPPORT_H
