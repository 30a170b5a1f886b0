// SPDX-License-Identifier: MIT
// The per-sample rule of the planar mode (kernels/planar/planar_rule.h) on a whole vector
// of samples, for any vector form of byte_vectors.h, and the rows of the luma and U
// interpolation built on it. For files built for AVX2 or AVX-512; internal linkage.
//
// RuleLanes<T, reach, margin> rebuilds row y at columns x .. x + T::kLanes - 1. `prev`,
// `cur` and `next` point at sample (y, x) of their planes, `stride` is the row distance of
// all three. The rows above and below of `cur` are read at columns x - reach - 1 ..
// x + kLanes + reach, one load per neighbour offset; prev rows y +- 1, cur and next rows
// y and y +- 1, and with the checked margin cur and next rows y +- 2, at columns
// x .. x + kLanes - 1. Every lane gives the scalar rule's value, with no per-sample
// branch: scores are saturated byte sums, choices and the clamp are lane masks, and the
// comb check runs in signed bytes, where half units (0 .. 127) and their differences fit.
#ifndef VP_KERNELS_X86_PLANAR_RULE_AVX2_H
#define VP_KERNELS_X86_PLANAR_RULE_AVX2_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/planar/planar_rule.h"
#include "kernels/x86/byte_vectors.h"

namespace vp {
namespace x86 {
namespace planar {
namespace {

template <class T, int kReach, PlanarMargin kMargin>
inline typename T::V RuleLanes(const uint8_t* prev, const uint8_t* cur, const uint8_t* next, ptrdiff_t stride) {
    using V = typename T::V;
    static_assert(kReach == 1 || kReach == 2, "three or five directions");
    constexpr int kSpan = kReach + 1;
    // a[kSpan + o] and b[kSpan + o]: the rows above and below at column x + o.
    V a[2 * kSpan + 1], b[2 * kSpan + 1];
    for (int o = -kSpan; o <= kSpan; ++o) {
        a[kSpan + o] = T::Load(cur - stride + o);
        b[kSpan + o] = T::Load(cur + stride + o);
    }
    const auto key = [&](int j) {
        const V s0 = T::AbsDiff(a[kSpan + j - 1], b[kSpan - j - 1]);
        const V s1 = T::AbsDiff(a[kSpan + j], b[kSpan - j]);
        const V s2 = T::AbsDiff(a[kSpan + j + 1], b[kSpan - j + 1]);
        return T::Key(T::AddSat(T::AddSat(s0, s1), s2));
    };
    const auto predict = [&](int j) { return T::Avg(a[kSpan + j], b[kSpan - j]); };

    const V k0 = key(0), kLeft = key(-1), kRight = key(1);
    V left = predict(-1), right = predict(1);
    if (kReach == 2) {
        left = T::Select(T::Less(key(-2), kLeft), predict(-2), left);
        right = T::Select(T::Less(key(2), kRight), predict(2), right);
    }
    const V rightOrVertical = T::Select(T::Less(kRight, k0), right, predict(0));
    const V sp = T::Select(T::Less(kLeft, k0), left, rightOrVertical);

    const V curAbove = a[kSpan], curBelow = b[kSpan];
    const V curRow = T::Load(cur), nextRow = T::Load(next);
    const V d = T::Avg(curRow, nextRow);
    const V t0 = T::HalfDown(T::AbsDiff(curRow, nextRow));
    const V t1 = T::Avg(T::AbsDiff(T::Load(prev - stride), curAbove), T::AbsDiff(T::Load(prev + stride), curBelow));
    const V t2 = T::Avg(T::AbsDiff(T::Load(next - stride), curAbove), T::AbsDiff(T::Load(next + stride), curBelow));
    const V m = T::MaxU(t0, T::MaxU(t1, t2));

    V band = m;
    if (kMargin == PlanarMargin::kChecked) {
        const V zero = T::Zero();
        // Half units, (v + 1) >> 1 capped at 127.
        const auto half = [&](V v) { return T::MinU(T::Avg(v, zero), T::Set1(127)); };
        const V hd = half(d), hu = half(curAbove), hl = half(curBelow);
        const V hb = T::HalfDown(T::Avg(T::Load(cur - 2 * stride), T::Load(next - 2 * stride)));
        const V hf = T::HalfDown(T::Avg(T::Load(cur + 2 * stride), T::Load(next + 2 * stride)));
        const V e1 = T::Sub(hd, hu), e2 = T::Sub(hd, hl), e3 = T::Sub(hb, hu), e4 = T::Sub(hf, hl);
        const V hi = T::MaxS(T::MaxS(e1, e2), T::MinS(e3, e4));
        const V lo = T::MinS(T::MinS(e1, e2), T::MaxS(e3, e4));
        const V r = T::MaxS(half(m), T::MaxS(T::Sub(zero, hi), lo));  // 0 .. 127
        band = T::Add(r, r);
    }
    return T::MaxU(T::SubSat(d, band), T::MinU(T::AddSat(d, band), sp));
}

// Columns x .. end - 1 of a rebuilt row, in steps of T, then of each narrower form in
// turn (Narrower...: the forms below T, widest first); returns the first column left.
// Every column is computed once.
template <int kReach, PlanarMargin kMargin, class T, class... Narrower>
inline int64_t RebuildColumns(uint8_t* out, const uint8_t* p, const uint8_t* c, const uint8_t* n, ptrdiff_t stride,
                              int64_t x, int64_t end) {
    for (; x + T::kLanes <= end; x += T::kLanes) {
        T::Store(out + x, RuleLanes<T, kReach, kMargin>(p + x, c + x, n + x, stride));
    }
    if constexpr (sizeof...(Narrower) > 0) {
        return RebuildColumns<kReach, kMargin, Narrower...>(out, p, c, n, stride, x, end);
    } else {
        return x;
    }
}

// Columns the rows ahead are fetched for at a time.
constexpr int64_t kFetchColumns = 64;

// The rows of the plane interpolation (planar_plan.h): inner columns in steps of the forms
// Forms... (widest first, the last of 8 lanes, none wider than kFetchColumns); edge
// columns with one 4-byte load per row and one 4-byte store.
template <int kReach, class... Forms>
struct PlaneRows {
    static void CopyPlaneRows(const uint8_t* s, uint8_t* d, int64_t n) { std::memcpy(d, s, static_cast<size_t>(n)); }

    static void Edge(uint8_t* out, const uint8_t* cur, ptrdiff_t stride) {
        Xmm4::Store(out, Xmm::Avg(Xmm4::Load(cur - stride), Xmm4::Load(cur + stride)));
    }

    static void Inner(uint8_t* out, const uint8_t* prev, const uint8_t* cur, const uint8_t* next, int64_t count,
                      ptrdiff_t stride, bool fetchAhead) {
        for (int64_t x = 0; x < count; x += kFetchColumns) {
            // The rows this row's successor reads first are fetched one row pair ahead.
            if (fetchAhead) {
                Prefetch(cur + 3 * stride + x);
                Prefetch(cur + 4 * stride + x);
                Prefetch(next + 3 * stride + x);
                Prefetch(next + 4 * stride + x);
                Prefetch(prev + 3 * stride + x);
            }
            const int64_t end = x + kFetchColumns < count ? x + kFetchColumns : count;
            RebuildColumns<kReach, PlanarMargin::kChecked, Forms...>(out, prev, cur, next, stride, x, end);
        }
    }
};

}  // namespace
}  // namespace planar
}  // namespace x86
}  // namespace vp

#endif  // VP_KERNELS_X86_PLANAR_RULE_AVX2_H
