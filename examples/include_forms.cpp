// SPDX-License-Identifier: MIT
// Both ways a host names the headers: by file name, with the header folder on the include
// path, and as <VideoProcessor/...>, with the include root on it. The example builds this
// file through the CMake package and through pkg-config alike, so both forms are checked.
#include <VideoProcessor/VideoProcessor.h>
#include <VideoProcessor/VideoProcessorHost.h>

#include "VideoProcessor.h"
#include "VideoProcessorHost.h"

static_assert(DI_MODE_MOTION_COMPENSATED == 0x20000007, "the headers found are this library's");
