// SPDX-License-Identifier: MIT
// The kernel table: which twin each entry holds under each CPU mask, the detection it
// starts from, and the processor keeping the table it filled at construction.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "common/cpu.h"
#include "cpu_mask.h"
#include "kernels/dsp.h"
#include "kernels/intra/blend.h"
#include "kernels/intra/frame_copy.h"
#include "kernels/intra/line_interpolate.h"
#include "kernels/planar/chroma_interpolate.h"
#include "kernels/planar/luma_interpolate.h"
#include "kernels/x86/levels.h"
#include "mode_harness.h"
#include "processor_access.h"

namespace {

using namespace vptest;

void SetMode(CPelkBaseVideoProcessor* p, int32_t mode) { EXPECT_EQ(DI_S_OK, p->SetProperty(DI_PROP_MODE, &mode)); }

bool SameTable(const vp::KernelTable& a, const vp::KernelTable& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Mask 0 gives every scalar twin.
TEST(KernelTable, MaskZeroGivesEveryScalarTwin) {
    const vp::KernelTable t = KernelTableAt(0);
    EXPECT_EQ(&vp::FrameCopyKernel_Scalar, t.frameCopy);
    EXPECT_EQ(&vp::LineInterpolateKernel_Scalar, t.lineInterpolate);
    EXPECT_EQ(&vp::BlendKernel_Scalar, t.blend);
    EXPECT_EQ(&vp::BlockAdaptiveKernel_Scalar, t.blockAdaptive);
    EXPECT_EQ(&vp::PixelAdaptiveKernel_Scalar, t.pixelAdaptive);
    EXPECT_EQ(&vp::SplitPackedFrame_Scalar, t.split);
    EXPECT_EQ(&vp::InterpolateLumaPlane_Scalar, t.luma);
    EXPECT_EQ(&vp::InterpolateChromaPlane_Scalar, t.chroma);
    EXPECT_EQ(&vp::PackPlanarFrame_Scalar, t.pack);
    EXPECT_EQ(&vp::PackPlanarLine_Scalar, t.packLine);
}

// A level missing ends the table there, whatever levels above it the processor has.
TEST(KernelTable, StopsAtFirstMissingLevel) {
    const vp::KernelTable scalar = KernelTableAt(0);
    EXPECT_TRUE(SameTable(scalar, KernelTableAt(~static_cast<unsigned>(vp::kCpuSse2))));
    const vp::KernelTable sse2 = KernelTableAt(~static_cast<unsigned>(vp::kCpuSse3));
    EXPECT_EQ(scalar.split, sse2.split);
    EXPECT_EQ(scalar.luma, sse2.luma);
    EXPECT_EQ(scalar.chroma, sse2.chroma);
    EXPECT_EQ(scalar.pack, sse2.pack);
    EXPECT_EQ(scalar.packLine, sse2.packLine);
    EXPECT_TRUE(SameTable(KernelTableAt(vp::kCpuSse2 | vp::kCpuSse3),
                          KernelTableAt(~static_cast<unsigned>(vp::kCpuAvx2))));
#if defined(VP_HAVE_SIMD)
    if (vp::CpuFeatures() & vp::kCpuSse2) {
        EXPECT_EQ(&vp::BlendKernel_Sse2, sse2.blend);
        EXPECT_EQ(&vp::BlockAdaptiveKernel_Sse2, sse2.blockAdaptive);
    }
#else
    EXPECT_TRUE(SameTable(scalar, BestKernelTable()));
#endif
}

#if defined(VP_HAVE_SIMD)
// The levels detected are those the kernel reports to programs (its flags already account
// for the registers the system saves), and the mask takes levels away.
TEST(KernelTable, DetectionMatchesTheSystem) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    std::set<std::string> flags;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("flags", 0) != 0) continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        for (std::string w; words >> w;) flags.insert(w);
        break;
    }
    if (flags.empty()) GTEST_SKIP() << "no /proc/cpuinfo";
    const unsigned f = DetectedCpuFeatures();
    EXPECT_EQ(flags.count("sse2") == 1, (f & vp::kCpuSse2) != 0);
    EXPECT_EQ(flags.count("pni") == 1, (f & vp::kCpuSse3) != 0);
    EXPECT_EQ(flags.count("avx2") == 1, (f & vp::kCpuAvx2) != 0);
    EXPECT_EQ(flags.count("avx512f") == 1 && flags.count("avx512bw") == 1, (f & vp::kCpuAvx512) != 0);
    const ScopedCpuMask mask(vp::kCpuSse2);
    EXPECT_EQ(f & vp::kCpuSse2 & RunCpuMask(), vp::CpuFeatures());
}
#endif

// The run's level cap (VP_TEST_CPU_LEVEL) holds outside every scope, for the processors
// the tests make.
TEST(KernelTable, RunCapHolds) { EXPECT_EQ(DetectedCpuFeatures() & RunCpuMask(), vp::CpuFeatures()); }

// A processor keeps the table of its construction: one made under mask 0 chooses
// scalar kernels after the mask is lifted, at every mode change.
TEST(KernelTable, ProcessorKeepsItsTable) {
    Processor p;
    {
        const ScopedCpuMask scalarOnly(0);
        p.reset(CreateVideoProcessor());
    }
    EXPECT_EQ(&vp::FrameCopyKernel_Scalar, CPelkDeinterlaceInspector(p.get()).copyKernel());
    SetMode(p.get(), DI_MODE_BLEND);
    EXPECT_EQ(&vp::BlendKernel_Scalar, CPelkDeinterlaceInspector(p.get()).copyKernel());
    SetMode(p.get(), DI_MODE_LINE_INTERPOLATE);
    EXPECT_EQ(&vp::LineInterpolateKernel_Scalar, CPelkDeinterlaceInspector(p.get()).copyKernel());
    Processor best(CreateVideoProcessor());
    SetMode(best.get(), DI_MODE_LINE_INTERPOLATE);
    EXPECT_EQ(BestKernelTable().lineInterpolate, CPelkDeinterlaceInspector(best.get()).copyKernel());
}

}  // namespace
