// A one-line progress bar redrawn in place, at most ten times a second.
#ifndef DEINTERLACE_TOOL_PROGRESS_H
#define DEINTERLACE_TOOL_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace dtool {

class ProgressBar {
public:
    // Draws nothing unless `enabled` and `total` > 0.
    ProgressBar(FILE* out, int64_t total, bool enabled);
    void Update(int64_t done);
    // Erases the bar so that the next line starts clean.
    void Clear();

private:
    void Draw(int64_t done);

    FILE* out_;
    int64_t total_;
    bool enabled_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace dtool

#endif  // DEINTERLACE_TOOL_PROGRESS_H
