// SPDX-License-Identifier: MIT
// The block-motion adaptive mode per frame as a host sees it (through ProcessFrame: the
// kernel, which also writes the new history), SIMD and scalar, and the kernel alone, on
// moving content out of cache, against memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_frames.h"
#include "bench_modes.h"
#include "interface/VideoProcessor.h"
#include "kernels/two_frame/block_adaptive.h"
#include "kernels/x86/levels.h"

namespace {

// The kernel alone against a history of its own, 16-byte aligned as the processor keeps it.
void RunKernel(benchmark::State& state, vp::BlockAdaptiveFn kernel) {
    const vpbench::FrameRings r(state, true);
    const int w = r.width, h = r.height;
    std::vector<uint8_t> storage(r.bytes + 16);
    uint8_t* history = vpbench::Align16(storage);
    std::memcpy(history, r.src.frame(r.src.count() - 1), r.bytes);
    vpbench::TimeFrames(state, r, [&](size_t i) {
        kernel(r.dst.frame(i), history, r.src.frame(i), w, h, 2 * w, 2 * w, 2 * w);
    });
}

[[maybe_unused]] const int kModeBenchmarks = vpbench::RegisterModeBenchmarks("BlockAdaptive", DI_MODE_BLOCK_ADAPTIVE);

}  // namespace

#if defined(VP_HAVE_SIMD)
BENCHMARK_CAPTURE(RunKernel, BlockAdaptiveKernel_Avx2, vp::BlockAdaptiveKernel_Avx2)->Apply(vpbench::VideoSizes);
BENCHMARK_CAPTURE(RunKernel, BlockAdaptiveKernel_Sse2, vp::BlockAdaptiveKernel_Sse2)->Apply(vpbench::VideoSizes);
#endif
BENCHMARK_CAPTURE(RunKernel, BlockAdaptiveKernel_Scalar, vp::BlockAdaptiveKernel_Scalar)->Apply(vpbench::VideoSizes);
