// SPDX-License-Identifier: MIT
// Which frames the command deinterlaces: by default only those the input marks
// interlaced, a progressive frame passing untouched, or every frame; and the count of
// each for the statistics line.
#ifndef DEINTERLACE_TOOL_FRAME_POLICY_H
#define DEINTERLACE_TOOL_FRAME_POLICY_H

#include <cstdint>
#include <string>

namespace dtool {

// --deinterlace interlaced (the default) or all.
enum class DeinterlacePolicy { kInterlaced, kAll };

// "interlaced" or "all"; false for anything else.
bool ParseDeinterlacePolicy(const std::string& text, DeinterlacePolicy* policy);

// Whether a frame that the input marks interlaced, or progressive, is deinterlaced.
inline bool Deinterlaces(DeinterlacePolicy policy, bool interlaced) {
    return interlaced || policy == DeinterlacePolicy::kAll;
}

// Input frames deinterlaced and passed.
struct FrameTally {
    int64_t deinterlaced = 0;
    int64_t passed = 0;
    void Count(bool deinterlace) { ++(deinterlace ? deinterlaced : passed); }
    // "12 deinterlaced, 3 passed untouched"
    std::string Text() const;
};

}  // namespace dtool

#endif  // DEINTERLACE_TOOL_FRAME_POLICY_H
