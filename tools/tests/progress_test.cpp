// SPDX-License-Identifier: MIT
// The progress line with the time still to go: shown while frames remain, from the rate so
// far, and cut to the terminal's width like the rest of the line.
#include <gtest/gtest.h>

#include <string>

#include "progress.h"

namespace dtool {
namespace {

TEST(ProgressLine, TimeToGoFollowsTheRateSoFar) {
    struct Case {
        int64_t done, total;
        double seconds;
        const char* ending;
    } const cases[] = {
        {25, 100, 10.0, " 25% 25/100 frames, ETA 0:30"},      // 2.5 frames a second, 75 to go
        {1, 7201, 1.0, "  0% 1/7201 frames, ETA 120:00"},     // minutes past the hour stay minutes
        {100, 100, 40.0, "100% 100/100 frames"},              // done: nothing to go
        {0, 100, 0.0, "  0% 0/100 frames"},                   // no rate yet
    };
    for (const Case& c : cases) {
        const std::string line = Progress::Line(c.done, c.total, c.seconds, 120, true);
        const std::string ending = c.ending;
        ASSERT_GE(line.size(), ending.size()) << line;
        EXPECT_EQ(line.substr(line.size() - ending.size()), ending) << line;
        EXPECT_LE(line.size(), 119u) << line;
    }
    // Without it, the line is as before.
    EXPECT_EQ(Progress::Line(25, 100, 10.0, 20, false), " 25% 25/100 frames");
    // A narrow terminal cuts the line, the time to go included, to its width.
    EXPECT_EQ(Progress::Line(25, 100, 10.0, 20, true).size(), 19u);
}

}  // namespace
}  // namespace dtool
