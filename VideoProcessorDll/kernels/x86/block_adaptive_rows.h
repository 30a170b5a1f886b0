// SPDX-License-Identifier: MIT
// The lines of the block plan that take no block test, at every x86 level: an even line
// kept (to the destination), an odd tail line kept or averaged (to the destination, its
// source to the history), in the vector forms Forms (byte_vectors.h, widest first; a line's bytes are a
// multiple of 16). The group rows, whose set-up and prefetch each level tunes for itself,
// sit in the level's file. Internal linkage, as in byte_vectors.h.
#ifndef VP_KERNELS_X86_BLOCK_ADAPTIVE_ROWS_H
#define VP_KERNELS_X86_BLOCK_ADAPTIVE_ROWS_H

#include <cstdint>

#include "kernels/two_frame/block_adaptive_plan.h"
#include "kernels/x86/byte_vectors.h"

namespace vp {
namespace x86 {
namespace {

// Over the 16-byte units of a block line: step(x, F()) in the forms Forms.
template <class... Forms, class Step>
inline void ForBlockLine(const BlockFrames& f, Step&& step) {
    ForRow<Forms...>(f.n, step, [](int64_t) {});
}

template <class... Forms>
struct BlockLineRows {
    static void KeepEvenLine(const BlockFrames& f, int r) {
        const uint8_t* s = f.S(r);
        uint8_t* d = f.D(r);
        ForBlockLine<Forms...>(f, [&](int64_t x, auto form) {
            using F = decltype(form);
            F::Store(d + x, F::Load(s + x));
        });
    }

    static void TailLine(const BlockFrames& f, int line, bool average) {
        const uint8_t* s = f.S(line);
        const uint8_t* above = f.S(line - 1);
        const uint8_t* below = f.S(line + 1);
        uint8_t* d = f.D(line);
        uint8_t* h = f.H(line);
        ForBlockLine<Forms...>(f, [&](int64_t x, auto form) {
            using F = decltype(form);
            const auto v = F::Load(s + x);
            F::Store(h + x, v);
            F::Store(d + x, average ? F::Avg(F::Load(above + x), F::Load(below + x)) : v);
        });
    }
};

}  // namespace
}  // namespace x86
}  // namespace vp

#endif  // VP_KERNELS_X86_BLOCK_ADAPTIVE_ROWS_H
