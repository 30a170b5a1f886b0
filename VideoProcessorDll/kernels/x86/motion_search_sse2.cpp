// SPDX-License-Identifier: MIT
// SSE2 SearchMotionField: the search plan with the block costs of motion_search_rows.h,
// the steps from a table of the costs they can reach.
#include "kernels/motion/motion_plan.h"
#include "kernels/x86/levels.h"
#include "kernels/x86/motion_search_rows.h"

namespace vp {

void SearchMotionField_Sse2(const MotionSearchField& field) {
    SearchMotionFieldPlan<x86::motion::SearchRows, motion_plan::FromTable>(field);
}

}  // namespace vp
