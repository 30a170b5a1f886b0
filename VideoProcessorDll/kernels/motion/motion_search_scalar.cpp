// SPDX-License-Identifier: MIT
// Scalar SearchMotionField: the search plan with the block cost summed pixel by pixel.
#include "kernels/motion/motion_search.h"

#include "kernels/motion/motion_plan.h"
#include "kernels/motion/motion_rule.h"

namespace vp {
namespace {

struct SearchRows {
    // Field k - 1 is sampled back along the vector, field k + 1 forward along it.
    static uint32_t BlockCost(const uint8_t* before, const uint8_t* after, int64_t pitch, int columns, int lines,
                              MotionVector v) {
        const int64_t dy = v.vy / 2;
        uint32_t sum = 0;
        for (int l = 0; l < lines; ++l) {
            const uint8_t* b = before + (l - dy) * pitch;
            const uint8_t* a = after + (l + dy) * pitch;
            for (int c = 0; c < columns; ++c) {
                sum += static_cast<uint32_t>(
                    motion_rule::Abs(motion_rule::Sample(b, c, -v.vx2) - motion_rule::Sample(a, c, v.vx2)));
            }
        }
        return sum;
    }

    // Fields k - 2 and k + 2 two fields back and forward along the vector: vx2 whole
    // pixels and vy rows of the kept parity.
    static uint32_t KeptCost(const uint8_t* kept, const uint8_t* before2, const uint8_t* after2, int64_t pitch,
                             int columns, int lines, MotionVector v) {
        uint32_t sum = 0;
        for (int l = 0; l < lines; ++l) {
            const uint8_t* k = kept + l * pitch;
            const uint8_t* b = before2 + (l - v.vy) * pitch;
            const uint8_t* a = after2 + (l + v.vy) * pitch;
            for (int c = 0; c < columns; ++c) {
                sum += static_cast<uint32_t>(motion_rule::Abs(b[c - v.vx2] - k[c]) + motion_rule::Abs(a[c + v.vx2] - k[c]));
            }
        }
        return sum;
    }
};

}  // namespace

void SearchMotionField_Scalar(const MotionSearchField& field) { SearchMotionFieldPlan<SearchRows>(field); }

}  // namespace vp
