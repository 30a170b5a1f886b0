// SPDX-License-Identifier: MIT
#include "frame_policy.h"

namespace dtool {

// The match is exact, case included. On false *policy is left untouched, so a default the caller
// set beforehand survives.
bool ParseDeinterlacePolicy(const std::string& text, DeinterlacePolicy* policy) {
    if (text == "interlaced") {
        *policy = DeinterlacePolicy::kInterlaced;
    } else if (text == "all") {
        *policy = DeinterlacePolicy::kAll;
    } else {
        return false;
    }
    return true;
}

std::string FrameTally::Text() const {
    return std::to_string(deinterlaced) + " deinterlaced, " + std::to_string(passed) + " passed untouched";
}

}  // namespace dtool
