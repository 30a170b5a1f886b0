// SPDX-License-Identifier: MIT
// The planar mode when its kept field is the earlier one of its frame: the missing lines
// pair the previous and current frames (temporal average, the change between them and the
// rows two away), the other terms as before. The mode gets this from the luma, U and pack
// kernels called with the previous and next planes exchanged; here every implementation,
// called that way, is held to a reference written from the rule itself, on planes against
// guard pages. A moving fixture shows the pairing's gain on top-field-first frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cpu_mask.h"
#include "guarded_frame.h"
#include "interface/VideoProcessor.h"
#include "mode_harness.h"

namespace {

using namespace vptest;

int Avg(int a, int b) { return (a + b + 1) >> 1; }
int AbsDiff(int a, int b) { return a > b ? a - b : b - a; }
int Half(int v) { return (v + 1) >> 1; }

// Three planes of one component, `stride` samples a row.
struct Planes {
    const uint8_t* prev;
    const uint8_t* cur;
    const uint8_t* next;
    int64_t stride;
    int At(const uint8_t* plane, int y, int x) const { return plane[y * stride + x]; }
};

// The edge-directed prediction over directions -reach .. +reach (2 for luma, 1 for chroma):
// the left diagonals first, strict comparisons, ties keep the vertical or the nearer one.
int SpatialPrediction(const Planes& p, int y, int x, int reach) {
    const auto score = [&](int j) {
        int sum = 0;
        for (int k = -1; k <= 1; ++k) sum += AbsDiff(p.At(p.cur, y - 1, x + j + k), p.At(p.cur, y + 1, x - j + k));
        return std::min(sum, 255);
    };
    const auto predict = [&](int j) { return Avg(p.At(p.cur, y - 1, x + j), p.At(p.cur, y + 1, x - j)); };
    if (score(-1) < score(0)) return reach == 2 && score(-2) < score(-1) ? predict(-2) : predict(-1);
    if (score(1) < score(0)) return reach == 2 && score(2) < score(1) ? predict(2) : predict(1);
    return predict(0);
}

// One rebuilt sample in the first-field form; `check` adds the comb check of the rows two
// above and below (every rebuilt row but the packed line 1).
int FirstFieldSample(const Planes& p, int y, int x, int reach, bool check) {
    const int sp = SpatialPrediction(p, y, x, reach);
    const int before = p.At(p.prev, y, x), here = p.At(p.cur, y, x);
    const int d = Avg(before, here);
    const int t0 = AbsDiff(before, here) >> 1;
    const int t1 = Avg(AbsDiff(p.At(p.prev, y - 1, x), p.At(p.cur, y - 1, x)),
                       AbsDiff(p.At(p.prev, y + 1, x), p.At(p.cur, y + 1, x)));
    const int t2 = Avg(AbsDiff(p.At(p.next, y - 1, x), p.At(p.cur, y - 1, x)),
                       AbsDiff(p.At(p.next, y + 1, x), p.At(p.cur, y + 1, x)));
    const int m = std::max({t0, t1, t2});
    int margin = m;
    if (check) {
        const int hu = Half(p.At(p.cur, y - 1, x)), hl = Half(p.At(p.cur, y + 1, x));
        const int hb = Avg(p.At(p.cur, y - 2, x), p.At(p.prev, y - 2, x)) >> 1;
        const int hf = Avg(p.At(p.cur, y + 2, x), p.At(p.prev, y + 2, x)) >> 1;
        const int e1 = Half(d) - hu, e2 = Half(d) - hl, e3 = hb - hu, e4 = hf - hl;
        const int hi = std::max({e1, e2, std::min(e3, e4)});
        const int lo = std::min({e1, e2, std::max(e3, e4)});
        margin = 2 * std::max({Half(m), -hi, lo});
    }
    return std::max(std::max(d - margin, 0), std::min(std::min(d + margin, 255), sp));
}

// A rebuilt row: line averages in the four columns at each edge, the rule between.
void RebuildRow(const Planes& p, int y, int width, int reach, bool check, uint8_t* out, int step) {
    for (int x = 0; x < width; ++x) {
        const bool edge = x < 4 || x >= width - 4;
        out[x * step] = static_cast<uint8_t>(edge ? Avg(p.At(p.cur, y - 1, x), p.At(p.cur, y + 1, x))
                                                  : FirstFieldSample(p, y, x, reach, check));
    }
}

// The result plane: rows 0 and 1 and every even row the current plane's, the odd rows
// from 3 to 2 x (height / 2) - 3 rebuilt; other rows untouched.
void ReferencePlane(const Planes& p, int width, int height, int reach, uint8_t* result) {
    const int64_t s = p.stride;
    memcpy(result, p.cur, static_cast<size_t>(2 * s));
    for (int k = 1; k <= (height >> 1) - 2; ++k) {
        memcpy(result + 2 * k * s, p.cur + 2 * k * s, static_cast<size_t>(s));
        RebuildRow(p, 2 * k + 1, width, reach, true, result + (2 * k + 1) * s, 1);
    }
}

// Planes filled so that random contents reach every branch: motion of every size between
// the frames, differences straddling the margins, combs and samples near both limits.
// Samples stay below 255, whose half the rule leaves open.
enum class Fill { kRandom, kStillNoise, kComb, kNearLimits, kSmallSteps };
const Fill kFills[] = {Fill::kRandom, Fill::kStillNoise, Fill::kComb, Fill::kNearLimits, Fill::kSmallSteps};

void FillPlanes(std::vector<GuardedBuffer*> planes, int64_t stride, int rows, Fill fill, std::mt19937& rng) {
    const uint8_t limits[] = {0, 1, 2, 3, 251, 252, 253, 254};
    std::vector<int> base(static_cast<size_t>(stride * rows));
    for (int& v : base) v = static_cast<int>(rng() % 255);
    for (size_t t = 0; t < planes.size(); ++t) {
        uint8_t* data = planes[t]->data();
        for (int y = 0; y < rows; ++y) {
            for (int64_t x = 0; x < stride; ++x) {
                const uint32_t r = rng();
                const size_t i = static_cast<size_t>(y * stride + x);
                int v = 0;
                switch (fill) {
                    case Fill::kRandom: v = static_cast<int>(r % 255); break;
                    case Fill::kStillNoise: v = base[i] + static_cast<int>(r % 5) - 2; break;
                    case Fill::kComb:
                        v = ((y & 1) ? 180 : 60) + static_cast<int>(r % 41) - 20 + 8 * static_cast<int>(t);
                        break;
                    case Fill::kNearLimits: v = limits[r % 8]; break;
                    case Fill::kSmallSteps:
                        v = 100 + static_cast<int>((x + y) % 9) * static_cast<int>(t + 1) + static_cast<int>(r % 3);
                        break;
                }
                data[i] = static_cast<uint8_t>(std::min(254, std::max(0, v)));
            }
        }
    }
}

std::string FirstDifference(const uint8_t* expected, const uint8_t* actual, size_t n, int64_t stride) {
    for (size_t i = 0; i < n; ++i) {
        if (expected[i] != actual[i]) {
            return "row " + std::to_string(i / stride) + " column " + std::to_string(i % stride) + ": expected " +
                   std::to_string(expected[i]) + ", got " + std::to_string(actual[i]);
        }
    }
    return "";
}

// The kernel table at every CPU level up to the processor's own; an entry is checked at
// the first level that holds it, under that level's name.
struct Level {
    const char* name;
    vp::KernelTable table;
};

std::vector<Level> Levels() {
    const std::pair<const char*, unsigned> masks[] = {
        {"scalar", 0},
        {"sse2", vp::kCpuSse2},
        {"sse3", vp::kCpuSse2 | vp::kCpuSse3},
        {"avx2", vp::kCpuSse2 | vp::kCpuSse3 | vp::kCpuAvx2},
        {"avx512", vp::kCpuSse2 | vp::kCpuSse3 | vp::kCpuAvx2 | vp::kCpuAvx512}};
    std::vector<Level> levels;
    for (const auto& m : masks) levels.push_back({m.first, KernelTableAt(m.second)});
    return levels;
}

template <typename Fn>
bool NewAtLevel(const std::vector<Level>& levels, size_t i, Fn vp::KernelTable::*entry) {
    return i == 0 || levels[i].table.*entry != levels[i - 1].table.*entry;
}

// Each plane kernel, called with the next plane in the previous plane's place and the
// previous in the next's, gives the first-field form of its rule.
TEST(PlanarFirstField, PlaneKernelsWithPreviousAndNextExchanged) {
    struct PlaneKernel {
        std::string name;
        vp::PlaneInterpolateFn fn;
        int reach;
        bool chroma;
    };
    std::vector<PlaneKernel> kernels;
    const std::vector<Level> levels = Levels();
    for (size_t i = 0; i < levels.size(); ++i) {
        const std::string level = levels[i].name;
        if (NewAtLevel(levels, i, &vp::KernelTable::luma)) {
            kernels.push_back({"luma " + level, levels[i].table.luma, 2, false});
        }
        if (NewAtLevel(levels, i, &vp::KernelTable::chroma)) {
            kernels.push_back({"chroma " + level, levels[i].table.chroma, 1, true});
        }
    }
    std::mt19937 rng(TestSeed());
    const int frameWidths[] = {32, 48, 64, 96, 720};
    const int heights[] = {4, 5, 6, 7, 9, 12, 17};
    for (const PlaneKernel& k : kernels) {
        for (const int frameWidth : frameWidths) {
            const int width = k.chroma ? frameWidth / 2 : frameWidth;
            const int64_t s = width & ~7;
            for (const int h : heights) {
                for (const Fill fill : kFills) {
                    const int rows = h & ~1;
                    const Placement place = (rng() & 1) ? Placement::kAgainstEnd : Placement::kAgainstStart;
                    GuardedBuffer prev(static_cast<size_t>(s * rows), place), cur(static_cast<size_t>(s * rows), place),
                        next(static_cast<size_t>(s * rows), place), result(static_cast<size_t>(s * h), place);
                    FillPlanes({&prev, &cur, &next}, s, rows, fill, rng);
                    std::vector<uint8_t> expected(static_cast<size_t>(s * h), kSentinel);
                    ReferencePlane(Planes{prev.data(), cur.data(), next.data(), s}, width, h, k.reach, expected.data());
                    k.fn(result.data(), next.data(), cur.data(), prev.data(), width, h, vp::kWholeFrame);
                    EXPECT_EQ("", FirstDifference(expected.data(), result.data(), expected.size(), s))
                        << k.name << " width " << width << " height " << h << " fill " << static_cast<int>(fill);
                }
            }
        }
    }
}

// The packing, called with the V buffers of the next and previous frames exchanged, gives
// the first-field form of V on every odd line (line 1 with the margin alone), the current
// frame's V on the even lines, the result planes' Y and U, and the current frame's tail
// lines last.
TEST(PlanarFirstField, PackWithPreviousAndNextExchanged) {
    std::vector<std::pair<const char*, vp::PackPlanarFrameFn>> kernels;
    const std::vector<Level> levels = Levels();
    for (size_t i = 0; i < levels.size(); ++i) {
        if (NewAtLevel(levels, i, &vp::KernelTable::pack)) kernels.push_back({levels[i].name, levels[i].table.pack});
    }
    std::mt19937 rng(TestSeed());
    const int widths[] = {32, 48, 80, 720};
    const int heights[] = {4, 5, 6, 7, 10, 13};
    for (const auto& kernel : kernels) {
        for (const int w : widths) {
            const int e = w / 2;
            for (const int h : heights) {
                for (const Fill fill : kFills) {
                    const size_t plane = static_cast<size_t>(e) * h, tail = 4 * static_cast<size_t>(w);
                    const Placement place = (rng() & 1) ? Placement::kAgainstEnd : Placement::kAgainstStart;
                    GuardedBuffer prev(plane, place), cur(plane + tail, place), next(plane, place);
                    GuardedBuffer luma(static_cast<size_t>(w) * h, place), chroma(plane, place);
                    FillPlanes({&prev, &cur, &next}, e, h, fill, rng);
                    for (size_t i = 0; i < tail; ++i) cur.data()[plane + i] = static_cast<uint8_t>(rng());
                    for (size_t i = 0; i < luma.size(); ++i) luma.data()[i] = static_cast<uint8_t>(rng());
                    for (size_t i = 0; i < chroma.size(); ++i) chroma.data()[i] = static_cast<uint8_t>(rng());
                    const Planes v{prev.data(), cur.data(), next.data(), e};

                    const int64_t n = 2 * static_cast<int64_t>(w);
                    std::vector<uint8_t> expected(static_cast<size_t>(n * h), kSentinel);
                    const auto packLine = [&](int r, bool rebuilt, bool check) {
                        uint8_t* line = &expected[static_cast<size_t>(r * n)];
                        for (int c = 0; c < e; ++c) {
                            line[4 * c] = luma.data()[r * w + 2 * c];
                            line[4 * c + 1] = chroma.data()[r * e + c];
                            line[4 * c + 2] = luma.data()[r * w + 2 * c + 1];
                            line[4 * c + 3] = cur.data()[r * e + c];
                        }
                        if (rebuilt) RebuildRow(v, r, e, 1, check, line + 3, 4);
                    };
                    packLine(0, false, false);
                    packLine(1, true, false);
                    for (int k = 1; k <= (h >> 1) - 2; ++k) {
                        packLine(2 * k, false, false);
                        packLine(2 * k + 1, true, true);
                    }
                    memcpy(&expected[static_cast<size_t>((h - 2) * n)], cur.data() + plane, tail);

                    for (const int pitch : {static_cast<int>(n), static_cast<int>(-n - 16)}) {
                        GuardedFrame dst(w, h, pitch, place);
                        kernel.second(dst.base(), next.data(), cur.data(), prev.data(), luma.data(), chroma.data(), e,
                                      h, pitch, vp::kWholeFrame);
                        const std::vector<uint8_t> actual = Lines(dst);
                        EXPECT_EQ("", FirstDifference(expected.data(), actual.data(), expected.size(), n))
                            << kernel.first << " " << w << "x" << h << " pitch " << pitch << " fill "
                            << static_cast<int>(fill);
                    }
                }
            }
        }
    }
}

// Progressive pictures of slanted bars panning sideways, interlaced top field first: frame n holds picture 2n in its
// even lines and picture 2n + 1 in its odd lines.
constexpr int kFixtureWidth = 64, kFixtureHeight = 32;

uint8_t Picture(int t, int y, int64_t byte) {
    const int x = static_cast<int>(byte / 2);
    if (byte & 1) return static_cast<uint8_t>(128 + ((x + y) % 7));
    // A triangle wave along the diagonal, 16 pixels a period, moving 1 pixel a field.
    const int u = (x + y + t) % 16;
    return static_cast<uint8_t>(40 + 20 * (u < 8 ? u : 16 - u));
}

GuardedFrame TopFirstFrame(int n) {
    GuardedFrame f(kFixtureWidth, kFixtureHeight, 2 * kFixtureWidth);
    for (int y = 0; y < kFixtureHeight; ++y) {
        for (int64_t b = 0; b < f.lineBytes(); ++b) f.line(y)[b] = Picture(2 * n + (y & 1), y, b);
    }
    return f;
}

// Squared luma error of the odd lines against picture t.
uint64_t OddLineError(const GuardedFrame& out, int t) {
    uint64_t sum = 0;
    for (int y = 1; y < kFixtureHeight - 2; y += 2) {
        for (int64_t b = 0; b < out.lineBytes(); b += 2) {
            const int d = out.line(y)[b] - Picture(t, y, b);
            sum += static_cast<uint64_t>(d * d);
        }
    }
    return sum;
}

// On top-field-first frames the kept top field is the earlier one: pairing the previous
// and current frames rebuilds the bottom lines at the top field's time much better than
// pairing current and next, which is one field late.
TEST(PlanarFirstField, BeatsTheLatePairingOnTopFieldFirstFrames) {
    uint64_t error[2] = {0, 0};
    const int32_t orders[2] = {DI_FIELD_ORDER_TOP_FIRST, DI_FIELD_ORDER_AS_MODE};
    for (int i = 0; i < 2; ++i) {
        Processor p = NewModeProcessor(DI_MODE_PLANAR_ADAPTIVE, kFixtureWidth, kFixtureHeight);
        ASSERT_EQ(DI_S_OK, p->SetProperty(DI_PROP_FIELD_ORDER, &orders[i]));
        GuardedFrame out(kFixtureWidth, kFixtureHeight, 2 * kFixtureWidth);
        for (int n = 0; n < 8; ++n) {
            const GuardedFrame in = TopFirstFrame(n);
            ASSERT_EQ(DI_S_OK, p->ProcessFrame(in.base(), out.base(), in.pitch(), out.pitch()));
            if (n >= 2) error[i] += OddLineError(out, 2 * (n - 1));  // frame n - 1, top field's time
        }
    }
    EXPECT_LT(error[0] * 3, error[1] * 2) << "first-field pairing " << error[0] << ", late pairing " << error[1];
}

}  // namespace
