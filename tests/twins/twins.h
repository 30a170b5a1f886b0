// The twin harness: every entry of the kernel table, at every level this processor has,
// against the scalar twin. A test per entry walks the levels; a level whose kernel is
// the scalar one, or one already checked at a lower level, is named and skipped, and
// every other runs the entry's cases. One line per entry and level says which.
#ifndef VP_TESTS_TWINS_TWINS_H
#define VP_TESTS_TWINS_TWINS_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cpu_mask.h"

namespace vptest {

// The cases one entry ran at one level; a case with a difference is a test failure
// (the first few are reported in full).
class TwinCount {
public:
    explicit TwinCount(std::string label) : label_(std::move(label)) {}

    // One case: `difference` empty when the twins agreed.
    void Add(const std::string& difference) {
        ++cases_;
        if (difference.empty()) return;
        if (++failures_ <= kReported) ADD_FAILURE() << label_ << ": " << difference;
    }
    int cases() const { return cases_; }
    int failures() const { return failures_; }
    // Cases stop being run after a few failures: the first ones tell the story.
    bool Enough() const { return failures_ >= kReported; }

private:
    static constexpr int kReported = 3;
    std::string label_;
    int cases_ = 0;
    int failures_ = 0;
};

// Runs check(scalar, candidate, count) for each level with a kernel of its own in `entry`.
template <typename Fn, typename Check>
void CheckEveryLevel(const char* name, Fn vp::KernelTable::*entry, Check check) {
    const Fn scalar = KernelTableAt(0).*entry;
    std::vector<std::pair<const char*, Fn>> checked = {{"scalar", scalar}};
    for (const CpuLevel& level : CpuLevels()) {
        if (level.flag == 0) continue;
        if (!HasLevel(level)) {
            std::printf("%-18s %-7s %s\n", name, level.name,
                        DetectedLevel(level) ? "above the run's level" : "not on this processor");
            continue;
        }
        const Fn candidate = KernelTableAt(level.mask).*entry;
        const char* same = nullptr;
        for (const auto& c : checked) {
            if (c.second == candidate) same = c.first;
        }
        if (same != nullptr) {
            std::printf("%-18s %-7s the %s kernel\n", name, level.name, same);
            continue;
        }
        checked.emplace_back(level.name, candidate);
        TwinCount count(std::string(name) + " " + level.name);
        check(scalar, candidate, count);
        std::printf("%-18s %-7s %d cases, %s\n", name, level.name, count.cases(),
                    count.failures() == 0 ? "all as the scalar twin" : "FAILED");
        std::fflush(stdout);
    }
}

}  // namespace vptest

#endif  // VP_TESTS_TWINS_TWINS_H
