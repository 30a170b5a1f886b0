// SPDX-License-Identifier: MIT
// Shared pieces of the robustness tests: the mode list and deterministic frame contents
// with a still part and a moving part, so that every stateful mode takes both its
// static and its moving paths.
#ifndef VP_TESTS_ROBUSTNESS_STREAM_SUPPORT_H
#define VP_TESTS_ROBUSTNESS_STREAM_SUPPORT_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "guarded_frame.h"
#include "interface/VideoProcessor.h"
#include "mode_harness.h"  // vptest::Processor

namespace vptest {

inline int32_t SetMode(CPelkBaseVideoProcessor* p, int32_t mode) { return p->SetProperty(DI_PROP_MODE, &mode); }

constexpr int32_t kAllModes[] = {DI_MODE_BYPASS,         DI_MODE_WEAVE,           DI_MODE_LINE_INTERPOLATE,
                                 DI_MODE_BLEND,          DI_MODE_BLOCK_ADAPTIVE,  DI_MODE_PLANAR_ADAPTIVE,
                                 DI_MODE_PIXEL_ADAPTIVE, DI_MODE_MOTION_COMPENSATED};

// "mode 0x20000004", for failure messages.
inline std::string ModeName(int32_t mode) {
    char buf[24];
    snprintf(buf, sizeof buf, "mode 0x%08x", static_cast<unsigned>(mode));
    return buf;
}

// The field order and output rate a processor runs with: as it is, and the two settings
// that hand frames to the modes upside down (at field rate every second call).
struct FieldSetting {
    const char* name;  // ", bottom first", for failure messages
    int32_t order, rate;
};
constexpr FieldSetting kFieldSettings[] = {{"", DI_FIELD_ORDER_AS_MODE, DI_OUTPUT_RATE_FRAME},
                                           {", bottom first", DI_FIELD_ORDER_BOTTOM_FIRST, DI_OUTPUT_RATE_FRAME},
                                           {", field rate", DI_FIELD_ORDER_TOP_FIRST, DI_OUTPUT_RATE_FIELD}};

// Sets the order and rate of `setting`; true when both were accepted.
inline bool ApplyFieldSetting(CPelkBaseVideoProcessor* p, const FieldSetting& setting) {
    return p->SetProperty(DI_PROP_FIELD_ORDER, &setting.order) == DI_S_OK &&
           p->SetProperty(DI_PROP_OUTPUT_RATE, &setting.rate) == DI_S_OK;
}

inline bool IsStatefulMode(int32_t mode) {
    return mode == DI_MODE_BLOCK_ADAPTIVE || mode == DI_MODE_PLANAR_ADAPTIVE || mode == DI_MODE_PIXEL_ADAPTIVE ||
           mode == DI_MODE_MOTION_COMPENSATED;
}

// Frame `index` of a stream: the left half of every line is the same in all frames,
// the right half carries a bar that moves 3 pixels a frame and a little noise.
inline void FillStreamFrame(GuardedFrame& f, int index) {
    const int64_t n = f.lineBytes();
    for (int r = 0; r < f.height(); ++r) {
        uint8_t* line = f.line(r);
        for (int64_t x = 0; x < n; ++x) {
            const uint32_t still = static_cast<uint32_t>(x * 7 + r * 13) & 0x7F;
            if (x < n / 2) {
                line[x] = static_cast<uint8_t>(still + 40);
                continue;
            }
            const int64_t pixel = x / 2;
            const bool onBar = ((pixel + 3 * index) / 8) % 3 == 0;
            const uint32_t noise = (static_cast<uint32_t>(x * 2654435761u) ^ static_cast<uint32_t>(index * 40503u) ^
                                    static_cast<uint32_t>(r * 97u)) >> 28;
            line[x] = static_cast<uint8_t>((onBar ? 220u : still) + noise);
        }
    }
}

}  // namespace vptest

#endif  // VP_TESTS_ROBUSTNESS_STREAM_SUPPORT_H
