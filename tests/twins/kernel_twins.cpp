// SPDX-License-Identifier: MIT
// One test per row of VP_KERNEL_TWINS, and the build-time proof that the rows cover the
// kernel table: as many rows as the table has entries, each naming a different entry.
// The cost figure: a kernel, its scalar twin and memcpy timed in turn.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

#include "twins.h"

namespace vptest {

namespace {

// The rows' entries together fill the table and no two rows name the same entry: so every
// entry has its row.
#define VP_TWIN_ENTRY_SIZE(Test, entry, check, time) +sizeof(vp::KernelTable::entry)
static_assert(std::is_standard_layout<vp::KernelTable>::value, "the kernel table is a plain struct");
static_assert(0 VP_KERNEL_TWINS(VP_TWIN_ENTRY_SIZE) == sizeof(vp::KernelTable),
              "every entry of the kernel table needs its row in VP_KERNEL_TWINS (tests/twins/twins.h)");
#undef VP_TWIN_ENTRY_SIZE

#define VP_TWIN_ENTRY_OFFSET(Test, entry, check, time) offsetof(vp::KernelTable, entry),
constexpr size_t kRowOffsets[] = {VP_KERNEL_TWINS(VP_TWIN_ENTRY_OFFSET)};
#undef VP_TWIN_ENTRY_OFFSET

constexpr bool RowsNameDifferentEntries() {
    constexpr size_t n = sizeof(kRowOffsets) / sizeof(kRowOffsets[0]);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            if (kRowOffsets[i] == kRowOffsets[j]) return false;
        }
    }
    return true;
}
static_assert(RowsNameDifferentEntries(), "two rows of VP_KERNEL_TWINS name the same entry");

using Clock = std::chrono::steady_clock;

// A sample lasts about this long, so that short calls are timed many at once.
constexpr double kSampleSeconds = 1e-3;
constexpr int kRounds = 5;

double SecondsPerCall(const std::function<void()>& run, int calls) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < calls; ++i) run();
    return std::chrono::duration<double>(Clock::now() - start).count() / calls;
}

// Calls per sample, after one call that warms the caches.
int CallsPerSample(const std::function<void()>& run) {
    run();
    const double once = std::max(SecondsPerCall(run, 1), 1e-9);
    return static_cast<int>(std::clamp(kSampleSeconds / once, 1.0, 100000.0));
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

std::string DescribeCost(const TimedCall& candidate, const TimedCall* scalar) {
    const size_t bytes = static_cast<size_t>(candidate.frameBytes);
    auto frames = std::make_shared<std::vector<uint8_t>>(2 * bytes, uint8_t{0x5A});
    const std::function<void()> copy = [frames, bytes] {
        std::memcpy(frames->data() + bytes, frames->data(), bytes);
    };
    const int candidateCalls = CallsPerSample(candidate.run);
    const int copyCalls = CallsPerSample(copy);
    const int scalarCalls = scalar != nullptr ? CallsPerSample(scalar->run) : 0;
    // Rounds run the three in turn; each ratio is taken within a round.
    std::vector<double> vsScalar, vsMemcpy;
    for (int round = 0; round < kRounds; ++round) {
        const double t = SecondsPerCall(candidate.run, candidateCalls);
        vsMemcpy.push_back(SecondsPerCall(copy, copyCalls) / t);
        if (scalar != nullptr) vsScalar.push_back(SecondsPerCall(scalar->run, scalarCalls) / t);
    }
    const double memcpyRatio = Median(vsMemcpy);
    const double spread = (*std::max_element(vsMemcpy.begin(), vsMemcpy.end()) -
                           *std::min_element(vsMemcpy.begin(), vsMemcpy.end())) /
                          (2 * memcpyRatio);
    char text[128];
    if (scalar != nullptr) {
        std::snprintf(text, sizeof text, "%.2fx scalar, %.3fx memcpy +-%.0f%% (%s)", Median(vsScalar), memcpyRatio,
                      100 * spread, candidate.size);
    } else {
        std::snprintf(text, sizeof text, "%.3fx memcpy +-%.0f%% (%s)", memcpyRatio, 100 * spread, candidate.size);
    }
    return text;
}

namespace {

#define VP_TWIN_TEST(Test, entry, check, time) \
    TEST(KernelTwins, Test) { CheckEveryLevel(#entry, &vp::KernelTable::entry, check, time); }
VP_KERNEL_TWINS(VP_TWIN_TEST)
#undef VP_TWIN_TEST

#define VP_UYVY_TWIN_TEST(Test, entry, check, time)                                                       \
    TEST(KernelTwins, Test) {                                                                              \
        CheckEveryLevel(#entry " uyvy", &vp::KernelTable::entry, check, time, vp::Packing::kUyvy);        \
    }
VP_UYVY_KERNEL_TWINS(VP_UYVY_TWIN_TEST)
#undef VP_UYVY_TWIN_TEST

// At every level the two packings' tables differ only in entries that have a UYVY row,
// and the UYVY table never holds a YUYV form of those: a kernel given a form per packing
// is checked in that form too.
TEST(KernelTwins, EveryEntryThatDiffersByPackingHasItsUyvyRow) {
#define VP_UYVY_TWIN_OFFSET(Test, entry, check, time) offsetof(vp::KernelTable, entry),
    const size_t uyvyRows[] = {VP_UYVY_KERNEL_TWINS(VP_UYVY_TWIN_OFFSET)};
#undef VP_UYVY_TWIN_OFFSET
#define VP_TWIN_ROW(Test, entry, check, time) {#entry, offsetof(vp::KernelTable, entry), sizeof(vp::KernelTable::entry)},
    const struct {
        const char* name;
        size_t offset, size;
    } rows[] = {VP_KERNEL_TWINS(VP_TWIN_ROW)};
#undef VP_TWIN_ROW
    for (const CpuLevel& level : CpuLevels()) {
        if (!HasLevel(level)) continue;
        const vp::KernelTable yuyv = KernelTableAt(level.mask, vp::Packing::kYuyv);
        const vp::KernelTable uyvy = KernelTableAt(level.mask, vp::Packing::kUyvy);
        const auto* a = reinterpret_cast<const unsigned char*>(&yuyv);
        const auto* b = reinterpret_cast<const unsigned char*>(&uyvy);
        for (const auto& row : rows) {
            const bool differs = std::memcmp(a + row.offset, b + row.offset, row.size) != 0;
            const bool hasRow = std::find(std::begin(uyvyRows), std::end(uyvyRows), row.offset) != std::end(uyvyRows);
            EXPECT_EQ(hasRow, differs) << level.name << " " << row.name
                                       << (hasRow ? ": the UYVY table holds the YUYV form"
                                                  : ": differs by packing without a UYVY row");
        }
    }
}

}  // namespace

}  // namespace vptest
