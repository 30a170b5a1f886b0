// SPDX-License-Identifier: MIT
// Progress on a terminal, one line redrawn in place at most ten times a second and cut
// to the terminal's width: a bar when the frame count is known, else the frames, the
// rate and the time so far.
#ifndef DEINTERLACE_TOOL_PROGRESS_H
#define DEINTERLACE_TOOL_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace dtool {

class Progress {
public:
    // Draws nothing unless `enabled`; `total` is the expected frame count, 0 when unknown;
    // `eta`: the bar ends with the time still to go.
    Progress(FILE* out, int64_t total, bool enabled, bool eta = false);
    ~Progress() { Clear(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void Update(int64_t done);
    // Erases the line so that the next line starts clean.
    void Clear();

    // The line for `done` frames after `seconds`, at most `columns` - 1 characters long.
    static std::string Line(int64_t done, int64_t total, double seconds, int columns, bool eta = false);

private:
    int Columns() const;

    FILE* out_;
    int64_t total_;
    bool enabled_;
    bool eta_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace dtool

#endif  // DEINTERLACE_TOOL_PROGRESS_H
